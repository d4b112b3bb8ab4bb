// MtImport: reads a text motion file (.mt) into a T-pose, a frame time and raw body and hand
// records (the records of the raw capture file).
//
// The file: lines ended by a line feed (a carriage return before it belongs to the line end),
// each a run of decimal numbers separated by white space; numbers are read in order up to the
// first text that is not a number, the rest of the line is ignored.
//   1      body T-pose x, y, z for the body joints except RightToe and LeftToe (21 triples)
//   2      RightToe x, y, z, LeftToe x, y, z
//   3      right hand x, y, z for the hand joints except 4, 8, 12, 16 (16 triples), then the left
//          hand the same way; joints 4, 8, 12, 16 take the position of hand joint 0
//   4      frame rate, frames per second
//   then two lines per frame:
//     a    root x, y, z; quaternions w, x, y, z of the body joints except the toes (21); each
//          toe takes its foot's quaternion
//     b    two triples (not used); quaternions of the right hand's joints except 4, 8, 12, 16
//          (16), then the left hand's; those four joints take hand joint 0's quaternion
// Metres and unit quaternions, internal axes. Records get frame indexes 1, 2, 3, ..., the file's
// frame rate rounded to whole frames per second (the one byte a record has for it), battery 100,
// states 0 and motion mode 0.
//
// The take keeps the file's own rate (frameRate(); frameTime() is 1 / it): the solver's
// derivatives, the BVH's frame time and the FBX's keys and time mode use it, not the records'
// rounded one. Rates are written with a few decimals: a rate within a hundred-thousandth
// (relative) of an NTSC rate (24, 30, 60 or 120 x 1000/1001: 23.976, 29.97, 59.94, 119.88) is
// that rate, one as close to a whole number is that number; any other rate is taken as written.
//
// A file that does not open, a line with fewer numbers than it needs (a number that is not
// finite counts as none), a frame rate that is not above 0 or that does not round to 1..255 (the
// most a record carries), a blank line followed by more lines, or a line longer than 1 MiB
// refuses the whole file with a message; the previous results then stay. Blank lines at the end
// and a first line of a frame without its second at the end are ignored.
//
// The import/export instance makes the records its take (DataImport::importReadTake), which
// takes them over.
#pragma once

#include <atomic>
#include <cstdint>
#include <fstream>
#include <istream>
#include <string>

#include "sdk/files/frame_list.h"
#include "sdk/files/recording_format.h"
#include "sdk/files/recording_reader.h"
#include "sdk/files/take_compute.h"

namespace kinolyt {

// The rate a text motion file's frame rate stands for (see MtImport): the NTSC rate or the whole
// number it is within a hundred-thousandth of, else the rate itself.
double mtTakeFrameRate(double fileRate);

class MtImport {
 public:
  MtImport() = default;
  ~MtImport();
  MtImport(const MtImport&) = delete;
  MtImport& operator=(const MtImport&) = delete;

  // False, with a message, when the file does not open, is not a regular file, cannot be read or
  // is refused; true once read to its end.
  bool importMt(const char* path, int pathIsUtf8);
  // Reads a text motion file from a stream; the results are replaced only when it is accepted.
  bool importStream(std::istream& in);
  bool openFile(const std::string& path);
  // Empties the record lists and the frame list and releases their storage.
  void clearData();
  // Ends a reading under way in another thread at its next line, refused without a message, and
  // every later one at once: for the owner's destruction.
  void stop() { stopped_.store(true); }

  int32_t dataSource() const { return dataSource_; }
  const TposeSet& tpose() const { return tpose_; }
  double frameTime() const { return frameTime_; }
  // Frames per second of the last file accepted (0 before any).
  double frameRate() const { return frameRate_; }
  const FrameList& frames() const { return frames_; }
  const RecordList<BodyRecord>& bodyRecords() const { return records_.body; }
  const RecordList<HandRecord>& rightRecords() const { return records_.right; }
  const RecordList<HandRecord>& leftRecords() const { return records_.left; }
  // The records, for the take to take over (no face records).
  RawRecords& records() { return records_; }

 private:
  int32_t dataSource_ = DataSource::None;
  TposeSet tpose_{};
  FrameList frames_;
  double frameTime_ = 0.0;
  double frameRate_ = 0.0;
  RawRecords records_;  // body, right and left hand; one of each per frame
  std::ifstream file_;
  std::atomic<bool> stopped_{false};
};

}  // namespace kinolyt
