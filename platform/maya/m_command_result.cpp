/*
 * MCommandResult holds one typed value (an int, a double, one string or a list of strings), and
 * type_ says which one is meaningful. Each setter calls clear() first, so fields from an earlier
 * type never linger. The getResult overloads fail with kInvalidParameter on a type mismatch,
 * except that the double overload also accepts an int. The ...Result helpers wrap getResult and
 * report through an optional status, and asText renders any type as plain text.
 */
#include <charconv>

#include "platform/maya/MCommandResult.h"

namespace {

// Without a format argument, to_chars writes the shortest text that reads back to the same double,
// for example 0.5 gives "0.5".
std::string numberText(double value) {
  char buffer[32];
  auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
  return std::string(buffer, result.ptr);
}

MStatus wrongType() { return MStatus(MStatus::kInvalidParameter, "the result is of another type"); }

}  // namespace

MCommandResult::Type MCommandResult::resultType(MStatus* status) const {
  if (status) *status = MStatus::kSuccess;
  return type_;
}

MStatus MCommandResult::getResult(int& value) const {
  if (type_ != kInt) return wrongType();
  value = int_;
  return MStatus::kSuccess;
}

MStatus MCommandResult::getResult(double& value) const {
  if (type_ == kInt) {
    value = int_;
    return MStatus::kSuccess;
  }
  if (type_ != kDouble) return wrongType();
  value = double_;
  return MStatus::kSuccess;
}

MStatus MCommandResult::getResult(MString& value) const {
  if (type_ != kString) return wrongType();
  // An empty list under kString yields an empty string instead of reading past the end.
  value = MString(strings_.empty() ? std::string() : strings_.front());
  return MStatus::kSuccess;
}

MStatus MCommandResult::getResult(MStringArray& value) const {
  if (type_ != kStringArray) return wrongType();
  value.clear();
  for (const std::string& text : strings_) value.append(MString(text));
  return MStatus::kSuccess;
}

MString MCommandResult::stringResult(MStatus* status) const {
  MString value;
  MStatus result = getResult(value);
  if (status) *status = result;
  return value;
}

MStringArray MCommandResult::stringArrayResult(MStatus* status) const {
  MStringArray value;
  MStatus result = getResult(value);
  if (status) *status = result;
  return value;
}

// A double result is not converted: the value stays 0 and the status reports the wrong type.
int MCommandResult::intResult(MStatus* status) const {
  int value = 0;
  MStatus result = getResult(value);
  if (status) *status = result;
  return value;
}

MString MCommandResult::asText() const {
  switch (type_) {
    case kInt: return MString(std::to_string(int_));
    case kDouble: return MString(numberText(double_));
    case kString:
    case kStringArray: {
      std::string text;
      for (const std::string& item : strings_) {
        // Items are joined by single spaces, so {"a", "b"} gives "a b". A kString result therefore
        // comes back unchanged, and kInvalid gives empty text.
        if (!text.empty()) text += ' ';
        text += item;
      }
      return MString(text);
    }
    default: return MString();
  }
}

void MCommandResult::clear() {
  type_ = kInvalid;
  int_ = 0;
  double_ = 0.0;
  strings_.clear();
}

void MCommandResult::setInt(int value) {
  clear();
  type_ = kInt;
  int_ = value;
}

void MCommandResult::setDouble(double value) {
  clear();
  type_ = kDouble;
  double_ = value;
}

void MCommandResult::setString(std::string value) {
  clear();
  type_ = kString;
  strings_.push_back(std::move(value));
}

void MCommandResult::setStringArray(std::vector<std::string> values) {
  clear();
  type_ = kStringArray;
  strings_ = std::move(values);
}
