/*
 * Holds, per thread, the result object of the command now running and gives MPxCommand its default
 * behaviour. CommandResultScope installs a result and restores the previous one when it is
 * destroyed, so nested command runs stack. The setResult overloads and clearResult write to the
 * innermost installed result, and do nothing when no scope is active on the thread. The base doIt,
 * undoIt and redoIt return kNotImplemented, and by default commands report no undo and no syntax.
 */
#include "platform/maya/MPxCommand.h"
#include "platform/maya/command_result_stack.h"

namespace kinolyt::maya {
namespace {
thread_local MCommandResult* currentResult = nullptr;
}

// Scopes must end in reverse order of creation: with outer A and then inner B, B's destructor puts
// A back as current.
CommandResultScope::CommandResultScope(MCommandResult& result) : previous_(currentResult) { currentResult = &result; }
CommandResultScope::~CommandResultScope() { currentResult = previous_; }
MCommandResult* CommandResultScope::current() { return currentResult; }

}  // namespace kinolyt::maya

using kinolyt::maya::CommandResultScope;

MPxCommand::MPxCommand() = default;
MPxCommand::~MPxCommand() = default;

MStatus MPxCommand::doIt(const MArgList&) { return MStatus(MStatus::kNotImplemented, "The command does nothing"); }
MStatus MPxCommand::undoIt() { return MStatus(MStatus::kNotImplemented, "The command cannot be undone"); }
MStatus MPxCommand::redoIt() { return MStatus(MStatus::kNotImplemented, "The command cannot be redone"); }
bool MPxCommand::isUndoable() const { return false; }
bool MPxCommand::hasSyntax() const { return false; }

void MPxCommand::setResult(const MString& result) {
  if (auto* current = CommandResultScope::current()) current->setString(result.str());
}

void MPxCommand::setResult(const char* result) { setResult(MString(result)); }

void MPxCommand::setResult(int result) {
  if (auto* current = CommandResultScope::current()) current->setInt(result);
}

void MPxCommand::setResult(double result) {
  if (auto* current = CommandResultScope::current()) current->setDouble(result);
}

void MPxCommand::setResult(const MStringArray& result) {
  if (auto* current = CommandResultScope::current()) {
    std::vector<std::string> texts;
    for (unsigned int i = 0; i < result.length(); ++i) texts.push_back(result[i].str());
    current->setStringArray(std::move(texts));
  }
}

void MPxCommand::clearResult() {
  if (auto* current = CommandResultScope::current()) current->clear();
}
