/* A stand-in SDK library that exports only two of the names the plug-in binds. */
#include <stdbool.h>

#define PARTIAL_EXPORT __attribute__((visibility("default")))

PARTIAL_EXPORT void SetProtocol(int index, int protocol) {
  (void)index;
  (void)protocol;
}

PARTIAL_EXPORT bool UdpIsOpen(int index) { return index == 0; }
