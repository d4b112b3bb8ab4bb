// Putting names into MEL text safely. A name taken from the scene or from a user goes into a MEL
// command either as a string literal (quoted, with every character that MEL reads specially
// escaped) or as a bare word, and then only when it obeys the host's naming rules, so that a name
// can never end a command, start another one or add arguments.
//
// The host's naming rules: a node name is made of letters, digits, '_' and ':' (namespaces) and
// does not start with a digit; a DAG path joins such names with '|' ("|root|child", "parent|child").
// An attribute name follows the same rule and may carry an element index ("weight[3]"); a plug
// path joins attribute names with '.'.
#pragma once

#include <string>
#include <string_view>

namespace kinolyt::plugin {

// The MEL string literal for `text`: in double quotes, with '\\', '"', newline, carriage return
// and tab escaped.
std::string MelStringLiteral(std::string_view text);

// Whether `name` may stand as a bare node name or DAG path in a MEL command.
bool IsMelNodeName(std::string_view name);
// Whether `name` may stand as a bare attribute name (or a '.'-joined attribute path, each part with
// an optional element index) after "node." in a MEL command.
bool IsMelAttributeName(std::string_view name);

}  // namespace kinolyt::plugin
