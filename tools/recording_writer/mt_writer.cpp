/*
 * Serialises a take as text. Line gathers space-separated numbers and flushes them as one row.
 * buildMtText writes three T-pose lines and the frame rate, then two lines per frame, leaving out
 * toe joints from body rows and unlisted joints from hand rows.
 */
#include "tools/recording_writer/mt_writer.h"

#include <charconv>

namespace kinolyt::recording {
namespace {

class Line {
 public:
  void add(double v) {
    char text[64];
    // to_chars without a format gives the shortest form that reads back exactly, independent of
    // the locale, and 64 characters hold any double's shortest form.
    const auto result = std::to_chars(text, text + sizeof text, v);
    if (!line_.empty()) line_ += ' ';
    line_.append(text, result.ptr);
  }
  template <size_t N>
  void add(const double (&values)[N]) {
    for (double v : values) add(v);
  }
  void endInto(std::string& out, bool crlf) {
    out += line_;
    out += crlf ? "\r\n" : "\n";
    line_.clear();
  }

 private:
  std::string line_;
};

bool isToe(int j) { return j == 4 || j == 8; }

}  // namespace

std::string buildMtText(const TakeTpose& tpose, double frameRate, const std::vector<TakeFrame>& frames,
                        const MtOptions& options) {
  std::string out;
  Line line;
  for (int j = 0; j < kBodyJoints; ++j)
    if (!isToe(j)) line.add(tpose.body[j]);
  line.endInto(out, options.crlf);
  line.add(tpose.body[4]);
  line.add(tpose.body[8]);
  line.endInto(out, options.crlf);
  for (int j : kMtHandJoints) line.add(tpose.right[j]);
  for (int j : kMtHandJoints) line.add(tpose.left[j]);
  line.endInto(out, options.crlf);
  line.add(frameRate);
  line.endInto(out, options.crlf);
  for (const TakeFrame& f : frames) {
    line.add(f.root);
    for (int j = 0; j < kBodyJoints; ++j)
      if (!isToe(j)) line.add(f.body[j]);
    line.endInto(out, options.crlf);
    // The six zeros are the two unused triples that open each frame's hand line.
    for (int k = 0; k < 6; ++k) line.add(0.0);
    for (int j : kMtHandJoints) line.add(f.right[j]);
    for (int j : kMtHandJoints) line.add(f.left[j]);
    line.endInto(out, options.crlf);
  }
  return out;
}

}  // namespace kinolyt::recording
