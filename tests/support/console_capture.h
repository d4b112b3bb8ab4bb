// Captures what the SDK writes to the console and shows in message boxes, for the lifetime of
// the object. Only one capture may be active at a time.
#pragma once

#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace kinolyt::test {

class ConsoleCapture {
 public:
  ConsoleCapture();
  ~ConsoleCapture();
  ConsoleCapture(const ConsoleCapture&) = delete;
  ConsoleCapture& operator=(const ConsoleCapture&) = delete;

  std::string text() const;  // everything written so far, UTF-8
  std::vector<std::pair<std::string, std::string>> boxes() const;  // (title, text) of each box
  bool contains(const std::string& needle) const { return text().find(needle) != std::string::npos; }
  void clear();

 private:
  mutable std::mutex mutex_;
  std::string text_;
  std::vector<std::pair<std::string, std::string>> boxes_;
};

}  // namespace kinolyt::test
