#include "sdk/fbx/fbx_key_sets.h"

namespace kinolyt {

void FbxKeySets::setCurves(std::vector<fbx::FbxAnimCurve*> curves, fbx::FbxAnimCurveDef::EInterpolationType interpolation) {
  curves_ = std::move(curves);
  interpolation_ = interpolation;
  times_.clear();
  times_.reserve(kBlockKeySets);
  values_.assign(curves_.size() * kBlockKeySets, 0.0f);
}

void FbxKeySets::reserve(size_t keySets) {
  for (fbx::FbxAnimCurve* curve : curves_)
    if (curve != nullptr) curve->KeyReserve(keySets);
}

void FbxKeySets::add(fbx::FbxTime time, const float* values) {
  if (full()) flush();
  const size_t slot = times_.size();
  float* out = values_.data() + slot;
  for (size_t c = 0; c < curves_.size(); ++c) out[c * kBlockKeySets] = values[c];
  times_.push_back(time);
}

bool FbxKeySets::flush(const std::function<bool(size_t curve)>& beforeCurve) {
  if (times_.empty()) return true;
  for (size_t c = 0; c < curves_.size(); ++c) {
    if (beforeCurve && !beforeCurve(c)) {
      times_.clear();
      return false;
    }
    fbx::FbxAnimCurve* curve = curves_[c];
    if (curve == nullptr) continue;
    curve->KeyModifyBegin();
    curve->KeyAppend(times_.data(), values_.data() + c * kBlockKeySets, times_.size(), interpolation_);
    curve->KeyModifyEnd();
  }
  times_.clear();
  return true;
}

void FbxKeySets::clear() {
  curves_.clear();
  times_.clear();
  std::vector<float>().swap(values_);
}

}  // namespace kinolyt
