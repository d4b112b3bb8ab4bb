// A thread's blocks of thread-local storage, made before they are needed. Where this library or
// the C++ runtime was loaded with dlopen (a host program written in C gets the runtime that way),
// the C library makes a thread's block of a library's thread-local variables on the thread's
// first use of one, and ends the process when it has no memory for it. The runtime's first use is
// usually the first exception the thread throws, which, when memory runs out, is std::bad_alloc:
// made earlier, while there is memory, the block is there when the exception needs it.
//
// The SDK's own threads make their blocks as they start, while memory is certainly there (their
// stack has just been given). A host's thread that calls into the library is a different matter:
// memory may have run out before its first call, and a call that needs no memory must still
// return. So a caller's thread looks first whether its blocks are there (asked of the dynamic
// linker, which answers without making them) and whether memory is there, and makes the blocks
// only then; nothing on that path can end the process.
#pragma once

namespace kinolyt::os {

// Makes the calling thread's blocks of thread-local storage of this library and of the C++
// runtime (its exception state), if they are not there yet. Needs memory for them when they are
// not: for threads that have just started.
void prepareThreadStorage() noexcept;

// As a host's thread enters the C interface: makes the same blocks, but only where they can be
// made. Returns at once when the thread has them (known from a previous call, or because they
// came with the thread: the runtime of a program written in C++, a library linked to the
// program); otherwise makes them when the memory for them is there, and else leaves them to a
// later call. Takes no memory that it cannot do without, and uses no thread-local variable of its
// own.
void prepareCallerThreadStorage() noexcept;

}  // namespace kinolyt::os
