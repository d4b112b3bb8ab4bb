// Writes the kit-made fixtures of the FBX kit tests, binary and ASCII each:
//   kinolyt_kit_character_*.fbx        the character that the tests build through the kit
//   kinolyt_kit_one_frame_take_*.fbx   the same character with one key per curve, at time 0, so
//                                      that its stack spans 0..0
// Usage: fbx_make_kit_fixtures OUTPUT_FOLDER
#include <cstdio>
#include <string>

#include "tests/platform/fbx/kit_character.h"

namespace {

int writeBoth(const std::string& folder, const std::string& stem, int keys) {
  using namespace kinolyt::fbx;
  test::KitCharacter kit = test::buildKitCharacter(keys);
  int status = 0;
  for (int format : {0, 1}) {
    std::string path = folder + "/" + stem + (format ? "_ascii.fbx" : "_binary.fbx");
    FbxExporter* exporter = FbxExporter::Create(kit.manager, "");
    if (!exporter->Initialize(path.c_str(), format, kit.manager->GetIOSettings()) || !exporter->Export(kit.scene)) {
      std::fprintf(stderr, "%s: %s\n", path.c_str(), exporter->GetStatus().GetErrorString());
      status = 1;
    }
  }
  kit.manager->Destroy();
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fbx_make_kit_fixtures OUTPUT_FOLDER\n");
    return 2;
  }
  int status = writeBoth(argv[1], "kinolyt_kit_character", kinolyt::fbx::test::kCharacterKeys);
  status |= writeBoth(argv[1], "kinolyt_kit_one_frame_take", 1);
  return status;
}
