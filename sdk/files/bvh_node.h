// BvhNode: one joint or End Site of the joint tree that the BVH exporter writes. Positions are
// the take's T-pose (metres, internal axes); offsets are centimetres in BVH axes (X = -x, Y = z,
// Z = y: the skeleton stands Y-up and faces +Z). rotation and euler hold the values of the row
// being written.
#pragma once

#include <string>
#include <vector>

namespace kinolyt {

inline constexpr char kBvhEndSiteName[] = "End Site";

struct BvhNode {
  std::vector<BvhNode*> children;  // child joints in output order; not owned
  std::string name;                // joint name, or "End Site"
  double position[3] = {};         // T-pose position
  float rotation[4] = {};          // w, x, y, z in BVH axes, of the row being written
  float euler[3] = {};             // degrees, in the order of the channel text
  double offset[3] = {};           // from the parent
  bool endSite = false;            // named "End Site"

  // Removes all children and sets name and position.
  void set(const std::string& jointName, const double jointPosition[3]) {
    children.clear();
    name = jointName;
    endSite = name == kBvhEndSiteName;
    for (int c = 0; c < 3; ++c) position[c] = jointPosition[c];
  }
  void addChild(BvhNode& node) { children.push_back(&node); }
  int childCount() const { return static_cast<int>(children.size()); }
  bool isEndSite() const { return endSite; }
};

}  // namespace kinolyt
