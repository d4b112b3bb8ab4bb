/*
 * Builds a comparison form of a text for a match mode and compares those forms byte by byte;
 * containsText and endsWithText both go through comparisonForm, and trimBlanks and removeBlanks
 * treat only the space byte as a blank.
 */
#include "sdk/fbx/write_motion_text.h"

namespace kinolyt {
namespace {

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::string comparisonForm(std::string_view s, int mode) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    if (mode == TextMatch::IgnoreBlanks && c == ' ') continue;
    // Any mode other than IgnoreCase and IgnoreBlanks copies every byte unchanged, so only those
    // two modes lower-case.
    out.push_back(mode == TextMatch::IgnoreCase || mode == TextMatch::IgnoreBlanks ? lowerAscii(c) : c);
  }
  return out;
}

std::string trimBlanks(std::string_view s) {
  const size_t first = s.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  const size_t last = s.find_last_not_of(' ');
  return std::string(s.substr(first, last - first + 1));
}

std::string removeBlanks(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s)
    if (c != ' ') out.push_back(c);
  return out;
}

bool containsText(std::string_view text, std::string_view pattern, int mode) {
  return comparisonForm(text, mode).find(comparisonForm(pattern, mode)) != std::string::npos;
}

bool endsWithText(std::string_view text, std::string_view suffix, int mode) {
  if (text.size() < suffix.size()) return false;
  const std::string t = comparisonForm(text, mode);
  const std::string s = comparisonForm(suffix, mode);
  // The size test is repeated on the transformed forms because IgnoreBlanks can shorten them: "a
  // b.json" against ".JSON" compares "ab.json" with ".json" and matches.
  return t.size() >= s.size() && t.compare(t.size() - s.size(), s.size(), s) == 0;
}

}  // namespace kinolyt
