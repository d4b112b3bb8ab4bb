/*
 * ImportExport keeps one UserCoordinate per user in a map guarded by coordinatesMutex_, with user
 * -1 created by the constructor. The frame getters copy a frame from dataImport_ (the take for a
 * negative user, a retargeted user otherwise) and convert it with that user's convention. importMt
 * lets one text import run at a time under mtMutex_ and hands the records read to dataImport_.
 * startRedirection stores the user's coordinate type and detected axis code before the retargeting
 * starts.
 */
#include "sdk/instance/import_export.h"

#include <memory>

#include "platform/os/console.h"
#include "sdk/files/mocap_conversion.h"

namespace kinolyt {
namespace {

bool knownCoordinateType(int coordinateType) {
  if (coordinateType == CoordinateType::Internal || coordinateType == CoordinateType::YUp ||
      coordinateType == CoordinateType::ZUp) {
    return true;
  }
  // A T-pose of unknown axes would be taken as all zeros.
  os::consolePrintf("不支持的坐标系类型：%d！\n", coordinateType);
  return false;
}

}  // namespace

// User -1 has an entry from the start, with the default convention.
ImportExport::ImportExport() { ensureUserCoordinate(-1); }

ImportExport::~ImportExport() {
  // A text motion import runs in its caller's thread, which the instance does not own: it is
  // stopped, reading or computing, and waited for, so that it has left before anything goes (a
  // program may end while another of its threads imports).
  mtImport_.stop();
  dataImport_.close();
  { std::lock_guard<std::mutex> waitForTextImport(mtMutex_); }
  std::lock_guard<std::mutex> lock(coordinatesMutex_);
  userCoordinates_.clear();
}

void ImportExport::ensureUserCoordinate(int user) {
  std::lock_guard<std::mutex> lock(coordinatesMutex_);
  // try_emplace leaves an existing user's settings as they are.
  userCoordinates_.try_emplace(user, UserCoordinate{});
}

UserCoordinate ImportExport::userCoordinate(int user) const {
  std::lock_guard<std::mutex> lock(coordinatesMutex_);
  auto it = userCoordinates_.find(user);
  // An unknown user reads the default convention and is not added to the map.
  return it != userCoordinates_.end() ? it->second : UserCoordinate{};
}

bool ImportExport::hasUserCoordinate(int user) const {
  std::lock_guard<std::mutex> lock(coordinatesMutex_);
  return userCoordinates_.find(user) != userCoordinates_.end();
}

bool ImportExport::copyFrame(int n, int user, ImportedFrame& out) const {
  // Any negative user reads the imported take, not only -1.
  if (user < 0) return dataImport_.copyTakeFrame(static_cast<unsigned>(n), out);
  return dataImport_.getUserFrame(user, static_cast<unsigned>(n), out);
}

bool ImportExport::getImportMotionData(MocapData& out, int n, int user) const {
  auto frame = std::make_unique<ImportedFrame>();
  if (!copyFrame(n, user, *frame)) return false;
  const UserCoordinate coordinate = userCoordinate(user);
  importedFrameToMocapData(*frame, out, coordinate.coordinateType, coordinate.axisCode);
  // Set after the conversion, so the frame index given back is always the requested n.
  out.frameIndex = n;
  return true;
}

bool ImportExport::getImportMotionDataW(MocapData& out, int coordinateType, int n, int user) const {
  auto frame = std::make_unique<ImportedFrame>();
  if (!copyFrame(n, user, *frame)) return false;
  const UserCoordinate coordinate = userCoordinate(user);
  int axisCode = coordinate.axisCode;
  // When the requested type differs from the stored one, the default axis code of the requested
  // type is used, for example kDefaultYUpAxisCode for a Y-up request on a Z-up user. An unknown
  // type falls back to internal axes with the stored code.
  if (coordinateType != coordinate.coordinateType) {
    if (coordinateType == CoordinateType::YUp) {
      axisCode = CoordinateType::kDefaultYUpAxisCode;
    } else if (coordinateType == CoordinateType::ZUp) {
      axisCode = CoordinateType::kDefaultZUpAxisCode;
    } else {
      coordinateType = CoordinateType::Internal;
    }
  }
  importedFrameToMocapData(*frame, out, coordinateType, axisCode);
  out.frameIndex = n;
  return true;
}

bool ImportExport::importMt(const char* path, int pathIsUtf8) {
  // try_to_lock refuses a second import at once instead of waiting; the lock is held until
  // importReadTake returns.
  std::unique_lock<std::mutex> lock(mtMutex_, std::try_to_lock);
  if (!lock.owns_lock()) {
    os::consoleWrite("上次导入还未完成，请稍候！\n");
    return false;
  }
  if (!mtImport_.importMt(path, pathIsUtf8)) return false;
  // A take with no body record is refused before dataImport_ sees it.
  if (mtImport_.bodyRecords().empty()) {
    os::consoleWrite("mt文件中没有完整的一帧动作，无法导入！\n");
    return false;
  }
  return dataImport_.importReadTake(mtImport_.dataSource(), mtImport_.frameRate(), mtImport_.tpose(),
                                    mtImport_.records());
}

bool ImportExport::startRedirection(int coordinateType, const float body[kBodyJointCount][3],
                                    const float right[kHandJointCount][3],
                                    const float left[kHandJointCount][3], int user) {
  {
    std::lock_guard<std::mutex> lock(coordinatesMutex_);
    // The type is stored, and the entry created, before it is checked: an unknown type is kept
    // even though the call returns false, and the axis code stays as it was.
    userCoordinates_.try_emplace(user, UserCoordinate{}).first->second.coordinateType = coordinateType;
  }
  if (!knownCoordinateType(coordinateType)) return false;
  auto tpose = std::make_unique<TposeSet>();
  int32_t axisCode = 0;
  detectAndConvertUserTpose(coordinateType, body, right, left, tpose->body, tpose->right, tpose->left,
                            axisCode);
  {
    std::lock_guard<std::mutex> lock(coordinatesMutex_);
    // The entry exists from the try_emplace above; the axis code comes from the T-pose just
    // converted.
    userCoordinates_[user].axisCode = axisCode;
  }
  return dataImport_.startRedirection(user, tpose->body, tpose->right, tpose->left);
}

bool ImportExport::isNeedRedirection(int coordinateType, const float body[kBodyJointCount][3],
                                     const float right[kHandJointCount][3],
                                     const float left[kHandJointCount][3], int user) const {
  // The same check and conversion as startRedirection, but nothing is stored: the user's
  // convention stays as it was.
  if (!knownCoordinateType(coordinateType)) return false;
  auto tpose = std::make_unique<TposeSet>();
  int32_t axisCode = 0;
  detectAndConvertUserTpose(coordinateType, body, right, left, tpose->body, tpose->right, tpose->left,
                            axisCode);
  return dataImport_.isNeedRedirection(user, tpose->body, tpose->right, tpose->left);
}

}  // namespace kinolyt
