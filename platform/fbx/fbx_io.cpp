/*
 * Connects the kit's document reader and writer to an SDK-style importer, exporter and scene
 * checker. An importer takes its back end from a replaceable factory and falls back to the file
 * back end. That back end maps the file and accepts binary or ASCII FBX in Open, then parses the
 * document and the scene in Import, which needs a successful Initialize first. The exporter checks
 * the format and destination in Initialize and does all writing in Export, where it refuses a
 * version change that would drop blend shapes. The scene check walks every scene member once for
 * each enabled mode bit and reports each problem it finds.
 */
#include "platform/fbx/fbx_io.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <unordered_set>

#include "platform/fbx/fbx_animation.h"
#include "platform/fbx/fbx_mapped_file.h"
#include "platform/fbx/fbx_node.h"
#include "platform/fbx/fbx_pose.h"

namespace kinolyt::fbx {

// ---------------------------------------------------------------------------------------------
// The kit's own import back end.

namespace {

// The mapping made in Open stays with the back end, so Import parses the bytes mapped at Open.
class FileImportBackend : public FbxImportBackend {
 public:
  bool Open(const std::string& path, FbxStatus& status) override {
    std::string error;
    if (!file_.open(path, error)) {
      status.SetCode(FbxStatus::eFailure, error);
      return false;
    }
    path_ = path;
    std::span<const uint8_t> bytes = file_.bytes();
    if (isBinaryFbx(bytes)) {
      // The version is the four bytes after the 23-byte signature (20 characters, a zero, 0x1a and
      // a zero), copied in host byte order. A binary file shorter than 27 bytes keeps version 0.
      if (bytes.size() >= 27) std::memcpy(&version_, bytes.data() + 23, 4);
      return true;
    }
    // ASCII FBX starts with comments or an element name: accept text that looks like one.
    size_t n = std::min<size_t>(bytes.size(), 4096);
    std::string_view head(reinterpret_cast<const char*>(bytes.data()), n);
    if (head.find("FBXHeaderExtension") != std::string_view::npos || head.find("; FBX") != std::string_view::npos) {
      // ASCII files get 7400 until Import reads the version the document declares.
      version_ = 7400;
      return true;
    }
    // The mapping is released at once on refusal, and Initialize then drops this back end.
    file_.close();
    status.SetCode(FbxStatus::eInvalidFile, path + " is not an FBX file");
    return false;
  }

  bool Import(FbxScene& scene, const FbxIOSettings*, FbxStatus& status) override {
    Document doc;
    ReadResult r = readDocument(file_.bytes(), doc);
    if (!r.ok) {
      // The version status is chosen from the text of the reader's message, so it depends on that
      // message keeping this prefix.
      bool version = r.error.starts_with("unsupported FBX version");
      status.SetCode(version ? FbxStatus::eInvalidFileVersion : FbxStatus::eInvalidFile, path_ + ": " + r.error);
      return false;
    }
    // Replaces the version guessed in Open with the one the document declares.
    version_ = static_cast<int>(doc.version);
    // The document is moved into readScene, so it cannot be used after this call.
    SceneReadResult s = readScene(std::move(doc), scene);
    if (!s.ok) {
      status.SetCode(s.code, path_ + ": " + s.error);
      return false;
    }
    status.Clear();
    return true;
  }

  int FileVersion() const override { return version_; }

 private:
  std::string path_;
  MappedFile file_;
  int version_ = 0;
};

// Made when the library loads, not on first use: importers run on task threads, and what those
// read must exist before the SDK's registries, which stop every task first when the program ends.
constinit std::mutex gFactoryMutex;
FbxImportBackendFactory gFactory;  // guarded by gFactoryMutex

}  // namespace

void FbxSetImportBackendFactory(FbxImportBackendFactory f) {
  std::lock_guard<std::mutex> lock(gFactoryMutex);
  // Only importers initialised after this call use the new factory; one already initialised keeps
  // its back end.
  gFactory = std::move(f);
}

std::unique_ptr<FbxImportBackend> FbxMakeDefaultImportBackend() { return std::make_unique<FileImportBackend>(); }

// ---------------------------------------------------------------------------------------------
// Importer

FbxImporter* FbxImporter::Create(FbxManager* manager, const char*) {
  // The manager owns the importer; without a manager nothing is created and null is returned.
  return manager ? manager->own(new FbxImporter(manager)) : nullptr;
}

void FbxImporter::Destroy() { manager_->release(this); }

bool FbxImporter::Initialize(const char* path, int fileFormat, FbxIOSettings* settings) {
  settings_ = settings ? settings : manager_->GetIOSettings();
  // The old back end is dropped first, so an Initialize that fails leaves the importer
  // uninitialised and Import refuses to run.
  backend_.reset();
  if (!path || !*path) {
    status_.SetCode(FbxStatus::eInvalidParameter, "no file name");
    return false;
  }
  // Only -1 and 0 are accepted as reader formats.
  if (fileFormat != -1 && fileFormat != 0) {
    status_.SetCode(FbxStatus::eInvalidParameter, "unknown reader format " + std::to_string(fileFormat));
    return false;
  }
  {
    std::lock_guard<std::mutex> lock(gFactoryMutex);
    // The factory is called under the lock. It must not set the factory itself, because std::mutex
    // is not recursive.
    if (gFactory) backend_ = gFactory();
  }
  // A factory that is unset or returns null falls back to the kit's file back end.
  if (!backend_) backend_ = FbxMakeDefaultImportBackend();
  // The status is cleared before Open, so afterwards it holds only what Open reports.
  status_.Clear();
  if (!backend_->Open(path, status_)) {
    backend_.reset();
    return false;
  }
  return true;
}

bool FbxImporter::Import(FbxScene* scene, bool) {
  if (!backend_) {
    status_.SetCode(FbxStatus::eFailure, "the importer is not initialised");
    return false;
  }
  if (!scene) {
    status_.SetCode(FbxStatus::eInvalidParameter, "no scene");
    return false;
  }
  status_.Clear();
  return backend_->Import(*scene, settings_, status_);
}

void FbxImporter::GetFileVersion(int& major, int& minor, int& revision) const {
  // For example, 7400 gives 7, 4 and 0, and 7500 gives 7, 5 and 0; without a back end all three
  // are 0.
  int v = backend_ ? backend_->FileVersion() : 0;
  major = v / 1000;
  minor = (v / 100) % 10;
  revision = v % 100;
}

// ---------------------------------------------------------------------------------------------
// Exporter

FbxExporter* FbxExporter::Create(FbxManager* manager, const char*) {
  return manager ? manager->own(new FbxExporter(manager)) : nullptr;
}

void FbxExporter::Destroy() { manager_->release(this); }

bool FbxExporter::SetFileExportVersion(int version) {
  // Versions outside 7100 to 7700 are refused, and the earlier setting is kept.
  if (version < 7100 || version > 7700) return false;
  version_ = version;
  return true;
}

bool FbxExporter::checkFormat(int& fileFormat) {
  FbxIOPluginRegistry* registry = manager_->GetIOPluginRegistry();
  // The resolved format is written back through the reference, so Initialize stores the actual
  // writer format rather than -1.
  if (fileFormat == -1) fileFormat = registry->GetNativeWriterFormat();
  if (fileFormat < 0 || fileFormat >= registry->GetWriterFormatCount()) {
    status_.SetCode(FbxStatus::eInvalidParameter, "unknown writer format " + std::to_string(fileFormat));
    return false;
  }
  return true;
}

bool FbxExporter::Initialize(const char* path, int fileFormat, FbxIOSettings* settings) {
  // Cleared first, so a failed call leaves the exporter unready and forgets a descriptor from an
  // earlier Initialize.
  ready_ = false;
  fd_ = -1;
  settings_ = settings ? settings : manager_->GetIOSettings();
  if (!path || !*path) {
    status_.SetCode(FbxStatus::eInvalidParameter, "no file name");
    return false;
  }
  if (!checkFormat(fileFormat)) return false;
  // The file is created here, so that a path that cannot be written fails now.
  std::FILE* f = std::fopen(path, "wb");
  if (!f) {
    status_.SetCode(FbxStatus::eFailure, std::string("cannot create ") + path + ": " + std::strerror(errno));
    return false;
  }
  std::fclose(f);
  path_ = path;
  format_ = fileFormat;
  ready_ = true;
  status_.Clear();
  return true;
}

bool FbxExporter::Initialize(int fileDescriptor, int fileFormat, FbxIOSettings* settings) {
  ready_ = false;
  fd_ = -1;
  settings_ = settings ? settings : manager_->GetIOSettings();
  if (!checkFormat(fileFormat)) return false;
  // F_GETFL gives -1 for a descriptor that is not open, and the access-mode test rejects read-only
  // descriptors. Write-only and read-write descriptors are accepted.
  const int flags = ::fcntl(fileDescriptor, F_GETFL);
  if (flags == -1 || (flags & O_ACCMODE) == O_RDONLY) {
    status_.SetCode(FbxStatus::eInvalidParameter,
                    "file descriptor " + std::to_string(fileDescriptor) + " is not open for writing");
    return false;
  }
  // Export picks the descriptor route because fd_ is set, so the stale path is cleared.
  path_.clear();
  fd_ = fileDescriptor;
  format_ = fileFormat;
  ready_ = true;
  status_.Clear();
  return true;
}

bool FbxExporter::Export(FbxScene* scene, bool) {
  if (!ready_) {
    status_.SetCode(FbxStatus::eFailure, "the exporter is not initialised");
    return false;
  }
  if (!scene) {
    status_.SetCode(FbxStatus::eInvalidParameter, "no scene");
    return false;
  }
  // A version_ of 0 means none was set, so the scene is written with the version it was read with.
  const uint32_t version = version_ ? static_cast<uint32_t>(version_) : sceneFileVersion(*scene);
  WriteOptions options;
  // Format 1 selects ASCII; every other accepted format writes binary.
  options.format = format_ == 1 ? FileFormat::Ascii : FileFormat::Binary;
  options.version = version;
  bool refused = false;
  // The check runs only when a version was set explicitly, and compares the scene's own version
  // with it. refused records whether it found a problem, which is how a refusal is told apart from
  // a write failure below.
  auto check = [&](const Document& doc) -> std::string {
    if (version_ == 0) return {};
    std::string problem = versionChangeProblem(doc, sceneFileVersion(*scene), version);
    refused = !problem.empty();
    return problem;
  };
  ReadResult r = fd_ >= 0 ? writeSceneFile(*scene, fd_, options, check) : writeSceneFile(*scene, path_, options, check);
  // A refusal is reported as an invalid parameter rather than a failure, with the result's error
  // text.
  if (refused) {
    status_.SetCode(FbxStatus::eInvalidParameter, r.error);
    return false;
  }
  if (!r.ok) {
    status_.SetCode(FbxStatus::eFailure, r.error);
    return false;
  }
  status_.Clear();
  return true;
}

// ---------------------------------------------------------------------------------------------
// Scene check

FbxSceneCheckUtility::FbxSceneCheckUtility(const FbxScene* scene, FbxStatus* status, std::vector<FbxString>* details)
    : scene_(scene), status_(status), details_(details) {}

void FbxSceneCheckUtility::report(const std::string& problem) {
  // Once false, ok_ stays false until the next Validate.
  ok_ = false;
  if (details_) details_->emplace_back(problem);
}

namespace {

const Element* childOf(const std::vector<Element>& children, const char* name) {
  for (const Element& e : children)
    if (e.name == name) return &e;
  return nullptr;
}

std::string describe(const FbxObject* o) {
  return std::string(o->elementName()) + " \"" + o->GetName() + "\" (" + std::to_string(o->GetUniqueID()) + ")";
}

}  // namespace

bool FbxSceneCheckUtility::Validate(int mode) {
  // Reset so that each call reports only its own findings; entries in details are appended and
  // never cleared here.
  ok_ = true;
  if (!scene_) {
    report("no scene");
    if (status_) status_->SetCode(FbxStatus::eInvalidParameter, "no scene");
    return false;
  }
  const auto& members = scene_->members();
  if (mode & eCheckCycles) {
    for (FbxObject* o : members) {
      auto* n = dynamic_cast<FbxNode*>(o);
      if (!n) continue;
      size_t steps = 0;
      // The walk is bounded by the member count. Finding more parents than there are members means
      // the chain repeats, and the bound keeps a cycle from looping forever. With 3 members and A
      // and B each the parent of the other, the walk from A reaches 4 steps and reports.
      for (FbxNode* p = n->GetParent(); p && steps <= members.size(); p = p->GetParent()) ++steps;
      if (steps > members.size()) report(describe(n) + " is its own ancestor");
    }
  }
  if (mode & eCheckAnimationEmptyLayers) {
    for (FbxObject* o : members) {
      // A stack is checked for layers among its sources, and a layer for stacks among its
      // destinations.
      if (auto* stack = dynamic_cast<FbxAnimStack*>(o); stack && stack->GetSrcObjectCount<FbxAnimLayer>() == 0)
        report(describe(stack) + " has no animation layer");
      if (auto* layer = dynamic_cast<FbxAnimLayer*>(o); layer && layer->GetDstObjectCount<FbxAnimStack>() == 0)
        report(describe(layer) + " belongs to no animation stack");
    }
  }
  if (mode & eCheckAnimatioCurveData) {
    for (FbxObject* o : members) {
      auto* curve = dynamic_cast<FbxAnimCurve*>(o);
      if (!curve) continue;
      size_t nt = 0, nv = 0;
      // When the time and value counts differ the keys do not pair up, so the per-key tests are
      // skipped.
      if (!curve->keyArraysMatch(nt, nv)) {
        report(describe(curve) + " has " + std::to_string(nt) + " key times and " + std::to_string(nv) + " values");
        continue;
      }
      int n = curve->KeyGetCount();
      for (int k = 0; k < n; ++k) {
        // Times must strictly increase, so two keys at the same time are reported. Each curve
        // reports at most its first key problem.
        if (k > 0 && curve->KeyGetTime(k) <= curve->KeyGetTime(k - 1)) {
          report(describe(curve) + " has key times out of order at key " + std::to_string(k));
          break;
        }
        // isfinite rejects infinities as well as NaN.
        if (!std::isfinite(curve->KeyGetValue(k))) {
          report(describe(curve) + " has a value that is not a number at key " + std::to_string(k));
          break;
        }
      }
    }
  }
  if (mode & eCheckGeometryData) {
    for (FbxObject* o : members) {
      if (auto* mesh = dynamic_cast<FbxMesh*>(o)) {
        int points = mesh->GetControlPointsCount();
        bool bad = false;
        // bad stops both loops after the first out-of-range index, so each mesh gives at most one
        // such message.
        for (int p = 0; p < mesh->GetPolygonCount() && !bad; ++p)
          for (int v = 0; v < mesh->GetPolygonSize(p) && !bad; ++v) {
            int index = mesh->GetPolygonVertex(p, v);
            if (index < 0 || index >= points) {
              report(describe(mesh) + " polygon " + std::to_string(p) + " uses control point " +
                     std::to_string(index) + " of " + std::to_string(points));
              bad = true;
            }
          }
        // The raw Vertices array holds x, y, z triples, so its length must divide by 3.
        if (const Element* v = childOf(mesh->extraElements(), "Vertices");
            v && !v->values.empty() && v->values[0].arraySize() % 3 != 0)
          report(describe(mesh) + " has a vertex array whose length is not a multiple of 3");
      }
      if (auto* shape = dynamic_cast<FbxShape*>(o)) {
        const Element* idx = childOf(shape->extraElements(), "Indexes");
        const Element* vtx = childOf(shape->extraElements(), "Vertices");
        size_t ni = (idx && !idx->values.empty()) ? idx->values[0].arraySize() : 0;
        size_t nv = (vtx && !vtx->values.empty()) ? vtx->values[0].arraySize() : 0;
        // Each index needs three coordinates, so 4 indexes need 12 vertex values. A shape with
        // neither element counts 0 and 0 and passes.
        if (nv != 3 * ni) report(describe(shape) + " has " + std::to_string(ni) + " indexes and " +
                                 std::to_string(nv) + " vertex values");
        FbxGeometry* base = shape->GetBaseGeometry();
        if (base && idx && !idx->values.empty()) {
          int points = base->GetControlPointsCount();
          // The indexes are converted to int32 whatever their stored type, then each must name a
          // control point of the base geometry.
          for (int32_t i : idx->values[0].toInt32s())
            if (i < 0 || i >= points) {
              report(describe(shape) + " moves control point " + std::to_string(i) + " of " + std::to_string(points));
              break;
            }
        }
      }
    }
  }
  if (mode & eCheckOtherData) {
    // A set of the members makes each pose-entry lookup constant time.
    std::unordered_set<const FbxObject*> inScene(members.begin(), members.end());
    for (FbxObject* o : members) {
      if (auto* pose = dynamic_cast<FbxPose*>(o)) {
        for (int i = 0; i < pose->GetCount(); ++i)
          if (!pose->GetNode(i) || !inScene.count(pose->GetNode(i))) {
            report(describe(pose) + " entry " + std::to_string(i) + " names no node of the scene");
            break;
          }
      }
      if (auto* node = dynamic_cast<FbxNode*>(o)) {
        FbxDouble3 t = node->LclTranslation.Get(), r = node->LclRotation.Get(), s = node->LclScaling.Get();
        for (int i = 0; i < 3; ++i)
          if (!std::isfinite(t[i]) || !std::isfinite(r[i]) || !std::isfinite(s[i])) {
            report(describe(node) + " has a transform value that is not a number");
            break;
          }
      }
    }
  }
  // The status, when one is given, ends either cleared or as eSceneCheckFail; the individual
  // messages go only to details.
  if (status_) {
    if (ok_)
      status_->Clear();
    else
      status_->SetCode(FbxStatus::eSceneCheckFail, "the scene check found problems");
  }
  return ok_;
}

}  // namespace kinolyt::fbx
