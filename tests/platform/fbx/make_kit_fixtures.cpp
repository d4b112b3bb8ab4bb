// Writes the character that the tests build through the kit as the committed fixtures
// kinolyt_kit_character_binary.fbx and kinolyt_kit_character_ascii.fbx.
// Usage: fbx_make_kit_fixtures OUTPUT_FOLDER
#include <cstdio>
#include <string>

#include "tests/platform/fbx/kit_character.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fbx_make_kit_fixtures OUTPUT_FOLDER\n");
    return 2;
  }
  using namespace kinolyt::fbx;
  test::KitCharacter kit = test::buildKitCharacter();
  int status = 0;
  for (int format : {0, 1}) {
    std::string path = std::string(argv[1]) + (format ? "/kinolyt_kit_character_ascii.fbx" : "/kinolyt_kit_character_binary.fbx");
    FbxExporter* exporter = FbxExporter::Create(kit.manager, "");
    if (!exporter->Initialize(path.c_str(), format, kit.manager->GetIOSettings()) || !exporter->Export(kit.scene)) {
      std::fprintf(stderr, "%s: %s\n", path.c_str(), exporter->GetStatus().GetErrorString());
      status = 1;
    }
  }
  kit.manager->Destroy();
  return status;
}
