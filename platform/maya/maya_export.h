// Symbol visibility of the host stand-in. The stand-in is a shared library (one per host release)
// shared by the host program, the plug-in it loads and the tests, so that every caller in a
// process sees the same scene; everything callers use is exported with this mark.
#pragma once

#define KINOLYT_MAYA_EXPORT __attribute__((visibility("default")))
