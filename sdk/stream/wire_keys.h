// The keys of capture wire protocol 0, defined here and nowhere else. Every protocol-0 peer of
// the system (the SDK library, the capture simulator, the capture application) uses the same
// values.
//
// Keystream: the payload byte at frame offset i (7 <= i <= L + 3) of a frame whose length field
// is L is combined by exclusive-or with
//     k(i, L) = (kKeystreamSquare * i * i + kKeystreamLinear * i + kKeystreamConstant
//                + kKeystreamLength * L) mod 256.
//
// Challenge: answer byte j = ((challenge byte j + key byte j) mod 256) xor challenge byte j. The
// key is a setting: KINOLYT_P0_KEY, eight hex digits, key byte 0 first; the default below when
// the variable is not set.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace kinolyt::wire {

inline constexpr uint8_t kKeystreamSquare = 0x3B;
inline constexpr uint8_t kKeystreamLinear = 0x95;
inline constexpr uint8_t kKeystreamConstant = 0x5C;
inline constexpr uint8_t kKeystreamLength = 0xC7;

using ChallengeKey = std::array<uint8_t, 4>;

inline constexpr ChallengeKey kDefaultChallengeKey = {0x6B, 0x1D, 0xC4, 0x52};
inline constexpr const char* kChallengeKeyVariable = "KINOLYT_P0_KEY";

// The key in use: KINOLYT_P0_KEY when it holds eight hex digits, else the default (a value that
// does not parse is reported once on the console). The environment is read on first use and
// again after refreshChallengeKey().
ChallengeKey challengeKey();
void refreshChallengeKey();

// Eight hex digits (either case) to a key; nothing for any other text.
std::optional<ChallengeKey> parseChallengeKey(std::string_view hexDigits);

}  // namespace kinolyt::wire
