// A thread's blocks of thread-local storage, made before they are needed. Where this library or
// the C++ runtime was loaded with dlopen (a host program written in C gets the runtime that way),
// the C library makes a thread's block of a library's thread-local variables on the thread's
// first use of one, and ends the process when it has no memory for it. The runtime's first use is
// usually the first exception the thread throws, which, when memory runs out, is std::bad_alloc:
// made earlier, while there is memory, the block is there when the exception needs it.
#pragma once

namespace kinolyt::os {

// Makes the calling thread's blocks of thread-local storage of this library and of the C++
// runtime (its exception state), if they are not there yet. Cheap once they are.
void prepareThreadStorage() noexcept;

}  // namespace kinolyt::os
