// The data a plug-in exports for the host to check before it calls initializePlugin: MApiVersion
// (the API version text of the release it is built for) and, for releases 2022 and later,
// ADSK_PLUGIN_SIGNATURE. Use KINOLYT_MAYA_PLUGIN_EXPORTS() once, at namespace scope, in one
// source file of the plug-in.
#pragma once

#include "platform/maya/MFnPlugin.h"
#include "platform/maya/release_values.h"

#if !defined(KINOLYT_MAYA_RELEASE)
#error "Build against a kinolyt_maya_<year> target: KINOLYT_MAYA_RELEASE selects the host release"
#endif

#define KINOLYT_MAYA_API_VERSION_EXPORT \
  PLUGIN_EXPORT const char MApiVersion[] = KINOLYT_MAYA_API_VERSION_TEXT;

#if KINOLYT_MAYA_RELEASE == 2019
#define KINOLYT_MAYA_API_VERSION_TEXT "20190300"
#elif KINOLYT_MAYA_RELEASE == 2020
#define KINOLYT_MAYA_API_VERSION_TEXT "20200400"
#elif KINOLYT_MAYA_RELEASE == 2022
#define KINOLYT_MAYA_API_VERSION_TEXT "20220500"
#elif KINOLYT_MAYA_RELEASE == 2023
#define KINOLYT_MAYA_API_VERSION_TEXT "20230300"
#else
#define KINOLYT_MAYA_API_VERSION_TEXT "20240200"
#endif

static_assert(kinolyt::maya::sameText(KINOLYT_MAYA_API_VERSION_TEXT, kinolyt::maya::kBuildRelease.apiVersionText));

#if KINOLYT_MAYA_RELEASE >= 2022
#define KINOLYT_MAYA_PLUGIN_EXPORTS()        \
  KINOLYT_MAYA_API_VERSION_EXPORT            \
  PLUGIN_EXPORT const kinolyt::maya::PluginSignatureBlock ADSK_PLUGIN_SIGNATURE = \
      kinolyt::maya::makePluginSignature(kinolyt::maya::kBuildRelease);
#else
#define KINOLYT_MAYA_PLUGIN_EXPORTS() KINOLYT_MAYA_API_VERSION_EXPORT
#endif
