// Progress of a long task of an import/export instance (import, retargeting, BVH export, FBX
// export, writing motion onto a model). The C record TaskProgress (int32 status, float32
// progress; 8 bytes) is the one of the C interface; a task keeps its progress in a
// TaskProgressCell, which its worker writes and callers read from any thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "sdk/api/KinolytSDK_DataRead.h"

namespace kinolyt {

using ::TaskProgress;
static_assert(sizeof(TaskProgress) == 8);
static_assert(offsetof(TaskProgress, status) == 0);
static_assert(offsetof(TaskProgress, progress) == 4);

struct TaskStatus {
  enum : int32_t {
    Idle = 0,     // never started, or reset by a new start
    Started = 1,  // accepted, the worker has not begun its loop
    Running = 2,
    Failed = 3,   // failed or cancelled
    Done = 4,     // progress is 1.0
  };
};

class TaskProgressCell {
 public:
  int32_t status() const { return status_.load(); }
  float progress() const { return progress_.load(); }
  void setStatus(int32_t status) { status_.store(status); }
  void setProgress(float progress) { progress_.store(progress); }
  void set(int32_t status, float progress) {
    progress_.store(progress);
    status_.store(status);
  }
  TaskProgress snapshot() const {
    TaskProgress out;
    out.status = status_.load();
    out.progress = progress_.load();
    return out;
  }

 private:
  std::atomic<int32_t> status_{TaskStatus::Idle};
  std::atomic<float> progress_{0.0f};
};

}  // namespace kinolyt
