/* Converts a raw capture recording (.qdat) into a BVH file through the SDK's C interface. The
 * library is loaded at run time from the folder of this program, as a host program would load it.
 *
 *   kinolyt_recording_to_bvh RECORDING OUTPUT [NAMING [ORDER [ROOT]]]
 *
 * OUTPUT is written with ".bvh" appended. NAMING 0 (default) or 1; ORDER a rotation order 0..5
 * (default 3, Y X Z); ROOT 0 (Hips, default), 18 (right hand) or 22 (left hand). Paths are taken
 * as UTF-8. */
#include <dlfcn.h>
#include <libgen.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include "sdk/api/KinolytSDK_DataRead.h"

struct Sdk {
  void (*add)(int);
  void (*remove)(int);
  bool (*start_import)(int, const char*, int);
  void (*import_progress)(int, TaskProgress*);
  int (*imported_frames)(int);
  bool (*start_export)(int, const char*, int, int, int, int);
  void (*export_progress)(int, TaskProgress*);
};

static void* find(void* library, const char* name, int* missing) {
  void* symbol = dlsym(library, name);
  if (symbol == NULL) {
    fprintf(stderr, "%s is missing\n", name);
    *missing = 1;
  }
  return symbol;
}

static void pause_briefly(void) {
  struct timespec wait = {0, 2000000}; /* 2 ms */
  nanosleep(&wait, NULL);
}

/* Polls a task until it ends; prints its progress in steps of 10 %. Returns the last status. */
static int wait_for(void (*progress)(int, TaskProgress*), const char* what) {
  TaskProgress p = {0, 0.0f};
  int shown = -1;
  for (;;) {
    progress(0, &p);
    int tenth = (int)(p.progress * 10.0f);
    if (p.status == 2 && tenth != shown) {
      shown = tenth;
      printf("%s %d%%\n", what, tenth * 10);
      fflush(stdout);
    }
    if (p.status == 3 || p.status == 4) return p.status;
    pause_briefly();
  }
}

int main(int argc, char** argv) {
  if (argc < 3 || argc > 6) {
    fprintf(stderr, "usage: %s RECORDING OUTPUT [NAMING [ORDER [ROOT]]]\n", argv[0]);
    return 2;
  }
  const int naming = argc > 3 ? atoi(argv[3]) : 0;
  const int order = argc > 4 ? atoi(argv[4]) : 3;
  const int root = argc > 5 ? atoi(argv[5]) : 0;

  char self[PATH_MAX] = {0};
  if (readlink("/proc/self/exe", self, sizeof(self) - 1) < 0) return 1;
  char path[PATH_MAX + 64];
  snprintf(path, sizeof(path), "%s/libKinolytSDK_DataRead.so", dirname(self));
  void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (library == NULL) {
    fprintf(stderr, "cannot load %s: %s\n", path, dlerror());
    return 1;
  }
  struct Sdk sdk;
  int missing = 0;
  *(void**)&sdk.add = find(library, "IEAdd", &missing);
  *(void**)&sdk.remove = find(library, "IERemove", &missing);
  *(void**)&sdk.start_import = find(library, "IEStartImport", &missing);
  *(void**)&sdk.import_progress = find(library, "IEGetImportProgress", &missing);
  *(void**)&sdk.imported_frames = find(library, "IEGetImportedFrames", &missing);
  *(void**)&sdk.start_export = find(library, "IEStartExportBvh", &missing);
  *(void**)&sdk.export_progress = find(library, "IEGetExportProgressBvh", &missing);
  if (missing) {
    dlclose(library);
    return 1;
  }

  int result = 1;
  sdk.add(0);
  if (!sdk.start_import(0, argv[1], 1)) {
    fprintf(stderr, "the import of %s did not start\n", argv[1]);
  } else if (wait_for(sdk.import_progress, "import") != 4) {
    fprintf(stderr, "the import of %s failed\n", argv[1]);
  } else {
    printf("imported %d frames\n", sdk.imported_frames(0));
    if (!sdk.start_export(0, argv[2], naming, order, root, 1)) {
      fprintf(stderr, "the BVH export did not start\n");
    } else if (wait_for(sdk.export_progress, "export") != 4) {
      fprintf(stderr, "the BVH export failed\n");
    } else {
      printf("wrote %s.bvh\n", argv[2]);
      result = 0;
    }
  }
  sdk.remove(0);
  dlclose(library);
  return result;
}
