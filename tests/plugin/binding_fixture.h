// The fixture of the driver's binding tests: the driver tests' fresh host and driver, plus the count
// of function sets alive when the test began, the errors the host showed, and a check that an
// operation waits for the driver's mutex.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/maya/MFnBase.h"
#include "platform/maya/host_messages.h"
#include "plugin/model_driver.h"
#include "tests/plugin/driver_fixture.h"

namespace kinolyt::plugin {

class BindingTest : public test::DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    functionSetsBefore = maya::liveFunctionSetCount();
  }

  // Function sets alive now that were not when the test began.
  long newFunctionSets() const { return maya::liveFunctionSetCount() - functionSetsBefore; }

  // The errors the host showed since the last call (or the test's start).
  static std::vector<std::string> errors() {
    std::vector<std::string> texts;
    for (const maya::HostMessage& message : maya::takeHostMessages()) {
      if (message.kind == maya::MessageKind::Error) texts.push_back(message.text);
    }
    return texts;
  }

  // Runs `operation` on this thread while another thread holds the driver's mutex and lets it go
  // only after a pause: an operation that takes the mutex returns after the release.
  void expectWaitsForTheMutex(const std::function<void()>& operation) {
    std::atomic<bool> locked{false};
    std::atomic<bool> released{false};
    std::thread holder([&] {
      driver_->mutex.lock();
      locked = true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      released = true;
      driver_->mutex.unlock();
    });
    while (!locked) std::this_thread::yield();
    operation();
    EXPECT_TRUE(released) << "the operation ran while another thread held the mutex";
    holder.join();
  }

  long functionSetsBefore = 0;
};

}  // namespace kinolyt::plugin
