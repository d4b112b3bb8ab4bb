// Work shared out between the calling thread and helper threads: a number of parts, taken one by
// one by whichever thread is free, so that parts of uneven cost keep every thread busy. The helpers
// are started through startThread and joined before shareWork returns; a helper that cannot be
// started is simply not there (at worst the caller does all the work alone). An exception thrown by
// the work (out of memory) stops every thread at its next part and is thrown again on the caller
// once all have been joined.
#pragma once

#include <cstddef>
#include <functional>

namespace kinolyt::os {

// The helper threads for work that may use up to `most` threads in all: one fewer than the
// processors this process may run on, at most most - 1.
unsigned helperThreadCount(unsigned most);

// Runs work(part, onCaller) once for each part 0 .. parts - 1, on the calling thread (onCaller
// true) and on up to `helpers` helper threads (never more than parts - 1).
void shareWork(size_t parts, unsigned helpers, const std::function<void(size_t part, bool onCaller)>& work);

}  // namespace kinolyt::os
