// The function set of animation curves: creation on a node's attribute and keys.
//
// A curve created on an attribute is named "<node>_<attribute>" (the alias when the plug has one)
// by the naming rules, and its output is connected to the attribute. Keys are kept in time order;
// a key added at a time that already has one replaces its value. Values are in internal units
// (radians for angular curves, centimetres for linear ones).
#pragma once

#include "platform/maya/MFnDependencyNode.h"
#include "platform/maya/MTime.h"
#include "platform/maya/maya_export.h"

class MDGModifier;       // not provided by the stand-in: pass null
class MAnimCurveChange;  // not provided by the stand-in: pass null

class KINOLYT_MAYA_EXPORT MFnAnimCurve : public MFnDependencyNode {
 public:
  enum AnimCurveType {
    kAnimCurveTA = 0,  // time to angular
    kAnimCurveTL,      // time to linear (distance)
    kAnimCurveTT,      // time to time
    kAnimCurveTU,      // time to unitless
    kAnimCurveUA,
    kAnimCurveUL,
    kAnimCurveUT,
    kAnimCurveUU,
    kAnimCurveUnknown,  // on create: chosen from the attribute's unit
  };

  MFnAnimCurve() : MFnDependencyNode(kinolyt::maya::FnKind::AnimCurve) {}
  explicit MFnAnimCurve(const MObject& object, MStatus* status = nullptr)
      : MFnDependencyNode(kinolyt::maya::FnKind::AnimCurve, object, status) {}

  // Creates a curve feeding the attribute of the node and attaches to it. Fails when the plug
  // already has an input or is an array plug; only the time-input types are supported.
  MObject create(const MObject& node, const MObject& attribute, AnimCurveType type = kAnimCurveUnknown,
                 MDGModifier* modifier = nullptr, MStatus* status = nullptr);
  MObject create(const MPlug& plug, AnimCurveType type = kAnimCurveUnknown, MDGModifier* modifier = nullptr,
                 MStatus* status = nullptr);
  // Creates an unconnected curve.
  MObject create(AnimCurveType type, MDGModifier* modifier = nullptr, MStatus* status = nullptr);

  AnimCurveType animCurveType(MStatus* status = nullptr) const;
  MStatus addKeyframe(const MTime& time, double value, MAnimCurveChange* change = nullptr);
  unsigned int numKeys(MStatus* status = nullptr) const;
  MTime time(unsigned int index, MStatus* status = nullptr) const;  // in the UI unit
  double value(unsigned int index, MStatus* status = nullptr) const;
  bool find(const MTime& time, unsigned int& index, MStatus* status = nullptr) const;
  MStatus remove(unsigned int index, MAnimCurveChange* change = nullptr);
  // Linear between keys, the first or last value outside them, 0 without keys.
  double evaluate(const MTime& time, MStatus* status = nullptr) const;
};
