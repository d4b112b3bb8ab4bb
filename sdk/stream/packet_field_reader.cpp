/*
 * Each numeric read copies n × width bytes from the cursor into a MatFunc row, lets MatFunc group
 * the bytes into values and divide them by scale, then moves both pos and end past the bytes. Flag
 * and byte reads take a single byte and advance the cursor by one.
 */
#include "sdk/stream/packet_field_reader.h"

namespace kinolyt {

void PacketFieldReader::decode(FrameBytes bytes, int n) {
  // With width 2 and n 3 the read takes 6 bytes, so a pos of 17 becomes 23.
  const int count = n * width;
  bytes_ = MatFunc(1, count);
  for (int k = 0; k < count; ++k) bytes_.at(k) = bytes.at(static_cast<size_t>(pos) + k);
  values_ = bytes_.getBuffBack(width) / scale;
  pos += count;
  end = pos;
}

void PacketFieldReader::readValue(FrameBytes bytes, int& out) {
  int32_t value = 0;
  readValues(bytes, 1, &value);
  out = value;
}

void PacketFieldReader::readValues(FrameBytes bytes, int n, int32_t* out) {
  decode(bytes, n);
  // If the conversion reports failure, all n outputs are zeroed.
  if (!values_.toDouble(out, n)) {
    for (int k = 0; k < n; ++k) out[k] = 0;
  }
}

void PacketFieldReader::readDoubles(FrameBytes bytes, int n, double* out) {
  decode(bytes, n);
  if (!values_.toDouble(out, n)) {
    for (int k = 0; k < n; ++k) out[k] = 0.0;
  }
}

void PacketFieldReader::readVec3(FrameBytes bytes, int n, double (*out)[3]) {
  readDoubles(bytes, 3 * n, &out[0][0]);
}

void PacketFieldReader::readQuat(FrameBytes bytes, int n, double (*out)[4]) {
  readDoubles(bytes, 4 * n, &out[0][0]);
}

uint8_t PacketFieldReader::readFlag(FrameBytes bytes) {
  const uint8_t byte = bytes.at(static_cast<size_t>(pos));
  pos += 1;
  end = pos;
  return byte != 0 ? 1 : 0;
}

int32_t PacketFieldReader::readUnsignedByte(FrameBytes bytes) {
  const uint8_t byte = bytes.at(static_cast<size_t>(pos));
  pos += 1;
  end = pos;
  return byte;
}

}  // namespace kinolyt
