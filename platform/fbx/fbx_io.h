// Import and export: the status of an operation, the importer (with a replaceable back end), the
// exporter and the scene check.
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/fbx/fbx_scene.h"

namespace kinolyt::fbx {

class FbxStatus {
 public:
  enum EStatusCode {
    eSuccess = 0,
    eFailure = 1,
    eInsufficientMemory = 2,
    eInvalidParameter = 3,
    eIndexOutOfRange = 4,
    ePasswordError = 5,
    eInvalidFileVersion = 6,
    eInvalidFile = 7,
    eSceneCheckFail = 8,
  };
  EStatusCode GetCode() const { return code_; }
  const char* GetErrorString() const { return message_.c_str(); }
  bool Error() const { return code_ != eSuccess; }
  void SetCode(EStatusCode code, const std::string& message = {}) {
    code_ = code;
    message_ = message;
  }
  void Clear() { SetCode(eSuccess); }

 private:
  EStatusCode code_ = eSuccess;
  std::string message_;
};

// What an importer does with a file. The kit's own back end reads binary and ASCII FBX; a test or
// a host can put another in its place (FbxSetImportBackendFactory), for example one that asks
// for a password.
class FbxImportBackend {
 public:
  virtual ~FbxImportBackend() = default;
  // Opens the file; false (with the status set) when it cannot be opened or is not a file this
  // back end reads.
  virtual bool Open(const std::string& path, FbxStatus& status) = 0;
  // Fills the scene from the opened file. The IO settings carry the import options (the
  // password among them).
  virtual bool Import(FbxScene& scene, const FbxIOSettings* settings, FbxStatus& status) = 0;
  virtual bool IsFBX() const { return true; }
  // The version of the opened file, e.g. 7400.
  virtual int FileVersion() const { return 0; }
};
using FbxImportBackendFactory = std::function<std::unique_ptr<FbxImportBackend>()>;
// Replaces the back end of importers initialised from now on; an empty factory restores the kit's
// own reader.
void FbxSetImportBackendFactory(FbxImportBackendFactory factory);
std::unique_ptr<FbxImportBackend> FbxMakeDefaultImportBackend();

class FbxImporter {
 public:
  static FbxImporter* Create(FbxManager* manager, const char* name);
  // Opens a file: format -1 detects it from the file. False when the file cannot be opened.
  bool Initialize(const char* path, int fileFormat = -1, FbxIOSettings* settings = nullptr);
  // Reads the opened file into the scene. False on failure, with the status telling why
  // (ePasswordError for a password-protected file).
  bool Import(FbxScene* scene, bool nonBlocking = false);
  bool IsFBX() const { return backend_ && backend_->IsFBX(); }
  void GetFileVersion(int& major, int& minor, int& revision) const;
  FbxStatus& GetStatus() { return status_; }
  FbxIOSettings* GetIOSettings() const { return settings_; }
  void Destroy();

 private:
  explicit FbxImporter(FbxManager* manager) : manager_(manager) {}
  friend class FbxManager;
  FbxManager* manager_;
  FbxIOSettings* settings_ = nullptr;
  std::unique_ptr<FbxImportBackend> backend_;
  FbxStatus status_;
};

class FbxExporter {
 public:
  static FbxExporter* Create(FbxManager* manager, const char* name);
  // Opens the file for writing with a writer format of the registry (-1: the native writer).
  // False when the format is unknown or the file cannot be created.
  bool Initialize(const char* path, int fileFormat = -1, FbxIOSettings* settings = nullptr);
  // Writes into a file the caller has already opened for writing: Export writes every byte through
  // the descriptor, from the start of the file, and never opens a file by name, so whatever takes
  // the file's name meanwhile is not written. The descriptor stays the caller's to close. False
  // when the format is unknown or the descriptor is not open for writing.
  bool Initialize(int fileDescriptor, int fileFormat = -1, FbxIOSettings* settings = nullptr);
  // Writes the scene; true when the whole file was written.
  bool Export(FbxScene* scene, bool nonBlocking = false);
  // The file version to write (7100 to 7700). By default a scene read from a file is written in
  // the version of that file, so that what only that version holds is read back as it was, and a
  // new scene in 7400. A version that would hide what the scene holds from readers is refused by
  // Export (see versionChangeProblem).
  bool SetFileExportVersion(int version);
  FbxStatus& GetStatus() { return status_; }
  void Destroy();

 private:
  explicit FbxExporter(FbxManager* manager) : manager_(manager) {}
  friend class FbxManager;
  FbxManager* manager_;
  FbxIOSettings* settings_ = nullptr;
  bool checkFormat(int& fileFormat);
  std::string path_;
  int fd_ = -1;  // a file handed to Initialize, written in place of path_
  int format_ = 0;
  int version_ = 0;  // 0: the scene's own
  bool ready_ = false;
  FbxStatus status_;
};

// Checks that a scene's data is consistent enough to be used.
class FbxSceneCheckUtility {
 public:
  enum ECheckMode {
    eCheckCycles = 1,
    eCheckAnimationEmptyLayers = 2,
    eCheckAnimatioCurveData = 4,
    eCheckAnimationData = 6,
    eCheckGeometryData = 8,
    eCheckOtherData = 16,
    eCkeckData = 30,
  };
  FbxSceneCheckUtility(const FbxScene* scene, FbxStatus* status = nullptr,
                       std::vector<FbxString>* details = nullptr);
  // True when the scene passes every check of the mode; the problems found go to the details.
  bool Validate(int mode = eCkeckData);

 private:
  void report(const std::string& problem);
  const FbxScene* scene_;
  FbxStatus* status_;
  std::vector<FbxString>* details_;
  bool ok_ = true;
};

// The scene layer's own entry points, used by the importer and exporter and by tools and tests.
struct SceneReadResult {
  bool ok = false;
  FbxStatus::EStatusCode code = FbxStatus::eSuccess;
  std::string error;
};
// Fills an empty scene from a document.
SceneReadResult readScene(Document doc, FbxScene& scene);
// Builds the document of a scene, in a file version (0: the version of the file the scene was read
// from, 7400 for a new scene).
Document writeScene(FbxScene& scene, uint32_t version = 0);
uint32_t sceneFileVersion(const FbxScene& scene);
// Writes a scene to a file in options.version (0: as writeScene). Its large arrays (key times and
// values, vertices, ...) are lent to the document for the write instead of copied, so a scene of
// tens of millions of keys is not held twice; the scene is as it was afterwards. `check` sees the
// document before it is written: a text it returns is the reason not to write (returned as the
// error; no file is written).
ReadResult writeSceneFile(FbxScene& scene, const std::string& path, const WriteOptions& options,
                          const std::function<std::string(const Document&)>& check = {});
// The same into a file already open for writing, through its descriptor only (writeDocumentFile).
ReadResult writeSceneFile(FbxScene& scene, int fd, const WriteOptions& options,
                          const std::function<std::string(const Document&)>& check = {});

}  // namespace kinolyt::fbx
