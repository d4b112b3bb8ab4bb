/* Converts a raw capture recording (.qdat) into an FBX file through the SDK's C interface. The
 * library is loaded at run time from the folder of this program, as a host program would load it.
 *
 *   kinolyt_recording_to_fbx RECORDING OUTPUT [FORMAT [TYPE [FRAMES_BETWEEN]]]
 *
 * OUTPUT is written with ".fbx" appended. FORMAT 0 binary FBX 7.4 (default) or 1 ASCII FBX; TYPE
 * 0 (the body, with the hands when the take has them; default), 18 (the right hand alone) or 22
 * (the left hand alone); FRAMES_BETWEEN the frames skipped between two keyed frames (default 0).
 * The recording's path is taken as UTF-8. */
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
  void (*set_frames_between)(int, int);
  bool (*start_export)(int, const char*, int, int);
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
    fprintf(stderr, "usage: %s RECORDING OUTPUT [FORMAT [TYPE [FRAMES_BETWEEN]]]\n", argv[0]);
    return 2;
  }
  const int format = argc > 3 ? atoi(argv[3]) : 0;
  const int type = argc > 4 ? atoi(argv[4]) : 0;
  const int between = argc > 5 ? atoi(argv[5]) : 0;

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
  *(void**)&sdk.set_frames_between = find(library, "IESetFramesBetweenTwoExportFramesFbx", &missing);
  *(void**)&sdk.start_export = find(library, "IEStartExportFbx", &missing);
  *(void**)&sdk.export_progress = find(library, "IEGetExportProgressFbx", &missing);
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
    sdk.set_frames_between(0, between);
    if (!sdk.start_export(0, argv[2], format, type)) {
      fprintf(stderr, "the FBX export did not start\n");
    } else if (wait_for(sdk.export_progress, "export") != 4) {
      fprintf(stderr, "the FBX export failed\n");
    } else {
      printf("wrote %s.fbx\n", argv[2]);
      result = 0;
    }
  }
  sdk.remove(0);
  dlclose(library);
  return result;
}
