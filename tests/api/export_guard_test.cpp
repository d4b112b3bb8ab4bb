// The last line of the C interface: an exception from below an export becomes the export's
// failure result and a message, whatever its kind.
#include "sdk/api/export_guard.h"

#include <gtest/gtest.h>

#include <ios>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>

#include "tests/support/console_capture.h"

namespace kinolyt {
namespace {

TEST(ExportGuard, AnExceptionFromBelowBecomesTheFailureResultAndAMessage) {
  const struct {
    void (*raise)();
    const char* reason;
  } cases[] = {
      {[] { throw std::ios_base::failure("basic_filebuf::underflow error reading the file"); },
       "basic_filebuf::underflow error reading the file"},
      {[] { throw std::bad_alloc(); }, "std::bad_alloc"},
      {[] { throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again)); },
       "Resource temporarily unavailable"},
      {[] { throw 42; }, "unknown error"},
  };
  for (const auto& c : cases) {
    test::ConsoleCapture console;
    EXPECT_FALSE(guardExport("IEImport_mt", false, [&]() -> bool {
      c.raise();
      return true;
    }));
    EXPECT_EQ(guardExport("IEGetImportedFrames", 0, [&]() -> int {
      c.raise();
      return 7;
    }), 0);
    EXPECT_STREQ(guardExport("IEGetFilePath", "", [&]() -> const char* {
      c.raise();
      return "x";
    }), "");
    bool after = false;
    guardExport("UdpClose", [&] {
      c.raise();
      after = true;
    });
    EXPECT_FALSE(after);
    EXPECT_TRUE(console.contains(std::string("IEImport_mt failed: ") + c.reason)) << console.text();
    EXPECT_TRUE(console.contains(std::string("UdpClose failed: ") + c.reason)) << console.text();
  }
  // Without an exception the body's own result passes.
  EXPECT_EQ(guardExport("IEGetImportedFrames", 0, [] { return 7; }), 7);
}

}  // namespace
}  // namespace kinolyt
