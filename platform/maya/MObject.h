// A handle to anything in the host: a node, an attribute or a loaded plug-in. Copies refer to the
// same object; a handle to a deleted node stays non-null but function sets refuse it.
#pragma once

#include <memory>

#include "platform/maya/MFn.h"
#include "platform/maya/maya_export.h"
#include "platform/maya/object_array.h"

namespace kinolyt::maya {
class Entity;
}

class KINOLYT_MAYA_EXPORT MObject {
 public:
  MObject() = default;

  bool hasFn(MFn::Type type) const;
  bool isNull() const { return entity_ == nullptr; }
  MFn::Type apiType() const;
  const char* apiTypeStr() const;

  bool operator==(const MObject& other) const { return entity_ == other.entity_; }

  static const MObject kNullObj;

  // Stand-in internals.
  explicit MObject(std::shared_ptr<kinolyt::maya::Entity> entity) : entity_(std::move(entity)) {}
  const std::shared_ptr<kinolyt::maya::Entity>& entity() const { return entity_; }

 private:
  std::shared_ptr<kinolyt::maya::Entity> entity_;
};

using MObjectArray = kinolyt::maya::ObjectArray<MObject>;
