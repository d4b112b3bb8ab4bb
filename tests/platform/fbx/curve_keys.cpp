/*
 * Pulls three things from each AnimationCurve under the document's Objects element: its key times,
 * its float key values and the sum of its KeyAttrRefCount entries. It also reports the first
 * mismatch between two such lists as text, or an empty string when they agree.
 */
#include "tests/platform/fbx/curve_keys.h"

namespace kinolyt::fbx::test {

std::vector<CurveKeys> curveKeysOfFile(const std::string& path) {
  Document doc;
  // A file that fails to read gives an empty list, the same result as a document with no curves.
  if (!readDocumentFile(path, doc).ok) return {};
  return curveKeys(doc);
}

std::vector<CurveKeys> curveKeys(const Document& doc) {
  std::vector<CurveKeys> out;
  const Element* objects = doc.find("Objects");
  if (!objects) return out;
  for (const Element& o : objects->children) {
    if (o.name != "AnimationCurve") continue;
    CurveKeys& k = out.emplace_back();
    if (const Value* v = o.firstValueOf("KeyTime")) k.times = v->toInt64s();
    if (const Value* v = o.firstValueOf("KeyValueFloat")) k.values = v->toFloats();
    if (const Value* v = o.firstValueOf("KeyAttrRefCount"))
      for (int32_t n : v->toInt32s()) k.counted += n;
  }
  return out;
}

std::string keysDifference(const std::vector<CurveKeys>& expected, const std::vector<CurveKeys>& got) {
  if (got.size() != expected.size())
    return std::to_string(got.size()) + " curves, expected " + std::to_string(expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    std::string curve = "curve " + std::to_string(i) + ": ";
    if (got[i].times != expected[i].times)
      return curve + std::to_string(got[i].times.size()) + " key times, expected " +
             std::to_string(expected[i].times.size()) + " (or other times)";
    if (got[i].values != expected[i].values) return curve + "other key values";
    // A curve with 5 times and reference counts 3 and 1 has counted 4 and yields "attributes cover
    // 4 of 5 keys". Coverage is checked only for got, not for expected.
    if (got[i].counted != static_cast<int64_t>(got[i].times.size()))
      return curve + "attributes cover " + std::to_string(got[i].counted) + " of " +
             std::to_string(got[i].times.size()) + " keys";
  }
  return {};
}

}  // namespace kinolyt::fbx::test
