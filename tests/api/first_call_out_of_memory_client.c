/* A host program whose threads make their first call into the SDK library only once the process
 * has no memory left. Built twice from this file: as C, where the C++ runtime comes into the
 * process with the library, through dlopen, and as C++ (first_call_out_of_memory_client.cpp),
 * where the runtime came with the program. Either way the library is loaded with dlopen, so the C
 * library makes a thread's block of the library's thread-local variables (and, in the C host, of
 * the runtime's) only when the thread first uses one, and ends the process ("cannot allocate
 * memory for thread-local data", status 127) when it has no memory for it. None of the calls made
 * here needs memory, so every one must return.
 *
 *   first_call_out_of_memory_client LIBRARY
 *
 * The main thread adds an IE and a PA instance (index 0), starts six threads, limits its address
 * space to a little above what is mapped and takes memory until malloc fails. Then each thread
 * makes its first call, and after that a second one: IEIsExist(0), IEIsExist(7),
 * IEGetExportProgressFbx(0), UdpIsOpen(3), PAIsExist(0), PAGetMotionCircleRadius(0). The memory
 * is given back, and each thread calls a third time. Prints, on standard output:
 *
 *   runtime: program|library     where the C++ runtime came from
 *   round <r>: <six results>     what the calls returned, r = 1 to 3
 *   blocks <when>: <runtime> <library>
 *                                whether each thread had made its blocks of the runtime's and the
 *                                library's thread-local variables (six letters each, y or n),
 *                                "short" just after the first calls, "back" after the third
 *
 * Exits 0 when all of that could be done, 2 when a step could not be taken. */
#ifndef _GNU_SOURCE
#define _GNU_SOURCE
#endif
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <pthread.h>
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <unistd.h>

#include "sdk/api/KinolytSDK_DataRead.h"
#include "tests/support/client_export.h"

enum { kThreads = 6, kRounds = 3 };

static void* gLibrary;
static const char* gLibraryPath;

static void* find(const char* name) { return clientExport(gLibrary, name); }

/* ---- The calls, one for each thread ------------------------------------------------------ */

typedef bool (*IndexQuery)(int);
typedef void (*ProgressQuery)(int, TaskProgress*);
typedef float (*FloatQuery)(int);

static IndexQuery gIEIsExist, gUdpIsOpen, gPAIsExist;
static ProgressQuery gExportProgressFbx;
static FloatQuery gCircleRadius;

/* What a call returned (a progress has two numbers); printed once memory is back, as printf
 * can take memory for numbers. */
struct Result {
  double value, progress;
};

static struct Result call(int which) {
  struct Result r;
  r.progress = 0.0;
  switch (which) {
    case 0: r.value = gIEIsExist(0); break;
    case 1: r.value = gIEIsExist(7); break;
    case 2: {
      TaskProgress p;
      p.status = -1;
      p.progress = -1.0f;
      gExportProgressFbx(0, &p);
      r.value = p.status;
      r.progress = p.progress;
      break;
    }
    case 3: r.value = gUdpIsOpen(3); break;
    case 4: r.value = gPAIsExist(0); break;
    default: r.value = gCircleRadius(0); break;
  }
  return r;
}

static void printResult(int which, struct Result r) {
  if (which == 2) {
    printf(" %g/%g", r.value, r.progress);
  } else {
    printf(" %g", r.value);
  }
}

/* ---- Whether a thread has made its blocks, asked of the dynamic linker --------------------- */

struct Blocks {
  bool runtime, library;
};

static int lookAtModule(struct dl_phdr_info* info, size_t size, void* data) {
  struct Blocks* blocks = (struct Blocks*)data;
  (void)size;
  if (info->dlpi_tls_modid == 0 || info->dlpi_name == NULL) return 0;
  /* dlpi_tls_data: the calling thread's block, null while the thread has not made it. */
  if (strstr(info->dlpi_name, "libstdc++") != NULL) blocks->runtime = info->dlpi_tls_data != NULL;
  if (strcmp(info->dlpi_name, gLibraryPath) == 0) blocks->library = info->dlpi_tls_data != NULL;
  return 0;
}

static struct Blocks blocksOfThisThread(void) {
  struct Blocks blocks;
  blocks.runtime = false;
  blocks.library = false;
  dl_iterate_phdr(lookAtModule, &blocks);
  return blocks;
}

/* ---- The threads ------------------------------------------------------------------------- */

static pthread_barrier_t gGate;
static struct Result gResults[kRounds][kThreads];
static struct Blocks gBlocksShort[kThreads], gBlocksBack[kThreads];

/* Each step of the threads starts when all of them and the main thread are at the gate. */
static void gate(void) { pthread_barrier_wait(&gGate); }

static void* caller(void* argument) {
  const int which = (int)(intptr_t)argument;
  gate(); /* memory has run out */
  gResults[0][which] = call(which);
  gResults[1][which] = call(which);
  gBlocksShort[which] = blocksOfThisThread();
  gate(); /* done */
  gate(); /* memory is back */
  gResults[2][which] = call(which);
  gBlocksBack[which] = blocksOfThisThread();
  return NULL;
}

/* ---- Running out of memory --------------------------------------------------------------- */

/* The bytes of address space the process has mapped (the first number of /proc/self/statm is in
 * pages); 0 when it cannot be read. Read without stdio, whose buffers would take memory. */
static size_t mappedBytes(void) {
  char text[128];
  const int fd = open("/proc/self/statm", O_RDONLY);
  if (fd < 0) return 0;
  const ssize_t n = read(fd, text, sizeof text - 1);
  close(fd);
  if (n <= 0) return 0;
  text[n] = '\0';
  return (size_t)strtoull(text, NULL, 10) * (size_t)sysconf(_SC_PAGESIZE);
}

/* Everything taken, as a list through the first word of each piece. */
static void* gTaken;

static void takeAllMemory(void) {
  for (size_t size = (size_t)1 << 20; size >= sizeof(void*); size /= 2) {
    for (;;) {
      void** piece = (void**)malloc(size);
      if (piece == NULL) break;
      *piece = gTaken;
      gTaken = piece;
    }
  }
}

static void giveMemoryBack(void) {
  while (gTaken != NULL) {
    void* next = *(void**)gTaken;
    free(gTaken);
    gTaken = next;
  }
}

static void printBlocks(const char* when, const struct Blocks* blocks) {
  printf("blocks %s: ", when);
  for (int i = 0; i < kThreads; ++i) putchar(blocks[i].runtime ? 'y' : 'n');
  putchar(' ');
  for (int i = 0; i < kThreads; ++i) putchar(blocks[i].library ? 'y' : 'n');
  putchar('\n');
}

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: %s LIBRARY\n", argv[0]);
    return 2;
  }
  gLibraryPath = argv[1];
  void* runtime = dlopen("libstdc++.so.6", RTLD_LAZY | RTLD_NOLOAD);
  printf("runtime: %s\n", runtime != NULL ? "program" : "library");
  if (runtime != NULL) dlclose(runtime);

  gLibrary = dlopen(gLibraryPath, RTLD_NOW | RTLD_LOCAL);
  if (gLibrary == NULL) {
    fprintf(stderr, "cannot load %s: %s\n", gLibraryPath, dlerror());
    return 2;
  }
  gIEIsExist = (IndexQuery)find("IEIsExist");
  gUdpIsOpen = (IndexQuery)find("UdpIsOpen");
  gPAIsExist = (IndexQuery)find("PAIsExist");
  gExportProgressFbx = (ProgressQuery)find("IEGetExportProgressFbx");
  gCircleRadius = (FloatQuery)find("PAGetMotionCircleRadius");
  ((void (*)(int))find("IEAdd"))(0);
  ((void (*)(int, int))find("PAAdd"))(0, 0);
  ((void (*)(int, float))find("PASetMotionCircleRadius"))(0, 2.5f);

  pthread_barrier_init(&gGate, NULL, kThreads + 1);
  pthread_t threads[kThreads];
  for (int i = 0; i < kThreads; ++i) {
    if (pthread_create(&threads[i], NULL, caller, (void*)(intptr_t)i) != 0) {
      fprintf(stderr, "cannot start a thread\n");
      return 2;
    }
  }
  fflush(stdout);

  struct rlimit unlimited, limited;
  const size_t mapped = mappedBytes();
  if (mapped == 0 || getrlimit(RLIMIT_AS, &unlimited) != 0) {
    fprintf(stderr, "cannot read the address space\n");
    return 2;
  }
  limited = unlimited;
  limited.rlim_cur = mapped + ((size_t)8 << 20);
  if (setrlimit(RLIMIT_AS, &limited) != 0) {
    fprintf(stderr, "cannot limit the address space\n");
    return 2;
  }
  takeAllMemory();
  const bool ranOut = malloc(1) == NULL;

  gate(); /* the threads make their first and second calls */
  gate();
  giveMemoryBack();
  setrlimit(RLIMIT_AS, &unlimited);
  gate(); /* ... and their third */
  for (int i = 0; i < kThreads; ++i) pthread_join(threads[i], NULL);

  if (!ranOut) printf("memory never ran out\n");
  for (int r = 0; r < kRounds; ++r) {
    printf("round %d:", r + 1);
    for (int i = 0; i < kThreads; ++i) printResult(i, gResults[r][i]);
    printf("\n");
  }
  printBlocks("short", gBlocksShort);
  printBlocks("back", gBlocksBack);
  ((void (*)(int))find("IERemove"))(0);
  ((void (*)(int))find("PARemove"))(0);
  dlclose(gLibrary);
  return 0;
}
