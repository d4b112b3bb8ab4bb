// RecordingWriter: writes raw capture files (.qdat) of every data source, byte by byte from the
// file layout with this folder's own code. Only the four keystreams (sdk/files/recording_keys.h)
// are shared with the SDK, so a layout mistake of the SDK's reader does not pass unseen by being
// made twice.
//
// Layout written: an 11,892-byte header of text fields (VERSION 0, DATASOURCE 64, DATATYPE 128,
// HIERARCHY 192, AXIS 256, SKELETON 512, MOTION 10,752, translation tag 10,816), the T-pose in
// millimetres (body 10,880, right hand 11,156, left hand 11,396; int32 x, y, z per joint) and
// MOTION_INFO 11,636; then per frame the records of the data source: body (432 bytes), right and
// left hand (252 bytes each), face (100 bytes). Each block is scrambled with its keystream.
// Quaternions are stored x 10,000 and raw readings x 1,000, truncated toward zero; positions are
// rounded to whole millimetres.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/recording_writer/take_frame.h"

namespace kinolyt::recording {

using Bytes = std::vector<uint8_t>;

enum class Source : int32_t {
  Body = 1,
  Hands = 2,
  BodyHands = 3,
  HandsBody = 4,
  BodyHandsFace = 5,
};
inline constexpr Source kAllSources[] = {Source::Body, Source::Hands, Source::BodyHands,
                                         Source::HandsBody, Source::BodyHandsFace};

// The DATASOURCE text of a source, e.g. "<DATASOURCE><RDS_BodyHandsFace>".
const char* sourceTag(Source source);
// Bytes of one frame's records.
size_t frameBytes(Source source);
inline constexpr size_t kHeaderBytes = 11892;

struct HeaderOptions {
  // Texts written into DATASOURCE and DATATYPE; empty: the source's tag and the calculation tag.
  // A text of the field's full size (64 bytes) is written without a terminating NUL.
  std::string dataSourceText;
  std::string dataTypeText;
  std::string versionText = "<VERSION><v1.0.0>";
};

// The scrambled header.
Bytes headerBytes(Source source, const TakeTpose& tpose, const HeaderOptions& options = {});
// Appends one frame's scrambled records.
void appendFrameBytes(Bytes& out, Source source, const TakeFrame& frame);
// A whole recording in memory.
Bytes buildRecording(Source source, const TakeTpose& tpose, const std::vector<TakeFrame>& frames,
                     const HeaderOptions& options = {});

// Writes bytes to a file; false when it cannot be written.
bool saveBytes(const std::string& path, const Bytes& bytes);

// Streams a recording to a file frame by frame (for takes too large to build in memory).
class RecordingFileWriter {
 public:
  RecordingFileWriter() = default;
  ~RecordingFileWriter();
  RecordingFileWriter(const RecordingFileWriter&) = delete;
  RecordingFileWriter& operator=(const RecordingFileWriter&) = delete;

  bool open(const std::string& path, Source source, const TakeTpose& tpose,
            const HeaderOptions& options = {});
  bool write(const TakeFrame& frame);
  bool close();  // false when anything failed to write
  long long framesWritten() const { return frames_; }

 private:
  std::FILE* file_ = nullptr;
  Source source_ = Source::Body;
  Bytes buffer_;
  bool failed_ = false;
  long long frames_ = 0;
};

}  // namespace kinolyt::recording
