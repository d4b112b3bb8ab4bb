// The host's string: UTF-8 text, plus the string array.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "platform/maya/maya_export.h"

// Only declared here because MStatus.h includes this header; the full definition is included at
// the end.
class MStatus;
class MStringArray;

class KINOLYT_MAYA_EXPORT MString {
 public:
  MString() = default;
  // A null pointer becomes the empty string. Assignment, += and the comparisons and concatenations
  // below do the same.
  MString(const char* text) : text_(text ? text : "") {}  // NOLINT: implicit like the host's
  MString(const char* text, int byteCount);
  MString(const std::string& text) : text_(text) {}  // NOLINT
  MString(std::string_view text) : text_(text) {}    // NOLINT

  // Both return the same buffer, valid only until the string is next changed or destroyed.
  const char* asChar() const { return text_.c_str(); }
  const char* asUTF8() const { return text_.c_str(); }
  const std::string& str() const { return text_; }
  // Counts bytes, not characters: "é" has length 2 but numChars 1.
  unsigned int length() const { return static_cast<unsigned int>(text_.size()); }  // bytes
  unsigned int numChars() const;  // characters (UTF-8 code points)
  bool isEmpty() const { return text_.empty(); }

  MString& operator=(const char* text) { text_ = text ? text : ""; return *this; }
  MString& operator+=(const MString& other) { text_ += other.text_; return *this; }
  MString& operator+=(const char* other) { text_ += other ? other : ""; return *this; }

  // Bytes start..end, both included; out of range parts are cut off.
  MString substring(int start, int end) const;
  int index(char c) const;   // first position of c, -1 when absent
  int rindex(char c) const;  // last position of c, -1 when absent
  MStatus split(char separator, MStringArray& parts) const;
  MString toLowerCase() const;
  MString toUpperCase() const;
  bool isInt() const;
  int asInt() const;
  bool isDouble() const;
  double asDouble() const;

  friend bool operator==(const MString& a, const MString& b) { return a.text_ == b.text_; }
  // A null pointer compares equal to the empty string.
  friend bool operator==(const MString& a, const char* b) { return a.text_ == (b ? b : ""); }
  // Byte-wise std::string order, so MString can key ordered containers.
  friend bool operator<(const MString& a, const MString& b) { return a.text_ < b.text_; }
  friend MString operator+(const MString& a, const MString& b) { return MString(a.text_ + b.text_); }
  friend MString operator+(const MString& a, const char* b) { return MString(a.text_ + (b ? b : "")); }
  friend MString operator+(const char* a, const MString& b) { return MString((a ? a : "") + b.text_); }

 private:
  std::string text_;
};

KINOLYT_MAYA_EXPORT std::ostream& operator<<(std::ostream& out, const MString& text);

class KINOLYT_MAYA_EXPORT MStringArray {
 public:
  MStringArray() = default;
  MStringArray(unsigned int count, const MString& initial) : items_(count, initial) {}
  // Implicit, so a std::vector<MString> can be passed wherever an MStringArray is expected; the
  // vector is moved in.
  MStringArray(std::vector<MString> items) : items_(std::move(items)) {}  // NOLINT

  unsigned int length() const { return static_cast<unsigned int>(items_.size()); }
  // `i` must be below length(); there is no bounds check.
  MString& operator[](unsigned int i) { return items_[i]; }
  const MString& operator[](unsigned int i) const { return items_[i]; }
  MStatus append(const MString& item);
  MStatus insert(const MString& item, unsigned int index);
  MStatus remove(unsigned int index);
  MStatus setLength(unsigned int length);
  void clear() { items_.clear(); }

 private:
  std::vector<MString> items_;
};

#include "platform/maya/MStatus.h"
