/*
 * Reads a raw capture file. readRecordingHeader descrambles and checks the header, leaving the
 * stream at the first frame. readRecordingFrames then reads, frame after frame, the records of
 * that data source, descrambling each with its kind's keystream until input runs short or
 * `running` turns 0. It sums the frame rates of the first frames, from which frameTimeOf derives
 * seconds per frame, and printReadDiagnostics writes body roots and these counts to the console.
 */
#include "sdk/files/recording_reader.h"

#include <cstdio>
#include <locale>
#include <sstream>
#include <string>

#include "platform/os/console.h"

namespace kinolyt {
namespace {

// Only a full record counts as read; a partial one ends the reading.
template <class Record>
bool readRecord(std::istream& in, Record& record) {
  in.read(reinterpret_cast<char*>(&record), sizeof record);
  return in.gcount() == static_cast<std::streamsize>(sizeof record);
}

// Each record is descrambled in place after reading. The static_assert ties the record type to a
// keystream of its own length.
template <class Record, size_t N>
bool readInto(std::istream& in, RecordList<Record>& list, const std::array<uint8_t, N>& key) {
  static_assert(sizeof(Record) == N);
  Record record;
  if (!readRecord(in, record)) return false;
  applyRecordingKeystream(key, reinterpret_cast<uint8_t*>(&record), sizeof record);
  list.push_back(record);
  return true;
}

// Frames the rest of the input can hold, when the stream can tell its size.
size_t framesLeft(std::istream& in, int32_t dataSource) {
  const size_t frameBytes = frameBytesOf(dataSource);
  if (frameBytes == 0) return 0;
  // An unseekable stream gives 0. After any failure, the state is cleared and the position
  // restored so that reading can go on. Example: 10,000 bytes left with Body gives 23 frames.
  const std::istream::pos_type here = in.tellg();
  if (here == std::istream::pos_type(-1)) return 0;
  in.seekg(0, std::ios::end);
  const std::istream::pos_type end = in.tellg();
  in.seekg(here);
  if (end == std::istream::pos_type(-1) || !in || end <= here) {
    in.clear();
    in.seekg(here);
    return 0;
  }
  return static_cast<size_t>(end - here) / frameBytes;
}

}  // namespace

void RawRecords::clear() {
  // Swapping with empty lists also frees their capacity, which clear() alone would keep.
  RecordList<BodyRecord>().swap(body);
  RecordList<HandRecord>().swap(right);
  RecordList<HandRecord>().swap(left);
  RecordList<FaceRecord>().swap(face);
}

HeaderResult readRecordingHeader(std::istream& in, MotionFileHeader& header, int32_t& dataType,
                                 int32_t& dataSource) {
  dataType = DataType::None;
  dataSource = DataSource::None;
  MotionFileHeader read;
  // On a short read, `header` is left unchanged and both codes stay None. The data type is checked
  // before the data source.
  if (!readRecord(in, read)) return HeaderResult::kShort;
  applyRecordingKeystream(kHeaderKeystream, reinterpret_cast<uint8_t*>(&read), sizeof read);
  header = read;
  dataType = dataTypeOfField(header.dataType);
  if (dataType == DataType::None) return HeaderResult::kBadDataType;
  dataSource = dataSourceOfField(header.dataSource);
  if (dataSource == DataSource::None) return HeaderResult::kBadDataSource;
  return HeaderResult::kOk;
}

ReadCounters readRecordingFrames(std::istream& in, int32_t dataSource, RawRecords& records,
                                 const std::atomic<uint8_t>& running, TaskProgressCell* progress,
                                 const std::function<void(int64_t framesRead)>& afterFrame) {
  ReadCounters counters;
  const bool hasBody = dataSource != DataSource::Hands;
  const bool hasHands = dataSource != DataSource::Body;
  const bool hasFace = dataSource == DataSource::BodyHandsFace;
  // Hands and HandsBody take the frame rate from the right hand record; the other sources take it
  // from the body record.
  const bool rateFromRight = dataSource == DataSource::Hands || dataSource == DataSource::HandsBody;
  if (frameBytesOf(dataSource) == 0) return counters;

  // The lists are sized once from the input's size; they still grow if the input does.
  const size_t expected = framesLeft(in, dataSource);
  if (hasBody) records.body.reserve(expected);
  if (hasHands) {
    records.right.reserve(expected);
    records.left.reserve(expected);
  }
  if (hasFace) records.face.reserve(expected);

  float p = progress != nullptr ? progress->progress() : 0.0f;
  while (running.load() != 0) {
    // The pass is counted before its reads, so a frame cut short still counts as a pass. Lists
    // earlier in the frame may then hold one record more than the later ones.
    ++counters.passes;
    if (hasBody && !readInto(in, records.body, kBodyKeystream)) break;
    if (hasHands && !readInto(in, records.right, kHandKeystream)) break;
    if (hasHands && !readInto(in, records.left, kHandKeystream)) break;
    if (hasFace && !readInto(in, records.face, kFaceKeystream)) break;
    // Every read of this pass succeeded, so back() names this frame's record.
    const uint8_t rate = rateFromRight ? records.right.back().frameRate : records.body.back().frameRate;
    if (counters.passes <= kRateEstimateFrames) {
      ++counters.rateFrames;
      counters.rateSum += rate;
    }
    p = readerProgress(p, counters.passes);
    if (progress != nullptr) progress->setProgress(p);
    if (afterFrame) afterFrame(counters.passes);
  }
  return counters;
}

// Below 0.03, progress is passes x 0.01, so passes 1..3 give 0.01..0.03. After that, it is 70% x
// passes/(passes + 10000), cut to whole percents and never lowered. At pass 4 that gives 0, so it
// stays 0.03; at 10,000 passes it gives 0.35.
float readerProgress(float previous, int64_t passes) {
  float p = previous;
  if (static_cast<double>(p) < 0.03) {
    p = static_cast<float>(passes) * 0.01f;
  } else {
    const double m = static_cast<double>(passes);
    const float q = static_cast<float>(static_cast<int>(m / (m + 10000.0) * 70.0) * 0.01);
    if (q > p) p = q;
  }
  return p;
}

double frameTimeOf(const ReadCounters& counters) {
  if (counters.rateFrames == 0) return 0.0;
  // Every frame rate 0: 60 frames per second, that is 1/60 s per frame.
  if (counters.rateSum == 0.0) return 1.0 / 60.0;
  // The reciprocal of the mean rate: 100 frames at 60 fps sum to 6000, giving 100/6000 = 1/60 s.
  return static_cast<double>(counters.rateFrames) / counters.rateSum;
}

void printReadDiagnostics(const RawRecords& records, const ReadCounters& counters, double frameTime) {
  std::string block;
  block.reserve(1 << 16);
  char line[160];
  for (size_t i = 0; i < records.body.size(); ++i) {
    const BodyRecord& r = records.body[i];
    const int n = std::snprintf(line, sizeof line, "%d: %d, %f, %f, %f\r\n", static_cast<int>(i),
                                static_cast<int>(r.frameIndex), r.root[0] * 0.001, r.root[1] * 0.001,
                                r.root[2] * 0.001);
    if (n > 0) block.append(line, static_cast<size_t>(n) < sizeof line ? static_cast<size_t>(n) : sizeof line - 1);
    // Lines gather in a 64 KiB block that is flushed before one more line could overflow it. A
    // line that snprintf cut short is appended only up to the buffer's end.
    if (block.size() >= (1 << 16) - sizeof line) {
      os::consoleWrite(block);
      block.clear();
    }
  }
  if (!block.empty()) os::consoleWrite(block);
  const double s = counters.rateSum == 0.0 ? 60.0 : counters.rateSum;
  std::ostringstream text;
  // The classic locale keeps numbers in plain form, with a point as the decimal mark.
  text.imbue(std::locale::classic());
  text << "cout = " << counters.passes << "   fs = " << s << "\n";
  text << "numfs = " << counters.rateFrames << "   fs = " << s << "\n";
  text << "DI_FRAMETIME = " << frameTime << "\n";
  os::consoleWrite(text.str());
}

}  // namespace kinolyt
