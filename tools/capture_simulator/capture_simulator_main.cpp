// kinolyt_capture_simulator: streams synthetic performers to a receiver as one or more capture
// application sources.
//
//   kinolyt_capture_simulator [--protocol 0|1] [--target IP:PORT] [--port PORT] [--sources N]
//                             [--rate HZ] [--models N] [--kind K] [--raw] [--gestures] [--wait]
//                             [--seconds S]
//
//   --target   receiver to stream to (default 127.0.0.1:6000)
//   --port     first source port (0, the default, picks free ports); source i uses PORT + i
//   --sources  number of sources (default 1), each on its own port
//   --rate     frames per second (default 60)
//   --models   protocol 0: multi-model packets of N models (default 0, single-model frames)
//   --kind     protocol-1 data layout kind 1..4 (default 1)
//   --raw      protocol 0: raw inertial readings on every body joint
//   --gestures the performers' hands hold hand gestures in turn, two seconds each at 60 Hz
//   --wait     send nothing until the receiver sends a connect request (default: send the
//              connect frame at once, and stream once the receiver has answered it)
//   --seconds  run time (default 10; 0 runs until interrupted)
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tools/capture_simulator/capture_simulator.h"

namespace {

volatile std::sig_atomic_t gStop = 0;

void onSignal(int) { gStop = 1; }

int usage(const char* program) {
  std::fprintf(stderr,
               "usage: %s [--protocol 0|1] [--target IP:PORT] [--port PORT] [--sources N] [--rate HZ]\n"
               "          [--models N] [--kind K] [--raw] [--gestures] [--wait] [--seconds S]\n",
               program);
  return 2;
}

bool number(const char* text, double& out) {
  char* end = nullptr;
  out = std::strtod(text, &end);
  return end != text && *end == '\0';
}

}  // namespace

int main(int argc, char** argv) {
  using kinolyt::sim::CaptureSimulator;
  using kinolyt::sim::SimulatorOptions;

  SimulatorOptions options;
  options.targetPort = 6000;
  int sources = 1;
  double seconds = 10;
  bool wait = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    double value = 0;
    if (arg == "--raw") {
      options.content.rawReadings = true;
    } else if (arg == "--gestures") {
      options.gestures = true;
    } else if (arg == "--wait") {
      wait = true;
    } else if (arg == "--target" && hasValue) {
      const std::string target = argv[++i];
      const size_t colon = target.rfind(':');
      if (colon == std::string::npos || !number(target.c_str() + colon + 1, value)) return usage(argv[0]);
      options.targetIp = target.substr(0, colon);
      options.targetPort = static_cast<uint16_t>(value);
    } else if (hasValue && number(argv[i + 1], value)) {
      ++i;
      if (arg == "--protocol") options.protocol = static_cast<int>(value);
      else if (arg == "--port") options.localPort = static_cast<uint16_t>(value);
      else if (arg == "--sources") sources = static_cast<int>(value);
      else if (arg == "--rate") options.rate = value;
      else if (arg == "--models") options.models = static_cast<int>(value);
      else if (arg == "--kind") options.layoutKind = static_cast<int>(value);
      else if (arg == "--seconds") seconds = value;
      else return usage(argv[0]);
    } else {
      return usage(argv[0]);
    }
  }
  if ((options.protocol != 0 && options.protocol != 1) || sources < 1 || options.rate <= 0 || options.models < 0 ||
      options.models > 10) {
    return usage(argv[0]);
  }
  options.content.frameRate = static_cast<int>(options.rate + 0.5);

  std::signal(SIGINT, onSignal);
  std::signal(SIGTERM, onSignal);

  std::vector<std::unique_ptr<CaptureSimulator>> simulators;
  for (int s = 0; s < sources; ++s) {
    SimulatorOptions o = options;
    if (options.localPort != 0) o.localPort = static_cast<uint16_t>(options.localPort + s);
    if (wait) o.targetPort = 0;
    auto simulator = std::make_unique<CaptureSimulator>(o);
    if (!simulator->start()) {
      std::fprintf(stderr, "source %d: %s\n", s, simulator->error().c_str());
      return 1;
    }
    if (!wait) {
      simulator->beginSession();
    }
    std::printf("source %d: port %u, protocol %d, %s, %.1f Hz -> %s\n", s, simulator->port(), options.protocol,
                options.models > 0 ? (std::to_string(options.models) + " models").c_str() : "single model",
                options.rate,
                wait ? "waiting for a connect request" : (options.targetIp + ":" + std::to_string(options.targetPort)).c_str());
    simulators.push_back(std::move(simulator));
  }
  std::fflush(stdout);

  const auto start = std::chrono::steady_clock::now();
  while (!gStop && (seconds <= 0 || std::chrono::steady_clock::now() - start < std::chrono::duration<double>(seconds))) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  for (auto& simulator : simulators) {
    simulator->stopStreaming();
    simulator->sendRemove(false);
    std::printf("source port %u: %d frames sent, %d connect requests answered\n", simulator->port(),
                simulator->framesSent(), simulator->connectRequests());
    simulator->stop();
  }
  return 0;
}
