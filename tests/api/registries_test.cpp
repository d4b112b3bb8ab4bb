/*
 * Checks the three index registries for UDP receivers, import-export objects and position-adjust
 * objects. Each family keeps its own keys over the whole int range, registering on a taken key
 * fails and keeps the first object, and destroyRegistries empties all three. A second test loads
 * the SDK library, unloads it and loads it again.
 */
#include "sdk/api/registries.h"

#include <gtest/gtest.h>

#include "sdk/instance/import_export.h"
#include "sdk/motion/position_adjust.h"
#include "sdk/stream/udp_data_read.h"
#include "tests/support/sdk_library.h"

namespace kinolyt {
namespace {

TEST(Registries, IndexesAreIndependentPerFamilyAndAnyIntIsValid) {
  destroyRegistries();
  EXPECT_EQ(findUdpDataRead(0), nullptr);
  EXPECT_TRUE(registerUdpDataRead(-1, std::make_unique<UdpDataRead>()));
  EXPECT_NE(findUdpDataRead(-1), nullptr);
  EXPECT_EQ(findImportExport(-1), nullptr);
  EXPECT_EQ(findPositionAdjust(-1), nullptr);

  UdpDataRead* first = findUdpDataRead(-1);
  // Registering on a taken key returns false and drops the new receiver, leaving the pointer found
  // before unchanged.
  EXPECT_FALSE(registerUdpDataRead(-1, std::make_unique<UdpDataRead>()));
  EXPECT_EQ(findUdpDataRead(-1), first);  // the taken index keeps its receiver

  // The import-export and position-adjust registries are filled through their maps directly, at
  // the extreme keys.
  ieRegistry().emplace(INT32_MIN, std::make_unique<ImportExport>());
  paRegistry().emplace(INT32_MAX, std::make_unique<PositionAdjust>());
  EXPECT_NE(findImportExport(INT32_MIN), nullptr);
  EXPECT_NE(findPositionAdjust(INT32_MAX), nullptr);

  destroyRegistries();
  EXPECT_TRUE(udpRegistry().empty());
  EXPECT_TRUE(ieRegistry().empty());
  EXPECT_TRUE(paRegistry().empty());
}

TEST(Registries, LibraryReallyUnloads) {
  // The registries' destructor runs at dlclose only when the library leaves the process, which
  // unique symbols would prevent.
  test::SdkLibrary library;
  ASSERT_TRUE(library.loaded()) << library.error();
  EXPECT_TRUE(library.unload());
  // A fresh load after the unload must succeed, so the library can come back after its registries
  // were torn down.
  test::SdkLibrary again;
  EXPECT_TRUE(again.loaded());
}

}  // namespace
}  // namespace kinolyt
