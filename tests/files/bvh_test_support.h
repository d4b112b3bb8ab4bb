// Fixtures of the BVH export tests: takes of the synthetic performer imported into an
// import/export instance, exports run to their end, and the written file read back as lines and
// rows.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "sdk/instance/import_export.h"
#include "tests/files/import_test_support.h"

namespace kinolyt::test {

// An import/export instance holding a walk take of `frames` frames from `source`.
inline std::unique_ptr<ImportExport> importedTake(const TempFolder& folder, recording::Source source,
                                                  int frames, const std::string& name = "take.qdat") {
  auto ie = std::make_unique<ImportExport>();
  const recording::Bytes bytes =
      frames > 0 ? recording::buildRecording(source, recording::takeTpose(performerTpose()), walkFrames(frames))
                 : recording::headerBytes(source, recording::takeTpose(performerTpose()));
  EXPECT_EQ(importRecording(ie->dataImport(), folder.file(name), bytes), TaskStatus::Done);
  return ie;
}

inline int32_t waitForExport(const ExportBvh& e) {
  return waitForEnd([&] { return e.progress().status; });
}

// Starts an export and waits for its end; returns the final status, -1 when the start failed.
inline int32_t exportTake(ImportExport& ie, const std::string& path, int scheme, int order, int root) {
  if (!ie.exportBvh().start(path.c_str(), scheme, order, root, 0)) return -1;
  return waitForExport(ie.exportBvh());
}

inline bool fileExists(const std::string& path) { return std::ifstream(path).good(); }

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The lines of a file with CRLF line ends, without their ends; a line that does not end in CRLF
// (a lone LF or the text after the last line end) is returned with a "<bad end>" mark.
inline std::vector<std::string> crlfLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t lf = text.find('\n'); lf != std::string::npos; lf = text.find('\n', start)) {
    if (lf == start || text[lf - 1] != '\r') {
      lines.push_back(text.substr(start, lf - start) + "<bad end>");
    } else {
      lines.push_back(text.substr(start, lf - 1 - start));
    }
    start = lf + 1;
  }
  if (start < text.size()) lines.push_back(text.substr(start) + "<bad end>");
  return lines;
}

// The MOTION rows of a file: the lines after the "Frame Time:" line.
inline std::vector<std::string> motionRows(const std::vector<std::string>& lines) {
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].rfind("Frame Time: ", 0) == 0) return std::vector<std::string>(lines.begin() + i + 1, lines.end());
  }
  return {};
}

// The numbers of a row, written as text ("-0.00" stays "-0.00").
inline std::vector<std::string> rowFields(const std::string& row) {
  std::vector<std::string> fields;
  std::istringstream in(row);
  std::string field;
  while (in >> field) fields.push_back(field);
  return fields;
}

}  // namespace kinolyt::test
