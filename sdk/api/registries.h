// The three handle registries of the C interface: ordered maps from a caller-chosen index to the
// object behind it, one per family (live stream, import/export, position adjustment). They are
// created by the first export that looks an index up, after every other static object of the
// library, and emptied, every object left in them destroyed and every thread of those objects
// joined, when the library unloads or the program ends, before any other static object of the
// library is destroyed: nothing a thread of theirs uses goes while it runs.
//
// The registries carry no lock: a caller must not add or remove entries of a family while
// another thread calls an export of the same family. The objects have their own locks.
#pragma once

#include <map>
#include <memory>

namespace kinolyt {

class UdpDataRead;
class ImportExport;
class PositionAdjust;

using UdpRegistry = std::map<int, std::unique_ptr<UdpDataRead>>;
using IERegistry = std::map<int, std::unique_ptr<ImportExport>>;
using PARegistry = std::map<int, std::unique_ptr<PositionAdjust>>;

UdpRegistry& udpRegistry();
IERegistry& ieRegistry();
PARegistry& paRegistry();

// The object of `index`, or nullptr when the index has none.
UdpDataRead* findUdpDataRead(int index);
ImportExport* findImportExport(int index);
PositionAdjust* findPositionAdjust(int index);

// Inserts the receiver when the index has no entry and returns true; when the index is taken
// returns false and the receiver is destroyed.
bool registerUdpDataRead(int index, std::unique_ptr<UdpDataRead> receiver);

// Unload order: every receiver, then every import/export instance, then every position-adjust
// object is destroyed and erased. Runs when the library unloads or the program ends; callable by
// tests.
void destroyRegistries();

}  // namespace kinolyt
