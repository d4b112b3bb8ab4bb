// ModelDriver: recording and baking. StartRecord and StopRecord bracket a take; the bake turns the
// samples the receive thread collected into keys on one animation curve per driven attribute,
// reusing the curves that earlier takes left on those attributes.
#include <QMutexLocker>

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/maya/MAnimControl.h"
#include "platform/maya/MFn.h"
#include "platform/maya/MFnDependencyNode.h"
#include "platform/maya/MItDependencyNodes.h"
#include "platform/maya/MPlug.h"
#include "plugin/mel_runner.h"
#include "plugin/model_driver.h"
#include "plugin/name_tables.h"

namespace kinolyt::plugin {

namespace {

// Curve slots of motionCurves.
constexpr int kHipsTranslationSlot = 0;
constexpr int kBodyRotationSlot = 3;
constexpr int kRightHandRotationSlot = 72;
constexpr int kLeftHandRotationSlot = 132;
constexpr int BodySlot(int joint, int axis) { return kBodyRotationSlot + 3 * joint + axis; }
constexpr int RightHandSlot(int joint, int axis) { return kRightHandRotationSlot + 3 * joint + axis; }
constexpr int LeftHandSlot(int joint, int axis) { return kLeftHandRotationSlot + 3 * joint + axis; }

constexpr const char* kTranslateNames[3] = {"translateX", "translateY", "translateZ"};
constexpr const char* kRotateNames[3] = {"rotateX", "rotateY", "rotateZ"};

// The controllers whose translateX is keyed as well as their translateY.
constexpr int kMetaHumanTranslateXControllers[] = {16, 17, 21, 34, 63, 64, 65};
constexpr int kPanelTranslateXControllers[] = {10, 11};
// controllerCurves holds the MetaHuman controllers' pairs first, then the panel controllers'.
constexpr int kPanelCurveOffset = kMetaHumanControllerCount;

bool EndsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Puts a new function set attached to `curveNode` in `slot`, releasing the one it held.
void Attach(MFnAnimCurve*& slot, const MObject& curveNode) {
  delete slot;
  slot = new MFnAnimCurve(curveNode);
}

void Release(MFnAnimCurve*& slot) {
  delete slot;
  slot = nullptr;
}

// Creates a curve of `type` on the attribute `attributeName` of `node` and attaches it to `slot`;
// the slot stays null when the attribute is missing or the host refuses the curve.
void CreateCurve(MFnAnimCurve*& slot, const MObject& node, const char* attributeName,
                 MFnAnimCurve::AnimCurveType type) {
  MStatus status;
  const MObject attribute = MFnDependencyNode(node).attribute(MString(attributeName), &status);
  if (!status) return;
  auto* curve = new MFnAnimCurve;
  curve->create(node, attribute, type, nullptr, &status);
  if (!status) {
    delete curve;
    return;
  }
  delete slot;
  slot = curve;
}

// The plugs fed by one plug of a curve node.
std::vector<MPlug> FedPlugs(const MPlug& plug) {
  MPlugArray fed;
  plug.connectedTo(fed, false, true);
  std::vector<MPlug> result;
  for (unsigned int i = 0; i < fed.length(); ++i) result.push_back(fed[i]);
  return result;
}

// The plugs fed by the last plug among a curve node's connections (its output).
std::vector<MPlug> PlugsFedByOutput(const MObject& curveNode) {
  MPlugArray connections;
  MFnDependencyNode(curveNode).getConnections(connections);
  if (connections.length() == 0) return {};
  return FedPlugs(connections[connections.length() - 1]);
}

// The curve node of every animation curve of one kind, in scene order.
std::vector<MObject> CurveNodes(MFn::Type kind) {
  std::vector<MObject> nodes;
  for (MItDependencyNodes it(kind); !it.isDone(); it.next()) nodes.push_back(it.thisNode());
  return nodes;
}

// The axis (0, 1, 2) whose name ends the plug's name, or -1.
int AxisOfPlugName(const std::string& plugName, const char* const (&names)[3]) {
  for (int axis = 0; axis < 3; ++axis) {
    if (EndsWith(plugName, names[axis])) return axis;
  }
  return -1;
}

bool Feeds(const MPlug& plug, const MFnTransform* joint) {
  return joint != nullptr && plug.node() == joint->object();
}

}  // namespace

void ModelDriver::StartRecord() {
  const MTime now = MAnimControl::currentTime();
  recordUnit = now.unit();
  recordStart = now;
  fps = RecordingFrameRate(static_cast<int>(recordUnit));
  recordStartNs = steadyClock();
  sdk.ResetPreviousAngles();
  {
    // Samples of a take that ended without a bake never join this one.
    std::lock_guard<std::mutex> lock(recordedFramesMutex);
    recordedFrames.clear();
  }
  flags |= DriverFlags::Recording;
}

void ModelDriver::StopRecord() {
  flags &= ~DriverFlags::Recording;
  const bool hadThread = receiveThread.joinable();
  StopReceiveThread();
  BakeRecording();
  // Live driving goes on after the bake.
  if (hadThread) StartReceiveThread();
}

void ModelDriver::BakeRecording() {
  QMutexLocker locker(&mutex);
  // Runs only while no receive thread appends (after StopRecord has joined it, or before any).
  std::vector<RecordedFrame> frames;
  {
    std::lock_guard<std::mutex> lock(recordedFramesMutex);
    frames.swap(recordedFrames);
  }
  if (frames.empty()) return;

  const std::uint32_t state = flags.load();
  const bool motion = (state & DriverFlags::MotionOn) != 0;
  const bool expression = (state & DriverFlags::ExpressionOn) != 0;
  const ExpressionMode mode = expressionMode;
  if (motion) CreateMotionCurves();
  if (expression) {
    switch (mode) {
      case ExpressionMode::BlendShape: CreateBlendShapeCurves(); break;
      case ExpressionMode::MetaHuman: CreateMetaHumanCurves(); break;
      case ExpressionMode::Panel: CreatePanelCurves(); break;
    }
  }

  auto key = [](MFnAnimCurve* curve, const MTime& time, double value) {
    if (curve != nullptr) curve->addKeyframe(time, value);
  };
  // Every sample is keyed, the last one included.
  for (const RecordedFrame& sample : frames) {
    const MTime time = RecordingSceneTime(recordStart, recordUnit, fps, sample.timeNs - recordStartNs);
    if (motion) {
      for (int a = 0; a < 3; ++a) key(motionCurves[kHipsTranslationSlot + a], time, sample.root[a]);
      for (int j = 0; j < kBodyJointCount; ++j) {
        for (int a = 0; a < 3; ++a) key(motionCurves[BodySlot(j, a)], time, sample.bodyEuler[j][a]);
      }
      // The hands after the body, so that a wrist's curve takes the hand's value last.
      for (int j = 0; j < kHandJointCount; ++j) {
        for (int a = 0; a < 3; ++a) {
          key(motionCurves[RightHandSlot(j, a)], time, sample.rightHandEuler[j][a]);
          key(motionCurves[LeftHandSlot(j, a)], time, sample.leftHandEuler[j][a]);
        }
      }
    }
    if (!expression) continue;
    switch (mode) {
      case ExpressionMode::BlendShape:
        for (const auto& rowCurves : blendShapeCurves) {
          for (int k = 0; k < kFaceSlotCount; ++k) key(rowCurves[k], time, sample.blend[k]);
        }
        break;
      case ExpressionMode::MetaHuman:
        for (int i : kMetaHumanTranslateXControllers) key(controllerCurves[i].first, time, sample.metaHuman[i][0]);
        for (int i = 0; i < kMetaHumanControllerCount; ++i) key(controllerCurves[i].second, time, sample.metaHuman[i][1]);
        break;
      case ExpressionMode::Panel:
        for (int i : kPanelTranslateXControllers) {
          key(controllerCurves[kPanelCurveOffset + i].first, time, sample.panel[i][0]);
        }
        for (int i = 0; i < kPanelControllerCount; ++i) {
          key(controllerCurves[kPanelCurveOffset + i].second, time, sample.panel[i][1]);
        }
        break;
    }
  }
}

void ModelDriver::CreateMotionCurves() {
  // 1. Release the slots; a wrist's hand slots only borrow the body's function sets.
  for (int a = 0; a < 3; ++a) Release(motionCurves[kHipsTranslationSlot + a]);
  for (int j = 0; j < kBodyJointCount; ++j) {
    for (int a = 0; a < 3; ++a) Release(motionCurves[BodySlot(j, a)]);
  }
  for (int a = 0; a < 3; ++a) {
    motionCurves[RightHandSlot(0, a)] = nullptr;
    motionCurves[LeftHandSlot(0, a)] = nullptr;
  }
  for (int j = 1; j < kHandJointCount; ++j) {
    for (int a = 0; a < 3; ++a) {
      Release(motionCurves[RightHandSlot(j, a)]);
      Release(motionCurves[LeftHandSlot(j, a)]);
    }
  }

  // 2. Translation curves already feeding the hips.
  if (bodyJoints[0] != nullptr) {
    for (const MObject& curveNode : CurveNodes(MFn::kAnimCurveTimeToDistance)) {
      for (const MPlug& fed : PlugsFedByOutput(curveNode)) {
        if (!fed.node().hasFn(MFn::kJoint) || !Feeds(fed, bodyJoints[0])) continue;
        const int axis = AxisOfPlugName(fed.name().str(), kTranslateNames);
        if (axis < 0) continue;
        Attach(motionCurves[kHipsTranslationSlot + axis], curveNode);
        break;
      }
    }
  }

  // 3. Rotation curves already feeding a bound joint: the first matching plug and joint win.
  for (const MObject& curveNode : CurveNodes(MFn::kAnimCurveTimeToAngular)) {
    bool attached = false;
    for (const MPlug& fed : PlugsFedByOutput(curveNode)) {
      const int axis = AxisOfPlugName(fed.name().str(), kRotateNames);
      if (axis < 0) continue;
      for (int j = 0; j < kBodyJointCount && !attached; ++j) {
        if (Feeds(fed, bodyJoints[j])) {
          Attach(motionCurves[BodySlot(j, axis)], curveNode);
          attached = true;
        }
      }
      for (int j = 1; j < kHandJointCount && !attached; ++j) {
        if (Feeds(fed, rightHandJoints[j])) {
          Attach(motionCurves[RightHandSlot(j, axis)], curveNode);
          attached = true;
        } else if (Feeds(fed, leftHandJoints[j])) {
          Attach(motionCurves[LeftHandSlot(j, axis)], curveNode);
          attached = true;
        }
      }
      if (attached) break;
    }
  }

  // 4. The wrists' hand slots are the body's hand joints' slots as they are now.
  for (int a = 0; a < 3; ++a) {
    motionCurves[RightHandSlot(0, a)] = motionCurves[BodySlot(kRightHandBodyJoint, a)];
    motionCurves[LeftHandSlot(0, a)] = motionCurves[BodySlot(kLeftHandBodyJoint, a)];
  }

  // 5. New curves for what is bound but has none.
  if (bodyJoints[0] != nullptr) {
    for (int a = 0; a < 3; ++a) {
      if (motionCurves[kHipsTranslationSlot + a] == nullptr) {
        CreateCurve(motionCurves[kHipsTranslationSlot + a], bodyJoints[0]->object(), kTranslateNames[a],
                    MFnAnimCurve::kAnimCurveTL);
      }
    }
  }
  auto createRotations = [this](MFnTransform* joint, int firstSlot) {
    if (joint == nullptr) return;
    for (int a = 0; a < 3; ++a) {
      if (motionCurves[firstSlot + a] == nullptr) {
        CreateCurve(motionCurves[firstSlot + a], joint->object(), kRotateNames[a], MFnAnimCurve::kAnimCurveTA);
      }
    }
  };
  for (int j = 0; j < kBodyJointCount; ++j) createRotations(bodyJoints[j], BodySlot(j, 0));
  for (int j = 1; j < kHandJointCount; ++j) {
    createRotations(rightHandJoints[j], RightHandSlot(j, 0));
    createRotations(leftHandJoints[j], LeftHandSlot(j, 0));
  }
}

namespace {

// Attaches time-to-unitless curves feeding a bound deformer to the face slot whose target name ends
// the curve's name (first occurrence ending exactly at the end). With onlyEmpty, filled slots stay.
void ReuseBlendShapeCurves(const std::vector<BlendShapeBinding>& bindings,
                           std::vector<std::array<MFnAnimCurve*, kFaceSlotCount>>& curves, bool onlyEmpty) {
  for (const MObject& curveNode : CurveNodes(MFn::kAnimCurveTimeToUnitless)) {
    MPlugArray connections;
    MFnDependencyNode curveFn(curveNode);
    curveFn.getConnections(connections);
    const std::string name = curveFn.name().str();
    bool attached = false;
    for (unsigned int c = 0; c < connections.length() && !attached; ++c) {
      for (const MPlug& fed : FedPlugs(connections[c])) {
        const MObject fedNode = fed.node();
        if (!fedNode.hasFn(MFn::kBlendShape)) continue;
        for (std::size_t j = 0; j < bindings.size() && !attached; ++j) {
          if (bindings[j].deformer == nullptr || !(fedNode == bindings[j].deformer->object())) continue;
          for (int k = 0; k < kFaceSlotCount; ++k) {
            const std::string& target = bindings[j].targetName[k];
            if (target.empty()) continue;
            const std::size_t at = name.find(target);
            if (at == std::string::npos || at + target.size() != name.size()) continue;
            if (!(onlyEmpty && curves[j][k] != nullptr)) Attach(curves[j][k], curveNode);
            attached = true;
            break;
          }
        }
        if (attached) break;
      }
    }
  }
}

}  // namespace

void ModelDriver::CreateBlendShapeCurves() {
  // 1. Release every slot; one row of 52 empty slots per binding.
  for (auto& rowCurves : blendShapeCurves) {
    for (MFnAnimCurve*& curve : rowCurves) Release(curve);
  }
  blendShapeCurves.assign(blendShapeBindings.size(), {});

  // 2. Curves already feeding the bound deformers, found by name.
  ReuseBlendShapeCurves(blendShapeBindings, blendShapeCurves, false);

  // 3. Keying a target's weight makes its curve.
  for (std::size_t j = 0; j < blendShapeBindings.size(); ++j) {
    std::vector<std::string> missing;
    for (int k = 0; k < kFaceSlotCount; ++k) {
      const std::string& target = blendShapeBindings[j].targetName[k];
      if (blendShapeCurves[j][k] == nullptr && !target.empty()) missing.push_back(target);
    }
    Mel::WaitMelJob(Mel::KeyAttributes(blendShapeBindings[j].nodeName, std::move(missing)));
  }

  // 4. The curves just made, found by name like the others.
  ReuseBlendShapeCurves(blendShapeBindings, blendShapeCurves, true);
}

namespace {

// Finds and makes the translation curves of one facial controller rig. `curves` holds the rig's
// (translateX, translateY) pairs; `translateX` lists the controllers keyed in x as well.
template <std::size_t N>
void CreateControllerCurves(const std::array<MFnTransform*, N>& controllers, const std::array<const char*, N>& names,
                            std::pair<MFnAnimCurve*, MFnAnimCurve*>* curves, std::span<const int> translateX) {
  // 1. Release the slots that are keyed.
  for (int i : translateX) Release(curves[i].first);
  for (std::size_t i = 0; i < N; ++i) Release(curves[i].second);

  // 2. Distance curves named <...controller>_translateX / _translateY (a namespace before the
  //    controller's name and one character after it allowed).
  constexpr std::size_t kSuffixLength = 10;  // "translateX"
  for (const MObject& curveNode : CurveNodes(MFn::kAnimCurveTimeToDistance)) {
    const std::string name = MFnDependencyNode(curveNode).name().str();
    if (name.size() < kSuffixLength) continue;
    const std::string prefix = name.size() > kSuffixLength ? name.substr(0, name.size() - kSuffixLength - 1) : name;
    const std::string suffix = name.substr(name.size() - kSuffixLength);
    const bool isX = suffix == "translateX";
    if (!isX && suffix != "translateY") continue;
    for (std::size_t i = 0; i < N; ++i) {
      if (controllers[i] == nullptr) continue;
      const std::string_view controller = names[i];
      const std::size_t at = prefix.find(controller);
      if (at == std::string::npos) continue;
      const std::size_t end = at + controller.size();
      if (end != prefix.size() && end + 1 != prefix.size()) continue;
      Attach(isX ? curves[i].first : curves[i].second, curveNode);
      break;
    }
  }

  // 3, 4. New curves where the controller is bound and has the attribute.
  for (int i : translateX) {
    if (controllers[i] != nullptr && curves[i].first == nullptr) {
      CreateCurve(curves[i].first, controllers[i]->object(), "translateX", MFnAnimCurve::kAnimCurveTL);
    }
  }
  for (std::size_t i = 0; i < N; ++i) {
    if (controllers[i] != nullptr && curves[i].second == nullptr) {
      CreateCurve(curves[i].second, controllers[i]->object(), "translateY", MFnAnimCurve::kAnimCurveTL);
    }
  }
}

}  // namespace

void ModelDriver::CreateMetaHumanCurves() {
  CreateControllerCurves(metaHumanControllers, kMetaHumanControllerNames, controllerCurves.data(),
                         kMetaHumanTranslateXControllers);
}

void ModelDriver::CreatePanelCurves() {
  CreateControllerCurves(panelControllers, kPanelControllerNames, controllerCurves.data() + kPanelCurveOffset,
                         kPanelTranslateXControllers);
}

}  // namespace kinolyt::plugin
