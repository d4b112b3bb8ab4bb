// Throughput of the FBX kit on a large animated file (a 74-joint skeleton with 186 curves of
// 20,000 keys each, about 200 seconds at 100 frames per second): reading into a document, reading
// into a scene, writing, and the same file read by Assimp in the same run. Prints the ratio of
// the kit's scene read speed to Assimp's at the end.
#include <assimp/Importer.hpp>
#include <assimp/scene.h>
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <utility>

#include "platform/fbx/fbx_kit.h"

using namespace kinolyt::fbx;

namespace {

constexpr int kJoints = 74;
constexpr int kKeys = 20000;

struct BigFile {
  std::string path;
  size_t bytes = 0;
  BigFile() {
    path = (std::filesystem::temp_directory_path() / ("kinolyt_fbx_bench_" + std::to_string(getpid()) + ".fbx")).string();
    // The file is built in a child process, so that the measured process starts with a heap that
    // has not held the building scene.
    pid_t child = fork();
    if (child == 0) {
      build(path);
      _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    bytes = std::filesystem::file_size(path);
  }
  static void build(const std::string& path) {
    FbxManager* m = FbxManager::Create();
    FbxScene* s = FbxScene::Create(m, "My Scene");
    FbxAnimStack* stack = FbxAnimStack::Create(s, "Animation Stack");
    FbxAnimLayer* layer = FbxAnimLayer::Create(s, "Animation Layer");
    stack->AddMember(layer);
    FbxNode* parent = s->GetRootNode();
    for (int j = 0; j < kJoints; ++j) {
      std::string name = "Joint" + std::to_string(j);
      FbxSkeleton* attr = FbxSkeleton::Create(s, name.c_str());
      attr->SetSkeletonType(j == 0 ? FbxSkeleton::eRoot : FbxSkeleton::eLimbNode);
      FbxNode* node = FbxNode::Create(s, name.c_str());
      node->SetNodeAttribute(attr);
      node->LclTranslation.Set(FbxDouble3(0, 10, 0));
      // A few long chains, like a skeleton's limbs.
      (j % 8 == 0 ? s->GetRootNode() : parent)->AddChild(node);
      parent = node;
      int channels = j == 0 ? 2 : 1;
      for (int c = 0; c < channels; ++c)
        for (const char* axis : {"X", "Y", "Z"}) {
          FbxAnimCurve* curve = (c == 1 ? node->LclTranslation : node->LclRotation).GetCurve(layer, axis, true);
          curve->KeyModifyBegin();
          FbxTime t;
          for (int k = 0; k < kKeys; ++k) {
            t.SetSecondDouble(k / 100.0);
            int i = curve->KeyAdd(t);
            curve->KeySetValue(i, static_cast<float>(40.0 * std::sin(k * 0.013 + j + axis[0])));
            curve->KeySetInterpolation(i, FbxAnimCurveDef::eInterpolationCubic);
          }
          curve->KeyModifyEnd();
        }
    }
    FbxExporter* e = FbxExporter::Create(m, "");
    e->Initialize(path.c_str(), 0, nullptr);
    e->Export(s);
    m->Destroy();
  }
  ~BigFile() { std::filesystem::remove(path); }
};

const BigFile& bigFile() {
  static BigFile f;
  return f;
}

void BM_KitReadDocument(benchmark::State& state) {
  const BigFile& f = bigFile();
  for (auto _ : state) {
    Document doc;
    ReadResult r = readDocumentFile(f.path, doc);
    if (!r.ok) state.SkipWithError(r.error.c_str());
    benchmark::DoNotOptimize(doc.roots.size());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.bytes));
}

void BM_KitReadScene(benchmark::State& state) {
  const BigFile& f = bigFile();
  for (auto _ : state) {
    FbxManager* m = FbxManager::Create();
    FbxScene* s = FbxScene::Create(m, "My Scene");
    FbxImporter* importer = FbxImporter::Create(m, "");
    if (!importer->Initialize(f.path.c_str(), -1, nullptr) || !importer->Import(s))
      state.SkipWithError(importer->GetStatus().GetErrorString());
    // Touch the keys of one curve so that the measured read includes decoding them.
    benchmark::DoNotOptimize(s->GetSrcObject<FbxAnimCurve>(0)->KeyGetCount());
    m->Destroy();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.bytes));
}

void BM_KitReadSceneAllKeys(benchmark::State& state) {
  const BigFile& f = bigFile();
  for (auto _ : state) {
    FbxManager* m = FbxManager::Create();
    FbxScene* s = FbxScene::Create(m, "My Scene");
    FbxImporter* importer = FbxImporter::Create(m, "");
    importer->Initialize(f.path.c_str(), -1, nullptr);
    importer->Import(s);
    int64_t keys = 0;
    for (int i = 0; i < s->GetSrcObjectCount<FbxAnimCurve>(); ++i) keys += s->GetSrcObject<FbxAnimCurve>(i)->KeyGetCount();
    benchmark::DoNotOptimize(keys);
    m->Destroy();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.bytes));
}

void BM_KitWrite(benchmark::State& state) {
  const BigFile& f = bigFile();
  FbxManager* m = FbxManager::Create();
  FbxScene* s = FbxScene::Create(m, "My Scene");
  FbxImporter* importer = FbxImporter::Create(m, "");
  importer->Initialize(f.path.c_str(), -1, nullptr);
  importer->Import(s);
  // Every curve as if it had just been keyed, so that its arrays are built and compressed again.
  for (int i = 0; i < s->GetSrcObjectCount<FbxAnimCurve>(); ++i) {
    FbxAnimCurve* c = s->GetSrcObject<FbxAnimCurve>(i);
    c->KeySetValue(0, c->KeyGetValue(0));
  }
  std::string out = f.path + ".out.fbx";
  for (auto _ : state) {
    FbxExporter* e = FbxExporter::Create(m, "");
    if (!e->Initialize(out.c_str(), 0, nullptr) || !e->Export(s)) state.SkipWithError("export failed");
    e->Destroy();
    state.PauseTiming();
    for (int i = 0; i < s->GetSrcObjectCount<FbxAnimCurve>(); ++i) {
      FbxAnimCurve* c = s->GetSrcObject<FbxAnimCurve>(i);
      c->KeySetValue(0, c->KeyGetValue(0));
    }
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.bytes));
  std::filesystem::remove(out);
  m->Destroy();
}

void BM_AssimpRead(benchmark::State& state) {
  const BigFile& f = bigFile();
  for (auto _ : state) {
    Assimp::Importer importer;
    const aiScene* s = importer.ReadFile(f.path, 0);
    if (!s) state.SkipWithError(importer.GetErrorString());
    benchmark::DoNotOptimize(s);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.bytes));
}

void BM_KeyAppend(benchmark::State& state) {
  const int64_t n = state.range(0);
  for (auto _ : state) {
    FbxManager* m = FbxManager::Create();
    FbxScene* s = FbxScene::Create(m, "s");
    FbxAnimCurve* c = FbxAnimCurve::Create(s, "");
    FbxTime t;
    for (int64_t k = 0; k < n; ++k) {
      c->KeyModifyBegin();
      t.SetSecondDouble(static_cast<double>(k) / 100.0);
      int i = c->KeyAdd(t);
      c->KeySetValue(i, static_cast<float>(k));
      c->KeySetInterpolation(i, FbxAnimCurveDef::eInterpolationCubic);
      c->KeyModifyEnd();
    }
    benchmark::DoNotOptimize(c->KeyGetCount());
    m->Destroy();
  }
  state.SetItemsProcessed(state.iterations() * n);
}

// Scene read time of a file with many small objects whose ids are scattered over the 64-bit range,
// as other tools write them, all children of the root: it should grow in proportion to the object
// count.
void BM_KitReadSceneManyObjects(benchmark::State& state) {
  const int64_t n = state.range(0);
  Document doc;
  doc.roots.emplace_back("Objects");
  doc.roots.emplace_back("Connections");
  Element& objects = doc.roots[0];
  Element& connections = doc.roots[1];
  uint64_t id = 0x2545F4914F6CDD1Dull;
  for (int64_t i = 0; i < n; ++i) {
    id ^= id << 13;
    id ^= id >> 7;
    id ^= id << 17;
    const int64_t objectId = static_cast<int64_t>(id >> 2) + 1;
    std::string name = "Node" + std::to_string(i) + std::string("\0\1Model", 7);
    objects.add("Model", {Value::int64(objectId), Value::string(name), Value::string("Null")});
    connections.add("C", {Value::string("OO"), Value::int64(objectId), Value::int64(0)});
  }
  const std::string bytes = writeDocument(doc);
  const std::span<const uint8_t> view(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  for (auto _ : state) {
    Document read;
    if (!readDocument(view, read).ok) state.SkipWithError("read failed");
    FbxManager* m = FbxManager::Create();
    FbxScene* s = FbxScene::Create(m, "My Scene");
    if (!readScene(std::move(read), *s).ok) state.SkipWithError("scene failed");
    benchmark::DoNotOptimize(s->GetSrcObjectCount());
    m->Destroy();
  }
  state.SetItemsProcessed(state.iterations() * n);
  state.SetComplexityN(n);
}

BENCHMARK(BM_KitReadDocument)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_KitReadScene)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_KitReadSceneAllKeys)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_KitWrite)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_AssimpRead)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_KeyAppend)->Arg(10'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KitReadSceneManyObjects)->RangeMultiplier(4)->Range(25'000, 400'000)->Complexity()->Unit(benchmark::kMillisecond);

// Prints the usual table, then the read speed of the kit against Assimp's. With repetitions the
// ratios come from the mean rows (the other aggregate rows hold a median, a deviation and a
// coefficient of variation, not a time per run); without them from the mean of the runs.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      std::string name = r.benchmark_name();
      name = name.substr(0, name.find('/'));
      if (r.error_occurred) continue;
      if (r.run_type == Run::RT_Aggregate) {
        if (r.aggregate_name == "mean") means_[name] = r.GetAdjustedRealTime();
      } else if (r.iterations > 0) {
        runs_[name].first += r.GetAdjustedRealTime();
        runs_[name].second += 1;
      }
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    const double assimp = timeOf("BM_AssimpRead");
    if (assimp <= 0) return;
    std::printf("\nfile: %.1f MB\n", static_cast<double>(bigFile().bytes) / 1e6);
    for (const char* name : {"BM_KitReadDocument", "BM_KitReadScene", "BM_KitReadSceneAllKeys"}) {
      const double kit = timeOf(name);
      if (kit > 0) std::printf("%s is %.2f times as fast as Assimp's read\n", name, assimp / kit);
    }
  }

 private:
  // The mean time of a benchmark, 0 when it did not run.
  double timeOf(const std::string& name) const {
    auto mean = means_.find(name);
    if (mean != means_.end()) return mean->second;
    auto run = runs_.find(name);
    return run != runs_.end() && run->second.second > 0 ? run->second.first / run->second.second : 0.0;
  }

  std::map<std::string, double> means_;
  std::map<std::string, std::pair<double, int>> runs_;  // sum of the runs' times, number of runs
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bigFile();
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
