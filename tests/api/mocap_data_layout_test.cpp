// The interface records compile into the layout that callers read by offset, also as C.
#include "sdk/api/mocap_data_layout.h"

#include <gtest/gtest.h>

TEST(MocapDataLayout, SizesAsCallersSeeThem) {
  EXPECT_EQ(sizeof(MocapData), 4656u);
  EXPECT_EQ(sizeof(MocapDataPlus), 4860u);
  EXPECT_EQ(sizeof(VersionInfo), 235u);
  EXPECT_EQ(sizeof(TaskProgress), 8u);
}
