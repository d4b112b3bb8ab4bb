// Starting the SDK's threads: the thread runs its function with its arguments (a jthread gets its
// stop token first); a start refused at the thread limit, or made without room for the thread's
// stack and the first memory the thread takes, fails with its error number and starts nothing. The
// second is what keeps a thread from being made where its thread-local storage could not be, which
// the C library answers by ending the process; it is tried for real in a child whose address space
// may grow only so far (not under the sanitizers, which reserve terabytes of it).
#include "platform/os/thread_start.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <stop_token>
#include <thread>

#include "tests/support/memory_limited_child.h"

namespace kinolyt::os {
namespace {

struct Counter {
  int total = 0;
  void add(int n) { total += n; }
};

TEST(ThreadStart, TheThreadRunsItsFunctionWithItsArguments) {
  Counter counter;
  std::thread member;
  ASSERT_EQ(startThread(member, &Counter::add, &counter, 5), 0);
  member.join();
  EXPECT_EQ(counter.total, 5);

  bool stopSeen = false;
  std::jthread stoppable;
  ASSERT_EQ(startThread(stoppable, [&](std::stop_token stop, int n) {
              while (!stop.stop_requested()) std::this_thread::yield();
              stopSeen = n == 7;
            }, 7),
            0);
  stoppable.request_stop();
  stoppable.join();
  EXPECT_TRUE(stopSeen);
}

TEST(ThreadStart, ARefusedStartStartsNothing) {
  failThreadStarts(1);
  std::thread thread;
  bool ran = false;
  EXPECT_EQ(startThread(thread, [&] { ran = true; }), EAGAIN);
  EXPECT_FALSE(thread.joinable());
  EXPECT_EQ(startThread(thread, [&] { ran = true; }), 0) << "one refusal only";
  thread.join();
  EXPECT_TRUE(ran);
}

TEST(ThreadStart, WithoutRoomForTheStackAndTheFirstMemoryTheStartFails) {
  if (!test::kMemoryLimitWorks) GTEST_SKIP() << "an address-space limit does not work under the sanitizers";
  // Room for nothing, then room for the stack but less than the first megabyte beyond it: each
  // start fails with ENOMEM and leaves no thread; with memory there again, the thread runs.
  const test::ChildOutcome outcome = test::runInMemoryLimitedChild([](test::ChildMemory& memory) {
    for (const size_t room : {size_t{64} << 10, test::newThreadBytes() + (size_t{256} << 10)}) {
      memory.allowOnly(room);
      std::thread thread;
      const int error = startThread(thread, [] {});
      const bool started = thread.joinable();
      if (started) thread.join();
      memory.lift();
      memory.report(error);
      memory.report(started);
    }
    std::thread thread;
    memory.report(startThread(thread, [] {}));
    if (thread.joinable()) thread.join();
  });
  ASSERT_TRUE(outcome.ended) << outcome.how;
  EXPECT_EQ(outcome.values, (std::vector<int64_t>{ENOMEM, 0, ENOMEM, 0, 0}));
}

}  // namespace
}  // namespace kinolyt::os
