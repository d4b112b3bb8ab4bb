/* Writes the motion of a raw capture recording (.qdat) onto a user's FBX character through the
 * SDK's C interface. The library is loaded at run time from the folder of this program, as a host
 * program would load it.
 *
 *   kinolyt_write_motion RECORDING MODEL OUTPUT [SETTINGS]
 *
 * MODEL and OUTPUT get ".fbx" appended when they do not end with it; SETTINGS is a write-motion
 * settings file (the sample "KYSampleSettingsForWriteAnimToFbx.json" is written beside the host
 * program the first time). */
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
  bool (*load_settings)(int, const char*);
  bool (*start_write)(int, const char*, const char*);
  void (*write_progress)(int, TaskProgress*);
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
  if (argc < 4 || argc > 5) {
    fprintf(stderr, "usage: %s RECORDING MODEL OUTPUT [SETTINGS]\n", argv[0]);
    return 2;
  }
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
  *(void**)&sdk.load_settings = find(library, "IELoadWriteMotionSettingsJson", &missing);
  *(void**)&sdk.start_write = find(library, "IEStartWriteMotionToFbx", &missing);
  *(void**)&sdk.write_progress = find(library, "IEGetWriteMotionProgress", &missing);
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
    if (argc > 4 && !sdk.load_settings(0, argv[4])) {
      fprintf(stderr, "the settings %s did not load: the defaults hold\n", argv[4]);
    }
    if (!sdk.start_write(0, argv[2], argv[3])) {
      fprintf(stderr, "writing onto %s did not start\n", argv[2]);
    } else if (wait_for(sdk.write_progress, "write") != 4) {
      fprintf(stderr, "writing onto %s failed\n", argv[2]);
    } else {
      printf("wrote %s\n", argv[3]);
      result = 0;
    }
  }
  sdk.remove(0);
  dlclose(library);
  return result;
}
