// Work shared between the caller and helper threads: every part runs exactly once whatever the
// helpers (the caller alone when none can be started), the helpers really work beside it, and a
// failure in a part reaches the caller only once every helper has been joined.
#include "platform/os/shared_work.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>

#include "platform/os/thread_start.h"

namespace kinolyt::os {
namespace {

using namespace std::chrono_literals;

TEST(SharedWork, EveryPartRunsOnceWhateverTheHelpers) {
  const struct {
    size_t parts;
    unsigned helpers;
    int refusedStarts;
  } cases[] = {{0, 3, 0}, {1, 3, 0}, {5, 0, 0}, {100, 3, 0}, {100, 3, 2}, {100, 7, 100}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.parts << " parts, " << c.helpers << " helpers, " << c.refusedStarts
                                      << " starts refused");
    auto runs = std::make_unique<std::atomic<int>[]>(c.parts + 1);
    std::atomic<size_t> onCaller{0};
    failThreadStarts(c.refusedStarts);
    shareWork(c.parts, c.helpers, [&](size_t part, bool caller) {
      ++runs[part];
      if (caller) ++onCaller;
    });
    failThreadStarts(0);
    for (size_t p = 0; p < c.parts; ++p) EXPECT_EQ(runs[p].load(), 1) << "part " << p;
    // Without helpers the caller does everything.
    if (c.refusedStarts >= static_cast<int>(c.helpers) || c.parts <= 1) {
      EXPECT_EQ(onCaller.load(), c.parts);
    }
  }
  EXPECT_EQ(helperThreadCount(1), 0u);
  EXPECT_LE(helperThreadCount(8), 7u);
}

TEST(SharedWork, HelpersWorkBesideTheCaller) {
  // Each of the two parts waits (a few seconds at most) until the other one has begun.
  std::atomic<int> begun{0};
  std::atomic<int> metTheOther{0};
  shareWork(2, 1, [&](size_t, bool) {
    ++begun;
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (begun.load() < 2 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
    if (begun.load() == 2) ++metTheOther;
  });
  EXPECT_EQ(metTheOther.load(), 2);
}

TEST(SharedWork, AFailureReachesTheCallerOnceEveryHelperIsJoined) {
  std::atomic<int> working{0};
  std::atomic<int> workingAtTheEnd{-1};
  try {
    shareWork(64, 3, [&](size_t part, bool) {
      ++working;
      std::this_thread::sleep_for(1ms);
      --working;
      if (part == 10) throw std::runtime_error("part 10 failed");
    });
    ADD_FAILURE() << "the failure did not reach the caller";
  } catch (const std::runtime_error& e) {
    workingAtTheEnd = working.load();
    EXPECT_STREQ(e.what(), "part 10 failed");
  }
  EXPECT_EQ(workingAtTheEnd.load(), 0);
}

}  // namespace
}  // namespace kinolyt::os
