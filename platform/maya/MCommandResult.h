// The result of a command run through MGlobal::executeCommand: its type and value.
#pragma once

#include <string>
#include <vector>

#include "platform/maya/MStatus.h"
#include "platform/maya/MString.h"
#include "platform/maya/maya_export.h"

class KINOLYT_MAYA_EXPORT MCommandResult {
 public:
  enum Type {
    kInvalid = 0,
    kInt,
    kIntArray,
    kDouble,
    kDoubleArray,
    kString,
    kStringArray,
    kVector,
    kVectorArray,
    kMatrix,
    kMatrixArray,
  };

  MCommandResult() = default;

  Type resultType(MStatus* status = nullptr) const;
  // Each getter fails with kInvalidParameter when the result is of another type (an int also
  // reads as a double).
  MStatus getResult(int& value) const;
  MStatus getResult(double& value) const;
  MStatus getResult(MString& value) const;
  MStatus getResult(MStringArray& value) const;
  MString stringResult(MStatus* status = nullptr) const;
  MStringArray stringArrayResult(MStatus* status = nullptr) const;
  int intResult(MStatus* status = nullptr) const;
  // The result as text (arrays joined by spaces; empty for kInvalid).
  MString asText() const;

  // Stand-in internals.
  void clear();
  void setInt(int value);
  void setDouble(double value);
  void setString(std::string value);
  void setStringArray(std::vector<std::string> values);

 private:
  Type type_ = kInvalid;
  int int_ = 0;
  double double_ = 0.0;
  std::vector<std::string> strings_;
};
