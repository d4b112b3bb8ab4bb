// ModelDriver: construction and destruction, connecting to and disconnecting from the capture
// application, the receive thread's loop and the drive slot that applies the newest converted frame
// on the host's main thread.
#include "plugin/model_driver.h"

#include <QMutexLocker>

#include <arpa/inet.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <system_error>

#include "platform/maya/MAnimControl.h"
#include "platform/maya/MGlobal.h"
#include "platform/maya/MSpace.h"
#include "platform/maya/MTransformationMatrix.h"
#include "platform/maya/MVector.h"
#include "platform/os/thread_start.h"

namespace kinolyt::plugin {

namespace {

// The receive loop's pause after each pass.
constexpr std::chrono::milliseconds kReceivePause{15};

// Frame rates by the host's time unit code; every code not listed records at 30.
struct UnitRate {
  int code;
  double fps;
};
constexpr UnitRate kUnitRates[] = {
    {5, 15},     {6, 24},      {7, 25},     {9, 48},       {10, 50},      {11, 60},     {12, 2},
    {13, 3},     {14, 4},      {15, 5},     {16, 6},       {17, 8},       {18, 10},     {19, 12},
    {20, 16},    {21, 20},     {22, 40},    {23, 75},      {24, 80},      {25, 100},    {26, 120},
    {27, 125},   {28, 150},    {29, 200},   {30, 240},     {31, 250},     {32, 300},    {33, 375},
    {34, 400},   {35, 500},    {36, 600},   {37, 750},     {38, 1200},    {39, 1500},   {40, 2000},
    {41, 3000},  {42, 6000},   {43, 23.976}, {44, 29.97},  {46, 47.952},  {47, 59.94},  {48, 44100},
    {49, 48000}, {50, 90},
};
constexpr double kDefaultRecordingRate = 30.0;

RecordedFrame SampleOf(const SkeletonFrame& frame, std::int64_t timeNs) {
  RecordedFrame sample;
  sample.timeNs = timeNs;
  std::memcpy(sample.root, frame.root, sizeof(sample.root));
  std::memcpy(sample.bodyEuler, frame.bodyEuler, sizeof(sample.bodyEuler));
  std::memcpy(sample.rightHandEuler, frame.rightHandEuler, sizeof(sample.rightHandEuler));
  std::memcpy(sample.leftHandEuler, frame.leftHandEuler, sizeof(sample.leftHandEuler));
  std::memcpy(sample.blend, frame.blend, sizeof(sample.blend));
  std::memcpy(sample.metaHuman, frame.metaHuman, sizeof(sample.metaHuman));
  std::memcpy(sample.panel, frame.panel, sizeof(sample.panel));
  return sample;
}

MVector VectorOf(const double value[3]) { return MVector(value[0], value[1], value[2]); }

}  // namespace

double RecordingFrameRate(int unitCode) {
  for (const UnitRate& rate : kUnitRates) {
    if (rate.code == unitCode) return rate.fps;
  }
  return kDefaultRecordingRate;
}

std::int64_t SteadyClockNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

MTime RecordingSceneTime(const MTime& recordStart, MTime::Unit unit, double fps, std::int64_t elapsedNs) {
  const std::int64_t elapsedMs = elapsedNs / 1'000'000;
  double frame = std::round(recordStart.value() + static_cast<double>(elapsedMs) / 1000.0 * fps);
  // A frame number outside the 32-bit range (or none at all) is held at the range's ends.
  constexpr double kLowest = std::numeric_limits<std::int32_t>::min();
  constexpr double kHighest = std::numeric_limits<std::int32_t>::max();
  if (!(frame >= kLowest)) frame = kLowest;
  if (frame > kHighest) frame = kHighest;
  return MTime(static_cast<double>(static_cast<std::int32_t>(frame)), unit);
}

ModelDriver::ModelDriver()
    : recordUnit(MTime::uiUnit()), fps(static_cast<double>(MTime::ticksPerSecond())), recordStart() {
  // The binding's result is not needed here: a driver without its SDK library can never connect.
  sdk.BindLibrary();
  // Emitted on the receive thread, delivered on the main thread: one slot call per emission.
  connect(this, &ModelDriver::Signal_RequestDataAndDriveModel, this, &ModelDriver::Slot_RequestDataAndDriveModel,
          Qt::AutoConnection);
}

ModelDriver::~ModelDriver() {
  StopRecord();
  Disconnect();
  ClearMotionBinding();
  ClearBlendShapeBindings();
  ClearControllerBinding();
  // The clearing releases the controllers of the current expression mode; those of the other rig,
  // bound while another mode was current, go here.
  for (MFnTransform*& controller : metaHumanControllers) {
    delete controller;
    controller = nullptr;
  }
  for (MFnTransform*& controller : panelControllers) {
    delete controller;
    controller = nullptr;
  }
  std::vector<RecordedFrame>().swap(recordedFrames);
  sdk.ReleaseLibrary();

  // The hand joint 0 slots share the function sets of body joints 18 and 22.
  constexpr int kRightWristSlot = 72;
  constexpr int kLeftWristSlot = 132;
  for (int slot = 0; slot < static_cast<int>(motionCurves.size()); ++slot) {
    const bool sharedWrist = (slot >= kRightWristSlot && slot < kRightWristSlot + 3) ||
                             (slot >= kLeftWristSlot && slot < kLeftWristSlot + 3);
    if (!sharedWrist) delete motionCurves[slot];
    motionCurves[slot] = nullptr;
  }
  for (auto& rowCurves : blendShapeCurves) {
    for (MFnAnimCurve*& curve : rowCurves) {
      delete curve;
      curve = nullptr;
    }
  }
  blendShapeCurves.clear();
  for (auto& [x, y] : controllerCurves) {
    delete x;
    delete y;
    x = y = nullptr;
  }
}

void ModelDriver::ReleaseDeletedNode(const MObject& node) {
  if (node.isNull()) return;
  QMutexLocker lock(&mutex);
  for (std::size_t j = blendShapeBindings.size(); j-- > 0;) {
    MFnBlendShapeDeformer* deformer = blendShapeBindings[j].deformer;
    if (deformer == nullptr || !(deformer->object() == node)) continue;
    delete deformer;
    blendShapeBindings.erase(blendShapeBindings.begin() + static_cast<std::ptrdiff_t>(j));
    // The curve rows follow the records one to one.
    if (j < blendShapeCurves.size()) {
      for (MFnAnimCurve* curve : blendShapeCurves[j]) delete curve;
      blendShapeCurves.erase(blendShapeCurves.begin() + static_cast<std::ptrdiff_t>(j));
    }
  }
  auto release = [&node](MFnTransform*& bound) {
    if (bound == nullptr || !(bound->object() == node)) return;
    delete bound;
    bound = nullptr;
  };
  for (MFnTransform*& controller : metaHumanControllers) release(controller);
  for (MFnTransform*& controller : panelControllers) release(controller);
  for (int j = 1; j < kHandJointCount; ++j) {
    release(rightHandJoints[j]);
    release(leftHandJoints[j]);
  }
  // Hand entries 0 borrow the body's hand joints and go with them.
  MFnTransform* const rightWrist = bodyJoints[kRightHandBodyJoint];
  MFnTransform* const leftWrist = bodyJoints[kLeftHandBodyJoint];
  for (MFnTransform*& joint : bodyJoints) release(joint);
  if (rightHandJoints[0] == rightWrist) rightHandJoints[0] = bodyJoints[kRightHandBodyJoint];
  if (leftHandJoints[0] == leftWrist) leftHandJoints[0] = bodyJoints[kLeftHandBodyJoint];
}

bool ModelDriver::Connect(int broadcastSource, ConnectFailure* failure) {
  auto fail = [failure](ConnectFailure why) {
    if (failure != nullptr) *failure = why;
    return false;
  };
  if (failure != nullptr) *failure = ConnectFailure::None;
  if (!sdk.library.HasEntryPoints()) return fail(ConnectFailure::NoSdkLibrary);
  in_addr address{};
  if (inet_pton(AF_INET, sdk.ip.c_str(), &address) != 1) return fail(ConnectFailure::BadAddress);
  if (!sdk.IsOpen() && !sdk.Open()) return fail(ConnectFailure::LocalPortUnavailable);
  // A failure from here on closes the handle again, so the window's disconnected state holds no
  // receiver: the next Connect opens the local port the fields then name, not this one. Once the
  // request went out the capture application may be sending already, so it is asked to stop.
  auto closeAndFail = [this, &fail](ConnectFailure why, bool requested) {
    if (requested) sdk.Remove();
    sdk.Close();
    return fail(why);
  };
  sdk.SetProtocol(broadcastSource);
  if (!sdk.SendRequestConnect()) return closeAndFail(ConnectFailure::RequestNotSent, false);
  if (!sdk.CalibrateTpose()) return closeAndFail(ConnectFailure::NoTpose, true);
  sdk.ResetPreviousAngles();
  flags |= DriverFlags::Connected;
  return StartReceiveThread() || closeAndFail(ConnectFailure::NoReceiveThread, true);
}

void ModelDriver::Disconnect() {
  if (sdk.IsOpen()) {
    flags &= ~(DriverFlags::Connected | DriverFlags::Recording);
    // The receive thread ends before the handle goes, so it never reads from a closed handle.
    StopReceiveThread();
    sdk.Remove();
    sdk.Close();
  }
  StopReceiveThread();
}

bool ModelDriver::Reconnect() {
  if (sdk.IsOpen()) {
    sdk.Remove();
    sdk.Close();
  }
  if (sdk.IsOpen()) return true;
  if (!sdk.Open()) return false;
  if (!sdk.SendRequestConnect()) return false;
  return sdk.CalibrateTpose();
}

bool ModelDriver::StartReceiveThread() {
  StopReceiveThread();
  if (const int error = os::startThread(receiveThread, [this](std::stop_token stop) { ReceiveLoop(std::move(stop)); })) {
    flags &= ~DriverFlags::Connected;
    MGlobal::displayError(MString("KinolytLink: the receive thread could not be started: " +
                                  std::generic_category().message(error)));
    return false;
  }
  stopToken = receiveThread.get_stop_source();
  return true;
}

void ModelDriver::StopReceiveThread() {
  if (!receiveThread.joinable()) return;
  stopToken.request_stop();
  receiveThread.request_stop();
  receiveThread.join();
  receiveThread = std::jthread();
  stopToken = std::stop_source(std::nostopstate);
}

void ModelDriver::ReceiveLoop(std::stop_token stop) {
  std::mutex pauseMutex;
  std::condition_variable_any pause;
  while (!stop.stop_requested()) {
    if (sdk.ReceiveFrame()) {
      emit Signal_RequestDataAndDriveModel();
      if (flags.load() & DriverFlags::Recording) {
        // A pass that found no new frame is sampled all the same: one sample per pass.
        RecordedFrame sample;
        {
          auto lock = sdk.LockFrame();
          sample = SampleOf(*frame, steadyClock());
        }
        std::lock_guard<std::mutex> lock(recordedFramesMutex);
        recordedFrames.push_back(sample);
      }
    }
    // The pause ends early only when the thread is asked to stop.
    const auto until = std::chrono::steady_clock::now() + kReceivePause;
    std::unique_lock<std::mutex> lock(pauseMutex);
    pause.wait_until(lock, stop, until, [] { return false; });
  }
}

void ModelDriver::Slot_RequestDataAndDriveModel() {
  // One frame time of the recording unit at most (0 ms while fps still holds the tick rate).
  const int waitMs = fps > 0.0 ? static_cast<int>(1000.0 / fps) : 0;
  if (!mutex.tryLock(waitMs)) return;  // busy: this frame is skipped
  const std::uint32_t state = flags.load();

  if (state & DriverFlags::Recording) {
    const MTime time = RecordingSceneTime(recordStart, recordUnit, fps, steadyClock() - recordStartNs);
    const MTime maxTime = MAnimControl::maxTime();
    MAnimControl::setCurrentTime(time);
    if (time.value() > maxTime.value()) {
      // The stop runs at once on this thread and its bake takes the mutex.
      mutex.unlock();
      emit Signal_StopRecord();
      return;
    }
  }

  if (state & (DriverFlags::MotionOn | DriverFlags::ExpressionOn)) {
    SkeletonFrame current;
    sdk.CopyFrame(current);

    if (state & DriverFlags::MotionOn) {
      if (bodyJoints[0] != nullptr) bodyJoints[0]->setTranslation(VectorOf(current.root), MSpace::kTransform);
      for (int j = 0; j < kBodyJointCount; ++j) {
        if (bodyJoints[j] != nullptr) bodyJoints[j]->setRotation(current.bodyEuler[j], MTransformationMatrix::kXYZ);
      }
      // Hand joint 0, the wrist, is driven as body joints 18 and 22.
      for (int j = 1; j < kHandJointCount; ++j) {
        if (rightHandJoints[j] != nullptr) {
          rightHandJoints[j]->setRotation(current.rightHandEuler[j], MTransformationMatrix::kXYZ);
        }
        if (leftHandJoints[j] != nullptr) {
          leftHandJoints[j]->setRotation(current.leftHandEuler[j], MTransformationMatrix::kXYZ);
        }
      }
    }

    if (state & DriverFlags::ExpressionOn) {
      switch (expressionMode) {
        case ExpressionMode::BlendShape:
          for (const BlendShapeBinding& binding : blendShapeBindings) {
            if (binding.deformer == nullptr) continue;
            for (int k = 0; k < kFaceSlotCount; ++k) {
              if (binding.weightIndex[k] < 0) continue;
              binding.deformer->setWeight(static_cast<unsigned int>(binding.weightIndex[k]),
                                          static_cast<float>(current.blend[k]));
            }
          }
          break;
        case ExpressionMode::MetaHuman:
          for (int i = 0; i < kMetaHumanControllerCount; ++i) {
            if (metaHumanControllers[i] != nullptr) {
              metaHumanControllers[i]->setTranslation(VectorOf(current.metaHuman[i]), MSpace::kTransform);
            }
          }
          break;
        case ExpressionMode::Panel:
          for (int i = 0; i < kPanelControllerCount; ++i) {
            if (panelControllers[i] != nullptr) {
              panelControllers[i]->setTranslation(VectorOf(current.panel[i]), MSpace::kTransform);
            }
          }
          break;
      }
    }
  }
  mutex.unlock();
}

}  // namespace kinolyt::plugin
