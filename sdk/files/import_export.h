// ImportExport: the import/export instance of one handle index.
#pragma once

namespace kinolyt {

class ImportExport {
 public:
  ImportExport() = default;
  ~ImportExport() = default;
  ImportExport(const ImportExport&) = delete;
  ImportExport& operator=(const ImportExport&) = delete;
};

}  // namespace kinolyt
