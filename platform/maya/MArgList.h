// The arguments a command was run with, as texts (flags keep their leading '-').
#pragma once

#include <vector>

#include "platform/maya/MStatus.h"
#include "platform/maya/MString.h"
#include "platform/maya/maya_export.h"

class KINOLYT_MAYA_EXPORT MArgList {
 public:
  MArgList() = default;
  explicit MArgList(std::vector<MString> args) : args_(std::move(args)) {}

  unsigned int length(MStatus* status = nullptr) const;
  MString asString(unsigned int index, MStatus* status = nullptr) const;
  int asInt(unsigned int index, MStatus* status = nullptr) const;
  double asDouble(unsigned int index, MStatus* status = nullptr) const;

 private:
  std::vector<MString> args_;
};
