/* Converts a raw capture recording (.qdat) into an FBX file through the SDK's C interface. The
 * library is loaded at run time from the folder of this program, as a host program would load it.
 *
 *   kinolyt_recording_to_fbx RECORDING OUTPUT [FORMAT [TYPE [FRAMES_BETWEEN]]]
 *
 * OUTPUT is written with ".fbx" appended. FORMAT 0 binary FBX 7.4 (default) or 1 ASCII FBX; TYPE
 * 0 (the body, with the hands when the take has them; default), 18 (the right hand alone) or 22
 * (the left hand alone); FRAMES_BETWEEN the frames skipped between two keyed frames (default 0).
 * The recording's path is taken as UTF-8. */
#include <stdio.h>
#include <stdlib.h>

#include "examples/common/example_sdk.h"

struct ExportCalls {
  void (*set_frames_between)(int, int);
  bool (*start_export)(int, const char*, int, int);
  void (*export_progress)(int, TaskProgress*);
};

int main(int argc, char** argv) {
  if (argc < 3 || argc > 6) {
    fprintf(stderr, "usage: %s RECORDING OUTPUT [FORMAT [TYPE [FRAMES_BETWEEN]]]\n", argv[0]);
    return 2;
  }
  const int format = argc > 3 ? atoi(argv[3]) : 0;
  const int type = argc > 4 ? atoi(argv[4]) : 0;
  const int between = argc > 5 ? atoi(argv[5]) : 0;

  void* library = load_sdk_library();
  if (library == NULL) return 1;
  struct ImportCalls take;
  struct ExportCalls sdk;
  int missing = 0;
  find_import_calls(library, &take, &missing);
  *(void**)&sdk.set_frames_between = find_export(library, "IESetFramesBetweenTwoExportFramesFbx", &missing);
  *(void**)&sdk.start_export = find_export(library, "IEStartExportFbx", &missing);
  *(void**)&sdk.export_progress = find_export(library, "IEGetExportProgressFbx", &missing);
  if (missing) {
    dlclose(library);
    return 1;
  }

  int result = 1;
  if (import_recording(&take, argv[1])) {
    sdk.set_frames_between(0, between);
    if (!sdk.start_export(0, argv[2], format, type)) {
      fprintf(stderr, "the FBX export did not start\n");
    } else if (wait_for_task(sdk.export_progress, "export") != 4) {
      fprintf(stderr, "the FBX export failed\n");
    } else {
      printf("wrote %s.fbx\n", argv[2]);
      result = 0;
    }
  }
  take.remove(0);
  dlclose(library);
  return result;
}
