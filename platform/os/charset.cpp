/*
 * Converts between byte encodings and UTF-32 code points through iconv, and between UTF-16 and
 * code points by hand. decodeText and encodeText push the input through a fixed stack buffer in
 * chunks. They append each chunk's output, substitute for sequences iconv rejects and reset the
 * converter's shift state before going on. The UTF-8 shortcuts chain these: decodeText then
 * toUtf16 one way, fromUtf16 then encodeText the other.
 */
#include "platform/os/charset.h"

#include <iconv.h>

#include <bit>
#include <cerrno>
#include <cstring>

namespace kinolyt::os {
namespace {

constexpr char32_t kReplacementChar = 0xFFFD;

// The iconv name of UTF-32 in this machine's byte order.
constexpr const char* kUtf32 = (std::endian::native == std::endian::little) ? "UTF-32LE" : "UTF-32BE";

class Converter {
 public:
  // iconv_open returns (iconv_t)-1 on failure; the handle is kept as is and ok() tests it, so the
  // destructor closes only a real descriptor.
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Converter() {
    if (ok()) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  iconv_t get() const { return cd_; }

 private:
  iconv_t cd_;
};

}  // namespace

std::optional<std::u32string> decodeText(std::string_view bytes, const char* charset) {
  Converter conv(kUtf32, charset);
  if (!conv.ok()) return std::nullopt;
  std::u32string out;
  out.reserve(bytes.size());
  char32_t buffer[256];
  char* in = const_cast<char*>(bytes.data());
  size_t inLeft = bytes.size();
  while (inLeft > 0) {
    char* outPtr = reinterpret_cast<char*>(buffer);
    size_t outLeft = sizeof(buffer);
    size_t rc = iconv(conv.get(), &in, &inLeft, &outPtr, &outLeft);
    // Whatever iconv converted before stopping is kept even when it then fails, because in and
    // inLeft have already moved past it.
    out.append(buffer, (sizeof(buffer) - outLeft) / sizeof(char32_t));
    if (rc != static_cast<size_t>(-1)) continue;
    // E2BIG only means the 256-slot buffer filled; the loop drains it and resumes where iconv
    // stopped.
    if (errno == E2BIG) continue;
    // EILSEQ: an invalid sequence; EINVAL: a sequence cut off at the end of the input.
    out.push_back(kReplacementChar);
    // A cut-off tail cannot be completed, so one U+FFFD stands for the rest. An invalid sequence
    // instead skips a single byte and decoding continues at the next one.
    if (errno == EINVAL) break;
    ++in;
    --inLeft;
    // Resets the shift state so the skipped byte does not leave the converter mid-sequence.
    iconv(conv.get(), nullptr, nullptr, nullptr, nullptr);
  }
  return out;
}

std::optional<std::string> encodeText(std::u32string_view text, const char* charset,
                                      std::string_view defaultChar) {
  Converter conv(charset, kUtf32);
  if (!conv.ok()) return std::nullopt;
  std::string out;
  out.reserve(text.size() * 2);
  char buffer[1024];
  char* in = reinterpret_cast<char*>(const_cast<char32_t*>(text.data()));
  size_t inLeft = text.size() * sizeof(char32_t);
  while (inLeft > 0) {
    char* outPtr = buffer;
    size_t outLeft = sizeof(buffer);
    size_t rc = iconv(conv.get(), &in, &inLeft, &outPtr, &outLeft);
    out.append(buffer, sizeof(buffer) - outLeft);
    if (rc != static_cast<size_t>(-1)) continue;
    if (errno == E2BIG) continue;
    // The character at `in` has no form in the target set (or is not a valid code point).
    out.append(defaultChar);
    in += sizeof(char32_t);
    inLeft -= sizeof(char32_t);
    iconv(conv.get(), nullptr, nullptr, nullptr, nullptr);
  }
  // Flush a stateful encoder.
  char* outPtr = buffer;
  size_t outLeft = sizeof(buffer);
  // A null input asks iconv to write any closing shift sequence into buffer.
  iconv(conv.get(), nullptr, nullptr, &outPtr, &outLeft);
  out.append(buffer, sizeof(buffer) - outLeft);
  return out;
}

std::u16string toUtf16(std::u32string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (char32_t c : text) {
    // U+1F600 minus 0x10000 is 0xF600, giving high 0xD800 + 0x3D = 0xD83D and low 0xDC00 + 0x200 =
    // 0xDE00.
    if (c >= 0x10000 && c <= 0x10FFFF) {
      c -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
      out.push_back(static_cast<char16_t>(kReplacementChar));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
  }
  return out;
}

std::u32string fromUtf16(std::u16string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char16_t u = text[i];
    // A high surrogate pairs only with an immediately following low one. Otherwise it becomes
    // U+FFFD and the next unit is handled on its own.
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      out.push_back(0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (text[i + 1] - 0xDC00));
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      out.push_back(kReplacementChar);
    } else {
      out.push_back(u);
    }
  }
  return out;
}

std::u16string utf8ToUtf16(std::string_view utf8) {
  auto decoded = decodeText(utf8, "UTF-8");
  // A failed conversion gives an empty string, the same as empty input.
  return decoded ? toUtf16(*decoded) : std::u16string();
}

std::string utf16ToUtf8(std::u16string_view utf16) {
  auto encoded = encodeText(fromUtf16(utf16), "UTF-8", "?");
  return encoded ? *encoded : std::string();
}

}  // namespace kinolyt::os
