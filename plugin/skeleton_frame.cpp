/*
 * Holds the default T-pose tables and the three SkeletonFrame resets. Init wipes the whole frame,
 * copies in the defaults and then calls ResetPose, so root starts at the default hips vector (0,
 * 111, 0). ResetPose touches only root and the current angles; the previous angles are cleared
 * only by ResetPreviousAngles.
 */
#include "plugin/skeleton_frame.h"

#include <cstring>

namespace kinolyt::plugin {

// Row 18 of the body, (-28.4, 0, 0), is also row 0 of the right hand, and row 22, (28.4, 0, 0), is
// row 0 of the left hand: a hand's first vector repeats the body's vector of its hand joint.
const double kDefaultTposeBody[kBodyJointCount][3] = {
    {0, 111, 0},      {-10.5, -8.8, 0}, {0, -45.6, 0},    {0, -46.7, 0},    {0, -8, 12.1},  {10.5, -8.8, 0},
    {0, -45.6, 0},    {0, -46.7, 0},    {0, -8, 12.1},    {0, 9.7, 0},      {0, 11.2, 0},   {0, 12.1, 0},
    {0, 11.7, 1.2},   {0, 12, -1.2},    {0, 10, 0},       {-4.9, 4, -1.2},  {-15.6, 0, 0},  {-25.9, 0, 0},
    {-28.4, 0, 0},    {4.9, 4, -1.2},   {15.6, 0, 0},     {25.9, 0, 0},     {28.4, 0, 0}};

const double kDefaultTposeRightHand[kHandJointCount][3] = {
    {-28.4, 0, 0},     {-3.4, 0.3, 4.2},  {-3.5, 0, 3.5},    {-2.5, 0, 2.4},    {-4.4, 0.7, 2.6},
    {-7, -0.1, 1.4},   {-5, -0.2, 0},     {-2.7, -0.2, 0},   {-4.6, 0.7, 1},    {-7, -0.1, 0.4},
    {-5.3, -0.3, 0},   {-3.4, -0.3, 0},   {-4.5, 0.8, -0.1}, {-6.3, -0.1, -0.7}, {-4.7, -0.4, 0},
    {-3.2, -0.3, 0},   {-4.3, 0.7, -1.6}, {-5.6, -0.1, -1.5}, {-3.7, -0.2, 0},   {-2.4, -0.1, 0}};

const double kDefaultTposeLeftHand[kHandJointCount][3] = {
    {28.4, 0, 0},     {3.4, 0.3, 4.2},  {3.5, 0, 3.5},     {2.5, 0, 2.5},    {4.4, 0.7, 2.6},
    {7, -0.1, 1.4},   {5, -0.2, 0},     {2.7, -0.2, 0},    {4.6, 0.7, 1},    {7, -0.1, 0.4},
    {5.3, -0.3, 0},   {3.4, -0.3, 0},   {4.5, 0.8, -0.1},  {6.3, -0.1, -0.7}, {4.7, -0.3, 0},
    {3.2, -0.2, 0},   {4.3, 0.7, -1.6}, {5.6, -0.1, -1.5}, {3.7, -0.2, 0.1}, {2.4, -0.1, -0.1}};

void SkeletonFrame::Init() {
  // Zeroing the whole object also clears the previous angles, face weights and controller
  // translations, which the copies below do not cover.
  std::memset(this, 0, sizeof(*this));
  std::memcpy(tposeBody, kDefaultTposeBody, sizeof(tposeBody));
  std::memcpy(tposeRightHand, kDefaultTposeRightHand, sizeof(tposeRightHand));
  std::memcpy(tposeLeftHand, kDefaultTposeLeftHand, sizeof(tposeLeftHand));
  ResetPose();
}

void SkeletonFrame::ResetPose() {
  for (int i = 0; i < 3; ++i) root[i] = tposeBody[0][i];
  std::memset(bodyEuler, 0, sizeof(bodyEuler));
  std::memset(rightHandEuler, 0, sizeof(rightHandEuler));
  std::memset(leftHandEuler, 0, sizeof(leftHandEuler));
}

void SkeletonFrame::ResetPreviousAngles() {
  std::memset(previousBodyEuler, 0, sizeof(previousBodyEuler));
  std::memset(previousRightHandEuler, 0, sizeof(previousRightHandEuler));
  std::memset(previousLeftHandEuler, 0, sizeof(previousLeftHandEuler));
}

}  // namespace kinolyt::plugin
