// Host-wide operations: running MEL, the messages of the script editor, the active selection.
//
// MEL: the stand-in runs the command forms its plug-ins use (see mel.h) and the commands that
// plug-ins register. A script stops at its first failing statement; errors are always shown
// (MGlobal::displayError) and the status carries the message. With displayEnabled the command and
// its result are echoed. Undo is not kept.
#pragma once

#include "platform/maya/MCommandResult.h"
#include "platform/maya/MSelectionList.h"
#include "platform/maya/MStatus.h"
#include "platform/maya/MString.h"
#include "platform/maya/maya_export.h"

class KINOLYT_MAYA_EXPORT MGlobal {
 public:
  enum ListAdjustment { kReplaceList, kXORWithList, kAddToList, kRemoveFromList, kAddToHeadOfList };

  static MStatus executeCommand(const MString& command, bool displayEnabled = false, bool undoEnabled = false);
  static MStatus executeCommand(const MString& command, MCommandResult& result, bool displayEnabled = false,
                                bool undoEnabled = false);
  // The result as text (see MCommandResult::asText).
  static MStatus executeCommand(const MString& command, MString& result, bool displayEnabled = false,
                                bool undoEnabled = false);
  static MStatus executeCommand(const MString& command, MStringArray& result, bool displayEnabled = false,
                                bool undoEnabled = false);
  static MStatus executeCommand(const MString& command, int& result, bool displayEnabled = false,
                                bool undoEnabled = false);

  static void displayError(const MString& text);
  static void displayWarning(const MString& text);
  static void displayInfo(const MString& text);

  // A list holding a node deleted since it was added is refused (kInvalidParameter).
  static MStatus setActiveSelectionList(const MSelectionList& list, ListAdjustment mode = kReplaceList);
  static MStatus getActiveSelectionList(MSelectionList& list, bool orderedSelectionIfAvailable = false);

  static int apiVersion();  // e.g. 20240200
};
