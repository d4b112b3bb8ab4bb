// Runs the host's event loop for tests of the plug-in: until a condition holds (with a generous
// deadline), or for a while.
#pragma once

#include <QCoreApplication>

#include <chrono>
#include <functional>
#include <thread>

namespace kinolyt::plugin::test {

// Runs the event loop until `done` holds or the deadline passes; true when done.
inline bool pumpUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds deadline = std::chrono::seconds(20)) {
  const auto until = std::chrono::steady_clock::now() + deadline;
  while (true) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    if (done()) return true;
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// Runs the event loop for `time`.
inline void pumpFor(std::chrono::milliseconds time) {
  pumpUntil([] { return false; }, time);
}

}  // namespace kinolyt::plugin::test
