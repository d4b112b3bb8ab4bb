/*
 * The MString helpers work on the bytes in text_, except numChars, which counts UTF-8 characters.
 * Number parsing goes through from_chars, so the locale has no effect and only a whole string
 * parses. MStringArray edits its items vector with range checks, MStatus gives a stored reason
 * before its code's fixed text, and MUuid renders its bytes as grouped hex. MArgList's asInt and
 * asDouble build on asString and the MString parsers.
 */
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <ostream>

#include "platform/maya/MArgList.h"
#include "platform/maya/MStatus.h"
#include "platform/maya/MString.h"
#include "platform/maya/MUuid.h"

namespace {

// from_chars rejects a leading '+', so it is skipped here. The whole text must be used: "+7" gives
// 7, while "12a", " 1", "" and "+" all fail. Out-of-range values set ec and fail too.
bool parseInt(const std::string& text, int& value) {
  const char* begin = text.data();
  const char* end = begin + text.size();
  if (begin != end && *begin == '+') ++begin;
  auto result = std::from_chars(begin, end, value);
  return begin != end && result.ec == std::errc() && result.ptr == end;
}

// Follows the same rules as parseInt, so "1.5e3" parses and "0x10" fails, because parsing stops at
// the 'x'.
bool parseDouble(const std::string& text, double& value) {
  const char* begin = text.data();
  const char* end = begin + text.size();
  if (begin != end && *begin == '+') ++begin;
  auto result = std::from_chars(begin, end, value);
  return begin != end && result.ec == std::errc() && result.ptr == end;
}

}  // namespace

MString::MString(const char* text, int byteCount) {
  // A null pointer or a byteCount of zero or less gives an empty string. Embedded zero bytes are
  // kept.
  if (text != nullptr && byteCount > 0) text_.assign(text, static_cast<std::size_t>(byteCount));
}

unsigned int MString::numChars() const {
  unsigned int count = 0;
  for (unsigned char c : text_) {
    // UTF-8 continuation bytes have the form 10xxxxxx and are not counted, so the two-byte "é"
    // counts as 1.
    if ((c & 0xC0) != 0x80) ++count;
  }
  return count;
}

// The end index is inclusive and both ends are clamped, in bytes. For "hello", (1, 3) gives "ell",
// (3, 99) gives "lo", and start > end gives empty.
MString MString::substring(int start, int end) const {
  const int size = static_cast<int>(text_.size());
  if (start < 0) start = 0;
  if (end >= size) end = size - 1;
  if (start > end) return MString();
  return MString(text_.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start + 1)));
}

int MString::index(char c) const {
  auto position = text_.find(c);
  return position == std::string::npos ? -1 : static_cast<int>(position);
}

int MString::rindex(char c) const {
  auto position = text_.rfind(c);
  return position == std::string::npos ? -1 : static_cast<int>(position);
}

MStatus MString::split(char separator, MStringArray& parts) const {
  parts.clear();
  std::size_t start = 0;
  while (start <= text_.size()) {
    std::size_t end = text_.find(separator, start);
    if (end == std::string::npos) end = text_.size();
    // Empty pieces are dropped, so "a,,b," splits into ["a", "b"] and an empty string into
    // nothing.
    if (end > start) parts.append(MString(text_.substr(start, end - start)));
    start = end + 1;
  }
  return MStatus::kSuccess;
}

MString MString::toLowerCase() const {
  std::string copy = text_;
  // Casting to unsigned char keeps negative char values from reaching tolower, which would be
  // undefined.
  for (char& c : copy) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return MString(copy);
}

MString MString::toUpperCase() const {
  std::string copy = text_;
  for (char& c : copy) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return MString(copy);
}

bool MString::isInt() const {
  int value = 0;
  return parseInt(text_, value);
}

int MString::asInt() const {
  int value = 0;
  // A failed parse also gives 0, so it cannot be told from "0" without isInt.
  return parseInt(text_, value) ? value : 0;
}

bool MString::isDouble() const {
  double value = 0.0;
  return parseDouble(text_, value);
}

double MString::asDouble() const {
  double value = 0.0;
  return parseDouble(text_, value) ? value : 0.0;
}

std::ostream& operator<<(std::ostream& out, const MString& text) { return out << text.str(); }

MStatus MStringArray::append(const MString& item) {
  items_.push_back(item);
  return MStatus::kSuccess;
}

MStatus MStringArray::insert(const MString& item, unsigned int index) {
  if (index > items_.size()) return MStatus(MStatus::kInvalidParameter, "index out of range");
  items_.insert(items_.begin() + index, item);
  return MStatus::kSuccess;
}

MStatus MStringArray::remove(unsigned int index) {
  if (index >= items_.size()) return MStatus(MStatus::kInvalidParameter, "index out of range");
  items_.erase(items_.begin() + index);
  return MStatus::kSuccess;
}

MStatus MStringArray::setLength(unsigned int length) {
  // Growing the array adds empty strings; shrinking it drops items from the end.
  items_.resize(length);
  return MStatus::kSuccess;
}

MString MStatus::errorString() const {
  // A stored reason takes precedence over the generic text for the code.
  if (!reason_.isEmpty()) return reason_;
  switch (code_) {
    case kSuccess: return "Success";
    case kFailure: return "Failure";
    case kInsufficientMemory: return "Insufficient memory";
    case kInvalidParameter: return "Invalid parameter";
    case kLicenseFailure: return "License failure";
    case kUnknownParameter: return "Unknown parameter";
    case kNotImplemented: return "Not implemented";
    case kNotFound: return "Not found";
    case kEndOfFile: return "End of file";
  }
  return "Unknown status";
}

void MStatus::perror(const MString& message) const {
  std::fprintf(stderr, "%s: %s\n", message.asChar(), errorString().asChar());
}

MString MUuid::asString() const {
  if (!valid_) return MString();
  static const char digits[] = "0123456789ABCDEF";
  std::string text;
  for (std::size_t i = 0; i < bytes_.size(); ++i) {
    // The dashes go before bytes 4, 6, 8 and 10, which gives hex groups of 8-4-4-4-12 digits in
    // upper case.
    if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
    text += digits[bytes_[i] >> 4];
    text += digits[bytes_[i] & 15];
  }
  return MString(text);
}

void MUuid::get(unsigned char bytes[16]) const {
  // The caller's buffer must hold 16 bytes.
  for (std::size_t i = 0; i < bytes_.size(); ++i) bytes[i] = bytes_[i];
}

unsigned int MArgList::length(MStatus* status) const {
  if (status) *status = MStatus::kSuccess;
  return static_cast<unsigned int>(args_.size());
}

MString MArgList::asString(unsigned int index, MStatus* status) const {
  if (index >= args_.size()) {
    if (status) *status = MStatus(MStatus::kInvalidParameter, "argument index out of range");
    return MString();
  }
  if (status) *status = MStatus::kSuccess;
  return args_[index];
}

int MArgList::asInt(unsigned int index, MStatus* status) const {
  MString text = asString(index, status);
  // Without a status pointer, an out-of-range index gives empty text, which then fails isInt and
  // returns 0 silently.
  if (status && status->error()) return 0;
  if (!text.isInt()) {
    if (status) *status = MStatus(MStatus::kInvalidParameter, "argument is not an integer");
    return 0;
  }
  return text.asInt();
}

double MArgList::asDouble(unsigned int index, MStatus* status) const {
  MString text = asString(index, status);
  if (status && status->error()) return 0.0;
  if (!text.isDouble()) {
    if (status) *status = MStatus(MStatus::kInvalidParameter, "argument is not a number");
    return 0.0;
  }
  return text.asDouble();
}
