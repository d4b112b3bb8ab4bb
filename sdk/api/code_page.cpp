#include "sdk/api/code_page.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "platform/os/charset.h"

namespace kinolyt {
namespace {

constexpr char kDefaultChar[] = "?";

// Trivially destructible, so the setting can be read while the library unloads.
constinit std::mutex gCodePageMutex;
constinit char gCodePage[64] = "UTF-8";

std::string endAtNul(std::string text) {
  size_t nul = text.find('\0');
  if (nul != std::string::npos) text.resize(nul);
  return text;
}

}  // namespace

void setAnsiCodePage(std::string_view charset) {
  std::lock_guard<std::mutex> lock(gCodePageMutex);
  size_t n = std::min(charset.size(), sizeof(gCodePage) - 1);
  std::memcpy(gCodePage, charset.data(), n);
  gCodePage[n] = '\0';
}

std::string ansiCodePage() {
  std::lock_guard<std::mutex> lock(gCodePageMutex);
  return gCodePage;
}

std::string utf8ToAnsi(const char* utf8) {
  if (utf8 == nullptr) return {};
  // UTF-8 -> UTF-16 -> ANSI, as the system's two conversion calls do it.
  std::u16string wide = os::utf8ToUtf16(std::string_view(utf8));
  return wideToAnsi(wide);
}

std::u16string ansiToWide(std::string ansi) {
  std::string charset = ansiCodePage();
  auto decoded = os::decodeText(ansi, charset.c_str());
  std::string().swap(ansi);  // the narrow text is consumed
  return decoded ? os::toUtf16(*decoded) : std::u16string();
}

std::string wideToAnsi(std::u16string_view wide) {
  size_t nul = wide.find(u'\0');
  if (nul != std::u16string_view::npos) wide = wide.substr(0, nul);
  std::string charset = ansiCodePage();
  auto encoded = os::encodeText(os::fromUtf16(wide), charset.c_str(), kDefaultChar);
  return encoded ? endAtNul(std::move(*encoded)) : std::string();
}

}  // namespace kinolyt
