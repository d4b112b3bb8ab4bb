/*
 * Routes all console text through one mutex-guarded writer. The writer hands the UTF-8 to a
 * replaceable sink, or writes it to stdout, re-encoded to GBK when the locale environment names a
 * GB set. The encoding choice is cached in an atomic and read from the environment again only
 * after refreshConsoleEncoding resets it. consolePrintf formats first and then calls consoleWrite.
 */
#include "platform/os/console.h"

#include <atomic>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "platform/os/charset.h"

namespace kinolyt::os {
namespace {

// Trivially destructible state, so messages written while the library unloads stay safe.
constinit std::mutex gWriteMutex;
constinit std::atomic<ConsoleSink> gSink{nullptr};
constinit std::atomic<void*> gSinkContext{nullptr};
constinit std::atomic<int> gEncoding{-1};  // -1 not read yet, 0 UTF-8, 1 GBK

bool readEncodingFromEnvironment() {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(name);
    // Only the first non-empty variable counts, so LC_ALL=C.UTF-8 wins over LANG=zh_CN.GBK.
    if (value != nullptr && value[0] != '\0') return localeNamesGbCharset(value);
  }
  return false;
}

}  // namespace

bool localeNamesGbCharset(std::string_view locale) {
  std::string upper;
  for (char c : locale) {
    // Dropping separators and uppercasing lets "zh_CN.gb-18030" match GB18030.
    if (c == '-' || c == '_') continue;
    upper.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  }
  return upper.find("GBK") != std::string::npos || upper.find("GB2312") != std::string::npos ||
         upper.find("GB18030") != std::string::npos;
}

bool consoleUsesGbk() {
  int encoding = gEncoding.load(std::memory_order_acquire);
  // Two threads that both see -1 each read the environment and store their result.
  if (encoding < 0) {
    encoding = readEncodingFromEnvironment() ? 1 : 0;
    gEncoding.store(encoding, std::memory_order_release);
  }
  return encoding == 1;
}

void refreshConsoleEncoding() { gEncoding.store(-1, std::memory_order_release); }

void setConsoleSink(ConsoleSink sink, void* context) {
  std::lock_guard<std::mutex> lock(gWriteMutex);
  // Both stores happen under the mutex consoleWrite holds, so a write never pairs the new sink
  // with the old context.
  gSinkContext.store(context);
  gSink.store(sink);
}

void consoleWrite(std::string_view utf8Text) {
  std::lock_guard<std::mutex> lock(gWriteMutex);
  // The sink runs with the mutex held, so it must not call consoleWrite.
  if (ConsoleSink sink = gSink.load()) {
    sink(gSinkContext.load(), utf8Text);
    return;
  }
  if (consoleUsesGbk()) {
    auto decoded = decodeText(utf8Text, "UTF-8");
    // If either conversion fails, the original UTF-8 bytes are written instead.
    auto encoded = decoded ? encodeText(*decoded, "GBK", "?") : std::nullopt;
    if (encoded) {
      std::fwrite(encoded->data(), 1, encoded->size(), stdout);
      std::fflush(stdout);
      return;
    }
  }
  std::fwrite(utf8Text.data(), 1, utf8Text.size(), stdout);
  std::fflush(stdout);
}

void consolePrintf(const char* format, ...) {
  char small[512];
  va_list args;
  va_start(args, format);
  va_list copy;
  // A va_list can be consumed only once, so a copy is kept for a second pass.
  va_copy(copy, args);
  // vsnprintf returns the full length needed. A 600-byte message reports 600, does not fit the
  // 512-byte buffer, and is formatted again from the copy into 601 bytes.
  int length = std::vsnprintf(small, sizeof(small), format, args);
  va_end(args);
  if (length < 0) {
    va_end(copy);
    return;
  }
  if (static_cast<size_t>(length) < sizeof(small)) {
    va_end(copy);
    consoleWrite(std::string_view(small, static_cast<size_t>(length)));
    return;
  }
  std::vector<char> large(static_cast<size_t>(length) + 1);
  std::vsnprintf(large.data(), large.size(), format, copy);
  va_end(copy);
  consoleWrite(std::string_view(large.data(), static_cast<size_t>(length)));
}

}  // namespace kinolyt::os
