/*
 * Keeps one process-wide registry of node-added, node-removed and name-changed callbacks and calls
 * them when the scene fires those events. Each registration gets the next id counting from 1, and
 * the `live` set holds exactly the ids still registered. A fire copies the matching registrations
 * under the mutex, then calls them without holding it. Before each call it checks that the id is
 * still live, so a callback may add or remove callbacks, and one removed during the run is not
 * called.
 */
#include "platform/maya/callbacks.h"

#include <mutex>
#include <unordered_set>
#include <vector>

#include "platform/maya/scene.h"

namespace kinolyt::maya {
namespace {

enum class Event { NodeAdded, NodeRemoved, NameChanged };

struct Registration {
  MCallbackId id = 0;
  Event event = Event::NodeAdded;
  // Null matches every node type; otherwise the node's type must be, or derive from, the filter
  // type by name.
  const NodeType* filter = nullptr;  // node events
  // Weak, so a registration does not keep its node alive; once the node is gone, lock() yields
  // null and never matches.
  std::weak_ptr<Node> node;          // name changes
  MNodeFunction nodeFunction = nullptr;
  MNodeStringFunction stringFunction = nullptr;
  void* clientData = nullptr;
};

}  // namespace

struct Callbacks::Impl {
  mutable std::mutex mutex;
  std::vector<Registration> registrations;
  std::unordered_set<MCallbackId> live;
  // Starts at 1, so 0 is never issued. clear() does not reset it, so ids are never reused.
  MCallbackId nextId = 1;

  MCallbackId add(Registration registration) {
    std::lock_guard lock(mutex);
    registration.id = nextId++;
    live.insert(registration.id);
    registrations.push_back(std::move(registration));
    // Read while the lock is still held; another thread's push_back could otherwise change back().
    return registrations.back().id;
  }

  bool stillLive(MCallbackId id) const {
    std::lock_guard lock(mutex);
    return live.count(id) != 0;
  }

  template <class Match>
  std::vector<Registration> matching(Match match) const {
    std::lock_guard lock(mutex);
    std::vector<Registration> result;
    for (const Registration& registration : registrations) {
      if (match(registration)) result.push_back(registration);
    }
    return result;
  }
};

Callbacks& Callbacks::instance() {
  static Callbacks callbacks;
  return callbacks;
}

Callbacks::Callbacks() : impl_(std::make_unique<Impl>()) {}
Callbacks::~Callbacks() = default;

MCallbackId Callbacks::addNodeAdded(const NodeType* filter, MNodeFunction function, void* clientData) {
  Registration registration;
  registration.event = Event::NodeAdded;
  registration.filter = filter;
  registration.nodeFunction = function;
  registration.clientData = clientData;
  return impl_->add(std::move(registration));
}

MCallbackId Callbacks::addNodeRemoved(const NodeType* filter, MNodeFunction function, void* clientData) {
  Registration registration;
  registration.event = Event::NodeRemoved;
  registration.filter = filter;
  registration.nodeFunction = function;
  registration.clientData = clientData;
  return impl_->add(std::move(registration));
}

MCallbackId Callbacks::addNameChanged(const std::shared_ptr<Node>& node, MNodeStringFunction function,
                                      void* clientData) {
  Registration registration;
  registration.event = Event::NameChanged;
  registration.node = node;
  registration.stringFunction = function;
  registration.clientData = clientData;
  return impl_->add(std::move(registration));
}

MStatus Callbacks::remove(MCallbackId id) {
  std::lock_guard lock(impl_->mutex);
  // Erasing from `live` first makes an unknown id, or one already removed, fail with
  // kInvalidParameter and leave the list untouched.
  if (impl_->live.erase(id) == 0) {
    return MStatus(MStatus::kInvalidParameter, "No callback has the id " + std::to_string(id));
  }
  auto& list = impl_->registrations;
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (it->id == id) {
      list.erase(it);
      break;
    }
  }
  return MStatus::kSuccess;
}

void Callbacks::clear() {
  std::lock_guard lock(impl_->mutex);
  impl_->registrations.clear();
  impl_->live.clear();
}

std::size_t Callbacks::count() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->registrations.size();
}

namespace {

// Calls the node callbacks of `event` whose filter matches the node, each still registered when
// its turn comes.
template <class Impl>
void fireNodeEvent(Impl& impl, Event event, Node& node) {
  auto calls = impl.matching([&](const Registration& r) {
    return r.event == event && (r.filter == nullptr || node.type->isA(r.filter->name));
  });
  for (const Registration& call : calls) {
    if (!impl.stillLive(call.id)) continue;
    // A fresh handle for each call, because callbacks take MObject& and could change what the next
    // one receives.
    MObject object = objectOf(&node);
    call.nodeFunction(object, call.clientData);
  }
}

}  // namespace

void Callbacks::fireNodeAdded(Node& node) { fireNodeEvent(*impl_, Event::NodeAdded, node); }

void Callbacks::fireNodeRemoved(Node& node) { fireNodeEvent(*impl_, Event::NodeRemoved, node); }

void Callbacks::fireNameChanged(Node& node, const std::string& previousName) {
  auto calls = impl_->matching([&](const Registration& r) {
    if (r.event != Event::NameChanged) return false;
    auto watched = r.node.lock();
    return watched.get() == &node;
  });
  // Converted once and shared by every callback of this change.
  const MString previous(previousName);
  for (const Registration& call : calls) {
    if (!impl_->stillLive(call.id)) continue;
    MObject object = objectOf(&node);
    call.stringFunction(object, previous, call.clientData);
  }
}

}  // namespace kinolyt::maya
