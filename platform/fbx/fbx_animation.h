// Animation: stacks (takes), layers, curve nodes (one per animated property and layer) and
// curves (one per channel), with keys at times in FBX ticks.
#pragma once

#include <vector>

#include "platform/fbx/fbx_object.h"

namespace kinolyt::fbx {

class FbxAnimLayer;

struct FbxAnimCurveDef {
  enum EInterpolationType {
    eInterpolationConstant = 0x00000002,
    eInterpolationLinear = 0x00000004,
    eInterpolationCubic = 0x00000008,
  };
  enum ETangentMode {
    eTangentAuto = 0x00000100,
    eTangentTCB = 0x00000200,
    eTangentUser = 0x00000400,
    eTangentGenericBreak = 0x00000800,
    eTangentGenericClamp = 0x00001000,
    eTangentGenericTimeIndependent = 0x00002000,
    eTangentGenericClampProgressive = 0x00004000 | 0x00002000,
  };
};

class FbxAnimStack : public FbxObject {
 public:
  static FbxAnimStack* Create(FbxObject* container, const char* name);
  bool AddMember(FbxObject* member) { return ConnectSrcObject(member); }
  template <typename T>
  int GetMemberCount() const { return GetSrcObjectCount<T>(); }
  template <typename T>
  T* GetMember(int index = 0) const { return GetSrcObject<T>(index); }
  FbxTimeSpan GetLocalTimeSpan() const;
  void SetLocalTimeSpan(const FbxTimeSpan& span);
  FbxTimeSpan GetReferenceTimeSpan() const;
  void SetReferenceTimeSpan(const FbxTimeSpan& span);

  FbxPropertyT<FbxString> Description;

 protected:
  FbxAnimStack(FbxManager* manager, const char* name);
  const char* templateName() const override { return "FbxAnimStack"; }
  friend class FbxManager;
};

class FbxAnimLayer : public FbxObject {
 public:
  static FbxAnimLayer* Create(FbxObject* container, const char* name);
  FbxAnimStack* GetAnimStack() const { return GetDstObject<FbxAnimStack>(); }

 protected:
  FbxAnimLayer(FbxManager* manager, const char* name);
  const char* templateName() const override { return "FbxAnimLayer"; }
  friend class FbxManager;
};

class FbxAnimCurve;

// The animated channels of one property on one layer; its channel values ("d|X", ...) are the
// values where the channel has no curve.
class FbxAnimCurveNode : public FbxObject {
 public:
  static FbxAnimCurveNode* Create(FbxObject* container, const char* name);
  unsigned int GetChannelsCount() const;
  FbxString GetChannelName(unsigned int channel) const;
  int GetChannelIndex(const char* name) const;
  bool AddChannel(const char* name, double value);
  double GetChannelValue(unsigned int channel, double fallback) const;
  FbxAnimCurve* GetCurve(unsigned int channel, unsigned int index = 0) const;
  int GetCurveCount(unsigned int channel) const;
  bool ConnectToChannel(FbxAnimCurve* curve, unsigned int channel);
  FbxAnimCurve* CreateCurve(unsigned int channel);

 protected:
  FbxAnimCurveNode(FbxManager* manager, const char* name);
  const char* templateName() const override { return "FbxAnimCurveNode"; }
  friend class FbxManager;
};

// The keys of one channel. Keys are kept in time order; adding a key after the last one takes
// amortised constant time, so tens of millions of keys can be appended. A curve's keys belong to
// it alone: different curves may be keyed on different threads at the same time.
class FbxAnimCurve : public FbxObject {
 public:
  static FbxAnimCurve* Create(FbxObject* container, const char* name);

  void KeyModifyBegin();
  void KeyModifyEnd();
  void KeyClear();
  int KeyGetCount() const {
    ensureKeys();
    return static_cast<int>(times_.size());
  }
  // Adds a key at a time and returns its index; a key that already exists at that time is kept
  // and its index returned.
  int KeyAdd(FbxTime time, int* lastIndex = nullptr);
  bool KeyRemove(int index);
  void KeySet(int index, FbxTime time, float value,
              FbxAnimCurveDef::EInterpolationType interpolation = FbxAnimCurveDef::eInterpolationCubic);
  void KeySetValue(int index, float value);
  void KeySetInterpolation(int index, FbxAnimCurveDef::EInterpolationType interpolation);
  void KeySetInterpolation(int index, int interpolation) {
    KeySetInterpolation(index, static_cast<FbxAnimCurveDef::EInterpolationType>(interpolation));
  }
  // Adds `count` keys with their values and an interpolation, as KeyAdd, KeySetValue and
  // KeySetInterpolation would key by key, in one call: keys later than the last one (the usual
  // case, a take keyed in time order) are appended without a search.
  void KeyAppend(const FbxTime* times, const float* values, size_t count,
                 FbxAnimCurveDef::EInterpolationType interpolation);
  FbxTime KeyGetTime(int index) const;
  float KeyGetValue(int index) const;
  FbxAnimCurveDef::EInterpolationType KeyGetInterpolation(int index) const;
  int KeyGetFlags(int index) const;
  void KeyReserve(size_t count);
  double GetDefaultValue() const {
    ensureKeys();
    return default_;
  }
  void SetDefaultValue(double v) {
    ensureKeys();
    default_ = v;
    dirty_ = true;
  }

  void finishRead() override;
  void prepareForWrite() override;
  // Whether the key time and value arrays read from the file had the same length (their lengths
  // are given back); a curve built through the kit always matches.
  bool keyArraysMatch(size_t& times, size_t& values) const;

  // Attributes of a run of consecutive keys (flags and four data words, as in the file).
  struct AttrRun {
    int32_t flags;
    float data[4];
    uint32_t count;
  };

 protected:
  FbxAnimCurve(FbxManager* manager, const char* name);
  friend class FbxManager;

 private:
  // Keys read from a file are decoded from their arrays on first use.
  void ensureKeys() const {
    if (!decoded_) const_cast<FbxAnimCurve*>(this)->decodeKeys();
  }
  void decodeKeys();
  size_t runOf(size_t key, size_t& firstKeyOfRun) const;
  void setAttr(size_t key, int32_t flags, const float data[4]);
  void appendAttr(int32_t flags, const float data[4], uint32_t count = 1);
  void insertAttr(size_t key, int32_t flags, const float data[4]);

  std::vector<int64_t> times_;
  std::vector<float> values_;
  std::vector<AttrRun> attrs_;
  double default_ = 0.0;
  bool dirty_ = false;
  bool decoded_ = true;
  // Arrays taken out of the curve's elements when decoding, put back when it is written unchanged.
  bool timesTaken_ = false;
  bool valuesTaken_ = false;
  size_t readTimes_ = 0;
  size_t readValues_ = 0;
};

}  // namespace kinolyt::fbx
