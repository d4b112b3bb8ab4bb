/* Converts a raw capture recording (.qdat) into a BVH file through the SDK's C interface. The
 * library is loaded at run time from the folder of this program, as a host program would load it.
 *
 *   kinolyt_recording_to_bvh RECORDING OUTPUT [NAMING [ORDER [ROOT]]]
 *
 * OUTPUT is written with ".bvh" appended. NAMING 0 (default) or 1; ORDER a rotation order 0..5
 * (default 3, Y X Z); ROOT 0 (Hips, default), 18 (right hand) or 22 (left hand). Paths are taken
 * as UTF-8. */
#include <stdio.h>
#include <stdlib.h>

#include "examples/common/example_sdk.h"

struct ExportCalls {
  bool (*start_export)(int, const char*, int, int, int, int);
  void (*export_progress)(int, TaskProgress*);
};

int main(int argc, char** argv) {
  if (argc < 3 || argc > 6) {
    fprintf(stderr, "usage: %s RECORDING OUTPUT [NAMING [ORDER [ROOT]]]\n", argv[0]);
    return 2;
  }
  const int naming = argc > 3 ? atoi(argv[3]) : 0;
  const int order = argc > 4 ? atoi(argv[4]) : 3;
  const int root = argc > 5 ? atoi(argv[5]) : 0;

  void* library = load_sdk_library();
  if (library == NULL) return 1;
  struct ImportCalls take;
  struct ExportCalls sdk;
  int missing = 0;
  find_import_calls(library, &take, &missing);
  *(void**)&sdk.start_export = find_export(library, "IEStartExportBvh", &missing);
  *(void**)&sdk.export_progress = find_export(library, "IEGetExportProgressBvh", &missing);
  if (missing) {
    dlclose(library);
    return 1;
  }

  int result = 1;
  if (import_recording(&take, argv[1])) {
    if (!sdk.start_export(0, argv[2], naming, order, root, 1)) {
      fprintf(stderr, "the BVH export did not start\n");
    } else if (wait_for_task(sdk.export_progress, "export") != 4) {
      fprintf(stderr, "the BVH export failed\n");
    } else {
      printf("wrote %s.bvh\n", argv[2]);
      result = 0;
    }
  }
  take.remove(0);
  dlclose(library);
  return result;
}
