// Blend-shape name matching: sorts the target names of a face's blend-shape node into the 52 face
// slots (face_slots.h) by keywords and side markers, so that the mapping lists can preselect the
// target that carries each face weight. A pure function of its input.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace kinolyt::plugin {

// Per face slot, the input names (unchanged, in input order) classified into that slot. A name
// lands in at most one slot, except that a cheek-puff name may also land in an eye slot.
std::array<std::vector<std::string>, 52> MatchArkitTargets(const std::vector<std::string>& names);

}  // namespace kinolyt::plugin
