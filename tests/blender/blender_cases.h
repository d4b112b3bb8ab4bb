// The case table of the Blender check (fbx_blender_check.py): a case generator writes its FBX
// files into a folder of its own below the cases folder, with a manifest.json that says, for each
// file, which joints Blender must find and where they must be at which times. Positions are in
// the file's axes and units as our files write them (Y up, centimetres); times in seconds.
#pragma once

#include <array>
#include <map>
#include <string>
#include <vector>

namespace kinolyt::test {

struct BlenderPose {
  double time = 0.0;
  std::map<std::string, std::array<double, 3>> positions;
};

struct BlenderCase {
  std::string name;
  std::string file;  // relative to the generator's folder
  double toleranceCm = 0.1;
  double fps = 0.0;  // the scene rate Blender must take from the file; 0: not checked
  // Times are the file's own seconds, looked for where Blender's importer places keys of that time,
  // instead of seconds of the animation as Blender plays it (the two differ for a file whose rate
  // is not a whole number; see fbx_blender_check.py).
  bool fileTimes = false;
  double duration = -1.0;           // the time of the file's last key (file seconds); below 0: not checked
  double durationTolerance = 1e-4;  // seconds
  std::vector<std::string> joints;               // exactly these bones (empty: not checked)
  std::map<std::string, std::string> parents;    // a bone's parent bone, "" for a top bone
  std::vector<BlenderPose> poses;
};

class BlenderCaseTable {
 public:
  // The generator's folder <casesFolder>/<generator>, created empty.
  BlenderCaseTable(const std::string& casesFolder, const std::string& generator);
  // A path in the generator's folder.
  std::string file(const std::string& name) const;
  void add(BlenderCase c) { cases_.push_back(std::move(c)); }
  // Writes manifest.json; false (with a message on standard error) when it cannot.
  bool save() const;

 private:
  std::string folder_;
  std::vector<BlenderCase> cases_;
};

}  // namespace kinolyt::test
