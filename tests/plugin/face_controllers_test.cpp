// The facial controller translations, one face channel at a time, against the rigs' formulas written
// out here by controller and channel name (names from the host stand-in's rig builders), then the
// jaw cases of the lips-towards-teeth controllers, whose gain is MouthClose / JawOpen.
#include "plugin/face_controllers.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/maya/testing/rig_names.h"

namespace kinolyt::plugin {
namespace {

using maya::testing::kFaceChannelNames;
using maya::testing::kMetaHumanControllerNames;
using maya::testing::kPanelControllerNames;

// One linear term of a rig formula: the controller's x (0) or y (1) translation gains coefficient
// times the named channel's value. Terms with the same controller, component and channel are
// summed by the checker, so a controller driven by several channels gets one term per channel.
struct Term {
  const char* controller;
  int component;  // 0 x, 1 y
  const char* channel;
  double coefficient;
};

// Every term of the MetaHuman formulas that stays linear when only one channel is set. The
// lips-towards-teeth controllers have gain 1 while JawOpen is 0, and 0 when JawOpen alone is set.
const std::vector<Term> kMetaHumanTerms = {
    {"CTRL_L_brow_down", 1, "BrowDownLeft", 1},          {"CTRL_R_brow_down", 1, "BrowDownRight", 1},
    {"CTRL_L_brow_lateral", 1, "BrowInnerUp", 1},        {"CTRL_R_brow_lateral", 1, "BrowInnerUp", 1},
    {"CTRL_L_brow_raiseIn", 1, "BrowInnerUp", 1},        {"CTRL_L_brow_raiseIn", 1, "BrowOuterUpLeft", 1},
    {"CTRL_R_brow_raiseIn", 1, "BrowInnerUp", 1},        {"CTRL_R_brow_raiseIn", 1, "BrowOuterUpRight", 1},
    {"CTRL_L_brow_raiseOut", 1, "BrowOuterUpLeft", 1},   {"CTRL_R_brow_raiseOut", 1, "BrowOuterUpRight", 1},
    {"CTRL_L_mouth_suckBlow", 1, "CheekPuff", 1},        {"CTRL_R_mouth_suckBlow", 1, "CheekPuff", 1},
    {"CTRL_L_mouth_lipsBlow", 1, "CheekPuff", 1},        {"CTRL_R_mouth_lipsBlow", 1, "CheekPuff", 1},
    {"CTRL_L_eye_cheekRaise", 1, "CheekSquintLeft", 1},  {"CTRL_R_eye_cheekRaise", 1, "CheekSquintRight", 1},
    {"CTRL_L_eye_blink", 1, "EyeBlinkLeft", 1},          {"CTRL_L_eye_blink", 1, "EyeWideLeft", -1},
    {"CTRL_R_eye_blink", 1, "EyeBlinkRight", 1},         {"CTRL_R_eye_blink", 1, "EyeWideRight", -1},
    {"CTRL_L_eye", 0, "EyeLookOutLeft", 1},              {"CTRL_L_eye", 0, "EyeLookInLeft", -1},
    {"CTRL_L_eye", 1, "EyeLookUpLeft", 1},               {"CTRL_L_eye", 1, "EyeLookDownLeft", -1},
    {"CTRL_R_eye", 0, "EyeLookInRight", 1},              {"CTRL_R_eye", 0, "EyeLookOutRight", -1},
    {"CTRL_R_eye", 1, "EyeLookUpRight", 1},              {"CTRL_R_eye", 1, "EyeLookDownRight", -1},
    {"CTRL_L_eye_squintInner", 1, "EyeSquintLeft", 1},   {"CTRL_R_eye_squintInner", 1, "EyeSquintRight", 1},
    {"CTRL_C_jaw_fwdBack", 1, "JawForward", -1},         {"CTRL_C_jaw", 0, "JawRight", 1},
    {"CTRL_C_jaw", 0, "JawLeft", -1},                    {"CTRL_C_jaw", 1, "JawOpen", 1},
    {"CTRL_L_mouth_lipsTogetherU", 1, "MouthClose", 1},  {"CTRL_R_mouth_lipsTogetherU", 1, "MouthClose", 1},
    {"CTRL_L_mouth_lipsTogetherD", 1, "MouthClose", 1},  {"CTRL_R_mouth_lipsTogetherD", 1, "MouthClose", 1},
    {"CTRL_L_mouth_dimple", 1, "MouthDimpleLeft", 1},    {"CTRL_R_mouth_dimple", 1, "MouthDimpleRight", 1},
    {"CTRL_L_mouth_cornerDepress", 1, "MouthFrownLeft", 1}, {"CTRL_R_mouth_cornerDepress", 1, "MouthFrownRight", 1},
    {"CTRL_L_mouth_funnelU", 1, "MouthFunnel", 1},       {"CTRL_L_mouth_funnelU", 1, "MouthPucker", 0.752},
    {"CTRL_R_mouth_funnelU", 1, "MouthFunnel", 1},       {"CTRL_R_mouth_funnelU", 1, "MouthPucker", 0.752},
    {"CTRL_L_mouth_funnelD", 1, "MouthFunnel", 1},       {"CTRL_L_mouth_funnelD", 1, "MouthPucker", 0.752},
    {"CTRL_R_mouth_funnelD", 1, "MouthFunnel", 1},       {"CTRL_R_mouth_funnelD", 1, "MouthPucker", 0.752},
    {"CTRL_C_mouth", 0, "MouthLeft", 1},                 {"CTRL_C_mouth", 0, "MouthRight", -1},
    {"CTRL_L_mouth_lowerLipDepress", 1, "MouthLowerDownLeft", 1},
    {"CTRL_R_mouth_lowerLipDepress", 1, "MouthLowerDownRight", 1},
    {"CTRL_L_mouth_pressU", 1, "MouthPressLeft", 1},     {"CTRL_R_mouth_pressU", 1, "MouthPressRight", 1},
    {"CTRL_L_mouth_pressD", 1, "MouthPressLeft", 1},     {"CTRL_R_mouth_pressD", 1, "MouthPressRight", 1},
    {"CTRL_L_mouth_purseU", 1, "MouthPucker", 1},        {"CTRL_R_mouth_purseU", 1, "MouthPucker", 1},
    {"CTRL_L_mouth_purseD", 1, "MouthPucker", 1},        {"CTRL_R_mouth_purseD", 1, "MouthPucker", 1},
    {"CTRL_L_mouth_towardsU", 1, "MouthPucker", 0.412},  {"CTRL_R_mouth_towardsU", 1, "MouthPucker", 0.412},
    {"CTRL_L_mouth_towardsD", 1, "MouthPucker", 0.412},  {"CTRL_R_mouth_towardsD", 1, "MouthPucker", 0.412},
    {"CTRL_L_mouth_lipsRollU", 1, "MouthRollLower", 0.499}, {"CTRL_L_mouth_lipsRollU", 1, "MouthRollUpper", 0.998},
    {"CTRL_R_mouth_lipsRollU", 1, "MouthRollLower", 0.499}, {"CTRL_R_mouth_lipsRollU", 1, "MouthRollUpper", 0.998},
    {"CTRL_L_mouth_lipsRollD", 1, "MouthRollLower", 1},  {"CTRL_R_mouth_lipsRollD", 1, "MouthRollLower", 1},
    {"CTRL_L_jaw_ChinRaiseD", 1, "MouthShrugLower", 1},  {"CTRL_R_jaw_ChinRaiseD", 1, "MouthShrugLower", 1},
    {"CTRL_L_jaw_ChinRaiseU", 1, "MouthShrugUpper", 1},  {"CTRL_R_jaw_ChinRaiseU", 1, "MouthShrugUpper", 1},
    {"CTRL_L_mouth_cornerPull", 1, "MouthSmileLeft", 1}, {"CTRL_R_mouth_cornerPull", 1, "MouthSmileRight", 1},
    {"CTRL_L_mouth_stretch", 1, "MouthStretchLeft", 1},  {"CTRL_R_mouth_stretch", 1, "MouthStretchRight", 1},
    {"CTRL_L_mouth_upperLipRaise", 1, "MouthUpperUpLeft", 1}, {"CTRL_R_mouth_upperLipRaise", 1, "MouthUpperUpRight", 1},
    {"CTRL_L_nose", 1, "NoseSneerLeft", 1},              {"CTRL_R_nose", 1, "NoseSneerRight", 1},
    {"CTRL_C_tongue_inOut", 1, "TongueOut", -1},
    {"CTRL_L_mouth_lipsTowardsTeethU", 1, "MouthUpperUpLeft", 1},
    {"CTRL_R_mouth_lipsTowardsTeethU", 1, "MouthUpperUpRight", 1},
    {"CTRL_L_mouth_lipsTowardsTeethD", 1, "MouthLowerDownLeft", 1},
    {"CTRL_L_mouth_lipsTowardsTeethD", 1, "MouthStretchLeft", 1},
    {"CTRL_R_mouth_lipsTowardsTeethD", 1, "MouthLowerDownRight", 1},
    {"CTRL_R_mouth_lipsTowardsTeethD", 1, "MouthStretchRight", 1},
};

// The panel rig: "<Channel>_ctrl" moves in y with its channel, except the two eye controllers.
std::vector<Term> panelTerms() {
  // The panel controller names with their last five characters ("_ctrl") cut off, which leaves the
  // channel each one follows, e.g. "JawOpen_ctrl" gives "JawOpen". It is static because the terms
  // built below keep c_str() pointers into these strings, which must outlive every returned
  // vector.
  static const std::vector<std::string> names = [] {
    std::vector<std::string> stripped;
    for (const char* name : kPanelControllerNames) stripped.emplace_back(std::string_view(name).substr(0, std::string_view(name).size() - 5));
    return stripped;
  }();
  // The two eye controllers move in both axes: out/up push positive, in/down negative, so they are
  // written out by hand and skipped in the loop.
  std::vector<Term> terms = {
      {"EyeLeft_ctrl", 0, "EyeLookOutLeft", 1},  {"EyeLeft_ctrl", 0, "EyeLookInLeft", -1},
      {"EyeLeft_ctrl", 1, "EyeLookUpLeft", 1},   {"EyeLeft_ctrl", 1, "EyeLookDownLeft", -1},
      {"EyeRight_ctrl", 0, "EyeLookOutRight", 1}, {"EyeRight_ctrl", 0, "EyeLookInRight", -1},
      {"EyeRight_ctrl", 1, "EyeLookUpRight", 1},  {"EyeRight_ctrl", 1, "EyeLookDownRight", -1},
  };
  // Every other panel controller gets one y term of coefficient 1 from the channel named like it;
  // names and kPanelControllerNames share indices, so names[i] is the stripped form of
  // kPanelControllerNames[i].
  for (std::size_t i = 0; i < kPanelControllerNames.size(); ++i) {
    if (names[i] == "EyeLeft" || names[i] == "EyeRight") continue;
    terms.push_back({kPanelControllerNames[i], 1, names[i].c_str(), 1});
  }
  return terms;
}

// Linear search for a name's index; an unknown name records a non-fatal failure and returns 0, so
// the test goes on and its expectations land on the first row.
template <std::size_t N>
int indexOf(const std::array<const char*, N>& names, std::string_view name) {
  for (std::size_t i = 0; i < N; ++i) {
    if (name == names[i]) return static_cast<int>(i);
  }
  ADD_FAILURE() << "unknown name " << name;
  return 0;
}

// Sets one channel at a time to 0.37 with all others at 0, runs the rig's compute, and checks all
// three components of every controller against the sum of the matching terms. Components no term
// reaches, including every z, must come out 0.
template <std::size_t N>
void expectOneChannelAtATime(const std::vector<Term>& terms, const std::array<const char*, N>& controllers,
                             void (*compute)(const double*, double (*)[3])) {
  const double value = 0.37;
  // One pass per slot of the 52-value blend array the compute functions read.
  for (int channel = 0; channel < 52; ++channel) {
    SCOPED_TRACE(kFaceChannelNames[channel]);
    double blend[52] = {};
    blend[channel] = value;
    double out[N][3];
    // Sentinel 99 in every slot, so a component the compute leaves unwritten fails instead of
    // passing as an uninitialized zero.
    for (auto& row : out) row[0] = row[1] = row[2] = 99.0;
    compute(blend, out);
    double expected[N][3] = {};
    for (const Term& term : terms) {
      // One channel can feed several controllers at different gains: with MouthPucker at 0.37,
      // each funnel controller's y expects 0.752 * 0.37 = 0.27824, each purse controller's 0.37,
      // each towards controller's 0.412 * 0.37 = 0.15244.
      if (std::string_view(term.channel) == kFaceChannelNames[channel]) {
        expected[indexOf(controllers, term.controller)][term.component] += term.coefficient * value;
      }
    }
    for (std::size_t i = 0; i < N; ++i) {
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(out[i][k], expected[i][k], 1e-12) << controllers[i] << " " << k;
    }
  }
}

// Thin wrappers give both compute functions the plain function-pointer type the checker takes.
void computeMetaHuman(const double* blend, double (*out)[3]) { ComputeMetaHumanControllers(blend, out); }
void computePanel(const double* blend, double (*out)[3]) { ComputePanelControllers(blend, out); }

// kMetaHumanTerms leaves out the nonlinear part: with JawOpen at 0 the lips-towards-teeth gain is
// 1, and with JawOpen alone their channels are 0, so each case stays linear.
TEST(FaceControllersTest, MetaHumanControllersOneChannelAtATime) {
  expectOneChannelAtATime(kMetaHumanTerms, kMetaHumanControllerNames, computeMetaHuman);
}

// The panel table is built at run time from the controller names, so every panel controller except
// the eyes is checked against its own channel.
TEST(FaceControllersTest, PanelControllersOneChannelAtATime) {
  expectOneChannelAtATime(panelTerms(), kPanelControllerNames, computePanel);
}

// Per the expected values below, each lips-towards-teeth controller's y is gain * (JawOpen + its
// own channels), where gain is MouthClose / JawOpen, and gain is 1 when JawOpen is 0 or only
// 5e-11.
TEST(FaceControllersTest, LipsTowardsTeethGainIsMouthCloseOverJawOpen) {
  // Indices are looked up by name, so the test follows the order of the name tables instead of
  // fixed positions.
  const int jawOpen = indexOf(kFaceChannelNames, "JawOpen");
  const int mouthClose = indexOf(kFaceChannelNames, "MouthClose");
  const int upperUpLeft = indexOf(kFaceChannelNames, "MouthUpperUpLeft");
  const int lowerDownRight = indexOf(kFaceChannelNames, "MouthLowerDownRight");
  const int stretchRight = indexOf(kFaceChannelNames, "MouthStretchRight");
  const int towardsUL = indexOf(kMetaHumanControllerNames, "CTRL_L_mouth_lipsTowardsTeethU");
  const int towardsDR = indexOf(kMetaHumanControllerNames, "CTRL_R_mouth_lipsTowardsTeethD");

  // expectedUL is the y of CTRL_L_mouth_lipsTowardsTeethU and expectedDR that of
  // CTRL_R_mouth_lipsTowardsTeethD.
  struct Case {
    double jawOpen, mouthClose, upperUpLeft, expectedUL, expectedDR;
  };
  // Second case traced: gain 0.25 / 0.5 = 0.5, UL = 0.5 * (0.5 + 0.1) = 0.3, DR = 0.5 * (0.5 + 0.1
  // + 0.05) = 0.325. The last case shows a negative JawOpen of -0.2 still takes the ratio 0.1 /
  // -0.2 = -0.5, giving UL 0.1 and DR 0.025.
  const Case cases[] = {
      {0.0, 0.3, 0.2, 0.2, 0.0 + 0.1 + 0.05},          // jaw closed: gain 1
      {0.5, 0.25, 0.1, 0.5 * 0.6, 0.5 * (0.5 + 0.15)},  // gain 0.25 / 0.5
      {5e-11, 0.3, 0.2, 0.2 + 5e-11, 0.15 + 5e-11},    // below 1e-10: gain 1
      {-0.2, 0.1, 0.0, -0.5 * -0.2, -0.5 * (-0.2 + 0.15)},
  };
  for (const Case& c : cases) {
    double blend[52] = {};
    blend[jawOpen] = c.jawOpen;
    blend[mouthClose] = c.mouthClose;
    blend[upperUpLeft] = c.upperUpLeft;
    // Fixed at 0.1 and 0.05 so the right lower controller's own channels always add to 0.15 before
    // the gain.
    blend[lowerDownRight] = 0.1;
    blend[stretchRight] = 0.05;
    double out[70][3];
    ComputeMetaHumanControllers(blend, out);
    EXPECT_NEAR(out[towardsUL][1], c.expectedUL, 1e-12) << c.jawOpen;
    EXPECT_NEAR(out[towardsDR][1], c.expectedDR, 1e-12) << c.jawOpen;
  }
}

}  // namespace
}  // namespace kinolyt::plugin
