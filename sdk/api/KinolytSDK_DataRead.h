/* KinolytSDK_DataRead: the C interface of the motion-capture SDK library.
 *
 * Objects are addressed by integer handle indexes that the caller chooses, in three independent
 * families: live-stream receivers (Udp...), import/export instances (IE...) and position-adjust
 * objects (PA...). An index that has no object makes an export do nothing and return false, 0 or
 * -1.0; only UdpOpen, the two Udp T-pose setters, IEAdd and PAAdd create objects.
 *
 * Records are copied into caller-provided buffers of fixed size; bool is one byte, 0 or 1.
 * Lengths are metres, quaternions are stored w, x, y, z; coordinate types: 0 internal (Z up, as
 * stored), 1 Y up, 2 Z up. Joint order: 23 body joints, then 20 right-hand joints, then 20
 * left-hand joints.
 */
#ifndef KINOLYT_SDK_DATAREAD_H
#define KINOLYT_SDK_DATAREAD_H

#ifdef __cplusplus
#include <cstdint>
#include <string>
#else
#include <stdbool.h>
#include <stdint.h>
#endif

#define KINOLYT_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

#pragma pack(push, 1)

/* Filled by GetVersionInfo. Texts are written without a terminating NUL and the bytes behind
 * them are left as they were: clear the record before the call. */
typedef struct VersionInfo {
  char name[26];
  char description[128];
  char url[26];
  char email[26];
  char version[26];
  uint8_t major;
  uint8_t minor;
  uint8_t patch;
} VersionInfo;

/* Progress of a long import/export task. status: 0 idle, 1 started, 2 running, 3 failed or
 * cancelled, 4 done; progress runs from 0 to 1. */
typedef struct TaskProgress {
  int32_t status;
  float progress;
} TaskProgress;

#pragma pack(pop)

/* One frame as handed out by the live stream and the import (4,656 bytes, little-endian,
 * 4-byte aligned). Positions in metres, quaternions w, x, y, z, angular velocities in radians per
 * second in the joint's own frame, accelerations in m/s^2, velocities in m/s, all in the
 * caller's coordinate type. Gesture ids stand left before right. */
typedef struct MocapData {
  uint8_t isUpdate;                      /* 1: a frame the caller has not read yet */
  int32_t frameIndex;
  int32_t frameRate;                     /* frames per second, truncated */
  int32_t motionMode;
  int32_t bodyState[23];
  float bodyPosition[23][3];
  float bodyQuat[23][4];
  float bodyAngularVelocity[23][3];
  float bodyAcceleration[23][3];
  float bodyVelocity[23][3];
  int32_t rightState[20];
  float rightPosition[20][3];
  float rightQuat[20][4];
  float rightAngularVelocity[20][3];
  float rightAcceleration[20][3];
  float rightVelocity[20][3];
  int32_t leftState[20];
  float leftPosition[20][3];
  float leftQuat[20][4];
  float leftAngularVelocity[20][3];
  float leftAcceleration[20][3];
  float leftVelocity[20][3];
  uint8_t faceFlagA;
  uint8_t faceFlagB;
  float faceWeights[52];                 /* blend-shape weights, 0 to 100 */
  float faceExtra[26];                   /* further face values */
  float faceRotations[8];                /* two quaternions w, x, y, z */
  int32_t leftGesture;
  int32_t rightGesture;
} MocapData;

/* Transform of one part of a multi-model block (32 bytes). */
typedef struct MocapPartItem {
  uint8_t flag;
  float position[3];
  float quat[4];
} MocapPartItem;

/* One model's frame of a multi-model stream (4,860 bytes, same conventions). */
typedef struct MocapDataPlus {
  uint8_t isUpdate;
  int32_t modelId;
  int32_t frameIndex;
  int32_t frameRate;
  int32_t blockValue;                    /* passed on unchanged from the model block */
  int32_t motionMode;
  uint8_t present[4];                    /* body, right hand, left hand, face */
  int32_t bodyState[23];
  float bodyPosition[23][3];
  float bodyQuat[23][4];
  float bodyAngularVelocity[23][3];
  float bodyAcceleration[23][3];
  float bodyVelocity[23][3];
  int32_t rightState[20];
  float rightPosition[20][3];
  float rightQuat[20][4];
  float rightAngularVelocity[20][3];
  float rightAcceleration[20][3];
  float rightVelocity[20][3];
  int32_t leftState[20];
  float leftPosition[20][3];
  float leftQuat[20][4];
  float leftAngularVelocity[20][3];
  float leftAcceleration[20][3];
  float leftVelocity[20][3];
  uint8_t faceFlagA;
  uint8_t faceFlagB;
  float faceWeights[52];
  float faceExtra[26];
  float faceRotations[8];
  int32_t leftGesture;
  int32_t rightGesture;
  int32_t extraPresent[3];               /* the three extra tracked points */
  float extraPosition[3][3];
  float extraQuat[3][4];
  MocapPartItem bodyPart;
  MocapPartItem rightPart;
  MocapPartItem leftPart;
} MocapDataPlus;

/* General */
KINOLYT_API void GetVersionInfo(VersionInfo* info);
KINOLYT_API void SetProtocol(int index, int protocol);
KINOLYT_API bool GetBroadcastModelId(int index, const char* ip, int port, int* modelCount, int* modelIds,
                                     int* blockCount, int* blockModelIds);

/* Live stream */
KINOLYT_API bool UdpOpen(int index, int localPort);
KINOLYT_API void UdpClose(int index);
KINOLYT_API bool UdpIsOpen(int index);
KINOLYT_API bool UdpRemove(int index, const char* ip, int port);
KINOLYT_API bool UdpSendRequestConnect(int index, const char* ip, int port);
KINOLYT_API bool UdpSetPositionInInitialTpose(int index, const char* ip, int port, int coordinateType,
                                              const float body[23][3], const float rightHand[20][3],
                                              const float leftHand[20][3]);
KINOLYT_API bool UdpSetPositionInInitialTposePlus(int index, const char* ip, int port, int modelId,
                                                  int coordinateType, const float body[23][3],
                                                  const float rightHand[20][3], const float leftHand[20][3]);
KINOLYT_API bool UdpGetRecvInitialTposePosition(int index, const char* ip, int port, int coordinateType,
                                                float body[23][3], float rightHand[20][3], float leftHand[20][3]);
KINOLYT_API bool UdpRecvMocapData(int index, const char* ip, int port, MocapData* out);
KINOLYT_API bool UdpRecvOriginalMocapData(int index, const char* ip, int port, MocapData* out);
KINOLYT_API bool UdpRecvMocapDataPlus(int index, const char* ip, int port, int modelId, MocapDataPlus* out);
KINOLYT_API bool UdpRecvOriginalMocapDataPlus(int index, const char* ip, int port, int modelId,
                                              MocapDataPlus* out);

/* Import/export instances and import */
KINOLYT_API void IEAdd(int index);
KINOLYT_API void IERemove(int index);
KINOLYT_API bool IEIsExist(int index);
KINOLYT_API bool IEStartImport(int index, const char* path, int pathIsUtf8);
KINOLYT_API void IECancelImport(int index);
KINOLYT_API void IEGetImportProgress(int index, TaskProgress* out);
KINOLYT_API int IEGetImportedFrames(int index);
KINOLYT_API bool IEGetImportMotionData(int index, MocapData* out, int frame, int user);
KINOLYT_API bool IEGetImportMotionDataW(int index, MocapData* out, int coordinateType, int frame, int user);
KINOLYT_API bool IEGetInitialTposePositionInFile(int index, int coordinateType, float body[23][3],
                                                 float rightHand[20][3], float leftHand[20][3]);
KINOLYT_API bool IEGetInitialTposePosition(int index, int coordinateType, float body[23][3],
                                           float rightHand[20][3], float leftHand[20][3], int user);
KINOLYT_API bool IEImport_mt(int index, const char* path, int pathIsUtf8, const char* password);
KINOLYT_API const char* IEGetFilePath(void);
KINOLYT_API const char* IEGetFilePath_mt(void);

/* Retargeting */
KINOLYT_API bool IEStartRedirection(int index, int coordinateType, const float body[23][3],
                                    const float rightHand[20][3], const float leftHand[20][3], int user);
KINOLYT_API bool IEIsNeedRedirection(int index, int coordinateType, const float body[23][3],
                                     const float rightHand[20][3], const float leftHand[20][3], int user);
KINOLYT_API void IEGetRedirectionProgress(int index, TaskProgress* out);
KINOLYT_API bool IERemoveUserRedirectedData(int index, int user);
KINOLYT_API bool IERemoveAllFileUserRedirectedData(int user);
KINOLYT_API bool IERemoveAllRedirectedData(void);

/* BVH export */
KINOLYT_API bool IEStartExportBvh(int index, const char* path, int nameScheme, int rotationOrder, int rootJoint,
                                  int pathIsUtf8);
KINOLYT_API void IECancelExportBvh(int index);
KINOLYT_API void IEGetExportProgressBvh(int index, TaskProgress* out);

/* FBX export */
KINOLYT_API bool IEStartExportFbx(int index, const char* path, int writerFormat, int type);
KINOLYT_API void IECancelExportFbx(int index);
KINOLYT_API void IEGetExportProgressFbx(int index, TaskProgress* out);
KINOLYT_API void IESetFramesBetweenTwoExportFramesFbx(int index, int frames);
KINOLYT_API int IEGetFramesBetweenTwoExportFramesFbx(int index);

/* Writing motion onto an FBX character model */
KINOLYT_API bool IELoadWriteMotionSettingsJson(int index, const char* jsonPath);
KINOLYT_API bool IEStartWriteMotionToFbx(int index, const char* modelPath, const char* savePath);
KINOLYT_API void IECancelWriteMotionToFbx(int index);
KINOLYT_API void IEGetWriteMotionProgress(int index, TaskProgress* out);

/* Files and folders (returned texts stay valid until the next call of the same function) */
KINOLYT_API const char* GetDefaultFolderPath(void);
KINOLYT_API const char* GetDefaultName(void);
KINOLYT_API const char* GetFolderPath(void);

/* Position adjustment */
KINOLYT_API void PAAdd(int index, int coordinateType);
KINOLYT_API void PARemove(int index);
KINOLYT_API bool PAIsExist(int index);
KINOLYT_API bool PAOnAdjustMotionData(int index, float bodyQuat[23][4], float bodyPos[23][3],
                                      float rightQuat[20][4], float rightPos[20][3], float leftQuat[20][4],
                                      float leftPos[20][3]);
KINOLYT_API void PAGetRotationOffset(int index, float out[3]);
KINOLYT_API void PASetRotationOffset(int index, const float euler[3]);
KINOLYT_API bool PAIsLimitMotionInCircle(int index);
KINOLYT_API void PALimitMotionInCircle(int index, bool on);
KINOLYT_API void PASetMotionCircleRadius(int index, float radius);
KINOLYT_API float PAGetMotionCircleRadius(int index);
KINOLYT_API bool PAIsLockPositionXY(int index);
KINOLYT_API void PALockPositionXY(int index, bool on);
KINOLYT_API void PASetCurrentPositionAsOrigin(int index);
KINOLYT_API void PASetPositionToOrigin(int index);
KINOLYT_API void PASetPositionToZero(int index);
KINOLYT_API void PASetPosition(int index, const float pos[3], int axis);
KINOLYT_API void PASetPositionOffset(int index, const float offset[3]);
KINOLYT_API void PAGetPositionOffset(int index, float out[3]);

#ifdef __cplusplus
}  /* extern "C" */

/* Deletes a file; the path is a text in the system's ANSI code page, taken by value. C++ only. */
extern "C" KINOLYT_API void Delete_File(std::string path);
#endif

#endif /* KINOLYT_SDK_DATAREAD_H */
