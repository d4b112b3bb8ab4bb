/*
 * Keeps the protocol-0 challenge key for the whole process in one atomic 32-bit word, so a reader
 * gets all four bytes of one key together. challengeKey() reads the environment variable on its
 * first call through the once flag. refreshChallengeKey() reads it again on demand, and both paths
 * parse the text with parseChallengeKey.
 */
#include "sdk/stream/wire_keys.h"

#include <atomic>
#include <cstdlib>
#include <mutex>

#include "platform/os/console.h"

namespace kinolyt::wire {
namespace {

// Key byte 0 goes to the top bits, so {0x01, 0x02, 0x03, 0x04} packs to 0x01020304; unpackKey
// reverses this.
uint32_t packKey(const ChallengeKey& key) {
  return uint32_t{key[0]} << 24 | uint32_t{key[1]} << 16 | uint32_t{key[2]} << 8 | key[3];
}

ChallengeKey unpackKey(uint32_t packed) {
  return {static_cast<uint8_t>(packed >> 24), static_cast<uint8_t>(packed >> 16),
          static_cast<uint8_t>(packed >> 8), static_cast<uint8_t>(packed)};
}

std::atomic<uint32_t> gKey{packKey(kDefaultChallengeKey)};
std::once_flag gKeyRead;

void readKeyFromEnvironment() {
  ChallengeKey key = kDefaultChallengeKey;
  // An empty value counts as unset and prints no message.
  if (const char* text = std::getenv(kChallengeKeyVariable); text != nullptr && *text != '\0') {
    if (auto parsed = parseChallengeKey(text)) {
      key = *parsed;
    } else {
      os::consolePrintf("%s must hold eight hex digits; the built-in protocol-0 key is used\n",
                        kChallengeKeyVariable);
    }
  }
  // Stored even when the default is chosen, so a refresh after the variable is removed brings the
  // default back.
  gKey.store(packKey(key));
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<ChallengeKey> parseChallengeKey(std::string_view hexDigits) {
  if (hexDigits.size() != 8) return std::nullopt;
  ChallengeKey key{};
  for (size_t i = 0; i < 4; ++i) {
    int high = hexValue(hexDigits[2 * i]);
    int low = hexValue(hexDigits[2 * i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    key[i] = static_cast<uint8_t>(high << 4 | low);
  }
  return key;
}

ChallengeKey challengeKey() {
  std::call_once(gKeyRead, readKeyFromEnvironment);
  return unpackKey(gKey.load());
}

void refreshChallengeKey() {
  // Uses up the once flag so that a later challengeKey() does not read the environment again over
  // this refresh.
  std::call_once(gKeyRead, [] {});
  readKeyFromEnvironment();
}

}  // namespace kinolyt::wire
