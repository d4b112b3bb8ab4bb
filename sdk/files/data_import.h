// DataImport: the importer of raw capture files (.qdat) of one import/export instance, with its
// compute step and its retargeting onto other T-poses. It owns the take's data that every member
// of the instance reads: the data source, the frame time (and the frame rate of a take whose file
// names one), the current T-pose and the frame list.
//
// Tasks and their workers:
//   import        startImport -> one worker reads the file into the raw record lists, estimates
//                 the frame rate, then computes the take's frames (importProgress);
//   retargeting   startRedirection -> one worker recomputes the take's frames with a new T-pose
//                 (user -1) or computes a user's own frame list (users 0 and up)
//                 (redirectProgress).
// A take read by another importer (the text motion import) becomes the take through
// importReadTake, which computes it as the import worker computes a raw capture file's, in the
// caller's thread.
// Workers are owned: a new start joins the previous worker of its kind first, and the destructor
// clears every run flag and joins both. A start that would clear data a worker still reads is
// refused: no import starts while a retargeting runs, no retargeting before the import is done.
// Frame lists, T-poses and the user map are guarded by one mutex; a caller always copies out.
//
// The take for exporters: leaseTake() gives a TakeLease when the import is done and no
// retargeting of user -1 runs. While any lease is held, a new import and a retargeting of user -1
// are refused, so the take (data source, frame time, current T-pose, frame list) stays exactly as
// it is and the lease reads it without locking.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "sdk/files/frame_list.h"
#include "sdk/files/imported_frame.h"
#include "sdk/files/recording_format.h"
#include "sdk/files/recording_reader.h"
#include "sdk/files/take_compute.h"
#include "sdk/files/task_progress.h"

namespace kinolyt {

// The retargeting data of one user 0 or higher.
struct UserRedirection {
  uint8_t bodyGiven = 0;
  uint8_t rightGiven = 0;
  uint8_t leftGiven = 0;
  TposeSet tpose{};
  FrameList frames;
};

class DataImport;

// Read access to the take (user -1) for an exporter's whole run; see DataImport. Move-only; an
// empty lease (operator bool false) reads nothing.
class TakeLease {
 public:
  TakeLease() = default;
  TakeLease(TakeLease&& other) noexcept : owner_(other.owner_) { other.owner_ = nullptr; }
  TakeLease& operator=(TakeLease&& other) noexcept;
  TakeLease(const TakeLease&) = delete;
  TakeLease& operator=(const TakeLease&) = delete;
  ~TakeLease() { release(); }

  explicit operator bool() const { return owner_ != nullptr; }
  void release();

  int32_t dataSource() const;
  double frameTime() const;           // seconds per frame
  // The take's own frame rate, frames per second, when its file names one that its records carry
  // rounded (a text motion file's): the exporters time every frame by it. 0 for a raw capture
  // file, whose frames each carry their own rate.
  double frameRate() const;
  const TposeSet& tpose() const;      // the current T-pose, metres, internal axes
  const FrameList& frames() const;    // the take's frames, in order

 private:
  friend class DataImport;
  explicit TakeLease(DataImport* owner) : owner_(owner) {}
  DataImport* owner_ = nullptr;
};

class DataImport {
 public:
  DataImport();
  ~DataImport();
  DataImport(const DataImport&) = delete;
  DataImport& operator=(const DataImport&) = delete;

  // ---- Import -------------------------------------------------------------------------------
  // Checks the state and the path, opens the file and starts the worker. False with a message on
  // the console for an import under way ("上次导入还未完成，请稍候！"), a path of 5 bytes or less
  // ("请输入正确的文件路径！"), a path not ending in ".qdat" ("不支持该文件类型！"), a retargeting
  // that still runs ("请先等待上次重定向完成！") or an exporter that still reads the take
  // ("导出任务正在读取当前数据，请稍候！"); false without a message when the file does not open
  // or is not a regular file (a FIFO, device or folder is refused before anything blocks); false
  // with a message, and nothing changed, when the worker cannot be started.
  bool startImport(const char* path, int pathIsUtf8);
  // Makes `records` (of `dataSource`, read from a file whose T-pose is `fileTpose` and whose
  // frames run at `frameRate` frames per second) the take and computes its frames in the caller's
  // thread as the import worker computes the records of a raw capture file, except that the
  // solver's derivatives use `frameRate` instead of the records' rounded rates; the frame time
  // becomes 1 / frameRate and the take keeps the rate (frameRate()). The import's progress
  // reports it and cancelImport stops it. Refused, with startImport's messages and
  // nothing changed, while an import or a retargeting runs or an exporter reads the take. Once
  // accepted the records belong to the take (`records` is left empty) and the previous take is
  // gone. True when every frame was computed (import status done).
  bool importReadTake(int32_t dataSource, double frameRate, const TposeSet& fileTpose, RawRecords& records);
  // Clears the import's run flags; the import ends as cancelled at its next frame.
  void cancelImport();
  // For the owner's destruction: cancels the import and refuses every import from now on, so that
  // a text motion import computing in a caller's thread (importReadTake) ends at its next frame
  // and none begins after it.
  void close();
  // Called by the import worker after each frame it read from the file, with the number of frames
  // read so far. For tools and tests; set it while no import runs.
  void setReadObserver(std::function<void(int64_t framesRead)> observer) { readObserver_ = std::move(observer); }
  TaskProgress importProgress() const { return importProgress_.snapshot(); }
  int32_t importStatus() const { return importProgress_.status(); }

  // The take's frame list as it stands (also while the worker appends).
  size_t frameCount() const;
  bool copyTakeFrame(size_t n, ImportedFrame& out) const;

  // Frame n of the file (user < 0) or of a user's retargeting; none unless the import is done
  // and, for a user, the user's body T-pose has been stored.
  bool getUserFrame(int user, size_t n, ImportedFrame& out) const;
  // The T-pose of the file (the current one) or of a user, on the same conditions.
  bool getUserTpose(int user, TposeSet& out) const;
  // The imported file's T-pose (the header's, or the one a text motion file gives) in a caller's
  // convention; false with a message before the import is done.
  bool getInitialTposePositionInFile(int coordinateType, float body[kBodyJointCount][3],
                                     float right[kHandJointCount][3], float left[kHandJointCount][3]) const;
  // getUserTpose in a caller's convention (default axis codes); false when that fails.
  bool getInitialTposePosition(int coordinateType, float body[kBodyJointCount][3],
                               float right[kHandJointCount][3], float left[kHandJointCount][3],
                               int user) const;

  // ---- Retargeting ---------------------------------------------------------------------------
  // T-poses are internal doubles (metres, internal axes). False with a message before the import
  // is done, while a retargeting runs, when the T-pose equals the stored one, or (user -1) while
  // an exporter reads the take; false with a message, and the user's T-pose, frames and progress
  // as they were, when the worker cannot be started.
  bool startRedirection(int user, const double body[kBodyJointCount][3],
                        const double right[kHandJointCount][3], const double left[kHandJointCount][3]);
  // Whether a given array differs from the stored T-pose (exact comparison; NaN differs); a user
  // without entry always needs it. Each array may be nullptr.
  bool isNeedRedirection(int user, const double (*body)[3], const double (*right)[3],
                         const double (*left)[3]) const;
  // Stores the given parts of a T-pose: user < 0 into the current T-pose (setting the
  // given-flags), a user with an entry into the entry; a user without entry is left alone.
  void setUserTpose(int user, const double (*body)[3], const double (*right)[3], const double (*left)[3]);
  TaskProgress redirectProgress() const { return redirectProgress_.snapshot(); }
  bool redirectRunning() const { return redirectRunning_.load() != 0; }
  int32_t redirectUser() const { return redirectUser_.load(); }
  bool hasRedirection(int user) const;
  // Frees a user's entry with its frame list; nothing for a user without entry or whose
  // retargeting runs.
  void removeUserRedirection(int user);

  // The instance's part of the removal exports. removeUserRedirectedData: true without change
  // when the import is not done or the user has no entry; false when this user's retargeting
  // runs; otherwise removes the entry and returns true. removeAllRedirectedData: when the import
  // is done, frees every entry except that of a running retargeting; false when one was skipped.
  bool removeUserRedirectedData(int user);
  bool removeAllRedirectedData();

  // ---- The take, for exporters ----------------------------------------------------------------
  TakeLease leaseTake();
  int takeLeases() const { return leases_.load(); }

  // ---- State, for the instance and tests ------------------------------------------------------
  int32_t dataSource() const;
  int32_t dataType() const;
  double frameTime() const;
  // The take's own frame rate (see TakeLease::frameRate); 0 for a raw capture file.
  double frameRate() const;
  MotionFileHeader header() const;
  TposeSet currentTpose() const;
  bool bodyGiven() const;
  // The raw records of the last import (stable while no import runs).
  const RawRecords& records() const { return records_; }
  // Reader counters of the last import.
  ReadCounters readCounters() const;

 private:
  friend class TakeLease;
  class ListSink;

  bool openFile(const std::string& path);
  void clearData();
  void joinWorkers();
  // False, with a message, while an import is under way.
  bool importIdle() const;
  // False, with a message, while a retargeting or an exporter still reads the take (a
  // retargeting worker that has reported its end is only leaving, and is joined by the start).
  bool takeReplaceable() const;
  // Resets the import's progress and marks it running (under control_, workers joined).
  void beginImport();
  // Runs an import step; memory running out or another failure ends the import as failed
  // instead of leaving it running.
  void runImportStep(const std::function<void()>& step);
  void importWorker();
  // Ends the import as failed, keeping nothing of the file, with `message` on the console.
  void failImport(const char* message);
  void readAndComputeTake();
  // Hands the import over from reading to computing; false when it was cancelled meanwhile.
  bool beginCompute();
  // Computes the take's frames from records_ with the current T-pose (the file's unless a
  // retargeting of user -1 stored one) and ends the import as done (true), failed or cancelled.
  bool computeImportedTake(int32_t dataSource);
  // computeTake for a retargeting; false also when memory runs out (with a message).
  bool computeRedirection(int32_t source, double frameRate, const TposeSet& file, const TposeSet& with,
                          FrameSink& sink);
  void fileRedirectWorker();
  void userRedirectWorker(int user);
  bool isNeedRedirectionLocked(int user, const double (*body)[3], const double (*right)[3],
                               const double (*left)[3]) const;

  // Serialises the starts, the leases and the removals; workers never take it.
  mutable std::mutex control_;
  // Guards everything below that a worker writes and callers read.
  mutable std::mutex data_;

  int32_t dataSource_ = DataSource::None;
  double frameTime_ = 0.0;
  double frameRate_ = 0.0;       // the take's own rate (a text motion file's), 0 for a raw file
  TposeSet tpose_{};
  TposeSet fileTpose_{};         // the imported file's own T-pose
  FrameList frames_;
  RawRecords records_;           // written by the import worker only, read by the computing workers
  MotionFileHeader header_;
  bool closed_ = false;           // guarded by control_
  std::atomic<uint8_t> computeRunning_{0};
  std::atomic<uint8_t> importRunning_{0};
  TaskProgressCell importProgress_;
  uint8_t bodyGiven_ = 0;
  uint8_t rightGiven_ = 0;
  uint8_t leftGiven_ = 0;
  int32_t dataType_ = DataType::None;
  std::atomic<int32_t> redirectUser_{-1};
  std::atomic<uint8_t> redirectRunning_{0};
  TaskProgressCell redirectProgress_;
  std::map<int32_t, std::unique_ptr<UserRedirection>> redirections_;
  ReadCounters counters_;
  std::unique_ptr<char[]> fileBuffer_;  // the file stream's buffer; outlives the stream
  std::ifstream file_;
  std::atomic<int> leases_{0};
  std::function<void(int64_t)> readObserver_;

  std::thread importThread_;
  std::thread redirectThread_;
};

}  // namespace kinolyt
