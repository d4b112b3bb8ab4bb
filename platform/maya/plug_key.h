// Which plug of a node: an attribute index of the node's type and, for an array attribute, the
// element's logical index (-1 for the attribute itself or a plain attribute).
#pragma once

#include <compare>

namespace kinolyt::maya {

struct PlugKey {
  int attribute = -1;
  int element = -1;
  auto operator<=>(const PlugKey&) const = default;
};

}  // namespace kinolyt::maya
