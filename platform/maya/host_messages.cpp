/*
 * Keeps a bounded, process-wide log of host messages. Each post is printed by kind unless printing
 * is off, appended under a mutex, and then passed to the observer. Errors and warnings print to
 * stderr, info and echo to stdout.
 */
#include "platform/maya/host_messages.h"

#include <atomic>
#include <cstdio>
#include <deque>
#include <mutex>

namespace kinolyt::maya {
namespace {

// Past this count, the oldest message is dropped for each new one.
constexpr std::size_t kKeptMessages = 10000;

struct MessageLog {
  std::mutex mutex;
  std::deque<HostMessage> messages;
  std::function<void(const HostMessage&)> observer;
  std::atomic<bool> printing{true};
};

MessageLog& log() {
  static MessageLog instance;
  return instance;
}

}  // namespace

void postMessage(MessageKind kind, std::string_view text) {
  MessageLog& l = log();
  HostMessage message{kind, std::string(text)};
  if (l.printing.load()) {
    switch (kind) {
      case MessageKind::Error: std::fprintf(stderr, "// Error: %s\n", message.text.c_str()); break;
      case MessageKind::Warning: std::fprintf(stderr, "// Warning: %s\n", message.text.c_str()); break;
      case MessageKind::Info:
      case MessageKind::Echo: std::fprintf(stdout, "%s\n", message.text.c_str()); std::fflush(stdout); break;
    }
  }
  // The observer is copied under the lock and called after the lock is released. So it may post,
  // read the log or replace the observer without deadlocking on the mutex.
  std::function<void(const HostMessage&)> observer;
  {
    std::lock_guard lock(l.mutex);
    l.messages.push_back(message);
    if (l.messages.size() > kKeptMessages) l.messages.pop_front();
    observer = l.observer;
  }
  if (observer) observer(message);
}

std::vector<HostMessage> hostMessages() {
  std::lock_guard lock(log().mutex);
  return std::vector<HostMessage>(log().messages.begin(), log().messages.end());
}

// Copy and clear happen under one lock, so no message posted in between is lost or returned twice.
std::vector<HostMessage> takeHostMessages() {
  std::lock_guard lock(log().mutex);
  std::vector<HostMessage> result(log().messages.begin(), log().messages.end());
  log().messages.clear();
  return result;
}

void setMessagePrinting(bool enabled) { log().printing.store(enabled); }

void setMessageObserver(std::function<void(const HostMessage&)> observer) {
  std::lock_guard lock(log().mutex);
  log().observer = std::move(observer);
}

}  // namespace kinolyt::maya
