// kinolyt_import_take: imports a raw capture file (.qdat) or a text motion file (.mt) through the
// SDK's C interface, as a client would, and prints what it got: frames, progress, the T-pose of the
// file and the Hips of the first and last frames (Y-up, metres). The import's own diagnostics go to
// standard output first. A text motion file is imported with the access password that the
// environment variable KINOLYT_MT_PASSWORD sets for the library, so it must be set.
//
//   kinolyt_import_take PATH
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <thread>

#include "sdk/api/KinolytSDK_DataRead.h"

namespace {

bool importText(int index, const char* path) {
  const char* password = std::getenv("KINOLYT_MT_PASSWORD");
  if (password == nullptr || password[0] == '\0') {
    std::fprintf(stderr, "set KINOLYT_MT_PASSWORD to import a text motion file\n");
    return false;
  }
  // Read and solved in this thread: the take is complete when the call returns true.
  return IEImport_mt(index, path, 1, password);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kinolyt_import_take PATH.qdat|PATH.mt\n");
    return 2;
  }
  const int index = 0;
  IEAdd(index);
  const std::string_view path(argv[1]);
  const bool text = path.size() > 3 && path.substr(path.size() - 3) == ".mt";
  if (text ? !importText(index, argv[1]) : !IEStartImport(index, argv[1], 1)) {
    std::fprintf(stderr, "the import did not start\n");
    IERemove(index);
    return 1;
  }
  TaskProgress progress{};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  do {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    IEGetImportProgress(index, &progress);
  } while (progress.status != 3 && progress.status != 4 && std::chrono::steady_clock::now() < deadline);
  std::fflush(stdout);
  if (progress.status != 4) {
    std::printf("import failed (status %d)\n", progress.status);
    IERemove(index);
    return 1;
  }
  const int frames = IEGetImportedFrames(index);
  std::printf("imported %d frames, progress %.2f\n", frames, progress.progress);
  float body[23][3], right[20][3], left[20][3];
  if (IEGetInitialTposePositionInFile(index, 1, body, right, left)) {
    std::printf("T-pose in the file (Y-up): Hips %.3f %.3f %.3f, Head %.3f %.3f %.3f\n", body[0][0],
                body[0][1], body[0][2], body[14][0], body[14][1], body[14][2]);
  }
  static MocapData data;
  for (int n : {0, frames - 1}) {
    if (n >= 0 && IEGetImportMotionDataW(index, &data, 1, n, -1)) {
      std::printf("frame %d: Hips %.3f %.3f %.3f, %d fps, face weight 0 = %.0f\n", data.frameIndex,
                  data.bodyPosition[0][0], data.bodyPosition[0][1], data.bodyPosition[0][2], data.frameRate,
                  data.faceWeights[0]);
    }
  }
  IERemove(index);
  return 0;
}
