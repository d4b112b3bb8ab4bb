/* What the example programs share: loading the SDK library from the folder of the running
 * program (as a host program loads it), looking up its exports, waiting for an import or export
 * task, and importing a recording into instance 0. Each example includes this file once. */
#ifndef KINOLYT_EXAMPLE_SDK_H
#define KINOLYT_EXAMPLE_SDK_H

#include <dlfcn.h>
#include <libgen.h>
#include <limits.h>
#include <stdbool.h>
#include <stdio.h>
#include <time.h>
#include <unistd.h>

#include "sdk/api/KinolytSDK_DataRead.h"

/* Loads libKinolytSDK_DataRead.so from this program's folder; NULL, with a message, when it cannot. */
static inline void* load_sdk_library(void) {
  char self[PATH_MAX] = {0};
  if (readlink("/proc/self/exe", self, sizeof(self) - 1) < 0) {
    perror("cannot find this program's folder");
    return NULL;
  }
  char path[PATH_MAX + 64];
  snprintf(path, sizeof(path), "%s/libKinolytSDK_DataRead.so", dirname(self));
  void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (library == NULL) fprintf(stderr, "cannot load %s: %s\n", path, dlerror());
  return library;
}

/* An export of the library; NULL, a message and *missing set when the library lacks it. */
static inline void* find_export(void* library, const char* name, int* missing) {
  void* symbol = dlsym(library, name);
  if (symbol == NULL) {
    fprintf(stderr, "the SDK library has no %s\n", name);
    *missing = 1;
  }
  return symbol;
}

/* Polls a task of instance 0 until it ends, printing its progress in steps of 10 %. Returns the
 * last status: 4 done, 3 failed. */
static inline int wait_for_task(void (*progress)(int, TaskProgress*), const char* what) {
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
    struct timespec wait = {0, 2000000}; /* 2 ms */
    nanosleep(&wait, NULL);
  }
}

/* The import exports every task example needs. */
struct ImportCalls {
  void (*add)(int);
  void (*remove)(int);
  bool (*start_import)(int, const char*, int);
  void (*import_progress)(int, TaskProgress*);
  int (*imported_frames)(int);
};

static inline void find_import_calls(void* library, struct ImportCalls* calls, int* missing) {
  *(void**)&calls->add = find_export(library, "IEAdd", missing);
  *(void**)&calls->remove = find_export(library, "IERemove", missing);
  *(void**)&calls->start_import = find_export(library, "IEStartImport", missing);
  *(void**)&calls->import_progress = find_export(library, "IEGetImportProgress", missing);
  *(void**)&calls->imported_frames = find_export(library, "IEGetImportedFrames", missing);
}

/* Adds instance 0 and imports the recording into it (path in UTF-8). False, with a message, when
 * the import does not start or fails; instance 0 stays either way. */
static inline bool import_recording(const struct ImportCalls* calls, const char* recording) {
  calls->add(0);
  if (!calls->start_import(0, recording, 1)) {
    fprintf(stderr, "the import of %s did not start\n", recording);
    return false;
  }
  if (wait_for_task(calls->import_progress, "import") != 4) {
    fprintf(stderr, "the import of %s failed\n", recording);
    return false;
  }
  printf("imported %d frames\n", calls->imported_frames(0));
  return true;
}

#endif
