// Exports of a small animated scene with each of their allocations failing in turn: the first,
// then the second, and so on until an export makes all of its allocations. Every export either
// writes the file or fails (Export false, or std::bad_alloc thrown through Export to its caller,
// whose task catches it), leaves no other file, and leaves the scene whole: its curves show the
// same keys through the kit's calls, and written again with every curve changed, the scene gives
// the very bytes written before any allocation failed. An export that succeeds despite the failure
// (an array stored plain when it could not be compressed) writes the same keys.
//
// The scenes: one built through the kit and one read from a file the kit wrote, each with curves
// longer than the writer lends to the document instead of copying (1024 keys and more), with
// curves changed since the last write (and the bind pose) as well as curves as they were read or
// last written, which the write decodes to find the stack's time span. The exports go through a
// descriptor, as the SDK's saves do (the file is theirs to drop).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "platform/fbx/fbx_kit.h"
#include "tests/platform/fbx/curve_keys.h"
#include "tests/platform/fbx/kit_character.h"
#include "tests/support/allocation_failure/allocation_failure.h"

namespace kinolyt::fbx {
namespace {

using kinolyt::test::AllocationRun;

// More keys than the writer's threshold for lending a scene's arrays (1024 elements).
constexpr int kLongKeys = 1100;

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::error_code error;
  std::string bytes(std::filesystem::file_size(path, error), '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

FbxAnimCurve* curve(FbxScene* scene, const char* node, const char* property, const char* axis) {
  FbxNode* n = scene->GetRootNode()->FindChild(node);
  FbxAnimLayer* layer = scene->GetSrcObject<FbxAnimLayer>(0);
  return n != nullptr && layer != nullptr ? n->FindProperty(property).GetCurve(layer, axis, true) : nullptr;
}

// Appends keys to a curve up to `keys`, one every 1/30 s after its last key.
void lengthen(FbxAnimCurve* c, int keys) {
  std::vector<FbxTime> times;
  std::vector<float> values;
  const int count = c->KeyGetCount();
  const int64_t last = count > 0 ? c->KeyGetTime(count - 1).Get() : 0;
  for (int k = count; k < keys; ++k) {
    FbxTime step;
    step.SetSecondDouble(static_cast<double>(k - count + 1) / 30.0);
    times.emplace_back(last + step.Get());
    values.push_back(static_cast<float>(k % 90) * 0.5f);
  }
  c->KeyAppend(times.data(), values.data(), times.size(), FbxAnimCurveDef::eInterpolationCubic);
}

// Every curve of a scene as the kit's calls show it: count, then time, value and flags of each key.
// Reading them decodes curves as read from a file; the next write puts them back.
std::vector<std::vector<int64_t>> keysOfScene(FbxScene* scene) {
  std::vector<std::vector<int64_t>> out;
  for (int i = 0; i < scene->GetSrcObjectCount<FbxAnimCurve>(); ++i) {
    const FbxAnimCurve* c = scene->GetSrcObject<FbxAnimCurve>(i);
    std::vector<int64_t>& keys = out.emplace_back(1, c->KeyGetCount());
    for (int k = 0; k < c->KeyGetCount(); ++k) {
      float value = c->KeyGetValue(k);
      int32_t bits;
      std::memcpy(&bits, &value, sizeof bits);
      keys.insert(keys.end(), {c->KeyGetTime(k).Get(), bits, c->KeyGetFlags(k)});
    }
  }
  return out;
}

// One scene of a case, in a manager of its own.
struct CaseScene {
  FbxManager* manager = nullptr;
  FbxScene* scene = nullptr;
  std::vector<FbxAnimCurve*> changed;  // changed again before every write
  CaseScene() = default;
  CaseScene(const CaseScene&) = delete;
  CaseScene& operator=(const CaseScene&) = delete;
  ~CaseScene() {
    if (manager != nullptr) manager->Destroy();
  }
  // Before a write: marks the changed curves and the bind pose as changed since the last write,
  // without changing them, and clears the stack's time spans as in a new scene, so that the write
  // takes them from the keys and reads (decodes) the curves that are as read or last written.
  void touch() {
    for (FbxAnimCurve* c : changed) c->KeySetValue(0, c->KeyGetValue(0));
    for (int i = 0; i < scene->GetPoseCount(); ++i) scene->GetPose(i)->SetIsBindPose(scene->GetPose(i)->IsBindPose());
    FbxAnimStack* stack = scene->GetSrcObject<FbxAnimStack>(0);
    stack->SetLocalTimeSpan(FbxTimeSpan());
    stack->SetReferenceTimeSpan(FbxTimeSpan());
  }
};

// The kit's character with long hip translation curves; the hip translation along Y (long) and
// the spine's rotation about Z (short) are changed before every write.
void buildScene(CaseScene& s) {
  test::KitCharacter kit = test::buildKitCharacter();
  s.manager = kit.manager;
  s.scene = kit.scene;
  for (const char* axis : {"X", "Y", "Z"}) lengthen(curve(s.scene, "Hips", "Lcl Translation", axis), kLongKeys);
  s.changed = {curve(s.scene, "Hips", "Lcl Translation", "Y"), curve(s.scene, "Spine", "Lcl Rotation", "Z")};
}

// The file of buildScene read back; keys added to the hip rotation about X (now long) and a value
// changed on the spine's rotation about Z, both changed again before every write. The long hip
// translation curves stay as read.
bool readScene(CaseScene& s, const std::string& path) {
  s.manager = FbxManager::Create();
  s.scene = FbxScene::Create(s.manager, "My Scene");
  FbxImporter* importer = FbxImporter::Create(s.manager, "");
  if (!importer->Initialize(path.c_str()) || !importer->Import(s.scene)) return false;
  importer->Destroy();
  FbxAnimCurve* hips = curve(s.scene, "Hips", "Lcl Rotation", "X");
  FbxAnimCurve* spine = curve(s.scene, "Spine", "Lcl Rotation", "Z");
  lengthen(hips, kLongKeys);
  spine->KeySetValue(1, 42.0f);
  s.changed = {hips, spine};
  return true;
}

enum class Ended { Written, Failed, ThrewBadAlloc, ThrewOther };

struct Outcome {
  Ended ended = Ended::Failed;
  std::string error;  // the exporter's status, or what an exception other than bad_alloc said
  AllocationRun run;
};

// Writes the scene into `path` through a descriptor, as the SDK's saves do: an exporter made and
// initialised on the descriptor, then Export. With `failAt` above 0 that allocation of the export
// fails; failAt 0 counts them.
Outcome exportScene(CaseScene& s, int format, const std::string& path, bool armed, uint64_t failAt = 0) {
  s.touch();
  Outcome out;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    out.error = "cannot open " + path;
    return out;
  }
  FbxExporter* exporter = nullptr;
  std::exception_ptr thrown;
  if (armed) kinolyt::test::armAllocationFailure(failAt);
  try {
    exporter = FbxExporter::Create(s.manager, "");
    out.ended = exporter->Initialize(fd, format) && exporter->Export(s.scene) ? Ended::Written : Ended::Failed;
  } catch (...) {
    thrown = std::current_exception();
  }
  if (armed) out.run = kinolyt::test::disarmAllocationFailure();
  ::close(fd);
  if (thrown) {
    try {
      std::rethrow_exception(thrown);
    } catch (const std::bad_alloc&) {
      out.ended = Ended::ThrewBadAlloc;
    } catch (const std::exception& e) {
      out.ended = Ended::ThrewOther;
      out.error = e.what();
    } catch (...) {
      out.ended = Ended::ThrewOther;
      out.error = "an exception that is no std::exception";
    }
  } else if (out.ended == Ended::Failed) {
    out.error = exporter->GetStatus().GetErrorString();
  }
  // An exporter whose Export threw goes with the manager.
  if (exporter != nullptr && !thrown) exporter->Destroy();
  return out;
}

struct Case {
  const char* id;  // the test's name
  const char* name;
  bool readFromFile;
  int format;  // the writer format: 0 binary, 1 ASCII
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

const Case kCases[] = {
    {"BuiltBinary", "built scene, binary", false, 0},
    {"BuiltAscii", "built scene, ASCII", false, 1},
    {"ReadBinary", "scene read from a file, binary", true, 0},
    {"ReadAscii", "scene read from a file, ASCII", true, 1},
};

// Runs that went wrong reported one by one; later ones are listed at the end.
constexpr int kMostReported = 3;

class FbxExportAllocationFailure : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    folder = test::scratchDir() + "allocation_failure_" + GetParam().id + "/";
    std::filesystem::create_directories(folder);
    if (GetParam().readFromFile) {
      CaseScene built;
      buildScene(built);
      ASSERT_EQ(exportScene(built, GetParam().format, folder + "source.fbx", false).ended, Ended::Written);
    }
  }

  // The case's scene: a built one written once (as a built scene is after every run, see below),
  // or one read from the file as it comes from the reader.
  std::unique_ptr<CaseScene> scene(const std::string& path) {
    auto s = std::make_unique<CaseScene>();
    if (GetParam().readFromFile) {
      EXPECT_TRUE(readScene(*s, folder + "source.fbx"));
    } else {
      buildScene(*s);
      EXPECT_EQ(exportScene(*s, GetParam().format, path, false).ended, Ended::Written);
    }
    return s;
  }

  std::string folder;
};

TEST_P(FbxExportAllocationFailure, EveryFailedAllocationEndsTheExportCleanlyAndLeavesTheSceneWhole) {
  const Case& c = GetParam();
  const std::string out = folder + "out.fbx", again = folder + "again.fbx";
  const std::set<std::string> files = {"out.fbx", "again.fbx", "reference.fbx", "source.fbx"};
  std::vector<std::vector<int64_t>> sceneKeys;
  {
    std::unique_ptr<CaseScene> s = scene(again);
    sceneKeys = keysOfScene(s->scene);
    ASSERT_EQ(exportScene(*s, c.format, folder + "reference.fbx", false).ended, Ended::Written);
  }
  const std::string reference = readFile(folder + "reference.fbx");
  const std::vector<test::CurveKeys> referenceKeys = test::curveKeysOfFile(folder + "reference.fbx");
  size_t longCurves = 0;
  for (const test::CurveKeys& k : referenceKeys) longCurves += k.times.size() >= 1024 ? 1 : 0;
  ASSERT_GE(longCurves, 3u) << "curves long enough to be lent to the write";

  kinolyt::test::nameAllocationRuns(c.name);
  const auto started = std::chrono::steady_clock::now();
  int wrongRuns = 0;
  std::string laterWrongRuns;
  uint64_t failAt = 1, threw = 0, refused = 0, written = 0;
  std::unique_ptr<CaseScene> s;
  for (;; ++failAt) {
    // A scene read from a file is read anew for every run, so that its curves are as read. A built
    // scene is as it was after its last write, once that write has made all of its curves' elements
    // again (below), unless the run went wrong.
    if (s == nullptr || c.readFromFile) s = scene(again);
    const Outcome o = exportScene(*s, c.format, out, true, failAt);
    if (!o.run.injected) {
      // Beyond the last allocation: the export as it always is.
      ASSERT_EQ(o.ended, Ended::Written) << "no allocation failing: " << o.error;
      EXPECT_TRUE(readFile(out) == reference) << "an export without a failure writes the reference";
      break;
    }
    std::string wrong;
    switch (o.ended) {
      case Ended::ThrewBadAlloc:
        ++threw;
        break;
      case Ended::Failed:
        ++refused;
        break;
      case Ended::Written:
        ++written;
        if (const std::string d = test::keysDifference(referenceKeys, test::curveKeysOfFile(out)); !d.empty())
          wrong += "\n  written despite the failure, but not the scene's keys: " + d;
        break;
      case Ended::ThrewOther:
        wrong += "\n  Export threw: " + o.error;
        break;
    }
    for (const auto& entry : std::filesystem::directory_iterator(folder))
      if (files.count(entry.path().filename().string()) == 0) wrong += "\n  " + entry.path().string() + " left behind";
    if (keysOfScene(s->scene) != sceneKeys) wrong += "\n  the scene's curves lost keys (or their values or flags)";
    // Every curve changed, so that the write makes all their elements from what each holds.
    for (int i = 0; i < s->scene->GetSrcObjectCount<FbxAnimCurve>(); ++i) {
      FbxAnimCurve* curve = s->scene->GetSrcObject<FbxAnimCurve>(i);
      curve->KeySetValue(0, curve->KeyGetValue(0));
    }
    const Outcome after = exportScene(*s, c.format, again, false);
    if (after.ended != Ended::Written)
      wrong += "\n  the scene cannot be written again: " + after.error;
    else if (readFile(again) != reference)
      wrong += "\n  the scene is not whole: written again, it gives another file";
    if (wrong.empty()) continue;
    s.reset();
    if (++wrongRuns <= kMostReported)
      ADD_FAILURE() << "allocation " << failAt << " failing:" << wrong;
    else
      laterWrongRuns += " " + std::to_string(failAt);
  }
  if (!laterWrongRuns.empty())
    ADD_FAILURE() << wrongRuns - kMostReported << " more runs went wrong, with these allocations failing:"
                  << laterWrongRuns;
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::printf("%s: %llu allocations, each failed in turn in %.1f s (std::bad_alloc thrown %llu times, Export false "
              "%llu, written %llu)\n",
              c.name, static_cast<unsigned long long>(failAt - 1), seconds, static_cast<unsigned long long>(threw),
              static_cast<unsigned long long>(refused), static_cast<unsigned long long>(written));
}

INSTANTIATE_TEST_SUITE_P(Scenes, FbxExportAllocationFailure, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.id); });

}  // namespace
}  // namespace kinolyt::fbx
