// ModelDriver: the plug-in's engine. It owns the SdkClient, connects to and disconnects from the
// capture application, runs the receive thread that converts one frame per pass, and on the host's
// main thread applies the newest converted frame to what the window has bound: the joints of a
// HumanIK character, blend-shape weights or facial controllers. While recording it moves the
// scene's time with the wall clock, stops by itself at the end of the scene's time range, and bakes
// the frames it collected into animation curves.
//
// The operations are spread over several files by concern:
//   model_driver.cpp               construction, connection, the receive loop, the drive slot
//   model_driver_recording.cpp     StartRecord/StopRecord's bake and the four curve finders
//   model_driver_character.cpp     reference skeleton, HumanIK character binding, T-pose
//   model_driver_face_binding.cpp  blend-shape and facial-controller binding
//
// Threads: everything runs on the host's main thread except ReceiveLoop, which runs on the one
// receive thread the driver owns and joins (Disconnect, StopRecord, destruction). `flags` is an
// atomic word shared by both; `recordedFrames` is appended by the receive thread and read by the
// bake only after that thread has been joined (StartRecord empties it under recordedFramesMutex,
// while the thread may still be appending). `mutex` guards the bindings, `expressionMode` and the
// bake against the drive slot, which only tries it. The slot and the recording read the converted
// frame whole, under the SDK client's frame lock.
#pragma once

#include <QMutex>
#include <QObject>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/maya/MFnAnimCurve.h"
#include "platform/maya/MFnBlendShapeDeformer.h"
#include "platform/maya/MFnTransform.h"
#include "platform/maya/MObject.h"
#include "platform/maya/MTime.h"
#include "plugin/sdk_client.h"
#include "plugin/skeleton_frame.h"

namespace kinolyt::plugin {

// State bits of ModelDriver::flags.
namespace DriverFlags {
inline constexpr std::uint32_t Connected = 1;     // a receive thread runs for a connected source
inline constexpr std::uint32_t Recording = 2;     // frames are collected for the bake
inline constexpr std::uint32_t MotionOn = 4;      // drive the bound joints
inline constexpr std::uint32_t ExpressionOn = 8;  // drive the facial target of expressionMode
}  // namespace DriverFlags

// Why ModelDriver::Connect failed.
enum class ConnectFailure {
  None,
  NoSdkLibrary,          // the SDK library did not load, or it lacks one of the nine entry points
  BadAddress,            // `ip` is not a dotted IPv4 address
  LocalPortUnavailable,  // UdpOpen failed (most often: another program has the local port)
  RequestNotSent,        // UdpSendRequestConnect failed
  NoTpose,               // the capture application's T-pose did not come within the calibration wait
  NoReceiveThread,       // the receive thread could not be started (the driver has shown why)
};

// Which facial target the expression drive uses; any other value drives nothing.
enum class ExpressionMode : std::int32_t { BlendShape = 0, MetaHuman = 1, Panel = 2 };

// One sample of a recording: when it was taken (steady clock) and the converted frame's values.
struct RecordedFrame {
  std::int64_t timeNs = 0;
  double root[3];
  double bodyEuler[kBodyJointCount][3];
  double rightHandEuler[kHandJointCount][3];
  double leftHandEuler[kHandJointCount][3];
  double blend[kFaceSlotCount];
  double metaHuman[kMetaHumanControllerCount][3];
  double panel[kPanelControllerCount][3];
};

// Steady-clock nanoseconds. The driver reads the time of a recording and of its samples through
// such a clock (SteadyClockNanoseconds unless a test gives it another).
using NanosecondClock = std::function<std::int64_t()>;
std::int64_t SteadyClockNanoseconds();

// The scene time a recording has reached `elapsedNs` after it started at `recordStart`: the frame
// recordStart + (elapsed whole milliseconds) / 1000 x fps, rounded half away from zero to a 32-bit
// frame number, in `unit`. The drive slot moves the time slider by it and the bake keys by it.
MTime RecordingSceneTime(const MTime& recordStart, MTime::Unit unit, double fps, std::int64_t elapsedNs);

// One bound blend-shape node: per face slot the alias of the target bound to it (empty: unbound)
// and the N of its weight[N] (-1: unbound). The function set belongs to the driver's binding list
// and is released only by ClearBlendShapeBindings; copying a record never duplicates it.
struct BlendShapeBinding {
  std::string nodeName;
  MFnBlendShapeDeformer* deformer = nullptr;
  std::array<std::string, kFaceSlotCount> targetName;
  std::array<std::int32_t, kFaceSlotCount> weightIndex;
};

// The frame rate of a recording in the host's time unit `unitCode` (30 for every unit without an
// entry, among them 8, 45 and the clock units).
double RecordingFrameRate(int unitCode);

// (name, node) pairs of the transforms below a controller root, in breadth-first order.
using NamedNodeList = std::vector<std::pair<std::string, MObject>>;

// The node found for each facial controller name (kMetaHumanControllerNames, kPanelControllerNames),
// a null object where none was found. A node fills the first free row whose name occurs in its own
// name with at most one character after the occurrence (a namespace or prefix before it is fine, a
// digit after it too; "CTRL_L_eye_blink" never fills "CTRL_L_eye", a shape "...Shape" fills none);
// each row takes the first such node in list order.
std::array<MObject, kMetaHumanControllerCount> FindMetaHumanControllers(const NamedNodeList& nodes);
std::array<MObject, kPanelControllerCount> FindPanelControllers(const NamedNodeList& nodes);

class ModelDriver : public QObject {
  Q_OBJECT

 public:
  // Builds the SDK client and binds the SDK library beside the plug-in; connects the frame signal
  // to the drive slot (queued when emitted from the receive thread).
  ModelDriver();
  // StopRecord (baking what is collected), Disconnect, the three clearing operations, then
  // releases the SDK library.
  ~ModelDriver() override;
  ModelDriver(const ModelDriver&) = delete;
  ModelDriver& operator=(const ModelDriver&) = delete;

  // --- connection and live drive (model_driver.cpp) ---
  // Connects handle 0 to the capture application at `ip` and `broadcastPort` with the protocol of
  // the broadcast source. False when it fails, with the reason in `failure` (when given): a missing
  // SDK library or a malformed address fails before any SDK call; a failure after UdpOpen closes
  // handle 0 again (with a remove request once the connect request went out).
  bool Connect(int broadcastSource, ConnectFailure* failure = nullptr);
  void Disconnect();
  bool Reconnect();
  void ReceiveLoop(std::stop_token stop);

  // --- recording and baking (model_driver_recording.cpp) ---
  void StartRecord();
  void StopRecord();
  void BakeRecording();
  void CreateMotionCurves();
  void CreateBlendShapeCurves();
  void CreateMetaHumanCurves();
  void CreatePanelCurves();

  // --- reference skeleton and HumanIK character (model_driver_character.cpp) ---
  // Builds the 61-joint reference skeleton at the T-pose under a locator and registers it as a new
  // HumanIK character (asked for as "ZORVEX"); the character node, or a null object when the host
  // made none (the skeleton stands all the same). Binds nothing; takes no lock.
  MObject CreateCharacter();
  // Binds the joints feeding the slots of a HumanIK character node, by each plug's whole attribute
  // name; hand entries 0 become the body's hand bindings. The caller clears first.
  void BindCharacter(const MObject& characterNode);
  void ClearMotionBinding();
  // Puts every bound joint at its T-pose vector (post-transform space), unrotated.
  void ApplyTposeToCharacter();

  // --- blend-shape and controller binding (model_driver_face_binding.cpp) ---
  // One record per blend-shape node on the head that the main node's mesh is skinned to, for the
  // nodes that have an alias equal to a chosen name; replaces (and releases) the list.
  void BindBlendShapes(const MObject& mainBlendShape, const std::array<std::string, kFaceSlotCount>& chosenTargets);
  void ClearBlendShapeBindings();
  // Binds the controllers of expressionMode's rig found below guiRoot (breadth first); rows found
  // nowhere keep their binding. MetaHuman and Panel only; other modes bind nothing.
  void BindControllers(const MObject& guiRoot);
  // Releases the controller bindings of expressionMode only.
  void ClearControllerBinding();

  // --- scene changes (model_driver.cpp) ---
  // A node about to be deleted leaves every binding it is in: the blend-shape record whose
  // deformer it is (with that record's curves), the facial controllers of both rigs and the joints
  // it drives. What stays bound is driven and baked as before; nothing is left that names a node the
  // scene no longer has.
  void ReleaseDeletedNode(const MObject& node);

  // --- state ---
  std::atomic<std::uint32_t> flags{0};
  std::stop_source stopToken;  // stop state of the current receive thread
  std::jthread receiveThread;  // runs ReceiveLoop; joined before it is replaced or dropped
  QMutex mutex;                // guards bindings, expressionMode and the bake against the slot
  MTime::Unit recordUnit;
  double fps;                  // frames per second of recordUnit (the tick rate before a recording)
  MTime recordStart;
  std::int64_t recordStartNs = 0;
  NanosecondClock steadyClock = SteadyClockNanoseconds;  // set before the first Connect
  ExpressionMode expressionMode = ExpressionMode::MetaHuman;

  // Bound joints. Body joints are owned; hand entries 1..19 are owned, hand entry 0 is the body's
  // hand joint (18 right, 22 left) and never released on its own.
  std::array<MFnTransform*, kBodyJointCount> bodyJoints{};
  std::array<MFnTransform*, kHandJointCount> rightHandJoints{};
  std::array<MFnTransform*, kHandJointCount> leftHandJoints{};
  std::vector<BlendShapeBinding> blendShapeBindings;
  std::array<MFnTransform*, kMetaHumanControllerCount> metaHumanControllers{};
  std::array<MFnTransform*, kPanelControllerCount> panelControllers{};

  // Curve slots of the bake: 0..2 hips translation, 3 + 3j + a body joint j axis a, 72 + 3j + a
  // right-hand joint j, 132 + 3j + a left-hand joint j (hand joint 0 shares the body's slots).
  std::array<MFnAnimCurve*, 192> motionCurves{};
  std::vector<std::array<MFnAnimCurve*, kFaceSlotCount>> blendShapeCurves;
  // (translateX, translateY) per controller: the 70 MetaHuman controllers, then the 46 panel ones.
  std::array<std::pair<MFnAnimCurve*, MFnAnimCurve*>, kMetaHumanControllerCount + kPanelControllerCount>
      controllerCurves{};

  SdkClient sdk;
  SkeletonFrame* frame = &sdk.frame;
  std::vector<RecordedFrame> recordedFrames;
  std::mutex recordedFramesMutex;  // the receive thread's appends against StartRecord's emptying

 signals:
  void Signal_RequestDataAndDriveModel();
  void Signal_StopRecord();

 public slots:
  void Slot_RequestDataAndDriveModel();

 private:
  // Stops any receive thread, then starts one running ReceiveLoop and makes its stop state
  // stopToken. False, with Connected cleared and an error shown, when no thread can be started.
  bool StartReceiveThread();
  // Requests the receive thread to stop and joins it; nothing when there is none.
  void StopReceiveThread();
};

}  // namespace kinolyt::plugin
