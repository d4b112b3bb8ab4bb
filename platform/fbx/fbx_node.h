// Nodes of a scene and what hangs on them: node attributes (skeletons, meshes, nulls), shapes and
// deformers (skins and blend shapes with their channels).
#pragma once

#include <vector>

#include "platform/fbx/fbx_object.h"

namespace kinolyt::fbx {

class FbxNodeAttribute;
class FbxAnimLayer;
class FbxAnimCurve;
class FbxDeformer;

// A node of the scene's tree, with its transform properties.
class FbxNode : public FbxObject {
 public:
  static FbxNode* Create(FbxManager* manager, const char* name);
  static FbxNode* Create(FbxObject* container, const char* name);

  enum EPivotSet { eSourcePivot = 0, eDestinationPivot = 1 };
  enum EInheritType { eInheritRrSs = 0, eInheritRSrs = 1, eInheritRrs = 2 };

  // Children keep the order in which they were added.
  bool AddChild(FbxNode* child);
  FbxNode* RemoveChild(FbxNode* child);
  int GetChildCount(bool recursive = false) const;
  FbxNode* GetChild(int index) const;
  FbxNode* GetParent() const { return parent_; }
  FbxNode* FindChild(const char* name, bool recursive = true, bool initial = false) const;

  bool SetNodeAttribute(FbxNodeAttribute* attribute);
  FbxNodeAttribute* GetNodeAttribute() const;
  int GetNodeAttributeCount() const;
  FbxNodeAttribute* GetNodeAttributeByIndex(int index) const;
  class FbxSkeleton* GetSkeleton() const;
  class FbxMesh* GetMesh() const;

  // Rotation order, pre-rotation and post-rotation count only while RotationActive is 1, as
  // Blender and ufbx read them. A node without its own RotationActive takes the value of the
  // file's property template for nodes, and without one it is 0: the order is XYZ and there is
  // no pre- or post-rotation. Setting RotationOrder, PreRotation or PostRotation through the kit
  // sets RotationActive to 1, so that what the kit writes is read as it was meant.
  // GetRotationOrder gives the order the node's rotation is evaluated in: its RotationOrder while
  // rotation is active, XYZ otherwise.
  void GetRotationOrder(EPivotSet pivotSet, EFbxRotationOrder& order) const;
  void SetRotationOrder(EPivotSet pivotSet, EFbxRotationOrder order);
  EFbxRotationOrder GetRotationOrder(EPivotSet pivotSet = eSourcePivot) const;
  EInheritType GetTransformationInheritType() const;
  void SetTransformationInheritType(EInheritType type);

  // The node's transform at a time, from its own transform properties (translation, rotation
  // offset and pivot, pre-rotation, rotation in its rotation order, post-rotation (the last three
  // as RotationActive says, above), scaling offset
  // and pivot, scaling) and, for the global transform, its parents' with the node's inheritance
  // type. Animation is not evaluated: the result is the node's own pose, which at time 0 of a
  // model is its initial pose.
  FbxAMatrix EvaluateLocalTransform(FbxTime time = FbxTime(0)) const;
  FbxAMatrix EvaluateGlobalTransform(FbxTime time = FbxTime(0)) const;
  FbxVector4 EvaluateLocalTranslation(FbxTime time = FbxTime(0)) const { return EvaluateLocalTransform(time).GetT(); }

  FbxPropertyT<FbxDouble3> LclTranslation;
  FbxPropertyT<FbxDouble3> LclRotation;
  FbxPropertyT<FbxDouble3> LclScaling;
  FbxPropertyT<int> RotationOrder;
  FbxPropertyT<bool> RotationActive;
  FbxPropertyT<FbxDouble3> PreRotation;
  FbxPropertyT<FbxDouble3> PostRotation;
  FbxPropertyT<FbxDouble3> RotationOffset;
  FbxPropertyT<FbxDouble3> RotationPivot;
  FbxPropertyT<FbxDouble3> ScalingOffset;
  FbxPropertyT<FbxDouble3> ScalingPivot;
  FbxPropertyT<int> InheritType;
  FbxPropertyT<double> Visibility;

  void Destroy() override;

 protected:
  FbxNode(FbxManager* manager, const char* name);
  const PropertyEntry* builtinDefault(std::string_view name) const override;
  void propertySet(std::string_view name) override;
  const char* templateName() const override { return "FbxNode"; }
  friend class FbxManager;
  friend class FbxScene;
  friend class SceneReader;

 private:
  FbxNode* parent_ = nullptr;
  std::vector<FbxNode*> children_;
};

// What a node is: the base of skeletons, meshes and nulls.
class FbxNodeAttribute : public FbxObject {
 public:
  enum EType {
    eUnknown = 0,
    eNull = 1,
    eMarker = 2,
    eSkeleton = 3,
    eMesh = 4,
    eNurbs = 5,
    ePatch = 6,
    eCamera = 7,
    eCameraStereo = 8,
    eCameraSwitcher = 9,
    eLight = 10,
    eOpticalReference = 11,
    eOpticalMarker = 12,
    eNurbsCurve = 13,
    eTrimNurbsSurface = 14,
    eBoundary = 15,
    eNurbsSurface = 16,
    eShape = 17,
    eLODGroup = 18,
    eSubDiv = 19,
    eCachedEffect = 20,
    eLine = 21,
  };
  virtual EType GetAttributeType() const { return eUnknown; }
  int GetNodeCount() const;
  FbxNode* GetNode(int index = 0) const;

 protected:
  using FbxObject::FbxObject;
  const char* templateName() const override { return "FbxNodeAttribute"; }
};

// A skeleton joint.
class FbxSkeleton : public FbxNodeAttribute {
 public:
  enum EType { eRoot = 0, eLimb = 1, eLimbNode = 2, eEffector = 3 };
  static FbxSkeleton* Create(FbxManager* manager, const char* name);
  static FbxSkeleton* Create(FbxObject* container, const char* name);
  FbxNodeAttribute::EType GetAttributeType() const override { return FbxNodeAttribute::eSkeleton; }
  void SetSkeletonType(EType type);
  EType GetSkeletonType() const { return type_; }

  FbxPropertyT<double> Size;
  FbxPropertyT<double> LimbLength;

 protected:
  FbxSkeleton(FbxManager* manager, const char* name);
  const PropertyEntry* builtinDefault(std::string_view name) const override;
  const char* templateName() const override { return "FbxSkeleton"; }
  friend class FbxManager;
  friend class SceneReader;

 private:
  EType type_ = eRoot;
};

// An empty node attribute.
class FbxNull : public FbxNodeAttribute {
 public:
  static FbxNull* Create(FbxObject* container, const char* name);
  FbxNodeAttribute::EType GetAttributeType() const override { return FbxNodeAttribute::eNull; }

 protected:
  FbxNull(FbxManager* manager, const char* name);
  const char* templateName() const override { return "FbxNull"; }
  friend class FbxManager;
};

// A node attribute of a kind this kit does not interpret (camera, light, ...).
class FbxOtherAttribute : public FbxNodeAttribute {
 public:
  FbxNodeAttribute::EType GetAttributeType() const override;

 protected:
  using FbxNodeAttribute::FbxNodeAttribute;
  friend class FbxManager;
};

class FbxDeformer : public FbxObject {
 public:
  enum EDeformerType { eUnknown = 0, eSkin = 1, eBlendShape = 2, eVertexCache = 3 };
  virtual EDeformerType GetDeformerType() const { return eUnknown; }

 protected:
  using FbxObject::FbxObject;
  friend class FbxManager;
};

// Geometry with control points: the base of meshes and shapes.
class FbxGeometry : public FbxNodeAttribute {
 public:
  int GetDeformerCount() const;
  int GetDeformerCount(FbxDeformer::EDeformerType type) const;
  FbxDeformer* GetDeformer(int index, FbxDeformer::EDeformerType type) const;
  FbxDeformer* GetDeformer(int index) const;
  int AddDeformer(FbxDeformer* deformer);
  // The DeformPercent curve of a blend-shape channel on a layer (created when asked).
  FbxAnimCurve* GetShapeChannel(int blendShapeIndex, int channelIndex, FbxAnimLayer* layer, bool create = false);

  int GetControlPointsCount() const;
  FbxVector4 GetControlPointAt(int index) const;
  void InitControlPoints(int count);
  void SetControlPointAt(const FbxVector4& point, int index);

  void finishRead() override;
  void prepareForWrite() override;

 protected:
  using FbxNodeAttribute::FbxNodeAttribute;
  std::vector<FbxVector4> points_;
  bool pointsDirty_ = false;
};

class FbxMesh : public FbxGeometry {
 public:
  static FbxMesh* Create(FbxObject* container, const char* name);
  FbxNodeAttribute::EType GetAttributeType() const override { return FbxNodeAttribute::eMesh; }
  void BeginPolygon();
  void AddPolygon(int controlPointIndex);
  void EndPolygon();
  int GetPolygonCount() const;
  int GetPolygonSize(int polygon) const;
  int GetPolygonVertex(int polygon, int position) const;

  void finishRead() override;
  void prepareForWrite() override;

 protected:
  FbxMesh(FbxManager* manager, const char* name);
  const char* templateName() const override { return "FbxMesh"; }
  friend class FbxManager;

 private:
  std::vector<int32_t> polygonVertices_;  // the last index of each polygon is stored as -(i + 1)
  std::vector<int32_t> polygonStarts_;
  bool polygonsDirty_ = false;
  bool open_ = false;
};

// A blend-shape target: control points with offsets from its base geometry.
class FbxShape : public FbxGeometry {
 public:
  static FbxShape* Create(FbxObject* container, const char* name);
  FbxNodeAttribute::EType GetAttributeType() const override { return FbxNodeAttribute::eShape; }
  class FbxBlendShapeChannel* GetBlendShapeChannel() const;
  // The geometry the shape deforms (through its channel and blend shape), or null.
  FbxGeometry* GetBaseGeometry() const;

  void finishRead() override;
  void prepareForWrite() override;

 protected:
  FbxShape(FbxManager* manager, const char* name);
  friend class FbxManager;
};

class FbxSkin : public FbxDeformer {
 public:
  EDeformerType GetDeformerType() const override { return eSkin; }

 protected:
  using FbxDeformer::FbxDeformer;
  friend class FbxManager;
};

class FbxBlendShapeChannel;

class FbxBlendShape : public FbxDeformer {
 public:
  static FbxBlendShape* Create(FbxObject* container, const char* name);
  EDeformerType GetDeformerType() const override { return eBlendShape; }
  bool AddBlendShapeChannel(FbxBlendShapeChannel* channel);
  int GetBlendShapeChannelCount() const;
  FbxBlendShapeChannel* GetBlendShapeChannel(int index) const;
  FbxGeometry* GetGeometry() const;

 protected:
  FbxBlendShape(FbxManager* manager, const char* name);
  friend class FbxManager;
};

// One channel of a blend shape: its weight (DeformPercent, 0 to 100) drives its target shapes.
class FbxBlendShapeChannel : public FbxObject {
 public:
  static FbxBlendShapeChannel* Create(FbxObject* container, const char* name);
  bool AddTargetShape(FbxShape* shape, double fullWeight = 100.0);
  int GetTargetShapeCount() const;
  FbxShape* GetTargetShape(int index) const;
  FbxBlendShape* GetBlendShapeDeformer() const;

  FbxPropertyT<double> DeformPercent;

  void prepareForWrite() override;

 protected:
  FbxBlendShapeChannel(FbxManager* manager, const char* name);
  const PropertyEntry* builtinDefault(std::string_view name) const override;
  friend class FbxManager;
};

}  // namespace kinolyt::fbx
