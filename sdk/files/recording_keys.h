// The four keystreams of the raw capture file (.qdat). Every block of the file (the header and
// each body, hand and face record) is stored scrambled: byte i of the block, counted from 0 at
// the block's start, is combined by exclusive or with byte i of its kind's keystream. The two
// hand records share one keystream. Scrambling and descrambling are the same operation.
//
// The keystreams are this SDK's own choice, fixed for good: every recording written for this SDK
// and every reader of it uses exactly these bytes. Byte i of a keystream is the low byte of a
// 32-bit integer hash of (seed of the kind) xor (i * 0x9E3779B1); the seeds are below.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace kinolyt {

inline constexpr size_t kRecordingHeaderBytes = 11892;
inline constexpr size_t kBodyRecordBytes = 432;
inline constexpr size_t kHandRecordBytes = 252;
inline constexpr size_t kFaceRecordBytes = 100;

inline constexpr uint32_t kHeaderKeySeed = 0x4B514844u;  // "KQHD"
inline constexpr uint32_t kBodyKeySeed = 0x4B51424Fu;    // "KQBO"
inline constexpr uint32_t kHandKeySeed = 0x4B51484Eu;    // "KQHN"
inline constexpr uint32_t kFaceKeySeed = 0x4B514643u;    // "KQFC"

constexpr uint8_t recordingKeyByte(uint32_t seed, uint32_t i) {
  uint32_t x = seed ^ (i * 0x9E3779B1u);
  x ^= x >> 16;
  x *= 0x85EBCA6Bu;
  x ^= x >> 13;
  x *= 0xC2B2AE35u;
  x ^= x >> 16;
  return static_cast<uint8_t>(x);
}

template <size_t N>
constexpr std::array<uint8_t, N> makeRecordingKeystream(uint32_t seed) {
  std::array<uint8_t, N> key{};
  for (size_t i = 0; i < N; ++i) key[i] = recordingKeyByte(seed, static_cast<uint32_t>(i));
  return key;
}

inline constexpr std::array<uint8_t, kRecordingHeaderBytes> kHeaderKeystream =
    makeRecordingKeystream<kRecordingHeaderBytes>(kHeaderKeySeed);
inline constexpr std::array<uint8_t, kBodyRecordBytes> kBodyKeystream =
    makeRecordingKeystream<kBodyRecordBytes>(kBodyKeySeed);
inline constexpr std::array<uint8_t, kHandRecordBytes> kHandKeystream =
    makeRecordingKeystream<kHandRecordBytes>(kHandKeySeed);
inline constexpr std::array<uint8_t, kFaceRecordBytes> kFaceKeystream =
    makeRecordingKeystream<kFaceRecordBytes>(kFaceKeySeed);

// XORs `size` bytes of `block` with the keystream (size must not exceed the keystream).
template <size_t N>
inline void applyRecordingKeystream(const std::array<uint8_t, N>& key, uint8_t* block, size_t size) {
  for (size_t i = 0; i < size && i < N; ++i) block[i] ^= key[i];
}

}  // namespace kinolyt
