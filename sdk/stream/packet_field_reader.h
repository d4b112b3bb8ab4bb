// PacketFieldReader: the fixed-point field reader of multi-model packets. Each read takes `width`
// bytes per value at the cursor, decodes them as big-endian two's complement (MatFunc's byte
// codec), divides by `scale` and advances the cursor. Bytes past the end of the view read as 0.
#pragma once

#include <cstdint>

#include "sdk/motion/mat_func.h"
#include "sdk/stream/frame_bytes.h"

namespace kinolyt {

class PacketFieldReader {
 public:
  int32_t pos = 0;     // cursor
  int32_t end = 0;     // end of the last read
  int32_t width = 2;   // bytes per value: 1, 2 or 4
  double scale = 1.0;  // divisor of every value

  // Sets width and scale for the next reads.
  void set(int32_t valueWidth, double valueScale) {
    width = valueWidth;
    scale = valueScale;
  }

  // One value, truncated toward zero.
  void readValue(FrameBytes bytes, int& out);
  // n values, truncated toward zero / as doubles.
  void readValues(FrameBytes bytes, int n, int32_t* out);
  void readDoubles(FrameBytes bytes, int n, double* out);
  // 3n values as n triples; 4n values as n quadruples.
  void readVec3(FrameBytes bytes, int n, double (*out)[3]);
  void readQuat(FrameBytes bytes, int n, double (*out)[4]);

  // A one-byte flag: 1 when the byte is not 0. A one-byte unsigned value. Width and scale are
  // left as they were.
  uint8_t readFlag(FrameBytes bytes);
  int32_t readUnsignedByte(FrameBytes bytes);
  void skip(int count) { pos += count; }

 private:
  // Decodes n values at the cursor into values_ and advances.
  void decode(FrameBytes bytes, int n);

  MatFunc bytes_;
  MatFunc values_;
};

}  // namespace kinolyt
