// The host of first_call_out_of_memory_client.c written in C++: the C++ runtime comes into the
// process with the program, before the SDK library, and its thread-local variables with it.
#include <exception>

// A use of the runtime that is kept (the count is stored where the compiler cannot leave it out),
// so that the program is linked to the runtime even by a linker that drops unused libraries.
static volatile int gUncaughtAtStart = std::uncaught_exceptions();

#include "tests/api/first_call_out_of_memory_client.c"
