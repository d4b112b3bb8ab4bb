/*
 * Writes the Blender check's manifest. The constructor wipes and recreates the generator's folder,
 * file() joins names onto that folder, and save() turns the collected cases into a JSON array in
 * manifest.json there. Optional keys appear only when their case sets them, so the checker can
 * tell "not checked" from a value.
 */
#include "tests/blender/blender_cases.h"

#include <json/json.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

namespace kinolyt::test {

BlenderCaseTable::BlenderCaseTable(const std::string& casesFolder, const std::string& generator)
    : folder_((std::filesystem::path(casesFolder) / generator).string()) {
  // Errors from removing or creating the folder are ignored. A folder left by an earlier run is
  // deleted together with every file in it.
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
  std::filesystem::create_directories(folder_, ignored);
}

std::string BlenderCaseTable::file(const std::string& name) const {
  return (std::filesystem::path(folder_) / name).string();
}

bool BlenderCaseTable::save() const {
  Json::Value table(Json::arrayValue);
  for (const BlenderCase& c : cases_) {
    Json::Value v;
    v["name"] = c.name;
    v["file"] = c.file;
    v["tolerance_cm"] = c.toleranceCm;
    // An fps of 0 and a negative duration mean not checked, so their keys, and the duration's
    // tolerance, are left out.
    if (c.fps > 0.0) v["fps"] = c.fps;
    if (c.fileTimes) v["timing"] = "file";
    if (c.duration >= 0.0) {
      v["duration"] = c.duration;
      v["duration_tolerance"] = c.durationTolerance;
    }
    if (!c.joints.empty()) {
      // Joints and parents are written only when non-empty; an empty parent string marks a top
      // bone.
      Json::Value& joints = v["joints"] = Json::Value(Json::arrayValue);
      for (const std::string& j : c.joints) joints.append(j);
    }
    if (!c.parents.empty()) {
      Json::Value& parents = v["parents"] = Json::Value(Json::objectValue);
      for (const auto& [child, parent] : c.parents) parents[child] = parent;
    }
    Json::Value& poses = v["poses"] = Json::Value(Json::arrayValue);
    for (const BlenderPose& p : c.poses) {
      Json::Value pose;
      pose["time"] = p.time;
      Json::Value& positions = pose["positions"] = Json::Value(Json::objectValue);
      for (const auto& [joint, xyz] : p.positions) {
        Json::Value& point = positions[joint] = Json::Value(Json::arrayValue);
        for (double x : xyz) point.append(x);
      }
      poses.append(std::move(pose));
    }
    table.append(std::move(v));
  }
  // One-space indentation, and nine significant digits so centimetre positions and second times
  // keep their precision.
  Json::StreamWriterBuilder builder;
  builder["indentation"] = " ";
  builder["precision"] = 9;
  const std::string path = file("manifest.json");
  std::ofstream out(path, std::ios::binary);
  std::unique_ptr<Json::StreamWriter> writer(builder.newStreamWriter());
  writer->write(table, &out);
  out << '\n';
  // A failed open also ends here, since writing to an unopened stream sets its failbit.
  if (!out) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    return false;
  }
  return true;
}

}  // namespace kinolyt::test
