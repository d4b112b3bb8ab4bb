// The four write-motion exports of the C interface: indexes without an instance, settings files
// and models that must be refused at once, a take written onto the committed Blender character
// through them, a password-protected model, and the library unloading while a job runs.
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include "sdk/api/KinolytSDK_DataRead.h"
#include "sdk/api/registries.h"
#include "sdk/fbx/write_motion_settings.h"
#include "sdk/instance/import_export.h"
#include "tests/fbx/write_motion_test_support.h"
#include "tests/support/console_capture.h"
#include "tests/support/sdk_library.h"

namespace kinolyt {
namespace {

using test::WriteMotionFolder;
namespace rec = kinolyt::recording;

int32_t waitForWrite(int index) {
  return test::waitForEnd([index] {
    TaskProgress p{};
    IEGetWriteMotionProgress(index, &p);
    return p.status;
  });
}

class WriteMotionExports : public ::testing::Test {
 protected:
  void TearDown() override { IERemove(4); }
  void importTake(int frames) {
    IEAdd(4);
    const std::string path = folder.file("take.qdat");
    ASSERT_TRUE(rec::saveBytes(path, rec::buildRecording(rec::Source::BodyHandsFace, rec::takeTpose(test::performerTpose()),
                                                         test::walkFrames(frames))));
    ASSERT_TRUE(IEStartImport(4, path.c_str(), 0));
    ASSERT_EQ(test::waitForImport(findImportExport(4)->dataImport()), TaskStatus::Done);
  }
  WriteMotionFolder folder;
  test::ConsoleCapture console;
};

TEST_F(WriteMotionExports, AnIndexWithoutAnInstanceDoesNothing) {
  test::writeTextFile(folder.file("s.json"), "{}");
  EXPECT_FALSE(IELoadWriteMotionSettingsJson(9, folder.file("s.json").c_str()));
  EXPECT_FALSE(IEStartWriteMotionToFbx(9, test::blenderCharacterPath().c_str(), folder.file("out").c_str()));
  IECancelWriteMotionToFbx(9);
  TaskProgress p{7, 0.5f};
  IEGetWriteMotionProgress(9, &p);
  EXPECT_EQ(p.status, 7);
  EXPECT_EQ(p.progress, 0.5f);
  EXPECT_FALSE(std::filesystem::exists(folder.file("out.fbx")));
  EXPECT_EQ(console.text(), "");
}

constexpr const char* kSettingsPathMessage = "请输入正确的配置文件路径！\n";
constexpr const char* kFormatMessage = "Error: Have format error in this json file!\n\n";

// A settings document that names the Hips "big", with `tail` added as one more member and the
// whole padded with spaces to `size` bytes (when longer than the document).
std::string bigHipsJson(const std::string& tail = "", size_t size = 0) {
  std::string text = R"j({"BodyNodesName": {"Hips": "big"})j" + (tail.empty() ? "" : ", " + tail) + "}";
  if (text.size() < size) text.append(size - text.size(), ' ');
  return text;
}

std::string nested(size_t depth) { return "\"Deep\": " + std::string(depth, '[') + std::string(depth, ']'); }

// Which settings are in force after a load.
enum class After { Kept, Defaults, Loaded };

struct SettingsInputCase {
  const char* name;
  // The settings path made in the folder (each case has a folder of its own).
  std::function<std::string(const test::TempFolder&)> make;
  bool result;
  const char* message;
  After after;
};

void PrintTo(const SettingsInputCase& c, std::ostream* out) { *out << c.name; }

std::string special(const test::TempFolder& folder, size_t which) {
  return test::specialFiles(folder, ".json")[which];
}

std::string settingsFile(const test::TempFolder& folder, const std::string& text) {
  test::writeTextFile(folder.file("x.json"), text);
  return folder.file("x.json");
}

// Makers of the cases' paths.
auto specialPath(size_t which) {
  return [which](const test::TempFolder& f) { return special(f, which); };
}
auto fileOf(std::string text) {
  return [text](const test::TempFolder& f) { return settingsFile(f, text); };
}

const SettingsInputCase kSettingsInputCases[] = {
    {"Fifo", specialPath(0), false, kSettingsPathMessage, After::Kept},
    {"FolderNamedLikeASettingsFile", specialPath(1), false, kSettingsPathMessage, After::Kept},
    {"LinkToDevZero", specialPath(2), false, kSettingsPathMessage, After::Kept},
    {"SyntaxError", fileOf(R"j({"BodyNodesName": {"Hips": "big"})j"), false, kFormatMessage, After::Defaults},
    {"OneByteLongerThanTheBound", fileOf(bigHipsJson("", kMaxSettingsFileBytes + 1)), false, kFormatMessage,
     After::Defaults},
    {"AsLongAsTheBound", fileOf(bigHipsJson("", kMaxSettingsFileBytes)), true, "", After::Loaded},
    {"NestedTwoThousandDeep", fileOf(bigHipsJson(nested(2000))), false, kFormatMessage, After::Defaults},
    {"NestedAHundredThousandDeep", fileOf(bigHipsJson(nested(100000))), false, kFormatMessage, After::Defaults},
    {"NestedTwoHundredDeep", fileOf(bigHipsJson(nested(200))), true, "", After::Loaded},
};

class WriteMotionSettingsInputs : public ::testing::TestWithParam<SettingsInputCase> {
 protected:
  void TearDown() override { IERemove(4); }
  WriteMotionFolder folder;
};

// Each load ends within a second (a FIFO would hold the caller until a writer came, /dev/zero
// would never end, a long or deep file would take seconds and gigabytes) with the result and the
// message of its kind: a path that is not a regular file keeps the settings; a file that does not
// load brings the defaults back.
TEST_P(WriteMotionSettingsInputs, EndsAtOnceWithItsMessageAndResult) {
  const SettingsInputCase& c = GetParam();
  IEAdd(4);
  test::writeTextFile(folder.file("previous.json"),
                      R"j({"BodyNodesName": {"Hips": "pelvis"}, "FaceBlendShapeNodesName": ["Head"],
                          "Param": {"FramesBetweenTwoExportFrames": 2}})j");
  ASSERT_TRUE(IELoadWriteMotionSettingsJson(4, folder.file("previous.json").c_str()));
  test::TempFolder inputs;
  const std::string path = c.make(inputs);
  test::ConsoleCapture console;
  const std::string fifo = inputs.file("fifo.json");
  EXPECT_EQ(test::startWithoutBlocking([&] { return IELoadWriteMotionSettingsJson(4, path.c_str()); }, fifo,
                                       std::chrono::seconds(1)),
            c.result);
  EXPECT_EQ(console.text(), c.message);
  const bool formatError = std::string(c.message) == kFormatMessage;
  ASSERT_EQ(console.boxes().size(), formatError ? 1u : 0u);
  if (formatError) {
    EXPECT_EQ(console.boxes()[0].second, "Have format error in the json file(SettingsForWriteAnimToFbx)!");
  }

  const WriteMotionSettings s = findImportExport(4)->writeMotion().settingsCopy();
  const char* hips = c.after == After::Kept ? "pelvis" : c.after == After::Defaults ? "Hips" : "big";
  EXPECT_EQ(s.current().bodyNodeNames[BodyJoint::Hips], hips);
  EXPECT_EQ(s.current().faceMeshNames, c.after == After::Defaults ? std::vector<std::string>{}
                                                                  : std::vector<std::string>{"Head"});
  EXPECT_EQ(s.current().framesBetween, c.after == After::Kept ? 2 : 0) << "a file without \"Param\" reads it as 0";
}

INSTANTIATE_TEST_SUITE_P(Paths, WriteMotionSettingsInputs, ::testing::ValuesIn(kSettingsInputCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A FIFO, a folder or a device named like a model is refused at once with the model path message;
// no job starts.
TEST_F(WriteMotionExports, ModelsThatAreNotRegularFilesAreRefusedAtOnce) {
  importTake(3);
  const std::vector<std::string> special = test::specialFiles(folder, ".fbx");
  for (const std::string& path : special) {
    SCOPED_TRACE(path);
    console.clear();
    EXPECT_FALSE(test::startWithoutBlocking(
        [&] { return IEStartWriteMotionToFbx(4, path.c_str(), folder.file("out").c_str()); }, special[0],
        std::chrono::seconds(1)));
    EXPECT_EQ(console.text(), "请输入正确的fbx模型文件路径！\n");
    TaskProgress p{};
    IEGetWriteMotionProgress(4, &p);
    EXPECT_EQ(p.status, TaskStatus::Idle);
  }
  EXPECT_FALSE(std::filesystem::exists(folder.file("out.fbx")));
}

TEST_F(WriteMotionExports, ATakeIsWrittenOntoTheBlenderCharacter) {
  importTake(30);
  test::writeTextFile(folder.file("settings.json"), test::settingsJson(0, 2));
  ASSERT_TRUE(IELoadWriteMotionSettingsJson(4, folder.file("settings.json").c_str()));
  IEGetWriteMotionProgress(4, nullptr);  // a null record is not written
  ASSERT_TRUE(IEStartWriteMotionToFbx(4, test::blenderCharacterPath().c_str(), folder.file("walk").c_str()));
  EXPECT_EQ(waitForWrite(4), TaskStatus::Done);
  TaskProgress p{};
  IEGetWriteMotionProgress(4, &p);
  EXPECT_EQ(p.progress, 1.0f);
  // Stack mode 0 writes into the character's own take, "Armature|Idle": T-pose and 10 frames.
  fbx::FbxManager* m = fbx::FbxManager::Create();
  fbx::FbxScene* s = fbx::FbxScene::Create(m, "My Scene");
  fbx::FbxImporter* importer = fbx::FbxImporter::Create(m, "");
  ASSERT_TRUE(importer->Initialize(folder.file("walk.fbx").c_str()) && importer->Import(s));
  ASSERT_EQ(s->GetSrcObjectCount<fbx::FbxAnimStack>(), 1);
  fbx::FbxAnimStack* stack = s->GetSrcObject<fbx::FbxAnimStack>(0);
  EXPECT_STREQ(stack->GetName(), "Armature|Idle");
  fbx::FbxAnimCurve* curve =
      s->GetRootNode()->FindChild("LeftHand")->LclRotation.GetCurve(stack->GetMember<fbx::FbxAnimLayer>(0), "Z");
  ASSERT_NE(curve, nullptr);
  ASSERT_EQ(curve->KeyGetCount(), 11);
  EXPECT_NEAR(curve->KeyGetTime(10).GetSecondDouble(), 10 * 3 / 60.0, 1e-9);
  EXPECT_GE(stack->GetLocalTimeSpan().GetStop().GetSecondDouble(), 0.5 - 1e-9) << "the take's span covers the keys";
  m->Destroy();
}

// Standard input replaced by a pipe that holds `word` and stays open, so that a read of more than
// the word would wait for ever; the process's own standard input comes back with the object.
class OpenStandardInput {
 public:
  explicit OpenStandardInput(const std::string& word) {
    saved_ = ::dup(STDIN_FILENO);
    if (::pipe(ends_) != 0 || ::write(ends_[1], word.data(), word.size()) != static_cast<ssize_t>(word.size()))
      ADD_FAILURE() << "no pipe";
    ::dup2(ends_[0], STDIN_FILENO);
  }
  ~OpenStandardInput() {
    ::dup2(saved_, STDIN_FILENO);
    ::close(saved_);
    closeWriter();
    ::close(ends_[0]);
  }
  OpenStandardInput(const OpenStandardInput&) = delete;
  OpenStandardInput& operator=(const OpenStandardInput&) = delete;

  // Ends the input: a reader still waiting on it sees its end.
  void closeWriter() {
    if (ends_[1] >= 0) ::close(ends_[1]);
    ends_[1] = -1;
  }
  // What nobody has read yet (taking it).
  std::string unread() {
    std::string text;
    char buffer[256];
    pollfd ready{ends_[0], POLLIN, 0};
    while (::poll(&ready, 1, 0) == 1 && (ready.revents & POLLIN) != 0) {
      const ssize_t n = ::read(ends_[0], buffer, sizeof buffer);
      if (n <= 0) break;
      text.append(buffer, static_cast<size_t>(n));
    }
    return text;
  }

 private:
  int saved_ = -1;
  int ends_[2] = {-1, -1};
};

// The kit cannot decrypt a protected model, so the job ends at once with status 3 and its message,
// and nothing is read from standard input, even when it is open and holds a word: a cancel and a
// removal are never kept waiting on it.
TEST_F(WriteMotionExports, AProtectedModelEndsTheJobWithoutReadingStandardInput) {
  importTake(3);
  // The committed Blender character marked as encrypted, as a protected file is.
  fbx::Document doc;
  ASSERT_TRUE(fbx::readDocumentFile(test::blenderCharacterPath(), doc).ok);
  fbx::Element* header = doc.find("FBXHeaderExtension");
  ASSERT_NE(header, nullptr);
  bool marked = false;
  for (fbx::Element& e : header->children)
    if (e.name == "EncryptionType") {
      e.values = {fbx::Value::int32(1)};
      marked = true;
    }
  ASSERT_TRUE(marked);
  const std::string model = folder.file("protected.fbx");
  ASSERT_TRUE(fbx::writeDocumentFile(doc, model).ok);

  OpenStandardInput input("sesame\n");
  console.clear();
  ASSERT_TRUE(IEStartWriteMotionToFbx(4, model.c_str(), folder.file("out").c_str()));
  EXPECT_EQ(waitForWrite(4), TaskStatus::Failed);
  EXPECT_EQ(console.text(), "无法读取有密码保护的fbx模型文件！\n");
  EXPECT_FALSE(std::filesystem::exists(folder.file("out.fbx")));

  // Started again and removed at once: the removal returns.
  ASSERT_TRUE(IEStartWriteMotionToFbx(4, model.c_str(), folder.file("out").c_str()));
  std::future<void> removal = std::async(std::launch::async, [] { IERemove(4); });
  if (removal.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
    ADD_FAILURE() << "the removal waited for standard input";
    input.closeWriter();
  }
  removal.get();
  EXPECT_FALSE(IEIsExist(4));
  EXPECT_EQ(input.unread(), "sesame\n") << "standard input was read";
}

TEST(WriteMotionUnload, UnloadingTheLibraryStopsARunningJob) {
  WriteMotionFolder folder;
  test::SdkLibrary sdk;
  ASSERT_TRUE(sdk.loaded()) << sdk.error();
  auto add = sdk.get<void (*)(int)>("IEAdd");
  auto startImport = sdk.get<bool (*)(int, const char*, int)>("IEStartImport");
  auto importProgress = sdk.get<void (*)(int, TaskProgress*)>("IEGetImportProgress");
  auto start = sdk.get<bool (*)(int, const char*, const char*)>("IEStartWriteMotionToFbx");
  auto progress = sdk.get<void (*)(int, TaskProgress*)>("IEGetWriteMotionProgress");
  ASSERT_TRUE(add && startImport && importProgress && start && progress);
  const std::string take = folder.file("take.qdat");
  ASSERT_TRUE(rec::saveBytes(take, rec::buildRecording(rec::Source::BodyHandsFace, rec::takeTpose(test::performerTpose()),
                                                       test::walkFrames(600))));
  add(1);
  ASSERT_TRUE(startImport(1, take.c_str(), 0));
  EXPECT_EQ(test::waitForEnd([&] {
              TaskProgress p{};
              importProgress(1, &p);
              return p.status;
            }),
            TaskStatus::Done);
  ASSERT_TRUE(start(1, test::blenderCharacterPath().c_str(), folder.file("out").c_str()));
  TaskProgress p{};
  progress(1, &p);
  EXPECT_TRUE(p.status == TaskStatus::Started || p.status == TaskStatus::Running) << p.status;
  const auto before = std::chrono::steady_clock::now();
  EXPECT_TRUE(sdk.unload());  // the job is stopped and joined; the library really leaves
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(10));
}

}  // namespace
}  // namespace kinolyt
