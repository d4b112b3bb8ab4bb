// MFnBlendShapeDeformer and MFnSkinCluster.
#include "platform/maya/MFnBlendShapeDeformer.h"
#include "platform/maya/MFnSkinCluster.h"
#include "platform/maya/fn_support.h"

using namespace kinolyt::maya;

MStatus MFnBlendShapeDeformer::setWeight(unsigned int index, float weight) {
  MStatus status;
  Node* node = attachedNode(*this, &status);
  if (node == nullptr) return status;
  // A target's weight lives in element index of the weight array attribute.
  PlugKey key{node->type->attributeIndex("weight"), static_cast<int>(index)};
  // Indexes above INT_MAX would turn negative when cast to int, so they are refused. The element
  // must already exist, so this changes a weight but adds no target.
  if (index > 0x7fffffffu || !node->hasPlug(key)) {
    return MStatus(MStatus::kInvalidParameter, node->name + " has no target at weight index " + std::to_string(index));
  }
  node->values[key] = weight;
  return MStatus::kSuccess;
}

float MFnBlendShapeDeformer::weight(unsigned int index, MStatus* status) const {
  Node* node = attachedNode(*this, status);
  if (node == nullptr) return 0.0f;
  PlugKey key{node->type->attributeIndex("weight"), static_cast<int>(index)};
  if (index > 0x7fffffffu || !node->hasPlug(key)) {
    setStatus(status, MStatus(MStatus::kInvalidParameter, node->name + " has no target at that weight index"));
    return 0.0f;
  }
  return static_cast<float>(node->value(key));
}

unsigned int MFnBlendShapeDeformer::numWeights(MStatus* status) const {
  Node* node = attachedNode(*this, status);
  // Counts the weight elements that exist, or returns 0 when the set is unattached.
  return node ? static_cast<unsigned int>(node->elements(node->type->attributeIndex("weight")).size()) : 0;
}

unsigned int MFnSkinCluster::influenceObjects(MObjectArray& influences, MStatus* status) const {
  // Cleared first, so the array is empty on failure.
  influences.clear();
  Node* node = attachedNode(*this, status);
  if (node == nullptr) return 0;
  const int matrix = node->type->attributeIndex("matrix");
  // Every input connected to the matrix attribute, at any element, counts as an influence.
  // Influences come in the inputs map's order.
  for (const auto& [key, source] : node->inputs) {
    if (key.attribute == matrix) influences.append(objectOf(source.node));
  }
  return influences.length();
}
