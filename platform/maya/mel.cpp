#include "platform/maya/mel.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <functional>
#include <map>

#include "platform/maya/MFnAnimCurve.h"
#include "platform/maya/MTime.h"
#include "platform/maya/command_registry.h"
#include "platform/maya/hik_slots.h"
#include "platform/maya/host_messages.h"
#include "platform/maya/host_ui.h"
#include "platform/maya/scene.h"
#include "platform/maya/time_unit_names.h"

namespace kinolyt::maya::mel {
namespace {

bool isIdentifierStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool isIdentifierChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }
// True only when the whole text is one decimal number for std::from_chars. A leading '+' is
// skipped first because from_chars rejects it, and a lone "+" fails the begin != end test. So
// "-2.5" and "+3" are numbers, while "1x" and "node.tx" are not.
bool isNumber(std::string_view text) {
  if (text.empty()) return false;
  const char* begin = text.data();
  const char* end = begin + text.size();
  if (*begin == '+') ++begin;
  double value = 0.0;
  auto result = std::from_chars(begin, end, value);
  return begin != end && result.ec == std::errc() && result.ptr == end;
}

// Single-pass reader over a borrowed view, so the script text must outlive the Parser. pos_ only
// moves forward: each parse method starts with pos_ on its first character and leaves it just past
// what it consumed.
class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  // Empty statements such as ";;" are skipped. Statements parsed before a syntax error stay in the
  // vector, but the false return tells the caller to use none of them.
  bool run(std::vector<Statement>& statements, std::string& error) {
    while (true) {
      skipSpace();
      if (atEnd()) return true;
      if (peek() == ';') {
        ++pos_;
        continue;
      }
      Statement statement;
      if (!parseStatement(statement, error)) return false;
      statements.push_back(std::move(statement));
    }
  }

 private:
  bool atEnd() const { return pos_ >= text_.size(); }
  // Returns '\0' past the end, so lookahead such as peek(1) needs no bounds check of its own.
  char peek(std::size_t ahead = 0) const { return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : '\0'; }

  // Skips whitespace and // comments together, so a comment can sit between any two tokens. A
  // comment stops at its newline, which the next round then skips as space.
  void skipSpace() {
    while (!atEnd()) {
      if (std::isspace(static_cast<unsigned char>(peek()))) {
        ++pos_;
      } else if (peek() == '/' && peek(1) == '/') {
        while (!atEnd() && peek() != '\n') ++pos_;
      } else {
        break;
      }
    }
  }

  bool syntaxError(std::string& error, const std::string& what) {
    // Positions are reported 1-based, so a failure with pos_ at 0 reads "character 1".
    error = "Syntax error at character " + std::to_string(pos_ + 1) + ": " + what;
    return false;
  }

  bool parseString(std::string& out, std::string& error) {
    ++pos_;  // opening quote
    while (!atEnd()) {
      char c = text_[pos_++];
      if (c == '"') return true;
      if (c == '\\') {
        if (atEnd()) break;
        char escaped = text_[pos_++];
        switch (escaped) {
          case 'n': out += '\n'; break;
          case 't': out += '\t'; break;
          case 'r': out += '\r'; break;
          default: out += escaped; break;
        }
      } else {
        out += c;
      }
    }
    return syntaxError(error, "unterminated string");
  }

  // A bare word runs until whitespace or one of ; " ( ) , { } $ ` =, so "node.translateX", "-q"
  // and "29.97df" each read as one word.
  static bool isWordChar(char c) {
    return !std::isspace(static_cast<unsigned char>(c)) && c != ';' && c != '"' && c != '(' && c != ')' &&
           c != ',' && c != '{' && c != '}' && c != '$' && c != '`' && c != '=';
  }

  // A name followed, after any spaces, by '(' makes a procedure call; otherwise every word up to
  // ';' or the end is an argument. Words get their kind in this order: number, then flag, then
  // word. So "-5" is a Number, "-q" a Flag, and "-" alone or "-1a" a Word.
  bool parseStatement(Statement& statement, std::string& error) {
    if (!isIdentifierStart(peek())) return syntaxError(error, "a command name was expected");
    std::size_t start = pos_;
    while (!atEnd() && isIdentifierChar(peek())) ++pos_;
    statement.name = std::string(text_.substr(start, pos_ - start));
    skipSpace();
    if (peek() == '(') return parseCall(statement, error);
    while (true) {
      skipSpace();
      if (atEnd() || peek() == ';') return true;
      char c = peek();
      Argument argument;
      if (c == '"') {
        argument.kind = Argument::Kind::String;
        if (!parseString(argument.text, error)) return false;
      } else if (!isWordChar(c)) {
        // Characters that start no word, such as '$', '{' or '=', stop the parse here with the
        // offending character quoted.
        return syntaxError(error, std::string("'") + c + "' (variables, expressions and blocks are not supported)");
      } else {
        std::size_t wordStart = pos_;
        while (!atEnd() && isWordChar(peek())) ++pos_;
        argument.text = std::string(text_.substr(wordStart, pos_ - wordStart));
        if (isNumber(argument.text)) {
          argument.kind = Argument::Kind::Number;
        } else if (argument.text.size() > 1 && argument.text[0] == '-' && isIdentifierStart(argument.text[1])) {
          argument.kind = Argument::Kind::Flag;
        } else {
          argument.kind = Argument::Kind::Word;
        }
      }
      statement.args.push_back(std::move(argument));
    }
  }

  // Call arguments are only quoted strings or numbers, separated by commas. A bare token collects
  // letters, digits, '.', '-' and '+' and must then parse as a number, so name(x) fails. After
  // ')', only ';' or the end of the script may follow.
  bool parseCall(Statement& statement, std::string& error) {
    statement.procedureCall = true;
    ++pos_;  // '('
    skipSpace();
    if (peek() == ')') {
      ++pos_;
    } else {
      while (true) {
        skipSpace();
        Argument argument;
        if (peek() == '"') {
          argument.kind = Argument::Kind::String;
          if (!parseString(argument.text, error)) return false;
        } else {
          std::size_t start = pos_;
          while (!atEnd() && (std::isalnum(static_cast<unsigned char>(peek())) || peek() == '.' || peek() == '-' ||
                              peek() == '+')) {
            ++pos_;
          }
          argument.text = std::string(text_.substr(start, pos_ - start));
          // An empty token, as in name(,1), yields empty text and also fails here.
          if (!isNumber(argument.text)) return syntaxError(error, "a string or a number was expected");
          argument.kind = Argument::Kind::Number;
        }
        statement.args.push_back(std::move(argument));
        skipSpace();
        if (peek() == ',') {
          ++pos_;
          continue;
        }
        if (peek() == ')') {
          ++pos_;
          break;
        }
        return syntaxError(error, "',' or ')' was expected");
      }
    }
    skipSpace();
    if (!atEnd() && peek() != ';') return syntaxError(error, "';' was expected");
    return true;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

// Prefixes the command name, e.g. "menu: flag -l needs a text"; the status carries the message for
// execute to post.
MStatus commandError(const std::string& command, const std::string& text) {
  return MStatus(MStatus::kFailure, command + ": " + text);
}

bool isText(const Argument& argument) {
  return argument.kind == Argument::Kind::String || argument.kind == Argument::Kind::Word;
}

// Matches the short or long spelling exactly. Any other spelling falls through to the callers'
// unsupported-argument errors.
bool isFlag(const Argument& argument, const char* shortName, const char* longName) {
  return argument.kind == Argument::Kind::Flag && (argument.text == shortName || argument.text == longName);
}

// Both -q and -axis must appear, in either order. The answer is the scene's up axis as a
// one-character string.
MStatus runUpAxis(const Statement& statement, MCommandResult& result) {
  bool query = false;
  bool axis = false;
  for (const Argument& argument : statement.args) {
    if (isFlag(argument, "-q", "-query")) {
      query = true;
    } else if (isFlag(argument, "-ax", "-axis")) {
      axis = true;
    } else {
      return commandError("upAxis", "unsupported argument '" + argument.text + "'; this host runs upAxis -q -axis");
    }
  }
  if (!query || !axis) return commandError("upAxis", "this host runs only the query upAxis -q -axis");
  result.setString(std::string(1, Scene::current().upAxis()));
  return MStatus::kSuccess;
}

// -time takes the following argument as the unit name unless it is a flag. So "currentUnit -q
// -time" reads no name, and "currentUnit -time ntsc" reads "ntsc". A query returns the current UI
// unit's name; a set returns the name of the unit it set.
MStatus runCurrentUnit(const Statement& statement, MCommandResult& result) {
  bool query = false;
  bool time = false;
  std::string unitName;
  const auto& args = statement.args;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (isFlag(args[i], "-q", "-query")) {
      query = true;
    } else if (isFlag(args[i], "-t", "-time")) {
      time = true;
      if (i + 1 < args.size() && args[i + 1].kind != Argument::Kind::Flag) unitName = args[++i].text;
    } else {
      return commandError("currentUnit", "unsupported argument '" + args[i].text + "'; this host runs currentUnit -time");
    }
  }
  if (!time) return commandError("currentUnit", "this host sets and queries only the time unit (-time)");
  if (query) {
    if (!unitName.empty()) return commandError("currentUnit", "a query takes no unit name");
    result.setString(timeUnitName(MTime::uiUnit()));
    return MStatus::kSuccess;
  }
  const MTime::Unit unit = timeUnitNamed(unitName);
  if (unit == MTime::kInvalid) return commandError("currentUnit", "'" + unitName + "' is not a time unit");
  MTime::setUIUnit(unit);
  result.setString(timeUnitName(unit));
  return MStatus::kSuccess;
}

// The parent defaults to "MayaWindow". -l and -p each take the next String or Word, and the flag
// text's second character picks which field it fills. A menu name, if given, must be the last
// argument. The result is the path createMenu reports.
MStatus runMenu(const Statement& statement, MCommandResult& result) {
  std::string label;
  std::string parent = "MayaWindow";
  std::string name;
  bool named = false;
  const auto& args = statement.args;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const Argument& argument = args[i];
    if (isFlag(argument, "-l", "-label") || isFlag(argument, "-p", "-parent")) {
      if (i + 1 >= args.size() || !isText(args[i + 1])) {
        return commandError("menu", "flag " + argument.text + " needs a text");
      }
      (argument.text[1] == 'l' ? label : parent) = args[++i].text;
    } else if (argument.kind == Argument::Kind::Flag) {
      return commandError("menu", "unsupported flag " + argument.text + "; this host takes -label and -parent");
    } else if (!named && isText(argument) && i + 1 == args.size()) {
      name = argument.text;
      named = true;
    } else {
      return commandError("menu", "unexpected argument '" + argument.text + "'");
    }
  }
  std::string path;
  MStatus status = createMenu(name, label, parent, path);
  if (!status) return commandError("menu", status.errorString().str());
  result.setString(path);
  return MStatus::kSuccess;
}

// The first text argument is the node type, and -n and -p each take the next text. -ss is accepted
// but changes nothing here. A named parent must already exist; otherwise the lookup's error is
// returned before any node is made.
MStatus runCreateNode(const Statement& statement, MCommandResult& result) {
  std::string typeName;
  std::string name;
  std::string parentName;
  const auto& args = statement.args;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const Argument& argument = args[i];
    if (isFlag(argument, "-n", "-name") || isFlag(argument, "-p", "-parent")) {
      if (i + 1 >= args.size() || !isText(args[i + 1])) {
        return commandError("createNode", "flag " + argument.text + " needs a text");
      }
      (argument.text[1] == 'n' ? name : parentName) = args[++i].text;
    } else if (isFlag(argument, "-ss", "-skipSelect")) {
      continue;
    } else if (argument.kind == Argument::Kind::Flag) {
      return commandError("createNode",
                          "unsupported flag " + argument.text + "; this host takes -name, -parent and -skipSelect");
    } else if (typeName.empty() && isText(argument)) {
      typeName = argument.text;
    } else {
      return commandError("createNode", "unexpected argument '" + argument.text + "'");
    }
  }
  if (typeName.empty()) return commandError("createNode", "give the node type: createNode type -n name");
  Scene& scene = Scene::current();
  MStatus status;
  MObject parent;
  if (!parentName.empty()) {
    parent = scene.findNode(parentName, &status);
    if (!status) return commandError("createNode", status.errorString().str());
  }
  MObject created = scene.createNode(typeName, name, parent, &status);
  if (!status) return commandError("createNode", status.errorString().str());
  Node* node = nodeOf(created);
  // A shape made without a parent came with a transform above it; the command names the shape.
  if (parent.isNull() && findNodeType(typeName)->shape && !node->children.empty()) node = node->children.front();
  // The result is the scene's partial path name of the chosen node.
  result.setString(scene.partialPathName(*node));
  return MStatus::kSuccess;
}

// Accepts exactly one non-empty text, in call form or as a bare word. The three helper nodes are
// created after the character, and the result is the name the scene gave the character, which may
// differ from the one requested.
MStatus runHikCreateCharacter(const Statement& statement, MCommandResult& result) {
  if (statement.args.size() != 1 || !isText(statement.args[0]) || statement.args[0].text.empty()) {
    return commandError("hikCreateCharacter", "give the character's name: hikCreateCharacter(\"name\")");
  }
  Scene& scene = Scene::current();
  MStatus status;
  MObject node = scene.createNode("HIKCharacterNode", statement.args[0].text, MObject(), &status);
  if (!status) return commandError("hikCreateCharacter", status.errorString().str());
  // The helper nodes the host makes with every character.
  scene.createNode("HIKProperty2State", "HIKproperties1");
  scene.createNode("HIKSolverNode", "HIKSolver1");
  scene.createNode("HIKState2SK", "HIKState2SK1");
  result.setString(nodeOf(node)->name);
  return MStatus::kSuccess;
}

// Expects the object and character names followed by two numbers. The slot number is read with
// from_chars, and it must both name a slot and pass MString::isInt. A slot text that is not a
// whole integer is therefore refused even when its leading digits parse.
MStatus runSetCharacterObject(const Statement& statement, MCommandResult& result) {
  const auto& args = statement.args;
  if (args.size() != 4 || !isText(args[0]) || !isText(args[1]) || args[2].kind != Argument::Kind::Number ||
      args[3].kind != Argument::Kind::Number) {
    return commandError("setCharacterObject", "give the object, the character, the slot and 0");
  }
  Scene& scene = Scene::current();
  MStatus status;
  MObject object = scene.findNode(args[0].text, &status);
  if (!status) return commandError("setCharacterObject", status.errorString().str());
  MObject character = scene.findNode(args[1].text, &status);
  if (!status) return commandError("setCharacterObject", status.errorString().str());
  // Only a HIKCharacterNode is accepted, so the slot name used below is one of the message
  // attributes that type defines.
  if (nodeOf(character)->type->name != "HIKCharacterNode") {
    return commandError("setCharacterObject", args[1].text + " is not a character");
  }
  int slot = 0;
  std::from_chars(args[2].text.data(), args[2].text.data() + args[2].text.size(), slot);
  const char* slotName = characterSlotName(slot);
  if (slotName == nullptr || !MString(args[2].text).isInt()) {
    return commandError("setCharacterObject", args[2].text + " is not a character slot");
  }
  MPlug source = scene.plug(object, "message");
  MPlug destination = scene.plug(character, slotName);
  status = scene.connect(source, destination, true);
  if (!status) return commandError("setCharacterObject", status.errorString().str());
  result.clear();
  return MStatus::kSuccess;
}

// Sorts a copy of the node's aliases by plug key, so the node itself is unchanged. The sort is
// stable, so aliases of equal keys keep their given order. Each alias is paired with its attribute
// text, e.g. {"smile", "weight[0]", "frown", "weight[1]"}.
MStatus runAliasAttr(const Statement& statement, MCommandResult& result) {
  const auto& args = statement.args;
  if (args.size() != 2 || !isFlag(args[0], "-q", "-query") || !isText(args[1])) {
    return commandError("aliasAttr", "this host runs only the query aliasAttr -q node");
  }
  Scene& scene = Scene::current();
  MStatus status;
  MObject object = scene.findNode(args[1].text, &status);
  if (!status) return commandError("aliasAttr", status.errorString().str());
  Node* node = nodeOf(object);
  auto aliases = node->aliases;
  std::stable_sort(aliases.begin(), aliases.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
  std::vector<std::string> texts;
  for (const auto& [alias, key] : aliases) {
    texts.push_back(alias);
    texts.push_back(scene.attributeText(*node, key));
  }
  result.setStringArray(std::move(texts));
  return MStatus::kSuccess;
}

// Keys each named plug in turn and returns how many it keyed; if one fails, the plugs before it
// keep their new keys. A plug that is already driven is keyed only when its source node takes
// MFnAnimCurve, and that curve gets the key. An undriven plug gets a new curve from create. The
// key's time is the scene's current time and its value the plug's present value.
MStatus runSetKeyframe(const Statement& statement, MCommandResult& result) {
  if (statement.args.empty()) return commandError("setKeyframe", "give the plugs to key: setKeyframe node.attribute");
  Scene& scene = Scene::current();
  int keyed = 0;
  for (const Argument& argument : statement.args) {
    if (!isText(argument)) {
      return commandError("setKeyframe", "unsupported argument '" + argument.text + "'; this host keys node.attribute");
    }
    MStatus status;
    MPlug plug = scene.findPlug(argument.text, &status);
    if (!status) return commandError("setKeyframe", status.errorString().str());
    Node* node = plug.internalNode();
    const AttributeDefinition& definition = node->type->attributes[plug.key().attribute];
    // Whole array plugs (element below 0) and message, matrix and geometry attributes hold no
    // single number to key.
    if ((definition.array && plug.key().element < 0) || definition.kind == ValueKind::Message || definition.kind == ValueKind::Matrix ||
        definition.kind == ValueKind::Geometry) {
      return commandError("setKeyframe", argument.text + " cannot be keyed");
    }
    MFnAnimCurve curve;
    MPlug source = plug.source();
    if (!source.isNull()) {
      if (curve.setObject(source.node()) != MStatus::kSuccess) {
        return commandError("setKeyframe", argument.text + " is driven by " + source.name().str() + " and cannot be keyed");
      }
    } else {
      curve.create(plug, MFnAnimCurve::kAnimCurveUnknown, nullptr, &status);
      if (!status) return commandError("setKeyframe", status.errorString().str());
    }
    status = curve.addKeyframe(MTime(Scene::current().currentTime()), plug.asDouble());
    if (!status) return commandError("setKeyframe", status.errorString().str());
    ++keyed;
  }
  result.setInt(keyed);
  return MStatus::kSuccess;
}

using Handler = MStatus (*)(const Statement&, MCommandResult&);

// Built once on first use. std::less<> lets lookups take a std::string_view, as isBuiltinCommand
// does, without building a string.
const std::map<std::string, Handler, std::less<>>& builtins() {
  static const std::map<std::string, Handler, std::less<>> table = {
      {"upAxis", runUpAxis},
      {"currentUnit", runCurrentUnit},
      {"menu", runMenu},
      {"createNode", runCreateNode},
      {"hikCreateCharacter", runHikCreateCharacter},
      {"setCharacterObject", runSetCharacterObject},
      {"aliasAttr", runAliasAttr},
      {"setKeyframe", runSetKeyframe},
  };
  return table;
}

// Clears the result first, so a failing or silent command leaves no earlier answer behind.
// Registered commands receive only the argument texts: kinds are dropped, flags keep their '-',
// and strings arrive without quotes.
MStatus runStatement(const Statement& statement, MCommandResult& result) {
  result.clear();
  auto builtin = builtins().find(statement.name);
  if (builtin != builtins().end()) return builtin->second(statement, result);
  if (auto command = CommandRegistry::instance().find(statement.name)) {
    std::vector<MString> args;
    for (const Argument& argument : statement.args) args.emplace_back(argument.text);
    return runRegisteredCommand(*command, args, result);
  }
  return MStatus(MStatus::kFailure, "Cannot find procedure \"" + statement.name + "\".");
}

}  // namespace

// Clears statements before parsing, so on a false return the vector holds only what parsed before
// the error.
bool parse(std::string_view script, std::vector<Statement>& statements, std::string& error) {
  statements.clear();
  return Parser(script).run(statements, error);
}

// Nothing runs unless the whole script parses. Each statement clears and refills the same result.
// On the first failure its message is posted as an error, its status returned and the remaining
// statements skipped.
MStatus execute(std::string_view script, MCommandResult& result) {
  result.clear();
  std::vector<Statement> statements;
  std::string error;
  if (!parse(script, statements, error)) {
    postMessage(MessageKind::Error, error);
    return MStatus(MStatus::kFailure, error);
  }
  for (const Statement& statement : statements) {
    MStatus status = runStatement(statement, result);
    if (!status) {
      postMessage(MessageKind::Error, status.errorString().str());
      return status;
    }
  }
  return MStatus::kSuccess;
}

// Covers only the built-in table, not commands that plug-ins registered.
bool isBuiltinCommand(std::string_view name) { return builtins().count(name) != 0; }

}  // namespace kinolyt::maya::mel
