// The keys of the animation curves of a document, read straight from its elements, for checking
// that keys survive a file's trips through the kit.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/fbx/fbx_document.h"

namespace kinolyt::fbx::test {

struct CurveKeys {
  std::vector<int64_t> times;
  std::vector<float> values;
  int64_t counted = 0;  // the keys that the attribute reference counts cover
};

// Every AnimationCurve of the document's Objects, in file order.
std::vector<CurveKeys> curveKeys(const Document& doc);
// The same of the file at `path`; empty when it cannot be read.
std::vector<CurveKeys> curveKeysOfFile(const std::string& path);

// The first difference between two lists of curves (count, times, values, or attribute counts
// that do not cover the keys of the second), or empty when they match.
std::string keysDifference(const std::vector<CurveKeys>& expected, const std::vector<CurveKeys>& got);

}  // namespace kinolyt::fbx::test
