/* A host program written in C, so that the C++ runtime comes into the process with the SDK
 * library, through dlopen. The C library then makes a thread's block of the runtime's thread-local
 * variables (its exception state) when the thread first uses one, and ends the process ("cannot
 * allocate memory for thread-local data", status 127) when it has no memory for it. A thread that
 * first throws inside the library when memory has run out (std::bad_alloc) must have made that
 * block before: the library's own task threads, and a thread of this program that calls in.
 *
 *   c_host_out_of_memory_client LIBRARY TASK TAKE OUT [MODEL]
 *
 * TASK: fbx (a binary FBX export of the recorded take TAKE), write-motion (TAKE written onto
 * MODEL) or text-import (TAKE is a text motion file, imported by IEImport_mt in a thread of this
 * program; the access password comes from KINOLYT_MT_PASSWORD). The program runs the task twice:
 * the first time, memory runs out in a thread other than the main one at its first large request
 * (this program's malloc refuses it and every request after it, of every thread, until memory is
 * given back: as when a process has no more memory until something is freed); the second time
 * memory is there. Prints "first: <status>" and "second: <status>" (4 done, 3 failed); exits 0
 * when both ran to their end (whatever their status), 2 when a step could not be taken. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <pthread.h>
#include <stdatomic.h>
#include <stdbool.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "sdk/api/KinolytSDK_DataRead.h"
#include "tests/support/client_export.h"

/* ---- This program's malloc: the C library's, refused on demand ------------------------------- */

extern void* __libc_malloc(size_t size);
extern void* __libc_calloc(size_t count, size_t size);
extern void* __libc_realloc(void* p, size_t size);
extern void* __libc_memalign(size_t alignment, size_t size);
extern void __libc_free(void* p);

/* A request of at least this many bytes by a thread other than the main one starts the shortage. */
enum { kLargeRequest = 16 * 1024 };

/* The libraries of the process must find these, whatever visibility the build gives by default. */
#define KINOLYT_VISIBLE __attribute__((visibility("default")))

static pthread_t gMainThread;
static atomic_bool gArmed = false;    /* the next large request of a task thread starts it */
static atomic_bool gShort = false;    /* every request fails until memory is given back */
static atomic_bool gStarted = false;  /* a shortage happened since the arming */

static bool refused(size_t size) {
  if (atomic_load(&gShort)) return true;
  if (size < kLargeRequest || !atomic_load(&gArmed) || pthread_equal(pthread_self(), gMainThread)) return false;
  bool armed = true;
  if (!atomic_compare_exchange_strong(&gArmed, &armed, false)) return false;
  atomic_store(&gStarted, true);
  atomic_store(&gShort, true);
  return true;
}

KINOLYT_VISIBLE void* malloc(size_t size) {
  if (refused(size)) {
    errno = ENOMEM;
    return NULL;
  }
  return __libc_malloc(size);
}

KINOLYT_VISIBLE void* calloc(size_t count, size_t size) {
  if (refused(count * size)) {
    errno = ENOMEM;
    return NULL;
  }
  return __libc_calloc(count, size);
}

KINOLYT_VISIBLE void* realloc(void* p, size_t size) {
  if (refused(size)) {
    errno = ENOMEM;
    return NULL;
  }
  return __libc_realloc(p, size);
}

KINOLYT_VISIBLE void* memalign(size_t alignment, size_t size) {
  if (refused(size)) {
    errno = ENOMEM;
    return NULL;
  }
  return __libc_memalign(alignment, size);
}

KINOLYT_VISIBLE void* aligned_alloc(size_t alignment, size_t size) { return memalign(alignment, size); }

KINOLYT_VISIBLE int posix_memalign(void** out, size_t alignment, size_t size) {
  void* p = memalign(alignment, size);
  if (p == NULL) return ENOMEM;
  *out = p;
  return 0;
}

KINOLYT_VISIBLE void free(void* p) {
  if (p != NULL) atomic_store(&gShort, false);
  __libc_free(p);
}

/* ---- The SDK ------------------------------------------------------------------------------- */

enum { kIndex = 1, kFailed = 3, kDone = 4 };

static void* gLibrary;

static void* find(const char* name) { return clientExport(gLibrary, name); }

static int waitForEnd(const char* progressName) {
  void (*progress)(int, TaskProgress*) = (void (*)(int, TaskProgress*))find(progressName);
  for (int i = 0; i < 120000; ++i) {
    TaskProgress p = {0, 0.0f};
    progress(kIndex, &p);
    if (p.status == kDone || p.status == kFailed) return p.status;
    struct timespec wait = {0, 1000000}; /* 1 ms */
    nanosleep(&wait, NULL);
  }
  return -1;
}

struct TextImport {
  const char* path;
  bool imported;
};

static void* importText(void* argument) {
  struct TextImport* call = argument;
  bool (*importMt)(int, const char*, int, const char*) =
      (bool (*)(int, const char*, int, const char*))find("IEImport_mt");
  call->imported = importMt(kIndex, call->path, 0, getenv("KINOLYT_MT_PASSWORD"));
  return NULL;
}

/* Runs the task once; its status, or -1 when it did not start or end. */
static int runTask(const char* task, const char* take, const char* out, const char* model) {
  if (strcmp(task, "text-import") == 0) {
    struct TextImport call = {take, false};
    pthread_t thread;
    if (pthread_create(&thread, NULL, importText, &call) != 0) return -1;
    pthread_join(thread, NULL);
    return call.imported ? kDone : kFailed;
  }
  if (strcmp(task, "fbx") == 0) {
    bool (*start)(int, const char*, int, int) = (bool (*)(int, const char*, int, int))find("IEStartExportFbx");
    return start(kIndex, out, 0, 0) ? waitForEnd("IEGetExportProgressFbx") : -1;
  }
  bool (*start)(int, const char*, const char*) = (bool (*)(int, const char*, const char*))find("IEStartWriteMotionToFbx");
  return start(kIndex, model, out) ? waitForEnd("IEGetWriteMotionProgress") : -1;
}

int main(int argc, char** argv) {
  const bool known = argc >= 5 && (strcmp(argv[2], "fbx") == 0 || strcmp(argv[2], "text-import") == 0 ||
                                   (strcmp(argv[2], "write-motion") == 0 && argc >= 6));
  if (!known) {
    fprintf(stderr, "usage: %s LIBRARY fbx|write-motion|text-import TAKE OUT [MODEL]\n", argv[0]);
    return 2;
  }
  gMainThread = pthread_self();
  gLibrary = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (gLibrary == NULL) {
    fprintf(stderr, "cannot load %s: %s\n", argv[1], dlerror());
    return 2;
  }
  ((void (*)(int))find("IEAdd"))(kIndex);
  if (strcmp(argv[2], "text-import") != 0) {
    bool (*startImport)(int, const char*, int) = (bool (*)(int, const char*, int))find("IEStartImport");
    if (!startImport(kIndex, argv[3], 1) || waitForEnd("IEGetImportProgress") != kDone) {
      fprintf(stderr, "the take was not imported\n");
      return 2;
    }
  }
  const char* model = argc > 5 ? argv[5] : NULL;
  atomic_store(&gArmed, true);
  const int first = runTask(argv[2], argv[3], argv[4], model);
  atomic_store(&gArmed, false);
  atomic_store(&gShort, false);
  printf("first: %d%s\n", first, atomic_load(&gStarted) ? "" : " (memory never ran out)");
  const int second = runTask(argv[2], argv[3], argv[4], model);
  printf("second: %d\n", second);
  fflush(stdout);
  ((void (*)(int))find("IERemove"))(kIndex);
  dlclose(gLibrary);
  return first < 0 || second < 0 ? 2 : 0;
}
