// TEMPORARY (driver branch only, deleted before integrating): the three clearing operations the
// driver's destructor calls, until the binding operations land on main.
#include "plugin/model_driver.h"

namespace kinolyt::plugin {

void ModelDriver::ClearMotionBinding() {
  QMutexLocker locker(&mutex);
  for (auto& joint : bodyJoints) {
    delete joint;
    joint = nullptr;
  }
  rightHandJoints[0] = leftHandJoints[0] = nullptr;
  for (int j = 1; j < kHandJointCount; ++j) {
    delete rightHandJoints[j];
    delete leftHandJoints[j];
    rightHandJoints[j] = leftHandJoints[j] = nullptr;
  }
}

void ModelDriver::ClearBlendShapeBindings() {
  QMutexLocker locker(&mutex);
  for (BlendShapeBinding& binding : blendShapeBindings) delete binding.deformer;
  blendShapeBindings.clear();
}

void ModelDriver::ClearControllerBinding() {
  QMutexLocker locker(&mutex);
  for (auto& controller : metaHumanControllers) {
    delete controller;
    controller = nullptr;
  }
  for (auto& controller : panelControllers) {
    delete controller;
    controller = nullptr;
  }
}

}  // namespace kinolyt::plugin
