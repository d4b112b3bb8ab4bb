#include "sdk/api/registries.h"

#include "sdk/instance/import_export.h"
#include "sdk/motion/position_adjust.h"
#include "sdk/stream/udp_data_read.h"

namespace kinolyt {
namespace {

// Built by the library's static initialisation when it loads; its destructor runs when the
// library unloads (or the program ends) and empties the maps in the unload order.
struct Registries {
  UdpRegistry udp;
  IERegistry ie;
  PARegistry pa;

  Registries() = default;
  ~Registries() { destroyRegistries(); }
};

Registries gRegistries;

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
