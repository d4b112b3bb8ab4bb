// MGlobal.
#include <algorithm>

#include "platform/maya/MGlobal.h"
#include "platform/maya/fn_support.h"
#include "platform/maya/host_messages.h"
#include "platform/maya/mel.h"
#include "platform/maya/release_values.h"

using namespace kinolyt::maya;

// Goes through the MCommandResult overload and discards the result, so with display on the result
// is still echoed.
MStatus MGlobal::executeCommand(const MString& command, bool displayEnabled, bool undoEnabled) {
  MCommandResult result;
  return executeCommand(command, result, displayEnabled, undoEnabled);
}

MStatus MGlobal::executeCommand(const MString& command, MCommandResult& result, bool displayEnabled,
                                bool undoEnabled) {
  // With display on, the command text is echoed before it runs. The result is echoed afterwards
  // only on success, and only when the command produced a result of a valid type.
  if (displayEnabled) postMessage(MessageKind::Echo, command.str());
  MStatus status = mel::execute(command.str(), result);
  if (displayEnabled && status && result.resultType() != MCommandResult::kInvalid) {
    postMessage(MessageKind::Echo, "// Result: " + result.asText().str() + " //");
  }
  return status;
}

MStatus MGlobal::executeCommand(const MString& command, MString& result, bool displayEnabled, bool undoEnabled) {
  MCommandResult commandResult;
  MStatus status = executeCommand(command, commandResult, displayEnabled, undoEnabled);
  // On failure the caller gets an empty string, never partial text.
  result = status ? commandResult.asText() : MString();
  return status;
}

MStatus MGlobal::executeCommand(const MString& command, MStringArray& result, bool displayEnabled,
                                bool undoEnabled) {
  MCommandResult commandResult;
  MStatus status = executeCommand(command, commandResult, displayEnabled, undoEnabled);
  // Cleared before the status check, so the caller's array is empty after a failure. A string
  // array result is copied as is, any other valid result becomes one element holding its text, and
  // an invalid type leaves the array empty.
  result.clear();
  if (!status) return status;
  if (commandResult.resultType() == MCommandResult::kStringArray) return commandResult.getResult(result);
  if (commandResult.resultType() != MCommandResult::kInvalid) result.append(commandResult.asText());
  return status;
}

MStatus MGlobal::executeCommand(const MString& command, int& result, bool displayEnabled, bool undoEnabled) {
  MCommandResult commandResult;
  MStatus status = executeCommand(command, commandResult, displayEnabled, undoEnabled);
  if (!status) return status;
  // On failure the caller's integer is left untouched; otherwise getResult decides whether the
  // result type converts.
  return commandResult.getResult(result);
}

void MGlobal::displayError(const MString& text) { postMessage(MessageKind::Error, text.str()); }
void MGlobal::displayWarning(const MString& text) { postMessage(MessageKind::Warning, text.str()); }
void MGlobal::displayInfo(const MString& text) { postMessage(MessageKind::Info, text.str()); }

MStatus MGlobal::setActiveSelectionList(const MSelectionList& list, ListAdjustment mode) {
  // Every item is checked before the selection is read, so one deleted node fails the whole call
  // and leaves the selection unchanged.
  for (const MObject& object : list.items()) {
    if (livingNodeOf(object) == nullptr) {
      return MStatus(MStatus::kInvalidParameter, "The list holds a node that is no longer in the scene");
    }
  }
  std::vector<MObject> selection = Scene::current().activeSelection();
  auto contains = [&](const MObject& object) {
    return std::find(selection.begin(), selection.end(), object) != selection.end();
  };
  // Example with selection [A, B] and list [B, C]: replace gives [B, C], add gives [A, B, C], head
  // gives [C, A, B], remove gives [A] and XOR gives [A, C]. contains sees the selection as it
  // changes, so in add mode a repeated item is added once, and in XOR mode a repeated item is
  // toggled back out.
  switch (mode) {
    case kReplaceList: selection = list.items(); break;
    case kAddToList:
      for (const MObject& object : list.items()) {
        if (!contains(object)) selection.push_back(object);
      }
      break;
    case kAddToHeadOfList: {
      std::vector<MObject> head;
      for (const MObject& object : list.items()) {
        if (!contains(object)) head.push_back(object);
      }
      selection.insert(selection.begin(), head.begin(), head.end());
      break;
    }
    case kRemoveFromList:
      for (const MObject& object : list.items()) selection.erase(std::remove(selection.begin(), selection.end(), object), selection.end());
      break;
    case kXORWithList:
      for (const MObject& object : list.items()) {
        if (contains(object)) {
          selection.erase(std::remove(selection.begin(), selection.end(), object), selection.end());
        } else {
          selection.push_back(object);
        }
      }
      break;
    default: return MStatus(MStatus::kInvalidParameter, "No such list adjustment");
  }
  // Written back only after the switch, so an unknown mode returns without touching the scene's
  // selection.
  Scene::current().setActiveSelection(std::move(selection));
  return MStatus::kSuccess;
}

MStatus MGlobal::getActiveSelectionList(MSelectionList& list, bool orderedSelectionIfAvailable) {
  // Cleared first, then refilled in the scene's active-selection order.
  list.clear();
  for (const MObject& object : Scene::current().activeSelection()) list.add(object, false);
  return MStatus::kSuccess;
}

int MGlobal::apiVersion() { return hostRelease().apiVersion; }
