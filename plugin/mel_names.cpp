/*
 * Checks and quotes text for MEL. One routine wraps any text as an escaped string literal. The
 * others accept a name as a bare word only when every part between '|' or '.' separators passes
 * isSimpleName or isIndexedName.
 */
#include "plugin/mel_names.h"

namespace kinolyt::plugin {

namespace {

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }

// One name: letters, digits, '_' and ':', not empty, not starting with a digit.
bool isSimpleName(std::string_view name) {
  // A leading ':' is allowed; only a leading digit is refused, so "1abc" and "" fail while "ns:ab"
  // passes.
  if (name.empty() || isAsciiDigit(name.front())) return false;
  for (char c : name) {
    if (!isAsciiLetter(c) && !isAsciiDigit(c) && c != '_' && c != ':') return false;
  }
  return true;
}

// A name with an optional element index "[digits]".
bool isIndexedName(std::string_view part) {
  std::size_t open = part.find('[');
  if (open == std::string_view::npos) return isSimpleName(part);
  if (!isSimpleName(part.substr(0, open)) || part.back() != ']') return false;
  // For "weight[3]", open is 6, so the digits start at 7 with length 9-6-2 = 1, giving "3"; "w[]"
  // leaves no digits and fails.
  std::string_view digits = part.substr(open + 1, part.size() - open - 2);
  if (digits.empty()) return false;
  for (char c : digits) {
    if (!isAsciiDigit(c)) return false;
  }
  return true;
}

template <typename PartCheck>
bool allParts(std::string_view text, char separator, PartCheck check) {
  while (true) {
    std::size_t end = text.find(separator);
    // An empty part, from a doubled, leading or trailing separator, fails the check, so "a||b" and
    // "a." are refused.
    if (!check(text.substr(0, end))) return false;
    if (end == std::string_view::npos) return true;
    text.remove_prefix(end + 1);
  }
}

}  // namespace

std::string MelStringLiteral(std::string_view text) {
  std::string literal;
  literal.reserve(text.size() + 2);
  literal += '"';
  for (char c : text) {
    switch (c) {
      case '\\': literal += "\\\\"; break;
      case '"': literal += "\\\""; break;
      case '\n': literal += "\\n"; break;
      case '\r': literal += "\\r"; break;
      case '\t': literal += "\\t"; break;
      default: literal += c; break;
    }
  }
  literal += '"';
  return literal;
}

bool IsMelNodeName(std::string_view name) {
  // Only one leading '|' is stripped, for an absolute DAG path; "||a" still fails on its empty
  // first part.
  if (!name.empty() && name.front() == '|') name.remove_prefix(1);
  return allParts(name, '|', isSimpleName);
}

bool IsMelAttributeName(std::string_view name) { return allParts(name, '.', isIndexedName); }

}  // namespace kinolyt::plugin
