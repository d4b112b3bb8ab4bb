// Reading a raw capture file: the header with its checks, the frames' records into four lists,
// the frame-rate estimate and the reader's progress. Used by DataImport's worker and by the
// fuzz target; reads from any input stream.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <istream>
#include <vector>

#include "sdk/files/large_block.h"
#include "sdk/files/recording_format.h"
#include "sdk/files/task_progress.h"

namespace kinolyt {

// A list of raw records; large lists live in huge pages (large_block.h).
template <class Record>
using RecordList = std::vector<Record, LargeBlockAllocator<Record>>;

// The raw records of a take, in file order.
struct RawRecords {
  RecordList<BodyRecord> body;
  RecordList<HandRecord> right;
  RecordList<HandRecord> left;
  RecordList<FaceRecord> face;

  // Empties the four lists and releases their storage.
  void clear();
};

enum class HeaderResult {
  kOk,
  kShort,          // fewer than 11,892 bytes
  kBadDataType,    // DATATYPE is not one of the two tags
  kBadDataSource,  // DATASOURCE is not one of the five tags
};

// Reads and descrambles the header. dataType and dataSource get the codes of the header's tags
// (0 where a tag is not known); on kShort both are 0 and `header` is left as it was.
HeaderResult readRecordingHeader(std::istream& in, MotionFileHeader& header, int32_t& dataType,
                                 int32_t& dataSource);

// What the frame loop counted: passes m (the pass that hit the end included), rate frames n and
// the sum s of their frame rates (the first 1,000 passes only).
struct ReadCounters {
  int64_t passes = 0;
  int64_t rateFrames = 0;
  double rateSum = 0.0;
};

inline constexpr int64_t kRateEstimateFrames = 1000;

// Reads the frames that follow the header until the input ends or `running` is cleared, each
// record descrambled and appended to its list; a frame cut short keeps the records of it already
// read. After each complete frame the progress is updated (readerProgress) and `afterFrame` (when
// set) is called with the number of frames read so far.
ReadCounters readRecordingFrames(std::istream& in, int32_t dataSource, RawRecords& records,
                                 const std::atomic<uint8_t>& running, TaskProgressCell* progress,
                                 const std::function<void(int64_t framesRead)>& afterFrame = {});

// The reader's progress after `passes` complete frames, from the previous value: m x 0.01 while
// below 0.03, then int(m / (m + 10,000) x 70) x 0.01 whenever that is larger; never 0.70.
float readerProgress(float previous, int64_t passes);

// Seconds per frame: n / s; 0 for a take without frames; 1/60 when every frame rate was 0.
double frameTimeOf(const ReadCounters& counters);

// The reader's diagnostics on the console: one line per body record (index, frame index, root in
// metres), then the counters and the frame time.
void printReadDiagnostics(const RawRecords& records, const ReadCounters& counters, double frameTime);

}  // namespace kinolyt
