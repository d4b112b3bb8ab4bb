// The result of a host call: a status code and, on failure, a short reason.
#pragma once

#include <string>

#include "platform/maya/MString.h"
#include "platform/maya/maya_export.h"

class KINOLYT_MAYA_EXPORT MStatus {
 public:
  enum MStatusCode {
    kSuccess = 0,
    kFailure,
    kInsufficientMemory,
    kInvalidParameter,
    kLicenseFailure,
    kUnknownParameter,
    kNotImplemented,
    kNotFound,
    kEndOfFile,
  };

  MStatus() = default;
  MStatus(MStatusCode code) : code_(code) {}  // NOLINT: implicit like the host's
  MStatus(MStatusCode code, const MString& reason) : code_(code), reason_(reason) {}

  operator bool() const { return code_ == kSuccess; }  // NOLINT: implicit like the host's
  bool error() const { return code_ != kSuccess; }
  MStatusCode statusCode() const { return code_; }
  void clear() { code_ = kSuccess; reason_ = MString(); }

  // The reason given with the failure, or the code's generic text.
  MString errorString() const;
  // Writes `message`, a colon and errorString() to standard error.
  void perror(const MString& message) const;

  bool operator==(const MStatus& other) const { return code_ == other.code_; }
  bool operator==(MStatusCode code) const { return code_ == code; }

 private:
  MStatusCode code_ = kSuccess;
  MString reason_;
};

// The usual spelling of status codes in plug-in code: MS::kSuccess.
using MS = MStatus;
