// ImportExport: the import/export instance of one handle index. It bundles, for its whole life,
// everything that works on one recorded take:
//   dataImport()   the raw-file importer with its compute and retargeting workers; it owns the
//                  take's data (data source, frame time, current T-pose, frame list) and the
//                  per-user retargetings;
//   mtImport()     the text motion importer; a text motion file it reads becomes the take
//                  (importMt), computed by dataImport() as a raw capture file's records are;
//   the BVH exporter, the FBX exporter and the writer of motion onto an FBX model, which join
//                  here as members built after mtImport() (and so destroyed before it). They read
//                  the take through dataImport().leaseTake() for their whole run, which keeps the
//                  take (always user -1, with the current T-pose) unchanged while they write, and
//                  each keeps its own TaskProgressCell and owned, joined worker;
//   one UserCoordinate per user (user -1 from construction on).
//
// Destruction stops and joins every worker before any data goes: a text motion import in a
// caller's thread is stopped and waited for, then the exporters are stopped (reverse order of
// construction), then the importers.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>

#include "sdk/api/KinolytSDK_DataRead.h"
#include "sdk/fbx/export_fbx.h"
#include "sdk/fbx/write_motion.h"
#include "sdk/files/data_import.h"
#include "sdk/files/export_bvh.h"
#include "sdk/files/mt_import.h"
#include "sdk/files/user_coordinate.h"

namespace kinolyt {

class ImportExport {
 public:
  ImportExport();
  ~ImportExport();
  ImportExport(const ImportExport&) = delete;
  ImportExport& operator=(const ImportExport&) = delete;

  DataImport& dataImport() { return dataImport_; }
  const DataImport& dataImport() const { return dataImport_; }
  MtImport& mtImport() { return mtImport_; }
  ExportBvh& exportBvh() { return exportBvh_; }
  ExportFbx& exportFbx() { return exportFbx_; }
  Fbx_WriteMotion& writeMotion() { return writeMotion_; }

  // Inserts {0, 2} for a user without entry; an existing entry is left unchanged.
  void ensureUserCoordinate(int user);
  // The user's entry; {0, 2} (not inserted) for a user without one.
  UserCoordinate userCoordinate(int user) const;
  bool hasUserCoordinate(int user) const;

  // Frame n of the file (user -1; served as soon as it is in the list) or of a user's
  // retargeting, converted with the user's UserCoordinate; the MocapData frame index becomes n.
  // False, buffer untouched, for a frame that is not there.
  bool getImportMotionData(MocapData& out, int n, int user) const;
  // The same in a chosen convention: the user's axis code when the type is the user's, else the
  // convention's default code (Y-up 4, Z-up 2); other types are not converted.
  bool getImportMotionDataW(MocapData& out, int coordinateType, int n, int user) const;

  // Imports a text motion file as the take, in the caller's thread: the file is read (MtImport),
  // then its records become the take of data source body and hands, with the file's T-pose and
  // frame rate, and are computed as a recorded take's (DataImport::importReadTake); the import's
  // progress reports the computing. True when the take is complete (import status done). False,
  // with a message, and the previous take as it was, when the file does not open, is malformed
  // or has no full frame, while another import of the instance runs, or while a retargeting or
  // an exporter uses the take. A cancel (IECancelImport) from another thread while it computes
  // ends it false with no take left, as it ends a raw import.
  bool importMt(const char* path, int pathIsUtf8);

  // Retargeting from caller T-pose arrays (floats, metres, the caller's convention): the user's
  // coordinate entry is created if missing and gets the type and the detected axis code, then
  // the retargeting starts. A type other than 0, 1, 2 is refused with a message (the entry keeps
  // the type, as it is stored first).
  bool startRedirection(int coordinateType, const float body[kBodyJointCount][3],
                        const float right[kHandJointCount][3], const float left[kHandJointCount][3],
                        int user);
  // The same test without touching the user's coordinate entry (false for an unknown type).
  bool isNeedRedirection(int coordinateType, const float body[kBodyJointCount][3],
                         const float right[kHandJointCount][3], const float left[kHandJointCount][3],
                         int user) const;

 private:
  bool copyFrame(int n, int user, ImportedFrame& out) const;

  DataImport dataImport_;
  MtImport mtImport_;
  ExportBvh exportBvh_{dataImport_};
  ExportFbx exportFbx_{dataImport_};
  Fbx_WriteMotion writeMotion_{dataImport_};

  std::mutex mtMutex_;  // one text motion import at a time: MtImport is not shared
  mutable std::mutex coordinatesMutex_;
  std::map<int32_t, UserCoordinate> userCoordinates_;
};

}  // namespace kinolyt
