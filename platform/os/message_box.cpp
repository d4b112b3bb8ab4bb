/*
 * Hands each box's title and text to the installed sink or, with none, writes "<title>: <text>"
 * and a line end to standard error. One mutex covers both setting the sink and showing a box, so
 * no sink is replaced while a box is being shown.
 */
#include "platform/os/message_box.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>

namespace kinolyt::os {
namespace {

constinit std::mutex gBoxMutex;
constinit std::atomic<MessageBoxSink> gSink{nullptr};
constinit std::atomic<void*> gSinkContext{nullptr};

}  // namespace

void setMessageBoxSink(MessageBoxSink sink, void* context) {
  std::lock_guard<std::mutex> lock(gBoxMutex);
  gSinkContext.store(context);
  gSink.store(sink);
}

void showMessageBox(std::string_view title, std::string_view text) {
  std::lock_guard<std::mutex> lock(gBoxMutex);
  if (MessageBoxSink sink = gSink.load()) {
    sink(gSinkContext.load(), title, text);
    return;
  }
  std::string line;
  // Three bytes more: two for ": " and one for the line end.
  line.reserve(title.size() + text.size() + 3);
  line.append(title).append(": ").append(text).push_back('\n');
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace kinolyt::os
