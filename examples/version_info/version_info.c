/* Prints the SDK library's version record. A plain C client: the library is loaded at run time
 * from the folder of this program, as a host program would load it. */
#include <iconv.h>
#include <stdio.h>
#include <string.h>

#include "examples/common/example_sdk.h"

static void print_field(const char* label, const char* text, size_t size) {
  printf("%-12s %.*s\n", label, (int)strnlen(text, size), text);
}

/* The description names the maker in GBK; show it in UTF-8. */
static void print_gbk_field(const char* label, const char* text, size_t size) {
  char in_buffer[256];
  char out_buffer[512];
  size_t in_left = strnlen(text, size);
  memcpy(in_buffer, text, in_left);
  char* in = in_buffer;
  char* out = out_buffer;
  size_t out_left = sizeof(out_buffer) - 1;
  iconv_t cd = iconv_open("UTF-8", "GBK");
  if (cd == (iconv_t)-1 || iconv(cd, &in, &in_left, &out, &out_left) == (size_t)-1) {
    if (cd != (iconv_t)-1) iconv_close(cd);
    print_field(label, text, size);
    return;
  }
  iconv_close(cd);
  *out = '\0';
  printf("%-12s %s\n", label, out_buffer);
}

int main(void) {
  void* library = load_sdk_library();
  if (library == NULL) return 1;
  void (*get_version_info)(VersionInfo*) = (void (*)(VersionInfo*))dlsym(library, "GetVersionInfo");
  if (get_version_info == NULL) {
    fprintf(stderr, "GetVersionInfo is missing\n");
    dlclose(library);
    return 1;
  }
  VersionInfo info;
  memset(&info, 0, sizeof(info));
  get_version_info(&info);
  print_field("name", info.name, sizeof(info.name));
  print_gbk_field("description", info.description, sizeof(info.description));
  print_field("url", info.url, sizeof(info.url));
  print_field("email", info.email, sizeof(info.email));
  print_field("version", info.version, sizeof(info.version));
  printf("%-12s %u.%u.%u\n", "numbers", info.major, info.minor, info.patch);
  dlclose(library);
  return 0;
}
