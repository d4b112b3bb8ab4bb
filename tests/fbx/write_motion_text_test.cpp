// The four text operations of the write-motion settings and name matching.
#include <gtest/gtest.h>

#include "sdk/fbx/write_motion_text.h"

namespace kinolyt {
namespace {

TEST(WriteMotionText, TrimAndRemoveBlanksTouchSpacesOnly) {
  struct Case {
    const char* in;
    const char* trimmed;
    const char* removed;
  };
  const Case cases[] = {
      {"  a b  ", "a b", "ab"},
      {"\ta b\t", "\ta b\t", "\tab\t"},  // tabs are not blanks
      {"    ", "", ""},
      {"", "", ""},
      {" hero", "hero", "hero"},
      {"x y z ", "x y z", "xyz"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(trimBlanks(c.in), c.trimmed) << '"' << c.in << '"';
    EXPECT_EQ(removeBlanks(c.in), c.removed) << '"' << c.in << '"';
  }
}

TEST(WriteMotionText, ContainsAndEndsWithByMode) {
  struct Case {
    const char* text;
    const char* pattern;
    int mode;
    bool contains;
    bool endsWith;
  };
  const Case cases[] = {
      {"model.FBX", ".fbx", TextMatch::IgnoreCase, true, true},
      {"a.json.json", ".json", TextMatch::IgnoreCase, true, true},
      {"fbx", ".fbx", TextMatch::IgnoreCase, false, false},  // shorter than the suffix
      {"Mouth Smile_L", "mouthsmile", TextMatch::IgnoreBlanks, true, false},
      {"Mouth Smile_L", "mouthsmile", TextMatch::IgnoreCase, false, false},
      {"Character1_Spine1", "Spine", TextMatch::IgnoreBlanks, true, false},
      {"Character1_Spine1", "Spine1", TextMatch::IgnoreBlanks, true, true},
      {"Hips", "hips", TextMatch::Exact, false, false},
      {"Hips", "hips", 7, false, false},  // an unknown mode compares unchanged
      {"Hips", "Hips", 1, true, true},
      {"anything", "", TextMatch::Exact, true, true},  // an empty pattern is in every text
      {"", "", TextMatch::IgnoreBlanks, true, true},
      // The length test looks at the texts as given: blanks count before they are removed.
      {"R_Hand", "R _ H a n d", TextMatch::IgnoreBlanks, true, false},
      {"blendShape1.eyeBlinkLeft", "EyeBlinkLeft", TextMatch::IgnoreBlanks, true, true},
      {"eyeBlink_Left", "EyeBlinkLeft", TextMatch::IgnoreBlanks, false, false},
      {"ÄRM", "ärm", TextMatch::IgnoreCase, false, false},  // only ASCII letters change case
  };
  for (const Case& c : cases) {
    EXPECT_EQ(containsText(c.text, c.pattern, c.mode), c.contains) << c.text << " / " << c.pattern << " mode " << c.mode;
    EXPECT_EQ(endsWithText(c.text, c.pattern, c.mode), c.endsWith) << c.text << " / " << c.pattern << " mode " << c.mode;
  }
}

}  // namespace
}  // namespace kinolyt
