#include "sdk/api/registries.h"

#include "sdk/instance/import_export.h"
#include "sdk/motion/position_adjust.h"
#include "sdk/stream/udp_data_read.h"

namespace kinolyt {
namespace {

// Built by the library's static initialisation when it loads. The maps are emptied (every object
// destroyed, every thread of theirs joined) by stopEveryTask below when the library unloads, or
// by the destructor when a program that holds the SDK's code ends.
struct Registries {
  UdpRegistry udp;
  IERegistry ie;
  PARegistry pa;

  Registries() = default;
  ~Registries();
};

Registries gRegistries;
constinit bool gRegistriesDestroyed = false;  // trivially destructible: read after gRegistries is gone

Registries::~Registries() {
  destroyRegistries();
  gRegistriesDestroyed = true;
}

// The library's unload. Static objects of the library are destroyed by __cxa_finalize in the
// reverse order of their construction, and many are made only on first use, by the threads of
// the objects in the registries (the FBX kit's tables, the gesture network's weights, ...): they
// would be destroyed before the registries' own destructor stops those threads. A destructor
// function without priority lies in the library's .fini_array after crtbeginS.o's entry, whose
// __do_global_dtors_aux calls __cxa_finalize; the dynamic loader runs .fini_array from its end,
// so every task is stopped and joined here while all the library's statics still stand. (With a
// priority the function would lie before that entry and run after __cxa_finalize.) When a program
// ends with the library still loaded, exit runs the static destructors first and this finds the
// registries already emptied.
__attribute__((destructor)) void stopEveryTask() {
  if (!gRegistriesDestroyed) destroyRegistries();
}

template <class Map>
void destroyAll(Map& map) {
  while (!map.empty()) {
    auto it = map.begin();
    it->second.reset();
    map.erase(it);
  }
}

}  // namespace

UdpRegistry& udpRegistry() { return gRegistries.udp; }
IERegistry& ieRegistry() { return gRegistries.ie; }
PARegistry& paRegistry() { return gRegistries.pa; }

UdpDataRead* findUdpDataRead(int index) {
  auto it = gRegistries.udp.find(index);
  return it == gRegistries.udp.end() ? nullptr : it->second.get();
}

ImportExport* findImportExport(int index) {
  auto it = gRegistries.ie.find(index);
  return it == gRegistries.ie.end() ? nullptr : it->second.get();
}

PositionAdjust* findPositionAdjust(int index) {
  auto it = gRegistries.pa.find(index);
  return it == gRegistries.pa.end() ? nullptr : it->second.get();
}

bool registerUdpDataRead(int index, std::unique_ptr<UdpDataRead> receiver) {
  return gRegistries.udp.try_emplace(index, std::move(receiver)).second;
}

void destroyRegistries() {
  destroyAll(gRegistries.udp);
  destroyAll(gRegistries.ie);
  destroyAll(gRegistries.pa);
}

}  // namespace kinolyt
