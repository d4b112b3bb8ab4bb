// The console message of a task whose worker ends on an exception. A task's worker catches what
// is thrown below it (std::bad_alloc when memory runs out, above all) and ends the task with
// status 3 instead of ending the host process; this says why, so that no task fails in silence.
#pragma once

namespace kinolyt {

// Call from inside a catch block of std::exception. Prints `outOfMemory` and a line end when the
// exception being handled is a std::bad_alloc, otherwise "<failed>：<what>！". Never throws: a
// message that cannot be written (no memory left even for that) is dropped.
void reportTaskException(const char* outOfMemory, const char* failed) noexcept;

}  // namespace kinolyt
