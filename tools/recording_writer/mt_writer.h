// Text motion files (.mt) of a take, written from the file layout with this folder's own code.
//
//   1  body T-pose x y z of the body joints except RightToe (4) and LeftToe (8)
//   2  RightToe x y z, LeftToe x y z
//   3  right hand x y z of the hand joints except 4, 8, 12, 16, then the left hand likewise
//   4  frame rate
//   per frame two lines: root x y z and the body quaternions (w x y z) except joints 4 and 8;
//   then two unused triples (written as zeros) and the quaternions of the right hand's joints
//   except 4, 8, 12, 16, then the left hand's.
// Numbers in the shortest form that reads back exactly, independent of the process locale.
#pragma once

#include <string>
#include <vector>

#include "tools/recording_writer/take_frame.h"

namespace kinolyt::recording {

struct MtOptions {
  bool crlf = false;   // end lines with "\r\n" instead of "\n"
};

std::string buildMtText(const TakeTpose& tpose, double frameRate, const std::vector<TakeFrame>& frames,
                        const MtOptions& options = {});

// The hand joints a text motion file gives (every joint but the first of each finger).
inline constexpr int kMtHandJoints[] = {0, 1, 2, 3, 5, 6, 7, 9, 10, 11, 13, 14, 15, 17, 18, 19};

}  // namespace kinolyt::recording
