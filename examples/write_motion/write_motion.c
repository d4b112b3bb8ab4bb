/* Writes the motion of a raw capture recording (.qdat) onto a user's FBX character through the
 * SDK's C interface. The library is loaded at run time from the folder of this program, as a host
 * program would load it.
 *
 *   kinolyt_write_motion RECORDING MODEL OUTPUT [SETTINGS]
 *
 * MODEL and OUTPUT get ".fbx" appended when they do not end with it; SETTINGS is a write-motion
 * settings file (the sample "KYSampleSettingsForWriteAnimToFbx.json" is written beside the host
 * program the first time). */
#include <stdio.h>

#include "examples/common/example_sdk.h"

struct WriteCalls {
  bool (*load_settings)(int, const char*);
  bool (*start_write)(int, const char*, const char*);
  void (*write_progress)(int, TaskProgress*);
};

int main(int argc, char** argv) {
  if (argc < 4 || argc > 5) {
    fprintf(stderr, "usage: %s RECORDING MODEL OUTPUT [SETTINGS]\n", argv[0]);
    return 2;
  }
  void* library = load_sdk_library();
  if (library == NULL) return 1;
  struct ImportCalls take;
  struct WriteCalls sdk;
  int missing = 0;
  find_import_calls(library, &take, &missing);
  *(void**)&sdk.load_settings = find_export(library, "IELoadWriteMotionSettingsJson", &missing);
  *(void**)&sdk.start_write = find_export(library, "IEStartWriteMotionToFbx", &missing);
  *(void**)&sdk.write_progress = find_export(library, "IEGetWriteMotionProgress", &missing);
  if (missing) {
    dlclose(library);
    return 1;
  }

  int result = 1;
  if (import_recording(&take, argv[1])) {
    if (argc > 4 && !sdk.load_settings(0, argv[4])) {
      fprintf(stderr, "the settings %s did not load: the defaults hold\n", argv[4]);
    }
    if (!sdk.start_write(0, argv[2], argv[3])) {
      fprintf(stderr, "writing onto %s did not start\n", argv[2]);
    } else if (wait_for_task(sdk.write_progress, "write") != 4) {
      fprintf(stderr, "writing onto %s failed\n", argv[2]);
    } else {
      printf("wrote %s\n", argv[3]);
      result = 0;
    }
  }
  take.remove(0);
  dlclose(library);
  return result;
}
