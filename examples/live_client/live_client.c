/* A live-stream client: opens a receiver on a local UDP port, asks capture applications to send,
 * optionally hands over its own T-pose, and prints once a second what arrived from each source
 * (and from each model of a multi-model stream). A plain C client: the SDK library is loaded at
 * run time from the folder of this program, as a host program would load it.
 *
 *   kinolyt_live_client [--port N] [--protocol 0|1] [--connect IP:PORT]... [--source IP:PORT]...
 *                       [--tpose-scale S] [--coordinates 0|1|2] [--seconds S]
 *
 *   --port         local port of the receiver (default 6000)
 *   --protocol     wire protocol of the capture application (default 0)
 *   --connect      sends a connect request to a capture application and reads its frames
 *   --source       reads the frames of a source that streams without being asked
 *   --tpose-scale  once a source's T-pose has arrived, hands it back scaled by S as the client's
 *                  own T-pose: the processed frames then move a skeleton S times the size
 *   --coordinates  coordinate type of the frames and the T-pose: 0 internal, 1 Y up, 2 Z up
 *   --seconds      run time (default 5)
 */
#include <dlfcn.h>
#include <libgen.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include "examples/common/example_sdk.h"

#define MAX_SOURCES 16
#define MODEL_IDS 20
#define POLL_MICROSECONDS 2000

typedef struct Sdk {
  bool (*open)(int, int);
  void (*close)(int);
  void (*set_protocol)(int, int);
  bool (*remove)(int, const char*, int);
  bool (*request_connect)(int, const char*, int);
  bool (*set_tpose)(int, const char*, int, int, const float[23][3], const float[20][3], const float[20][3]);
  bool (*get_tpose)(int, const char*, int, int, float[23][3], float[20][3], float[20][3]);
  bool (*recv)(int, const char*, int, MocapData*);
  bool (*recv_original)(int, const char*, int, MocapData*);
  bool (*recv_plus)(int, const char*, int, int, MocapDataPlus*);
} Sdk;

typedef struct Source {
  char ip[64];
  int port;
  bool connect;
  bool tpose_sent;
  int frames;         /* processed frames received */
  int frames_before;  /* at the last report */
  MocapData processed;
  MocapData original;
} Source;

typedef struct Model {
  int frames;
  int frames_before;
  MocapDataPlus record;
} Model;

static volatile sig_atomic_t g_stop = 0;
static void on_signal(int sig) { (void)sig; g_stop = 1; }

static double now_seconds(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + t.tv_nsec * 1e-9;
}

static void* bind_export(void* library, const char* name) {
  void* f = dlsym(library, name);
  if (f == NULL) fprintf(stderr, "the SDK library has no %s\n", name);
  return f;
}

static bool load_sdk(void** library, Sdk* sdk) {
  *library = load_sdk_library();
  if (*library == NULL) return false;
  void* l = *library;
  *(void**)&sdk->open = bind_export(l, "UdpOpen");
  *(void**)&sdk->close = bind_export(l, "UdpClose");
  *(void**)&sdk->set_protocol = bind_export(l, "SetProtocol");
  *(void**)&sdk->remove = bind_export(l, "UdpRemove");
  *(void**)&sdk->request_connect = bind_export(l, "UdpSendRequestConnect");
  *(void**)&sdk->set_tpose = bind_export(l, "UdpSetPositionInInitialTpose");
  *(void**)&sdk->get_tpose = bind_export(l, "UdpGetRecvInitialTposePosition");
  *(void**)&sdk->recv = bind_export(l, "UdpRecvMocapData");
  *(void**)&sdk->recv_original = bind_export(l, "UdpRecvOriginalMocapData");
  *(void**)&sdk->recv_plus = bind_export(l, "UdpRecvMocapDataPlus");
  return sdk->open && sdk->close && sdk->set_protocol && sdk->remove && sdk->request_connect && sdk->set_tpose &&
         sdk->get_tpose && sdk->recv && sdk->recv_original && sdk->recv_plus;
}

static int usage(const char* program) {
  fprintf(stderr,
          "usage: %s [--port N] [--protocol 0|1] [--connect IP:PORT]... [--source IP:PORT]...\n"
          "          [--tpose-scale S] [--coordinates 0|1|2] [--seconds S]\n",
          program);
  return 2;
}

static bool parse_address(const char* text, Source* out) {
  const char* colon = strrchr(text, ':');
  if (colon == NULL || (size_t)(colon - text) >= sizeof(out->ip)) return false;
  char* end = NULL;
  long port = strtol(colon + 1, &end, 10);
  if (end == colon + 1 || *end != '\0' || port <= 0 || port > 65535) return false;
  memset(out, 0, sizeof(*out));
  memcpy(out->ip, text, (size_t)(colon - text));
  out->port = (int)port;
  return true;
}

/* Hands the source's own T-pose back, every position scaled by `scale`, once it has arrived. */
static void send_scaled_tpose(const Sdk* sdk, int index, Source* s, int coordinates, double scale) {
  float body[23][3], right[20][3], left[20][3];
  if (!sdk->get_tpose(index, s->ip, s->port, coordinates, body, right, left)) return;
  for (int j = 0; j < 23; ++j)
    for (int k = 0; k < 3; ++k) body[j][k] *= (float)scale;
  for (int j = 0; j < 20; ++j)
    for (int k = 0; k < 3; ++k) {
      right[j][k] *= (float)scale;
      left[j][k] *= (float)scale;
    }
  s->tpose_sent = sdk->set_tpose(index, s->ip, s->port, coordinates, body, right, left);
  if (s->tpose_sent) printf("%s:%d: T-pose sent, scaled by %.2f\n", s->ip, s->port, scale);
}

static void report(double elapsed, Source* sources, int source_count, Model* models) {
  bool any_model = false;
  for (int m = 0; m < MODEL_IDS; ++m) any_model = any_model || models[m].frames > 0;
  printf("-- %.0f s\n", elapsed);
  for (int i = 0; i < source_count; ++i) {
    Source* s = &sources[i];
    if (s->frames == 0) {
      /* A multi-model source hands out its frames per model id (below). */
      if (!any_model) printf("  %s:%d  no frames yet\n", s->ip, s->port);
      continue;
    }
    const MocapData* p = &s->processed;
    const MocapData* o = &s->original;
    printf("  %s:%d  %3d fps (sent %d)  root (%7.3f %7.3f %7.3f)  as sent (%7.3f %7.3f %7.3f)  "
           "gestures L %2d R %2d  frames %d\n",
           s->ip, s->port, s->frames - s->frames_before, p->frameRate, p->bodyPosition[0][0], p->bodyPosition[0][1],
           p->bodyPosition[0][2], o->bodyPosition[0][0], o->bodyPosition[0][1], o->bodyPosition[0][2],
           p->leftGesture, p->rightGesture, s->frames);
    s->frames_before = s->frames;
  }
  for (int m = 0; m < MODEL_IDS; ++m) {
    Model* model = &models[m];
    if (model->frames == 0) continue;
    const MocapDataPlus* r = &model->record;
    printf("  model %2d  %3d fps (sent %d)  root (%7.3f %7.3f %7.3f)  gestures L %2d R %2d  frames %d\n", m,
           model->frames - model->frames_before, r->frameRate, r->bodyPosition[0][0], r->bodyPosition[0][1],
           r->bodyPosition[0][2], r->leftGesture, r->rightGesture, model->frames);
    model->frames_before = model->frames;
  }
  fflush(stdout);
}

int main(int argc, char** argv) {
  static Source sources[MAX_SOURCES];
  static Model models[MODEL_IDS];
  int source_count = 0;
  int local_port = 6000;
  int protocol = 0;
  int coordinates = 0;
  double tpose_scale = 0.0;
  double seconds = 5.0;
  const int index = 0;

  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (i + 1 >= argc) return usage(argv[0]);
    const char* value = argv[++i];
    if (strcmp(arg, "--connect") == 0 || strcmp(arg, "--source") == 0) {
      if (source_count == MAX_SOURCES || !parse_address(value, &sources[source_count])) return usage(argv[0]);
      sources[source_count++].connect = strcmp(arg, "--connect") == 0;
    } else if (strcmp(arg, "--port") == 0) {
      local_port = atoi(value);
    } else if (strcmp(arg, "--protocol") == 0) {
      protocol = atoi(value);
    } else if (strcmp(arg, "--coordinates") == 0) {
      coordinates = atoi(value);
    } else if (strcmp(arg, "--tpose-scale") == 0) {
      tpose_scale = atof(value);
    } else if (strcmp(arg, "--seconds") == 0) {
      seconds = atof(value);
    } else {
      return usage(argv[0]);
    }
  }
  if (source_count == 0 || (protocol != 0 && protocol != 1) || coordinates < 0 || coordinates > 2) {
    return usage(argv[0]);
  }

  void* library = NULL;
  Sdk sdk;
  memset(&sdk, 0, sizeof(sdk));
  if (!load_sdk(&library, &sdk)) {
    if (library != NULL) dlclose(library);
    return 1;
  }
  signal(SIGINT, on_signal);
  signal(SIGTERM, on_signal);

  if (!sdk.open(index, local_port)) {
    fprintf(stderr, "cannot open UDP port %d\n", local_port);
    dlclose(library);
    return 1;
  }
  sdk.set_protocol(index, protocol);
  printf("receiving on port %d, protocol %d, coordinate type %d\n", local_port, protocol, coordinates);
  for (int i = 0; i < source_count; ++i) {
    Source* s = &sources[i];
    if (!s->connect) continue;
    printf("%s:%d: connect request %s\n", s->ip, s->port,
           sdk.request_connect(index, s->ip, s->port) ? "sent" : "failed");
  }
  fflush(stdout);

  const double start = now_seconds();
  double next_report = start + 1.0;
  while (!g_stop && now_seconds() - start < seconds) {
    for (int i = 0; i < source_count; ++i) {
      Source* s = &sources[i];
      if (tpose_scale > 0.0 && !s->tpose_sent) send_scaled_tpose(&sdk, index, s, coordinates, tpose_scale);
      MocapData frame;
      if (sdk.recv(index, s->ip, s->port, &frame) && frame.isUpdate) {
        s->processed = frame;
        ++s->frames;
      }
      if (sdk.recv_original(index, s->ip, s->port, &frame) && frame.isUpdate) s->original = frame;
    }
    for (int m = 0; m < MODEL_IDS; ++m) {
      MocapDataPlus record;
      if (sdk.recv_plus(index, "", 0, m, &record) && record.isUpdate) {
        models[m].record = record;
        ++models[m].frames;
      }
    }
    if (now_seconds() >= next_report) {
      report(next_report - start, sources, source_count, models);
      next_report += 1.0;
    }
    usleep(POLL_MICROSECONDS);
  }

  for (int i = 0; i < source_count; ++i) {
    if (sources[i].connect) sdk.remove(index, sources[i].ip, sources[i].port);
  }
  sdk.close(index);
  printf("received:");
  for (int i = 0; i < source_count; ++i) {
    if (sources[i].frames > 0) printf(" %s:%d %d frames;", sources[i].ip, sources[i].port, sources[i].frames);
  }
  for (int m = 0; m < MODEL_IDS; ++m) {
    if (models[m].frames > 0) printf(" model %d %d frames;", m, models[m].frames);
  }
  printf("\n");
  dlclose(library);
  return 0;
}
