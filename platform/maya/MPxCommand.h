// The base of commands that plug-ins register. The host creates one object per run through the
// registered creator, calls doIt with the arguments and deletes the object afterwards.
#pragma once

#include "platform/maya/MArgList.h"
#include "platform/maya/MStatus.h"
#include "platform/maya/MString.h"
#include "platform/maya/MSyntax.h"
#include "platform/maya/maya_export.h"

// A command's creator returns a new object of the command's class (derived from MPxCommand).
using MCreatorFunction = void* (*)();
using MCreateSyntaxFunction = MSyntax (*)();

class KINOLYT_MAYA_EXPORT MPxCommand {
 public:
  MPxCommand();
  virtual ~MPxCommand();

  virtual MStatus doIt(const MArgList& args);
  virtual MStatus undoIt();
  virtual MStatus redoIt();
  virtual bool isUndoable() const;
  virtual bool hasSyntax() const;

  // The result the running command hands back to its caller.
  static void setResult(const MString& result);
  static void setResult(const char* result);
  static void setResult(int result);
  static void setResult(double result);
  static void setResult(const MStringArray& result);
  static void clearResult();
};
