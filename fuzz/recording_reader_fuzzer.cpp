// Raw capture files from anywhere: the header checks, the record reader, the frame-rate estimate,
// the computation of every frame and its conversion for callers must hold for any bytes.
//
// An input of a whole header's size or more is read as a file. A shorter input is read as the
// records behind a valid header whose data source its first byte chooses, so that short inputs
// reach the records and the computation too.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>

#include "sdk/api/KinolytSDK_DataRead.h"
#include "sdk/files/mocap_conversion.h"
#include "sdk/files/recording_format.h"
#include "sdk/files/recording_reader.h"
#include "sdk/files/take_compute.h"

namespace {

using namespace kinolyt;

class ConvertingSink : public FrameSink {
 public:
  // Each computed frame in one of the conventions; the copies that fill gaps repeat the frame
  // before them and are not converted again.
  void append(const ImportedFrame& frame) override {
    if (frame.measured == 0) return;
    const int type = count_++ % 3;
    importedFrameToMocapData(frame, data_, type, type == 1 ? 4 : 2);
  }
  void progress(size_t, size_t) override {}

 private:
  MocapData data_{};
  int count_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes;
  if (size >= kRecordingHeaderBytes) {
    bytes.assign(reinterpret_cast<const char*>(data), size);
  } else {
    static MotionFileHeader header;
    setDefaultHeader(header);
    const int32_t source = size > 0 ? 1 + data[0] % 5 : 1;
    setFieldText(header.dataSource, kDataSourceTags[source]);
    setFieldText(header.dataType, kDataTypeTags[DataType::Motion]);
    for (int j = 0; j < kBodyJointCount; ++j) header.tposeBody[j][2] = 950 - 40 * j;
    uint8_t scrambled[kRecordingHeaderBytes];
    std::memcpy(scrambled, &header, sizeof header);
    applyRecordingKeystream(kHeaderKeystream, scrambled, sizeof scrambled);
    bytes.assign(reinterpret_cast<const char*>(scrambled), sizeof scrambled);
    if (size > 1) bytes.append(reinterpret_cast<const char*>(data + 1), size - 1);
  }
  std::istringstream in(bytes, std::ios::binary);
  MotionFileHeader header;
  int32_t type = 0;
  int32_t source = 0;
  if (readRecordingHeader(in, header, type, source) != HeaderResult::kOk) return 0;
  RawRecords records;
  std::atomic<uint8_t> running{1};
  TaskProgressCell progress;
  const ReadCounters counters = readRecordingFrames(in, source, records, running, &progress);
  (void)frameTimeOf(counters);
  TposeSet file;
  fileTposeOf(header, file);
  ConvertingSink sink;
  computeTake(records, source, 0.0, file, file, running, sink);
  return 0;
}
