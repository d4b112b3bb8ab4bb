#include "sdk/api/registries.h"

#include <atomic>

#include "sdk/instance/import_export.h"
#include "sdk/motion/position_adjust.h"
#include "sdk/stream/udp_data_read.h"

namespace kinolyt {
namespace {

// The objects behind the handles. Built on first use, by the first export that looks an index up,
// and so after every other static object of the library (made when it loads) and of the libraries
// it uses: a program that ends destroys static objects in the reverse order of their making, so
// it empties the registries (every object destroyed, every thread of theirs joined) before
// anything their threads use goes. What a task's thread uses must therefore never be made on
// first use after this point; the test of exit during a task watches for that.
//
// The maps are emptied by stopEveryTask below when the library unloads, or by the destructor when
// a program that holds the SDK's code ends.
struct Registries {
  UdpRegistry udp;
  IERegistry ie;
  PARegistry pa;

  Registries();
  ~Registries();
  // Every receiver, then every import/export instance, then every position-adjust object.
  void destroyAll();
};

// Trivially destructible, so both stay readable after the registries are gone.
constinit std::atomic<Registries*> gRegistries{nullptr};
constinit std::atomic<bool> gRegistriesDestroyed{false};

Registries::Registries() { gRegistries.store(this); }

Registries::~Registries() {
  destroyAll();
  gRegistriesDestroyed.store(true);
}

template <class Map>
void destroyEntries(Map& map) {
  while (!map.empty()) {
    auto it = map.begin();
    it->second.reset();
    map.erase(it);
  }
}

void Registries::destroyAll() {
  destroyEntries(udp);
  destroyEntries(ie);
  destroyEntries(pa);
}

Registries& registries() {
  static Registries instance;
  return instance;
}

// The library's unload. Static objects of the library are destroyed by __cxa_finalize in the
// reverse order of their construction, and objects made on first use by the threads of the
// objects in the registries would be destroyed before the registries' own destructor stops those
// threads. A destructor function without priority lies in the library's .fini_array after
// crtbeginS.o's entry, whose __do_global_dtors_aux calls __cxa_finalize; the dynamic loader runs
// .fini_array from its end, so every task is stopped and joined here while all the library's
// statics still stand. (With a priority the function would lie before that entry and run after
// __cxa_finalize.) When a program ends with the library still loaded, exit runs the registries'
// destructor first and this finds them already emptied; a library unloaded before any export
// looked an index up has no registries to empty.
__attribute__((destructor)) void stopEveryTask() {
  Registries* built = gRegistries.load();
  if (built != nullptr && !gRegistriesDestroyed.load()) built->destroyAll();
}

}  // namespace

UdpRegistry& udpRegistry() { return registries().udp; }
IERegistry& ieRegistry() { return registries().ie; }
PARegistry& paRegistry() { return registries().pa; }

UdpDataRead* findUdpDataRead(int index) {
  auto& map = registries().udp;
  auto it = map.find(index);
  return it == map.end() ? nullptr : it->second.get();
}

ImportExport* findImportExport(int index) {
  auto& map = registries().ie;
  auto it = map.find(index);
  return it == map.end() ? nullptr : it->second.get();
}

PositionAdjust* findPositionAdjust(int index) {
  auto& map = registries().pa;
  auto it = map.find(index);
  return it == map.end() ? nullptr : it->second.get();
}

bool registerUdpDataRead(int index, std::unique_ptr<UdpDataRead> receiver) {
  return registries().udp.try_emplace(index, std::move(receiver)).second;
}

void destroyRegistries() { registries().destroyAll(); }

}  // namespace kinolyt
