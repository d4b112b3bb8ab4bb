// The MEL runner: the five MEL commands the plug-in issues (the scene's up axis, creating a HumanIK
// character, assigning a joint to a HumanIK slot, the alias list of a blend-shape node, keying
// attributes), each run as a job whose bool result the caller awaits.
//
// The host's API and MEL belong to the host's main thread, so a job runs its command on the thread
// that starts it (the callers are on the main thread) and hands back a future that is already
// ready; the future-shaped interface is kept so callers start a job and await it with WaitMelJob.
// Every command runs with display and undo off.
//
// Names go into the texts safely (mel_names.h): names inside string literals are quoted and
// escaped; a node or attribute name pasted as a bare word must obey the host's naming rules, or the
// job fails without running anything.
#pragma once

#include <cstdint>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "platform/maya/MObject.h"

namespace kinolyt::plugin {

// One row of an alias query: the alias of a blend-shape target and the N of the weight[N]
// attribute it names.
struct AliasEntry {
  std::string alias;
  std::uint32_t weightIndex = 0;

  friend bool operator==(const AliasEntry&, const AliasEntry&) = default;
};

namespace Mel {

using MelJob = std::future<bool>;

// "upAxis -q -axis;". True on success, with `axis` set to the result's first character ('y' or
// 'z'); on failure (or an empty result) `axis` keeps the caller's value.
bool QueryUpAxis(char& axis);

// hikCreateCharacter("name"). The HumanIK character node the command made, found among the plug-in
// dependency nodes by the name the command returned (the host may alter the requested name); a null
// object when the command fails, returns nothing, or no such node exists.
MObject CreateHikCharacter(std::string name);

// setCharacterObject("object", "character", slot, 0). True when the command succeeds.
bool SetCharacterObject(std::string object, std::string character, int slot);

// "aliasAttr -q node;": the alias rows in the order of the result; empty when the command fails.
std::vector<AliasEntry> QueryBlendShapeAliases(std::string node);

// The alias job itself, for callers that start and await it (WaitMelJob): on success `aliases` is
// replaced by the rows of the result; on failure it is left as it was. A result of odd length, or
// an attribute text too short to hold "weight[N]", is refused like a failed command.
MelJob AliasQueryJob(std::string node, std::vector<AliasEntry>& aliases);

// The keying job: "setKeyframe node.attribute;" for every attribute, joined into one text and run
// once (an empty list runs an empty text). Started by the call, awaited with WaitMelJob.
MelJob KeyAttributes(std::string node, std::vector<std::string> attributes);

// The finished job's result; false for a job that holds no result.
bool WaitMelJob(MelJob job);

// The texts the jobs run; none when a name does not fit where it goes.
std::string UpAxisQueryText();
std::string CreateHikCharacterText(const std::string& name);
std::string SetCharacterObjectText(const std::string& object, const std::string& character, int slot);
std::optional<std::string> AliasQueryText(const std::string& node);
std::optional<std::string> KeyAttributesText(const std::string& node, const std::vector<std::string>& attributes);

// Reads an alias query result (alias, "weight[N]", alias, "weight[N]", ...) into rows. False, with
// `rows` untouched, for an odd number of elements or an attribute text too short for its index.
bool ParseAliasResult(const std::vector<std::string>& elements, std::vector<AliasEntry>& rows);

}  // namespace Mel
}  // namespace kinolyt::plugin
