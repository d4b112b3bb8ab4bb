/* For the test clients written in C: an export of the SDK library loaded with dlopen, looked up by
 * name; the client ends with status 2 (a step that could not be taken) when there is none. */
#pragma once

#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>

static inline void* clientExport(void* library, const char* name) {
  void* symbol = dlsym(library, name);
  if (symbol == NULL) {
    fprintf(stderr, "the library has no %s\n", name);
    exit(2);
  }
  return symbol;
}
