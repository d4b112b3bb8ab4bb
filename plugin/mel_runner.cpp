/*
 * Builds the MEL text for each of the plug-in's commands and runs it through
 * MGlobal::executeCommand with display and undo off. It then turns the command's result into the
 * caller's output. Each public call wraps a run*Job function in runJob, which calls the function
 * immediately and returns a future that is already set. WaitMelJob therefore only reads the bool,
 * and any output references are filled before the public call returns. A text builder that pastes
 * a name bare refuses a name that fails the mel_names checks, and the job then fails without
 * executing anything.
 */
#include "plugin/mel_runner.h"

#include <utility>

#include "platform/maya/MCommandResult.h"
#include "platform/maya/MFn.h"
#include "platform/maya/MFnDependencyNode.h"
#include "platform/maya/MGlobal.h"
#include "platform/maya/MItDependencyNodes.h"
#include "platform/maya/MString.h"
#include "plugin/mel_names.h"

namespace kinolyt::plugin::Mel {

namespace {

constexpr bool kDisplay = false;
constexpr bool kUndo = false;

// Runs the job body on this thread and returns its result as a ready future.
template <typename Body>
MelJob runJob(Body&& body) {
  // The body runs here, before the future exists, so the callers' by-reference captures are used
  // only while their locals are alive.
  std::promise<bool> promise;
  promise.set_value(std::forward<Body>(body)());
  return promise.get_future();
}

bool runUpAxisJob(char& axis) {
  MString result;
  MStatus status = MGlobal::executeCommand(MString(UpAxisQueryText()), result, kDisplay, kUndo);
  // An empty result would make asChar()[0] the terminator, so it counts as a failure and axis
  // keeps the caller's value.
  if (status != MStatus::kSuccess || result.length() == 0) return false;
  axis = result.asChar()[0];
  return true;
}

bool runCreateCharacterJob(const std::string& name, std::string& createdName) {
  MCommandResult result;
  MStatus status = MGlobal::executeCommand(MString(CreateHikCharacterText(name)), result, kDisplay, kUndo);
  // A command that succeeded but returned nothing (kInvalid) is treated as a failure, so
  // createdName is set only from a real result.
  if (status != MStatus::kSuccess || result.resultType() == MCommandResult::kInvalid) return false;
  createdName = result.stringResult().str();
  return true;
}

bool runSetCharacterObjectJob(const std::string& object, const std::string& character, int slot) {
  MCommandResult result;
  return MGlobal::executeCommand(MString(SetCharacterObjectText(object, character, slot)), result, kDisplay,
                                 kUndo) == MStatus::kSuccess;
}

bool runAliasJob(const std::string& node, std::vector<AliasEntry>& aliases) {
  std::optional<std::string> text = AliasQueryText(node);
  // No text means the node name failed IsMelNodeName; nothing is run.
  if (!text) return false;
  MCommandResult result;
  MStatus status = MGlobal::executeCommand(MString(*text), result, kDisplay, kUndo);
  if (status != MStatus::kSuccess || result.resultType() == MCommandResult::kInvalid) return false;
  MStringArray array;
  if (result.getResult(array) != MStatus::kSuccess) return false;
  std::vector<std::string> elements;
  elements.reserve(array.length());
  for (unsigned int i = 0; i < array.length(); ++i) elements.push_back(array[i].str());
  // ParseAliasResult decides the job's success and writes aliases only when the whole result
  // parses.
  return ParseAliasResult(elements, aliases);
}

bool runKeyJob(const std::string& node, const std::vector<std::string>& attributes) {
  std::optional<std::string> text = KeyAttributesText(node, attributes);
  if (!text) return false;
  MCommandResult result;
  return MGlobal::executeCommand(MString(*text), result, kDisplay, kUndo) == MStatus::kSuccess;
}

// The leading decimal integer of `text` as C's atoi reads it (blanks, a sign, digits); false when
// the digits do not fit an int.
bool readLeadingInteger(std::string_view text, int& value) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long magnitude = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    magnitude = magnitude * 10 + (text[i] - '0');
    // The bound is 2147483648 so that "-2147483648" still fits; the positive overflow is caught
    // after the sign is applied.
    if (magnitude > 2147483648LL) return false;
  }
  // "+2147483648" passes the loop but exceeds the int maximum here and fails; "12]" stops at ']'
  // and gives 12; text with no digits gives 0 and true, as atoi does.
  long long signedValue = negative ? -magnitude : magnitude;
  if (signedValue > 2147483647LL) return false;
  value = static_cast<int>(signedValue);
  return true;
}

}  // namespace

std::string UpAxisQueryText() { return "upAxis -q -axis;"; }

std::string CreateHikCharacterText(const std::string& name) {
  return "hikCreateCharacter(" + MelStringLiteral(name) + ");";
}

std::string SetCharacterObjectText(const std::string& object, const std::string& character, int slot) {
  return "setCharacterObject(" + MelStringLiteral(object) + ", " + MelStringLiteral(character) + ", " +
         std::to_string(slot) + ", 0);";
}

std::optional<std::string> AliasQueryText(const std::string& node) {
  if (!IsMelNodeName(node)) return std::nullopt;
  // The node is pasted bare, not quoted, which is why it must pass IsMelNodeName first.
  return "aliasAttr -q " + node + ";";
}

std::optional<std::string> KeyAttributesText(const std::string& node, const std::vector<std::string>& attributes) {
  // An empty list returns empty text before the node is checked, so any node name yields empty
  // text rather than none.
  if (attributes.empty()) return std::string();
  if (!IsMelNodeName(node)) return std::nullopt;
  std::string text;
  for (const std::string& attribute : attributes) {
    // One bad attribute refuses the whole text. Node blend1 with weight[0] and weight[1] gives
    // "setKeyframe blend1.weight[0];setKeyframe blend1.weight[1];".
    if (!IsMelAttributeName(attribute)) return std::nullopt;
    text += "setKeyframe " + node + "." + attribute + ";";
  }
  return text;
}

bool ParseAliasResult(const std::vector<std::string>& elements, std::vector<AliasEntry>& rows) {
  // "weight[" is seven characters; the index runs from the eighth character to the one before the
  // last, so an attribute text needs at least nine characters to hold one digit.
  constexpr std::size_t kIndexStart = 7;
  constexpr std::size_t kShortestAttribute = kIndexStart + 2;
  // Elements come in (alias, attribute) pairs, and an odd count cannot be split into them.
  if (elements.size() % 2 != 0) return false;
  std::vector<AliasEntry> parsed;
  parsed.reserve(elements.size() / 2);
  for (std::size_t i = 0; i < elements.size(); i += 2) {
    const std::string& attribute = elements[i + 1];
    if (attribute.size() < kShortestAttribute) return false;
    int index = 0;
    // For "weight[12]" (size 10) the view is substr(7, 2), "12", which leaves out the closing ']';
    // the first seven characters are skipped without being compared.
    if (!readLeadingInteger(std::string_view(attribute).substr(kIndexStart, attribute.size() - kIndexStart - 1),
                            index)) {
      return false;
    }
    parsed.push_back(AliasEntry{elements[i], static_cast<std::uint32_t>(index)});
  }
  rows = std::move(parsed);
  return true;
}

bool QueryUpAxis(char& axis) {
  return WaitMelJob(runJob([&axis] { return runUpAxisJob(axis); }));
}

MObject CreateHikCharacter(std::string name) {
  std::string createdName;
  if (!WaitMelJob(runJob([&] { return runCreateCharacterJob(name, createdName); }))) return MObject();
  // The returned name is matched against plug-in dependency nodes, and the first node with exactly
  // that name is returned.
  for (MItDependencyNodes it(MFn::kPluginDependNode); !it.isDone(); it.next()) {
    MObject node = it.thisNode();
    MFnDependencyNode function(node);
    if (function.name().str() == createdName) return node;
  }
  return MObject();
}

bool SetCharacterObject(std::string object, std::string character, int slot) {
  return WaitMelJob(runJob([&] { return runSetCharacterObjectJob(object, character, slot); }));
}

std::vector<AliasEntry> QueryBlendShapeAliases(std::string node) {
  std::vector<AliasEntry> aliases;
  if (!WaitMelJob(AliasQueryJob(std::move(node), aliases))) return {};
  return aliases;
}

MelJob AliasQueryJob(std::string node, std::vector<AliasEntry>& aliases) {
  return runJob([&] { return runAliasJob(node, aliases); });
}

MelJob KeyAttributes(std::string node, std::vector<std::string> attributes) {
  return runJob([&] { return runKeyJob(node, attributes); });
}

bool WaitMelJob(MelJob job) {
  // A default-constructed or already-read future is invalid; get() consumes the job, so each job
  // is awaited once.
  if (!job.valid()) return false;
  return job.get();
}

}  // namespace kinolyt::plugin::Mel
