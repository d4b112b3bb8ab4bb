// Makes exactly one chosen allocation fail, so that a test can run the same work once for every
// allocation it makes (the first failing, then the second, ...) and see each way of running out of
// memory end cleanly.
//
// The object behind this header replaces every global operator new and new[] (plain, nothrow,
// aligned) and the matching operator delete forms with malloc/free-based ones, for the whole test
// program. That is why it is an object library of its own (kinolyt_allocation_failure), linked
// into the tests that ask for it: in the shared support library any test would pull it in for
// its operator new. Under AddressSanitizer the program's definitions take the place of the
// runtime's, while malloc and free stay the sanitizer's, so memory used after it was freed or
// beyond its end is still reported.
//
// While armed, the allocations of every thread are counted (the code under test works on worker
// and helper threads); the chosen one fails: the throwing forms throw std::bad_alloc, the nothrow
// forms return nullptr. Between arming and disarming, the test's own thread must not allocate
// except through the code under test (waiting for a task's status without allocating is fine).
#pragma once

#include <cstdint>

namespace kinolyt::test {

struct AllocationRun {
  uint64_t allocations = 0;  // made while armed, the failed one included
  bool injected = false;     // the chosen allocation came and failed
};

// Counts from zero on; allocation number `failAt` (1 the first) fails, none when it is 0.
void armAllocationFailure(uint64_t failAt);
// Stops counting and tells what the run since armAllocationFailure did.
AllocationRun disarmAllocationFailure();

// Names the runs that follow (at most 200 bytes are kept). Should the process die during or after
// an armed run (a signal, an abort, a sanitizer's report), a line on standard error says which
// runs and which allocation was failed last: "<what>: the process died; allocation N was made to
// fail in the last armed run".
void nameAllocationRuns(const char* what);

}  // namespace kinolyt::test
