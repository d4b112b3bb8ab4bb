// kinolyt_recording_writer: writes a raw capture file (.qdat) or a text motion file (.mt) of the
// synthetic performer walking, from the performer generators or as the capture simulator streams
// it.
//
//   kinolyt_recording_writer --out PATH [--source body|hands|bodyhands|handsbody|bodyhandsface]
//                            [--frames N] [--rate FPS] [--mode M] [--from performer|simulator]
//                            [--raw] [--mt]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tools/performer/tpose.h"
#include "tools/performer/walk_cycle.h"
#include "tools/recording_writer/mt_writer.h"
#include "tools/recording_writer/recording_writer.h"
#include "tools/recording_writer/simulator_take.h"
#include "tools/recording_writer/take_generators.h"

using namespace kinolyt::recording;

namespace {

// Exit status 2 marks bad arguments, alongside 1 for a write failure and 0 for success.
int usage() {
  std::fprintf(stderr,
               "usage: kinolyt_recording_writer --out PATH [--source body|hands|bodyhands|handsbody|"
               "bodyhandsface] [--frames N] [--rate FPS] [--mode M] [--from performer|simulator] "
               "[--raw] [--mt]\n");
  return 2;
}

// Requires an exact, case-sensitive match; with no match, out is left unchanged and main prints
// usage.
bool parseSource(const char* text, Source& out) {
  const struct {
    const char* name;
    Source source;
  } names[] = {{"body", Source::Body},
               {"hands", Source::Hands},
               {"bodyhands", Source::BodyHands},
               {"handsbody", Source::HandsBody},
               {"bodyhandsface", Source::BodyHandsFace}};
  for (const auto& n : names) {
    if (std::strcmp(text, n.name) == 0) {
      out = n.source;
      return true;
    }
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  std::string out;
  Source source = Source::BodyHandsFace;
  int frames = 600;
  int rate = 60;
  int mode = 1;
  bool simulator = false;
  bool raw = false;
  bool mt = false;
  // Parsing ends in usage on any unknown argument, or when an option that needs a value comes
  // last. A repeated option keeps its last value.
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--out" && hasValue) {
      out = argv[++i];
    } else if (arg == "--source" && hasValue) {
      if (!parseSource(argv[++i], source)) return usage();
    } else if (arg == "--frames" && hasValue) {
      // atoi gives 0 for non-numeric text, so --frames x writes a header-only file, while a zero
      // rate is rejected below.
      frames = std::atoi(argv[++i]);
    } else if (arg == "--rate" && hasValue) {
      rate = std::atoi(argv[++i]);
    } else if (arg == "--mode" && hasValue) {
      mode = std::atoi(argv[++i]);
    } else if (arg == "--from" && hasValue) {
      const std::string from = argv[++i];
      if (from != "performer" && from != "simulator") return usage();
      simulator = from == "simulator";
    } else if (arg == "--raw") {
      raw = true;
    } else if (arg == "--mt") {
      mt = true;
    } else {
      return usage();
    }
  }
  // The rate is limited to 1..255 because it is stored in the one-byte frame-rate fields.
  if (out.empty() || frames < 0 || rate <= 0 || rate > 255) return usage();

  TakeTpose tpose;
  std::vector<TakeFrame> take;
  if (simulator) {
    kinolyt::sim::FrameContent content;
    content.frameRate = rate;
    // The simulator takes the mode as a byte, so values above 255 wrap, while the performer path
    // keeps the full int32.
    content.mode = static_cast<uint8_t>(mode);
    content.rawReadings = raw;
    take = simulatorTake(rate, 0, frames, content, tpose);
  } else {
    const kinolyt::performer::Tpose performer = kinolyt::performer::makeTpose();
    kinolyt::performer::WalkSettings settings;
    settings.frameRate = rate;
    const kinolyt::performer::WalkCycle walk(performer, settings);
    FrameOptions options;
    options.frameRate = static_cast<uint8_t>(rate);
    options.motionMode = mode;
    options.rawReadings = raw;
    // Both paths fill tpose before the output step reads it.
    tpose = takeTpose(performer);
    take = walkTake(walk, 0, frames, options);
  }

  bool written;
  // The text motion file does not use source, which appears only in the success message for raw
  // files.
  if (mt) {
    const std::string text = buildMtText(tpose, rate, take);
    written = saveBytes(out, Bytes(text.begin(), text.end()));
  } else {
    written = saveBytes(out, buildRecording(source, tpose, take));
  }
  if (!written) {
    std::fprintf(stderr, "cannot write %s\n", out.c_str());
    return 1;
  }
  // Reports the requested frame count, which both generators produce exactly.
  std::printf("wrote %s: %d frames at %d fps%s\n", out.c_str(), frames, rate,
              mt ? " (text motion)" : (std::string(", ") + sourceTag(source)).c_str());
  return 0;
}
