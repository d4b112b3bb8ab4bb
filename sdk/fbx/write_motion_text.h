// The four text operations of writing motion onto an FBX model, shared by the settings reader,
// the path checks of the worker and the node and channel name matching. They work on narrow
// texts byte by byte; a blank is the space character only (tabs and other white space are not
// blanks), and lower-casing changes ASCII letters only.
#pragma once

#include <string>
#include <string_view>

namespace kinolyt {

// How containsText and endsWithText compare.
struct TextMatch {
  enum : int {
    Exact = 0,         // any mode other than the two below compares the texts unchanged
    IgnoreCase = 2,    // both lower-cased
    IgnoreBlanks = 3,  // both without blanks and lower-cased
  };
};

// s without its leading and trailing spaces.
std::string trimBlanks(std::string_view s);
// s with every space removed.
std::string removeBlanks(std::string_view s);
// Whether the pattern occurs in the text after both were transformed by the mode; an empty
// pattern is contained in every text.
bool containsText(std::string_view text, std::string_view pattern, int mode);
// False when the untransformed text is shorter than the untransformed suffix; otherwise whether
// the text ends with the suffix after both were transformed by the mode.
bool endsWithText(std::string_view text, std::string_view suffix, int mode);

// A text as containsText and endsWithText compare it under a mode, for callers that compare one
// text against many.
std::string comparisonForm(std::string_view s, int mode);

}  // namespace kinolyt
