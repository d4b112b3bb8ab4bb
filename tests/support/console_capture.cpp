/*
 * Routes the SDK's console and message-box output to this object for its lifetime. The constructor
 * registers two captureless lambdas, passing this as their context; each appends under mutex_,
 * which the readers also take and which guards the copies they return. The destructor unregisters
 * both sinks.
 */
#include "tests/support/console_capture.h"

#include "platform/os/console.h"
#include "platform/os/message_box.h"

namespace kinolyt::test {

ConsoleCapture::ConsoleCapture() {
  os::setConsoleSink(
      [](void* self, std::string_view text) {
        auto* capture = static_cast<ConsoleCapture*>(self);
        std::lock_guard<std::mutex> lock(capture->mutex_);
        capture->text_.append(text);
      },
      this);
  os::setMessageBoxSink(
      [](void* self, std::string_view title, std::string_view text) {
        auto* capture = static_cast<ConsoleCapture*>(self);
        std::lock_guard<std::mutex> lock(capture->mutex_);
        capture->boxes_.emplace_back(std::string(title), std::string(text));
      },
      this);
}

ConsoleCapture::~ConsoleCapture() {
  os::setConsoleSink(nullptr, nullptr);
  os::setMessageBoxSink(nullptr, nullptr);
}

std::string ConsoleCapture::text() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return text_;
}

std::vector<std::pair<std::string, std::string>> ConsoleCapture::boxes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return boxes_;
}

void ConsoleCapture::clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  text_.clear();
  boxes_.clear();
}

}  // namespace kinolyt::test
