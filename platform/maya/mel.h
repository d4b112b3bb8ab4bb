// The MEL the stand-in runs: a script of statements separated by ';', each a command with
// arguments (words, "strings" with \" \\ \n \t escapes, numbers, -flags) or a procedure call
// name("text", 1, ...). Comments run from // to the end of the line. Variables, expressions and
// blocks are not supported. The commands:
//
//   upAxis -q -axis;                         string: "y" or "z"
//   currentUnit -time name;                  string: the name; sets the UI time unit ("film",
//                                            "ntsc", "29.97df", "120fps", ... time_unit_names.h)
//   currentUnit -q -time;                    string: the UI time unit's name
//                                            (times keep their place in seconds: the current
//                                            time and keys change their frame numbers)
//   menu -l "Label" -p "MayaWindow" name;    string: the menu's path, "MayaWindow|name"
//   createNode type [-n name] [-p parent] [-ss];   string: the new node's name (a shape made
//                                            without a parent gets a new transform above it)
//   hikCreateCharacter("name");              string: the new character node's name (the host may
//                                            alter it to keep names unique); the character comes
//                                            with its helper nodes HIKproperties1, HIKSolver1 and
//                                            HIKState2SK1 (numbered on)
//   setCharacterObject("object", "character", slot, 0);   no result; connects object.message to
//                                            the character's slot attribute (hik_slots.h)
//   aliasAttr -q node;                       string array: alias, "weight[N]", alias, ... by index
//   setKeyframe node.attribute ...;          int: keys set; keys each plug at the current time with
//                                            its value, creating its curve when it has none
//
// and every command a plug-in registered. Anything else is an error with a message.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/maya/MCommandResult.h"
#include "platform/maya/MStatus.h"
#include "platform/maya/maya_export.h"

namespace kinolyt::maya::mel {

struct Argument {
  enum class Kind { Word, String, Number, Flag };
  Kind kind = Kind::Word;
  std::string text;  // strings without quotes and with escapes resolved; flags with their '-'
};

struct Statement {
  std::string name;
  std::vector<Argument> args;
  bool procedureCall = false;  // written name(...)
};

// Splits a script into statements; false with a reason on a syntax error.
KINOLYT_MAYA_EXPORT bool parse(std::string_view script, std::vector<Statement>& statements, std::string& error);
// Runs a script; the result is the last statement's. The first failure stops it; its message is
// shown through the error display and carried by the status.
KINOLYT_MAYA_EXPORT MStatus execute(std::string_view script, MCommandResult& result);
KINOLYT_MAYA_EXPORT bool isBuiltinCommand(std::string_view name);

}  // namespace kinolyt::maya::mel
