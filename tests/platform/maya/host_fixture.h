// The fixture of the host stand-in's tests: a QApplication on the offscreen platform and a fresh
// host (empty scene, no callbacks, no messages) for every test; host messages are kept, not printed.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/maya/host_messages.h"
#include "platform/maya/testing/host_setup.h"

namespace kinolyt::maya {

class HostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setMessagePrinting(false);
    testing::ensureHostApplication();
    testing::resetHost();
  }
  void TearDown() override { testing::resetHost(); }

  // The texts of the messages of one kind posted since the last call (or the test's start).
  static std::vector<std::string> messages(MessageKind kind) {
    std::vector<std::string> texts;
    for (const HostMessage& message : takeHostMessages()) {
      if (message.kind == kind) texts.push_back(message.text);
    }
    return texts;
  }
};

}  // namespace kinolyt::maya
