// A scene's large arrays are lent to the write, never copied: writing a scene with long curves
// asks for much less memory than its key arrays hold, with and without compression. Each test
// counts the bytes this process asks of operator new while the write runs (not under
// AddressSanitizer, which keeps operator new for itself).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "platform/fbx/fbx_kit.h"
#include "tests/platform/fbx/kit_character.h"

#if defined(__SANITIZE_ADDRESS__)
#define KINOLYT_COUNTS_NEW 0
#else
#define KINOLYT_COUNTS_NEW 1
#endif

namespace {

std::atomic<size_t> gRequestedBytes{0};

}  // namespace

#if KINOLYT_COUNTS_NEW
void* operator new(std::size_t bytes) {
  gRequestedBytes.fetch_add(bytes, std::memory_order_relaxed);
  if (void* p = std::malloc(bytes == 0 ? 1 : bytes)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t bytes) { return operator new(bytes); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
#endif

namespace kinolyt::fbx {
namespace {

constexpr int kKeys = 1000000;
constexpr int kCurves = 3;
// The key arrays of the curves: times (8 bytes) and values (4 bytes) per key.
constexpr size_t kKeyArrayBytes = size_t{kCurves} * kKeys * (8 + 4);

TEST(FbxWriteMemory, LongCurvesAreWrittenWithoutACopyOfTheirKeys) {
  if (!KINOLYT_COUNTS_NEW) GTEST_SKIP() << "AddressSanitizer keeps operator new for itself";
  test::KitCharacter kit = test::buildKitCharacter();
  FbxNode* hips = kit.scene->GetRootNode()->FindChild("Hips");
  std::vector<FbxAnimCurve*> curves;
  for (const char* axis : {"X", "Y", "Z"}) curves.push_back(hips->LclRotation.GetCurve(kit.layer, axis, true));
  for (FbxAnimCurve* curve : curves) {
    curve->KeyClear();
    curve->KeyReserve(kKeys);
    curve->KeyModifyBegin();
    for (int k = 0; k < kKeys; ++k) {
      FbxTime t;
      t.SetSecondDouble(k / 60.0);
      curve->KeySetValue(curve->KeyAdd(t), 10.0f);
    }
    curve->KeyModifyEnd();
  }

  struct Case {
    const char* name;
    uint32_t compressMinBytes;
  };
  for (const Case c : {Case{"plain arrays", 0xFFFFFFFFu}, Case{"compressed arrays", 128u}}) {
    SCOPED_TRACE(c.name);
    for (FbxAnimCurve* curve : curves) curve->KeySetValue(0, 10.0f);  // changed since the last write
    WriteOptions options;
    options.compressMinBytes = c.compressMinBytes;
    const size_t before = gRequestedBytes.load();
    ASSERT_TRUE(writeSceneFile(*kit.scene, test::scratchDir() + "long_curves.fbx", options).ok);
    const size_t requested = gRequestedBytes.load() - before;
    // The document's elements, the file buffer and the compressed streams (with their scratch room,
    // as large as the largest array, once per compressing thread) stay well under the key arrays.
    EXPECT_LT(requested, kKeyArrayBytes * 3 / 4) << requested << " bytes asked for while writing";
    for (FbxAnimCurve* curve : curves) {
      ASSERT_EQ(curve->KeyGetCount(), kKeys);
      EXPECT_EQ(curve->KeyGetValue(kKeys - 1), 10.0f);
    }
  }
  kit.manager->Destroy();
}

}  // namespace
}  // namespace kinolyt::fbx
