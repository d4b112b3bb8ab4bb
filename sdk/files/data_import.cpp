/*
 * Imports a recorded take, either read from a .qdat file on a worker thread or from records handed
 * in, computes its frames, and retargets them to a caller's T-pose for the take itself (user -1)
 * or for each user. control_ serialises starts, cancels and removals; data_ guards the frames,
 * T-poses, header and per-user map that workers fill and readers copy. Cancellation goes through
 * atomic flags: importRunning_ covers reading, computeRunning_ the frame computation and
 * redirectRunning_ retargeting. Readers hold a TakeLease counted in leases_, and while any lease
 * is held, an import or a retargeting of user -1 is refused.
 */
#include "sdk/files/data_import.h"

#include <cmath>
#include <cstring>
#include <exception>
#include <new>
#include <utility>

#include "platform/os/console.h"
#include "platform/os/thread_start.h"
#include "sdk/files/caller_path.h"
#include "sdk/files/mocap_conversion.h"
#include "sdk/files/regular_file.h"

namespace kinolyt {
namespace {

constexpr std::string_view kFileExtension = ".qdat";
// A 1 MiB stream buffer, allocated once by openFile and kept for every later file.
constexpr size_t kFileBufferBytes = 1 << 20;
constexpr const char* kReadErrorMessage = "录制文件读取失败，无法导入！";

void say(const char* text) { os::consolePrintf("%s\n", text); }

template <size_t J>
bool arraysEqual(const double (*given)[3], const double (&stored)[J][3]) {
  // A null array stands for a T-pose part the caller did not give, so it never counts as a
  // difference.
  if (given == nullptr) return true;
  for (size_t j = 0; j < J; ++j)
    for (int c = 0; c < 3; ++c)
      if (!(given[j][c] == stored[j][c])) return false;
  return true;
}

// What an empty lease reads. Made when the library loads, like everything a task's thread may
// reach (see the registries).
constexpr TposeSet kNoTpose{};
const FrameList kNoFrames;

template <size_t J>
void copyArray(const double (*given)[3], double (&stored)[J][3]) {
  // Copies J rows of three doubles; given must point at that many rows, e.g. 23 rows of body
  // joints or 552 bytes.
  std::memcpy(stored, given, sizeof stored);
}

}  // namespace

// Appends computed frames to one frame list under the data lock and keeps the task's progress.
class DataImport::ListSink : public FrameSink {
 public:
  // p0_ keeps the progress the cell shows when the sink is made, which after reading is the point
  // where computing continues.
  ListSink(DataImport& owner, FrameList& list, TaskProgressCell& cell, bool afterReading)
      : owner_(owner), list_(list), cell_(cell), afterReading_(afterReading), p0_(cell.progress()) {}

  void append(const ImportedFrame& frame) override {
    std::lock_guard<std::mutex> lock(owner_.data_);
    // The data lock is taken once per frame, so a reader copying frames between two appends sees a
    // whole list.
    list_.push_back(frame);
  }

  void progress(size_t i, size_t n) override {
    const double done = static_cast<double>(i + 1) / static_cast<double>(n);
    // Progress is cut to whole percent: after reading with p0 = 0.4, frame i = 49 of n = 100 gives
    // done = 0.5, then 0.5 × 0.6 × 100 = 30 and 0.4 + 0.30 = 0.70; without reading, the same frame
    // gives 0.50.
    if (afterReading_) {
      // The import continues from where the reading left its progress.
      const double p0 = p0_;
      cell_.setProgress(static_cast<float>(p0 + static_cast<int>(done * (1.0 - p0) * 100.0) * 0.01));
    } else {
      cell_.setProgress(static_cast<float>(static_cast<int>(done * 100.0) * 0.01));
    }
  }

 private:
  DataImport& owner_;
  FrameList& list_;
  TaskProgressCell& cell_;
  bool afterReading_;
  float p0_;
};

// ---- TakeLease -----------------------------------------------------------------------------------

TakeLease& TakeLease::operator=(TakeLease&& other) noexcept {
  // A self-move is skipped; otherwise this lease gives up its own count first and takes over the
  // other's owner, which is left empty, so the count moves with the lease instead of being
  // doubled.
  if (this != &other) {
    release();
    owner_ = other.owner_;
    other.owner_ = nullptr;
  }
  return *this;
}

void TakeLease::release() {
  if (owner_ != nullptr) {
    // owner_ is cleared after the decrement, so a second release or the destructor does nothing
    // more.
    owner_->leases_.fetch_sub(1);
    owner_ = nullptr;
  }
}

// An empty lease reads zeros and the empty static objects instead of failing.
int32_t TakeLease::dataSource() const { return owner_ != nullptr ? owner_->dataSource_ : 0; }
double TakeLease::frameTime() const { return owner_ != nullptr ? owner_->frameTime_ : 0.0; }
double TakeLease::frameRate() const { return owner_ != nullptr ? owner_->frameRate_ : 0.0; }

// Read without data_: the held lease keeps startImport, importReadTake and a retargeting of user
// -1 from replacing these values.
const TposeSet& TakeLease::tpose() const { return owner_ != nullptr ? owner_->tpose_ : kNoTpose; }

const FrameList& TakeLease::frames() const { return owner_ != nullptr ? owner_->frames_ : kNoFrames; }

// ---- DataImport ----------------------------------------------------------------------------------

DataImport::DataImport() { setDefaultHeader(header_); }

// All three running flags are cleared before the joins, so workers that poll them stop and the
// joins can finish; the data is cleared only after no worker can still append.
DataImport::~DataImport() {
  redirectRunning_.store(0);
  computeRunning_.store(0);
  importRunning_.store(0);
  joinWorkers();
  clearData();
  if (file_.is_open()) file_.close();
}

void DataImport::joinWorkers() {
  if (importThread_.joinable()) importThread_.join();
  if (redirectThread_.joinable()) redirectThread_.join();
}

void DataImport::clearData() {
  records_.clear();
  std::lock_guard<std::mutex> lock(data_);
  frames_.clear();
}

bool DataImport::openFile(const std::string& path) {
  if (file_.is_open()) file_.close();
  // Clearing the state bits lets a stream left failed by an earlier file open again.
  file_.clear();
  // A larger buffer than the stream's own: records are read one at a time.
  if (!fileBuffer_) fileBuffer_ = std::make_unique<char[]>(kFileBufferBytes);
  // The buffer is set before the open, as std::filebuf only honours a user buffer before any I/O.
  file_.rdbuf()->pubsetbuf(fileBuffer_.get(), kFileBufferBytes);
  return openRegularFile(file_, path);
}

bool DataImport::importIdle() const {
  const int32_t status = importProgress_.status();
  // Failed and Done count as idle alongside Idle; any other status means a task is under way, and
  // the start is refused with a message.
  if (status != TaskStatus::Idle && status != TaskStatus::Failed && status != TaskStatus::Done) {
    say("上次导入还未完成，请稍候！");
    return false;
  }
  return true;
}

bool DataImport::takeReplaceable() const {
  if (redirectRunning_.load() != 0) {
    // A retargeting worker that has reported its end is only leaving (the start joins it):
    // a caller that saw the end is not told to wait.
    const int32_t status = redirectProgress_.status();
    if (status != TaskStatus::Done && status != TaskStatus::Failed) {
      say("请先等待上次重定向完成！");
      return false;
    }
  }
  // leases_ counts live TakeLease objects; any held lease means an export may still be reading the
  // frames.
  if (leases_.load() != 0) {
    say("导出任务正在读取当前数据，请稍候！");
    return false;
  }
  return true;
}

void DataImport::beginImport() {
  // Progress is reset and importRunning_ is set before Running is published, so a reader that sees
  // Running also finds the flag set.
  importProgress_.set(TaskStatus::Idle, 0.0f);
  importRunning_.store(1);
  importProgress_.setStatus(TaskStatus::Running);
}

bool DataImport::startImport(const char* path, int pathIsUtf8) {
  // The whole start runs under control_, so two starts cannot interleave their checks and their
  // thread launches.
  std::lock_guard<std::mutex> control(control_);
  if (!importIdle()) return false;
  const std::string file = callerPath(path, pathIsUtf8);
  // The path must be longer than ".qdat" itself: "a.qdat" passes, ".qdat" alone is refused; the
  // suffix match below is case-sensitive.
  if (file.size() <= kFileExtension.size()) {
    say("请输入正确的文件路径！");
    return false;
  }
  if (file.compare(file.size() - kFileExtension.size(), kFileExtension.size(), kFileExtension) != 0) {
    say("不支持该文件类型！");
    return false;
  }
  // The raw records and the take's frames are about to be replaced: nobody may still read them.
  if (!takeReplaceable()) return false;
  // The previous workers have ended their tasks; they may still be leaving.
  joinWorkers();
  importRunning_.store(0);
  computeRunning_.store(0);
  // A failed open returns before the progress changes, so the earlier status stays visible.
  if (!openFile(file)) return false;
  // The prior status and progress are kept so that a failed thread start can put them back.
  const TaskProgress previous = importProgress_.snapshot();
  beginImport();
  if (const int error = os::startThread(importThread_, &DataImport::importWorker, this)) {
    // Nothing has changed: an earlier take stays as it was.
    os::reportThreadStartFailure("导入", error);
    importRunning_.store(0);
    file_.close();
    importProgress_.set(previous.status, previous.progress);
    return false;
  }
  return true;
}

void DataImport::cancelImport() {
  // Clearing both flags stops whichever stage is running at its next check; the worker then ends
  // the task as Failed.
  importRunning_.store(0);
  computeRunning_.store(0);
}

void DataImport::close() {
  std::lock_guard<std::mutex> control(control_);
  // closed_ makes later importReadTake calls refuse.
  closed_ = true;
  cancelImport();
}

// Imports records the caller already holds: the checks and flags are set under control_, then the
// work runs on the calling thread through runImportStep, so an exception ends the task as Failed.
bool DataImport::importReadTake(int32_t dataSource, double frameRate, const TposeSet& fileTpose,
                                RawRecords& records) {
  {
    std::lock_guard<std::mutex> control(control_);
    if (closed_ || !importIdle() || !takeReplaceable()) return false;
    joinWorkers();
    computeRunning_.store(0);
    beginImport();
  }
  // From here on the import is under way like one of the worker's: new imports, retargetings and
  // exports are refused until it ends.
  bool done = false;
  runImportStep([&] {
    clearData();
    {
      std::lock_guard<std::mutex> lock(data_);
      setDefaultHeader(header_);
      dataType_ = DataType::None;
      dataSource_ = dataSource;
      // A rate of 0 or less leaves both rate and frame time at 0; a rate of 30 gives a frame time
      // of 1/30 ≈ 0.0333.
      frameRate_ = frameRate > 0.0 ? frameRate : 0.0;
      frameTime_ = frameRate > 0.0 ? 1.0 / frameRate : 0.0;
      fileTpose_ = fileTpose;
      counters_ = ReadCounters{};
    }
    // The swap gives the take the caller's records without a copy; the caller gets back records_,
    // which clearData has just emptied.
    std::swap(records_, records);
    const bool compute = beginCompute();
    // importRunning_ is cleared once the compute has begun: from here on only computeRunning_
    // stops the work.
    importRunning_.store(0);
    if (!compute) {
      clearData();
      importProgress_.setStatus(TaskStatus::Failed);
      return;
    }
    // done stays false on every path except a completed computation.
    done = computeImportedTake(dataSource);
  });
  return done;
}

void DataImport::importWorker() {
  runImportStep([this] { readAndComputeTake(); });
}

void DataImport::runImportStep(const std::function<void()>& step) {
  // Only std::bad_alloc and other std::exception types are caught here; an exception of any other
  // type still propagates.
  try {
    step();
    return;
  } catch (const std::bad_alloc&) {
    // Out of memory: a take too large for this machine, or a file whose size asks for more than
    // any machine has.
    say("内存不足，无法导入该文件！");
  } catch (const std::exception& e) {
    os::consolePrintf("导入失败：%s！\n", e.what());
  }
  // The import fails like a cancelled one instead of ending the process.
  if (file_.is_open()) file_.close();
  // The status is set to Failed before the running flags drop to 0.
  clearData();
  importProgress_.setStatus(TaskStatus::Failed);
  computeRunning_.store(0);
  importRunning_.store(0);
}

// Resets the take to no data source and a zero rate, prints the message and reports Failed with
// progress 0, unlike a stopped task, which keeps the progress it reached.
void DataImport::failImport(const char* message) {
  if (file_.is_open()) file_.close();
  clearData();
  {
    std::lock_guard<std::mutex> lock(data_);
    dataSource_ = DataSource::None;
    frameTime_ = 0.0;
    frameRate_ = 0.0;
  }
  say(message);
  importProgress_.set(TaskStatus::Failed, 0.0f);
  computeRunning_.store(0);
  importRunning_.store(0);
}

void DataImport::readAndComputeTake() {
  // The old take is dropped first, so a failed read never leaves a mix of two takes.
  clearData();
  {
    std::lock_guard<std::mutex> lock(data_);
    dataSource_ = DataSource::None;
    frameTime_ = 0.0;
    frameRate_ = 0.0;  // a raw capture file's records each carry their own rate
    counters_ = ReadCounters{};
  }

  MotionFileHeader header;
  int32_t type = DataType::None;
  int32_t source = DataSource::None;
  const HeaderResult result = readRecordingHeader(file_, header, type, source);
  // A stream error is checked before the header result, so a read failure is reported as such, not
  // as a format verdict.
  if (file_.bad()) {
    failImport(kReadErrorMessage);
    return;
  }
  if (result != HeaderResult::kOk) {
    // Nothing of this file stays behind for an export to use.
    file_.close();
    {
      std::lock_guard<std::mutex> lock(data_);
      // A short header leaves header_ as it was; any other non-OK result stores the header that
      // was read, together with its data type.
      if (result != HeaderResult::kShort) header_ = header;
      dataType_ = type;
      dataSource_ = DataSource::None;
    }
    importProgress_.setStatus(TaskStatus::Failed);
    importRunning_.store(0);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(data_);
    header_ = header;
    dataType_ = type;
    dataSource_ = source;
    fileTposeOf(header, fileTpose_);
  }

  const ReadCounters counters =
      readRecordingFrames(file_, source, records_, importRunning_, &importProgress_, readObserver_);
  if (file_.bad()) {
    // A read error is not the end of the take: nothing of it is kept.
    failImport(kReadErrorMessage);
    return;
  }
  file_.close();
  // The frame time comes from the counters of the read; frameRate_ stays 0 on this path.
  const double frameTime = frameTimeOf(counters);
  {
    std::lock_guard<std::mutex> lock(data_);
    frameTime_ = frameTime;
    counters_ = counters;
  }

  // beginCompute runs while importRunning_ is still set, so a cancellation during reading is seen;
  // the diagnostics print in either case.
  const bool compute = beginCompute();
  if (!compute) {
    clearData();
    importProgress_.setStatus(TaskStatus::Failed);
  }
  printReadDiagnostics(records_, counters, frameTime);
  importRunning_.store(0);
  if (compute) computeImportedTake(source);
}

bool DataImport::beginCompute() {
  // An import cancelled before this point never starts computing.
  if (importRunning_.load() == 0) return false;
  computeRunning_.store(1);
  // A cancellation between the two flag stores must not be lost.
  if (importRunning_.load() != 0) return true;
  // Trace: if cancelImport runs after the first load but before the store of 1, the second load
  // sees 0 and the flag is put back to 0.
  computeRunning_.store(0);
  return false;
}

bool DataImport::computeImportedTake(int32_t dataSource) {
  TposeSet file;
  TposeSet with;
  double frameRate;
  {
    std::lock_guard<std::mutex> lock(data_);
    file = fileTpose_;
    if (bodyGiven_ == 0) tpose_ = file;
    with = tpose_;
    frameRate = frameRate_;
  }
  ListSink sink(*this, frames_, importProgress_, true);
  // Only kDone ends as Done; kBadFrameIndexes fails with a message and zeroed take fields, and
  // kStopped falls through to a plain Failed with the data cleared.
  switch (computeTake(records_, dataSource, frameRate, file, with, computeRunning_, sink)) {
    case ComputeResult::kDone:
      importProgress_.set(TaskStatus::Done, 1.0f);
      computeRunning_.store(0);
      return true;
    case ComputeResult::kBadFrameIndexes:
      failImport("录制文件的帧序号异常，无法导入！");
      return false;
    case ComputeResult::kStopped:
      break;
  }
  clearData();
  importProgress_.setStatus(TaskStatus::Failed);
  computeRunning_.store(0);
  return false;
}

size_t DataImport::frameCount() const {
  std::lock_guard<std::mutex> lock(data_);
  return frames_.size();
}

bool DataImport::copyTakeFrame(size_t n, ImportedFrame& out) const {
  std::lock_guard<std::mutex> lock(data_);
  if (n >= frames_.size()) return false;
  out = frames_[n];
  return true;
}

bool DataImport::getUserFrame(int user, size_t n, ImportedFrame& out) const {
  // The Done check comes before the lock, so nothing is read while an import is running.
  if (importProgress_.status() != TaskStatus::Done) return false;
  std::lock_guard<std::mutex> lock(data_);
  // A negative user reads the take's own frames; any other user needs an entry whose body T-pose
  // was given.
  if (user < 0) {
    if (n >= frames_.size()) return false;
    out = frames_[n];
    return true;
  }
  auto it = redirections_.find(user);
  if (it == redirections_.end() || it->second->bodyGiven == 0) return false;
  if (n >= it->second->frames.size()) return false;
  out = it->second->frames[n];
  return true;
}

bool DataImport::getUserTpose(int user, TposeSet& out) const {
  if (importProgress_.status() != TaskStatus::Done) return false;
  std::lock_guard<std::mutex> lock(data_);
  if (user < 0) {
    out = tpose_;
    return true;
  }
  auto it = redirections_.find(user);
  if (it == redirections_.end() || it->second->bodyGiven == 0) return false;
  out = it->second->tpose;
  return true;
}

bool DataImport::getInitialTposePositionInFile(int coordinateType, float body[kBodyJointCount][3],
                                               float right[kHandJointCount][3],
                                               float left[kHandJointCount][3]) const {
  if (importProgress_.status() != TaskStatus::Done) {
    say("请先导入完成，再获取文件中的初始Tpose各节点坐标！");
    return false;
  }
  // Reports the T-pose stored in the file, not the one a caller set.
  TposeSet file;
  {
    std::lock_guard<std::mutex> lock(data_);
    file = fileTpose_;
  }
  tposePointsToCaller(coordinateType, file.body, body, kBodyJointCount);
  tposePointsToCaller(coordinateType, file.right, right, kHandJointCount);
  tposePointsToCaller(coordinateType, file.left, left, kHandJointCount);
  return true;
}

bool DataImport::getInitialTposePosition(int coordinateType, float body[kBodyJointCount][3],
                                         float right[kHandJointCount][3], float left[kHandJointCount][3],
                                         int user) const {
  TposeSet tpose;
  // A negative user reads the take's current T-pose; any other user needs an entry with a given
  // body.
  if (!getUserTpose(user, tpose)) return false;
  tposePointsToCaller(coordinateType, tpose.body, body, kBodyJointCount);
  tposePointsToCaller(coordinateType, tpose.right, right, kHandJointCount);
  tposePointsToCaller(coordinateType, tpose.left, left, kHandJointCount);
  return true;
}

// ---- Retargeting ---------------------------------------------------------------------------------

bool DataImport::isNeedRedirectionLocked(int user, const double (*body)[3], const double (*right)[3],
                                         const double (*left)[3]) const {
  // The caller holds data_. A null part always matches, so three null parts mean no retargeting
  // for the take or an existing entry, while a user without an entry always needs one.
  if (user < 0) {
    return !(arraysEqual(body, tpose_.body) && arraysEqual(right, tpose_.right) &&
             arraysEqual(left, tpose_.left));
  }
  auto it = redirections_.find(user);
  if (it == redirections_.end()) return true;
  const TposeSet& stored = it->second->tpose;
  return !(arraysEqual(body, stored.body) && arraysEqual(right, stored.right) &&
           arraysEqual(left, stored.left));
}

bool DataImport::isNeedRedirection(int user, const double (*body)[3], const double (*right)[3],
                                   const double (*left)[3]) const {
  if (importProgress_.status() != TaskStatus::Done) {
    say("请先导入完成，再判断是否需要重定向！");
    return false;
  }
  std::lock_guard<std::mutex> lock(data_);
  return isNeedRedirectionLocked(user, body, right, left);
}

void DataImport::setUserTpose(int user, const double (*body)[3], const double (*right)[3],
                              const double (*left)[3]) {
  // Every non-null part is copied and its given flag set; a null part leaves both array and flag
  // alone, and a user without an entry is ignored.
  std::lock_guard<std::mutex> lock(data_);
  if (user < 0) {
    if (body != nullptr) {
      copyArray(body, tpose_.body);
      bodyGiven_ = 1;
    }
    if (right != nullptr) {
      copyArray(right, tpose_.right);
      rightGiven_ = 1;
    }
    if (left != nullptr) {
      copyArray(left, tpose_.left);
      leftGiven_ = 1;
    }
    return;
  }
  auto it = redirections_.find(user);
  if (it == redirections_.end()) return;
  UserRedirection& entry = *it->second;
  if (body != nullptr) {
    copyArray(body, entry.tpose.body);
    entry.bodyGiven = 1;
  }
  if (right != nullptr) {
    copyArray(right, entry.tpose.right);
    entry.rightGiven = 1;
  }
  if (left != nullptr) {
    copyArray(left, entry.tpose.left);
    entry.leftGiven = 1;
  }
}

bool DataImport::startRedirection(int user, const double body[kBodyJointCount][3],
                                  const double right[kHandJointCount][3],
                                  const double left[kHandJointCount][3]) {
  std::lock_guard<std::mutex> control(control_);
  // Every negative user is folded to -1, so redirectUser_ and the checks below see a single value
  // for the take.
  if (user < 0) user = -1;
  if (importProgress_.status() != TaskStatus::Done) {
    say("请先导入完成，再进行重定向！");
    return false;
  }
  if (redirectRunning_.load() != 0) {
    // A worker that has reported its end is only leaving: wait for it rather than refuse a
    // caller who saw the end.
    const int32_t status = redirectProgress_.status();
    if (status != TaskStatus::Done && status != TaskStatus::Failed) {
      say("请先等待上次重定向完成！");
      return false;
    }
    // The leaving worker is joined here, so redirectThread_ is free for the new thread.
    if (redirectThread_.joinable()) redirectThread_.join();
  }
  {
    std::lock_guard<std::mutex> lock(data_);
    // Refuses when the given parts equal the stored T-pose, e.g. a repeated call with the same
    // arrays.
    if (!isNeedRedirectionLocked(user, body, right, left)) {
      say("不需要进行重定向！");
      return false;
    }
  }
  // Retargeting user -1 replaces the take's frames and T-pose: nobody may still read them.
  if (user < 0 && leases_.load() != 0) {
    say("导出任务正在读取当前数据，请稍候！");
    return false;
  }
  // Joins a finished worker left behind when redirectRunning_ was already 0.
  if (redirectThread_.joinable()) redirectThread_.join();
  // What the start changes is kept aside, so that a worker that cannot be started leaves the
  // user's T-pose and frames as they were.
  bool created = false;
  TposeSet previousTpose;
  uint8_t previousGiven[3];
  FrameList previousFrames;
  {
    std::lock_guard<std::mutex> lock(data_);
    if (user >= 0 && redirections_.find(user) == redirections_.end()) {
      // A new user's entry exists before the thread starts; created marks it for removal if the
      // start fails.
      redirections_.emplace(user, std::make_unique<UserRedirection>());
      created = true;
    }
    const UserRedirection* entry = user < 0 ? nullptr : redirections_.at(user).get();
    previousTpose = entry != nullptr ? entry->tpose : tpose_;
    previousGiven[0] = entry != nullptr ? entry->bodyGiven : bodyGiven_;
    previousGiven[1] = entry != nullptr ? entry->rightGiven : rightGiven_;
    previousGiven[2] = entry != nullptr ? entry->leftGiven : leftGiven_;
  }
  setUserTpose(user, body, right, left);
  {
    std::lock_guard<std::mutex> lock(data_);
    // The swap empties the target list for the worker and keeps the old frames aside in one step,
    // under data_, so readers never see half a list.
    std::swap(previousFrames, user < 0 ? frames_ : redirections_.at(user)->frames);
  }
  const TaskProgress previousProgress = redirectProgress_.snapshot();
  // redirectUser_ is stored before redirectRunning_, so removals and leaseTake that see the flag
  // also see the right user.
  redirectUser_.store(user);
  redirectProgress_.set(TaskStatus::Idle, 0.0f);
  redirectRunning_.store(1);
  redirectProgress_.setStatus(TaskStatus::Running);
  // User -1 writes frames_ and tpose_; any other user writes only its own entry.
  const int error = user < 0 ? os::startThread(redirectThread_, &DataImport::fileRedirectWorker, this)
                             : os::startThread(redirectThread_, &DataImport::userRedirectWorker, this, user);
  if (error != 0) {
    os::reportThreadStartFailure("重定向", error);
    redirectRunning_.store(0);
    redirectProgress_.set(previousProgress.status, previousProgress.progress);
    std::lock_guard<std::mutex> lock(data_);
    // On a failed start the new entry is removed, or else the T-pose, the given flags and the
    // frames are restored from the saved copies.
    if (created) {
      redirections_.erase(user);
    } else if (user < 0) {
      tpose_ = previousTpose;
      bodyGiven_ = previousGiven[0];
      rightGiven_ = previousGiven[1];
      leftGiven_ = previousGiven[2];
      std::swap(previousFrames, frames_);
    } else {
      UserRedirection& entry = *redirections_.at(user);
      entry.tpose = previousTpose;
      entry.bodyGiven = previousGiven[0];
      entry.rightGiven = previousGiven[1];
      entry.leftGiven = previousGiven[2];
      std::swap(previousFrames, entry.frames);
    }
    return false;
  }
  return true;
}

bool DataImport::computeRedirection(int32_t source, double frameRate, const TposeSet& file, const TposeSet& with,
                                    FrameSink& sink) {
  try {
    // The records passed the import, so their frame indexes keep within the fill budget.
    return computeTake(records_, source, frameRate, file, with, redirectRunning_, sink) == ComputeResult::kDone;
  } catch (const std::exception&) {
    // Out of memory for the new frame list: the retargeting fails and its list is emptied.
    say("内存不足，重定向失败！");
    return false;
  }
}

// Works from copies taken under data_ and appends to frames_ through a sink that locks per frame,
// so readers can copy frames while it runs.
void DataImport::fileRedirectWorker() {
  TposeSet file;
  TposeSet with;
  int32_t source;
  double frameRate;
  {
    std::lock_guard<std::mutex> lock(data_);
    file = fileTpose_;
    if (bodyGiven_ == 0) tpose_ = file;
    with = tpose_;
    source = dataSource_;
    frameRate = frameRate_;
  }
  ListSink sink(*this, frames_, redirectProgress_, false);
  if (computeRedirection(source, frameRate, file, with, sink)) {
    redirectProgress_.set(TaskStatus::Done, 1.0f);
  } else {
    {
      std::lock_guard<std::mutex> lock(data_);
      // A failed or stopped retargeting leaves an empty frame list, not a partial one.
      frames_.clear();
    }
    redirectProgress_.setStatus(TaskStatus::Failed);
  }
  // The flag is cleared last, after the status; takeReplaceable and startRedirection read that
  // status to tell a leaving worker from a running one.
  redirectRunning_.store(0);
}

void DataImport::userRedirectWorker(int user) {
  TposeSet file;
  TposeSet with;
  int32_t source;
  double frameRate;
  UserRedirection* entry;
  {
    // The entry cannot leave the map while this retargeting runs (removals skip it).
    std::lock_guard<std::mutex> lock(data_);
    // at() throws if the entry is gone; startRedirection created or found it before starting this
    // thread.
    entry = redirections_.at(user).get();
    file = fileTpose_;
    if (entry->bodyGiven == 0) entry->tpose = file;
    with = entry->tpose;
    source = dataSource_;
    frameRate = frameRate_;
  }
  ListSink sink(*this, entry->frames, redirectProgress_, false);
  if (computeRedirection(source, frameRate, file, with, sink)) {
    redirectProgress_.set(TaskStatus::Done, 1.0f);
  } else {
    {
      std::lock_guard<std::mutex> lock(data_);
      entry->frames.clear();
    }
    redirectProgress_.setStatus(TaskStatus::Failed);
  }
  redirectRunning_.store(0);
}

bool DataImport::hasRedirection(int user) const {
  std::lock_guard<std::mutex> lock(data_);
  return redirections_.find(user) != redirections_.end();
}

void DataImport::removeUserRedirection(int user) {
  std::lock_guard<std::mutex> control(control_);
  // The entry being retargeted is kept, and the call returns without reporting it.
  if (redirectRunning_.load() != 0 && redirectUser_.load() == user) return;
  std::lock_guard<std::mutex> lock(data_);
  redirections_.erase(user);
}

bool DataImport::removeUserRedirectedData(int user) {
  std::lock_guard<std::mutex> control(control_);
  // Before an import is done there is nothing to remove, so the call reports success.
  if (importProgress_.status() != TaskStatus::Done) return true;
  std::lock_guard<std::mutex> lock(data_);
  auto it = redirections_.find(user);
  if (it == redirections_.end()) return true;
  // False only for the user being retargeted, whose entry stays.
  if (redirectRunning_.load() != 0 && redirectUser_.load() == user) return false;
  redirections_.erase(it);
  return true;
}

bool DataImport::removeAllRedirectedData() {
  std::lock_guard<std::mutex> control(control_);
  if (importProgress_.status() != TaskStatus::Done) return true;
  const bool running = redirectRunning_.load() != 0;
  const int32_t runningUser = redirectUser_.load();
  std::lock_guard<std::mutex> lock(data_);
  bool skipped = false;
  for (auto it = redirections_.begin(); it != redirections_.end();) {
    if (running && it->first == runningUser) {
      skipped = true;
      ++it;
    } else {
      it = redirections_.erase(it);
    }
  }
  // False when the running user's entry had to be kept; every other entry has been removed.
  return !skipped;
}

// ---- The take ------------------------------------------------------------------------------------

TakeLease DataImport::leaseTake() {
  std::lock_guard<std::mutex> control(control_);
  // An empty lease while the import is not Done or while the take itself is being retargeted.
  if (importProgress_.status() != TaskStatus::Done) return TakeLease();
  if (redirectRunning_.load() != 0 && redirectUser_.load() < 0) return TakeLease();
  std::lock_guard<std::mutex> lock(data_);
  // The count is raised under control_, which startImport, importReadTake and startRedirection
  // hold while they check leases_, so a lease cannot appear between their check and their change.
  leases_.fetch_add(1);
  return TakeLease(this);
}

int32_t DataImport::dataSource() const {
  // Each accessor copies its value under data_, so it is never read while a worker writes it.
  std::lock_guard<std::mutex> lock(data_);
  return dataSource_;
}

int32_t DataImport::dataType() const {
  std::lock_guard<std::mutex> lock(data_);
  return dataType_;
}

double DataImport::frameTime() const {
  std::lock_guard<std::mutex> lock(data_);
  return frameTime_;
}

double DataImport::frameRate() const {
  std::lock_guard<std::mutex> lock(data_);
  return frameRate_;
}

MotionFileHeader DataImport::header() const {
  std::lock_guard<std::mutex> lock(data_);
  return header_;
}

TposeSet DataImport::currentTpose() const {
  std::lock_guard<std::mutex> lock(data_);
  return tpose_;
}

bool DataImport::bodyGiven() const {
  std::lock_guard<std::mutex> lock(data_);
  return bodyGiven_ != 0;
}

ReadCounters DataImport::readCounters() const {
  std::lock_guard<std::mutex> lock(data_);
  return counters_;
}

}  // namespace kinolyt
