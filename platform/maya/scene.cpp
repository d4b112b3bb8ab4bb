/*
 * Holds the scene's state and carries out every operation on it: creating, deleting, renaming and
 * reparenting nodes, finding them by name or path, resolving plugs, and making or breaking
 * connections. Impl owns each living node through a shared_ptr and keeps a name index, which the
 * naming, matching and path functions all read. Nodes point to each other with raw pointers for
 * parents, children and connection ends, so detach must unhook every one of those links before the
 * owning pointer is dropped. Callbacks fire only after a change is complete, or before any node is
 * taken out, and each node is checked for aliveness again afterwards.
 */
#include "platform/maya/scene.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <random>
#include <unordered_map>

#include "platform/maya/callbacks.h"

namespace kinolyt::maya {

namespace {

// ':' is allowed so that namespaced names such as "ns:arm" pass through unchanged.
bool isNameCharacter(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == ':';
}

// For example, "3d view" becomes "3d_view", and then "_3d_view" because it starts with a digit.
// Empty input stays empty, and callers treat that as having no name.
std::string sanitizeName(std::string_view name) {
  std::string result;
  for (char c : name) result += isNameCharacter(c) ? c : '_';
  if (!result.empty() && std::isdigit(static_cast<unsigned char>(result.front()))) result.insert(result.begin(), '_');
  return result;
}

// "joint12" gives "joint" and "12" gives an empty view. The result is a prefix of the input, so it
// stays valid only as long as the input's storage does.
std::string_view withoutTrailingDigits(std::string_view name) {
  std::size_t end = name.size();
  while (end > 0 && std::isdigit(static_cast<unsigned char>(name[end - 1]))) --end;
  return name.substr(0, end);
}

// Writes the failure into the optional out-parameter and also returns it. Most callers here ignore
// the return value and rely on the out-parameter.
MStatus fail(MStatus::MStatusCode code, const std::string& reason, MStatus* status) {
  MStatus result(code, reason);
  if (status) *status = result;
  return result;
}

void succeed(MStatus* status) {
  if (status) *status = MStatus::kSuccess;
}

}  // namespace

// A node stays reachable while it is in `nodes`; after detach, only outside holders (MObject,
// MPlug, `doomed`) keep it alive.
struct Scene::Impl {
  std::vector<std::shared_ptr<Node>> nodes;  // living nodes in creation order
  // Maps a name to every node that has it. Dependency nodes get one entry each, while DAG nodes
  // under different parents can share a name.
  std::unordered_map<std::string, std::vector<Node*>> byName;
  // Serials rise monotonically and are never reused, so sorting by serial gives creation order.
  std::uint64_t nextSerial = 1;
  // Forms the upper eight bytes of every UUID made by this scene; it is set once in the
  // constructor.
  std::uint64_t uuidSeed = 0;
  // Weak, so that a selection never keeps a deleted node alive.
  std::vector<std::weak_ptr<Node>> selection;

  void indexName(Node* node) { byName[node->name].push_back(node); }

  // Removes the key once its list is empty, so that lookups treat the name as free and
  // hasUniqueName sees no entry.
  void unindexName(Node* node) {
    auto it = byName.find(node->name);
    if (it == byName.end()) return;
    auto& list = it->second;
    list.erase(std::remove(list.begin(), list.end(), node), list.end());
    if (list.empty()) byName.erase(it);
  }

  // A DAG name clashes only with a DAG node under the same parent, but it does clash with any
  // dependency node of that name. A dependency name clashes with any other node at all. `self` is
  // skipped, so a node never clashes with itself.
  bool clashes(const std::string& name, const Node* self, const Node* parent, bool dag) const {
    auto it = byName.find(name);
    if (it == byName.end()) return false;
    for (const Node* other : it->second) {
      if (other == self) continue;
      if (dag && other->type->dag) {
        if (other->parent == parent) return true;
      } else {
        return true;
      }
    }
    return false;
  }

  // A clash drops the trailing digits and counts up from 1. For example, "arm12" tries "arm1",
  // then "arm2", and so on, and may end below 12. "_42" reduces to "_" and tries "_1". The loop
  // ends once a free number is found.
  std::string uniqueName(const std::string& desired, const Node* self, const Node* parent, bool dag) const {
    if (!clashes(desired, self, parent, dag)) return desired;
    std::string base(withoutTrailingDigits(desired));
    if (base.empty()) base = "_";
    for (std::uint64_t n = 1;; ++n) {
      std::string candidate = base + std::to_string(n);
      if (!clashes(candidate, self, parent, dag)) return candidate;
    }
  }

  // The name is resolved before indexName, so the index always holds the final name. The node is
  // linked under its parent first and added to `nodes` last.
  std::shared_ptr<Node> newNode(const NodeType& type, const std::string& desiredName, Node* parent) {
    auto node = std::make_shared<Node>(&type, nextSerial++);
    std::uint64_t high = uuidSeed;
    std::uint64_t low = node->serial;
    // Bytes 0 to 7 are the seed, most significant first, and bytes 8 to 15 are the serial, so
    // nodes from one scene differ only in the low half.
    for (int i = 0; i < 8; ++i) {
      node->uuid[i] = static_cast<std::uint8_t>(high >> (56 - 8 * i));
      node->uuid[8 + i] = static_cast<std::uint8_t>(low >> (56 - 8 * i));
    }
    // Byte 6 keeps its low nibble and byte 8 keeps its low six bits; the rest are overwritten by
    // the marker bits.
    node->uuid[6] = static_cast<std::uint8_t>((node->uuid[6] & 0x0F) | 0x40);  // version 4
    node->uuid[8] = static_cast<std::uint8_t>((node->uuid[8] & 0x3F) | 0x80);  // variant
    node->parent = parent;
    node->name = uniqueName(desiredName, node.get(), parent, type.dag);
    if (parent != nullptr) parent->children.push_back(node.get());
    if (type.hasKind(FnKind::AnimCurve)) node->curve = std::make_unique<AnimCurveKeys>();
    indexName(node.get());
    nodes.push_back(node);
    return node;
  }

  // Takes a node out of the scene: connections, hierarchy, name index, node list.
  void detach(Node* node) {
    // For each incoming connection, removes the matching end from the source's output list, and
    // drops the source's key once no ends remain.
    for (auto& [key, source] : node->inputs) {
      auto it = source.node->outputs.find(source.key);
      if (it == source.node->outputs.end()) continue;
      auto& ends = it->second;
      ends.erase(std::remove_if(ends.begin(), ends.end(),
                                [&](const PlugEnd& end) { return end.node == node && end.key == key; }),
                 ends.end());
      if (ends.empty()) source.node->outputs.erase(it);
    }
    // Downstream nodes lose the input that this node fed; their values are left as they were.
    for (auto& [key, ends] : node->outputs) {
      for (const PlugEnd& end : ends) end.node->inputs.erase(end.key);
    }
    node->inputs.clear();
    node->outputs.clear();
    if (node->parent != nullptr) {
      auto& siblings = node->parent->children;
      siblings.erase(std::remove(siblings.begin(), siblings.end(), node), siblings.end());
      node->parent = nullptr;
    }
    // Children are not deleted here. They are left parentless, and deleteNode detaches them before
    // their parent.
    for (Node* child : node->children) child->parent = nullptr;
    node->children.clear();
    unindexName(node);
    // Marks the node dead so that livingNodeOf, checkPlug and activeSelection reject it even while
    // outside references still hold it.
    node->alive = false;
    nodes.erase(std::remove_if(nodes.begin(), nodes.end(), [&](const auto& n) { return n.get() == node; }),
                nodes.end());
  }

  // "|a|b" is absolute with parts ["a","b"], and "a|b" is relative. Only the last part is looked
  // up in the index; the rest are checked by walking up the candidate's parents.
  std::vector<Node*> match(std::string_view text) const {
    std::vector<Node*> result;
    const bool absolute = !text.empty() && text.front() == '|';
    std::vector<std::string_view> parts;
    std::string_view rest = absolute ? text.substr(1) : text;
    while (true) {
      std::size_t bar = rest.find('|');
      parts.push_back(rest.substr(0, bar));
      if (bar == std::string_view::npos) break;
      rest = rest.substr(bar + 1);
    }
    for (std::string_view part : parts) {
      // Empty text, a trailing bar or "||" produces an empty part and matches nothing.
      if (part.empty()) return result;
    }
    auto it = byName.find(std::string(parts.back()));
    if (it == byName.end()) return result;
    for (Node* candidate : it->second) {
      Node* current = candidate;
      bool ok = true;
      // Counts i down from parts.size()-2 to 0, stepping `current` one parent up for each part.
      // For example, "a|b" requires b's parent to be named "a".
      for (std::size_t i = parts.size() - 1; i-- > 0;) {
        current = current->parent;
        if (current == nullptr || current->name != parts[i]) {
          ok = false;
          break;
        }
      }
      // An absolute path must also reach a node with no parent, so "|a|b" fails when "a" itself
      // has a parent.
      if (ok && absolute && current->parent != nullptr) ok = false;
      // A dependency node has no hierarchy, so a path with more than one part can never name it.
      if (ok && parts.size() > 1 && !candidate->type->dag) ok = false;
      if (ok) result.push_back(candidate);
    }
    // Index lists are in insertion order, which renames and reparents change, so results are
    // sorted by serial to give creation order.
    std::sort(result.begin(), result.end(), [](const Node* a, const Node* b) { return a->serial < b->serial; });
    return result;
  }
};

// A function-local static, built on first use and shared by every caller in the process.
Scene& Scene::current() {
  static Scene scene;
  return scene;
}

Scene::Scene() : impl_(std::make_unique<Impl>()) {
  std::random_device device;
  // Two 32-bit draws from random_device fill the seed, the first shifted into the upper half.
  impl_->uuidSeed = (static_cast<std::uint64_t>(device()) << 32) ^ device();
}

Scene::~Scene() = default;

// Null when the object holds no entity, or an entity that is not a Node.
Node* nodeOf(const MObject& object) { return dynamic_cast<Node*>(object.entity().get()); }

// A deleted node may still exist through shared ownership, so `alive` is checked as well.
Node* livingNodeOf(const MObject& object) {
  Node* node = nodeOf(object);
  return node != nullptr && node->alive ? node : nullptr;
}

MObject objectOf(Node* node) { return node == nullptr ? MObject() : MObject(node->self()); }

// Abstract types are refused like unknown ones. A parent must be a living transform, and only DAG
// types may have one.
MObject Scene::createNode(std::string_view typeName, std::string_view name, const MObject& parent, MStatus* status) {
  const NodeType* type = findNodeType(typeName);
  if (type == nullptr || type->abstract) {
    fail(MStatus::kInvalidParameter, "Unknown node type: " + std::string(typeName), status);
    return MObject();
  }
  Node* parentNode = nullptr;
  if (!parent.isNull()) {
    parentNode = livingNodeOf(parent);
    if (parentNode == nullptr || !parentNode->hasKind(FnKind::Transform)) {
      fail(MStatus::kInvalidParameter, "The parent must be a transform in the scene", status);
      return MObject();
    }
    if (!type->dag) {
      fail(MStatus::kInvalidParameter, "A " + type->name + " node cannot have a parent", status);
      return MObject();
    }
  }
  std::string desired = sanitizeName(name);
  std::vector<std::shared_ptr<Node>> created;
  // An unparented shape gets a transform of its own. With no name given for a "mesh", the
  // transform wants "mesh1"; if it becomes "mesh2", the shape is named "meshShape2". The shape
  // then resolves its name under the new transform.
  if (type->shape && parentNode == nullptr) {
    const NodeType* transformType = findNodeType("transform");
    auto transform = impl_->newNode(*transformType, desired.empty() ? type->name + "1" : desired, nullptr);
    created.push_back(transform);
    std::string_view transformName = transform->name;
    std::string shapeName = std::string(withoutTrailingDigits(transformName)) + "Shape" +
                            std::string(transformName.substr(withoutTrailingDigits(transformName).size()));
    created.push_back(impl_->newNode(*type, shapeName, transform.get()));
  } else {
    if (desired.empty()) {
      // A shape under an existing transform takes its name from the parent: under "body3" it wants
      // "bodyShape3".
      if (type->shape) {
        std::string_view parentName = parentNode->name;
        std::string_view base = withoutTrailingDigits(parentName);
        desired = std::string(base) + "Shape" + std::string(parentName.substr(base.size()));
      } else {
        desired = type->name + "1";
      }
    }
    created.push_back(impl_->newNode(*type, desired, parentNode));
  }
  succeed(status);
  // Callbacks run only after every node exists and the status is set. A callback may delete a
  // node, so each node is checked before its callback fires.
  for (const auto& node : created) {
    if (node->alive) Callbacks::instance().fireNodeAdded(*node);
  }
  // This is the transform when one was created for a shape, and otherwise the requested node.
  return MObject(created.front());
}

MStatus Scene::deleteNode(const MObject& object) {
  Node* root = livingNodeOf(object);
  if (root == nullptr) return MStatus(MStatus::kInvalidParameter, "The object is not a node in the scene");
  std::vector<std::shared_ptr<Node>> doomed;  // children before parents
  // Post-order recursion puts children before their parent. The shared_ptrs keep each node valid
  // through the callbacks and detaches below.
  auto collect = [&](auto&& self, Node* node) -> void {
    for (Node* child : node->children) self(self, child);
    doomed.push_back(node->self());
  };
  collect(collect, root);
  // Every removal callback runs before anything is detached, so callbacks still see the full
  // hierarchy and all connections.
  for (const auto& node : doomed) {
    if (node->alive) Callbacks::instance().fireNodeRemoved(*node);
  }
  for (const auto& node : doomed) {
    // A callback may already have deleted some of these nodes through a nested deleteNode; those
    // are skipped.
    if (node->alive) impl_->detach(node.get());
  }
  return MStatus::kSuccess;
}

MString Scene::rename(const MObject& object, std::string_view name, MStatus* status) {
  Node* node = livingNodeOf(object);
  if (node == nullptr) {
    fail(MStatus::kInvalidParameter, "The object is not a node in the scene", status);
    return MString();
  }
  std::string desired = sanitizeName(name);
  if (desired.empty()) {
    fail(MStatus::kInvalidParameter, "A node's name cannot be empty", status);
    return MString(node->name);
  }
  // The node's own parent and kind are used, so the clash rules match the ones applied at
  // creation.
  std::string given = impl_->uniqueName(desired, node, node->parent, node->type->dag);
  succeed(status);
  // A name that is already the node's own, after uniquing, is a success that leaves the index
  // alone and fires no callback.
  if (given == node->name) return MString(given);
  std::string previous = node->name;
  impl_->unindexName(node);
  node->name = given;
  impl_->indexName(node);
  // Keeps the node valid through the callback even if a callback deletes it.
  auto keepAlive = node->self();
  Callbacks::instance().fireNameChanged(*node, previous);
  return MString(given);
}

MStatus Scene::reparent(const MObject& object, const MObject& parent) {
  Node* node = livingNodeOf(object);
  if (node == nullptr || !node->type->dag) return MStatus(MStatus::kInvalidParameter, "Only DAG nodes have parents");
  Node* newParent = nullptr;
  if (!parent.isNull()) {
    newParent = livingNodeOf(parent);
    if (newParent == nullptr || !newParent->hasKind(FnKind::Transform)) {
      return MStatus(MStatus::kInvalidParameter, "The parent must be a transform in the scene");
    }
    // Walks up from the new parent, so a node cannot be placed under itself or under any of its
    // descendants, which would make a cycle.
    for (Node* up = newParent; up != nullptr; up = up->parent) {
      if (up == node) return MStatus(MStatus::kInvalidParameter, "A node cannot go under its own descendant");
    }
  }
  // Reparenting to the current parent changes nothing and fires no callback.
  if (node->parent == newParent) return MStatus::kSuccess;
  if (node->parent != nullptr) {
    auto& siblings = node->parent->children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), node), siblings.end());
  }
  node->parent = newParent;
  if (newParent != nullptr) newParent->children.push_back(node);
  // The node is linked under its new parent before the name is checked. The new siblings may
  // already use the name; for example, moving "hand" next to another "hand" gives "hand1".
  std::string given = impl_->uniqueName(node->name, node, newParent, true);
  if (given != node->name) {
    std::string previous = node->name;
    impl_->unindexName(node);
    node->name = given;
    impl_->indexName(node);
    auto keepAlive = node->self();
    Callbacks::instance().fireNameChanged(*node, previous);
  }
  return MStatus::kSuccess;
}

MObject Scene::findNode(std::string_view nameOrPath, MStatus* status) const {
  std::vector<Node*> found = impl_->match(nameOrPath);
  if (found.empty()) {
    fail(MStatus::kNotFound, "No object matches name: " + std::string(nameOrPath), status);
    return MObject();
  }
  // An ambiguous name is an error rather than a first match; matchNodes returns all of them
  // instead.
  if (found.size() > 1) {
    fail(MStatus::kInvalidParameter, "More than one object matches name: " + std::string(nameOrPath), status);
    return MObject();
  }
  succeed(status);
  return objectOf(found.front());
}

std::vector<MObject> Scene::matchNodes(std::string_view nameOrPath) const {
  std::vector<MObject> result;
  for (Node* node : impl_->match(nameOrPath)) result.push_back(objectOf(node));
  return result;
}

std::vector<MObject> Scene::nodes() const {
  std::vector<MObject> result;
  result.reserve(impl_->nodes.size());
  for (const auto& node : impl_->nodes) result.emplace_back(node);
  return result;
}

std::vector<MObject> Scene::nodes(FnKind kind) const {
  std::vector<MObject> result;
  for (const auto& node : impl_->nodes) {
    if (node->hasKind(kind)) result.emplace_back(node);
  }
  return result;
}

// Bracket syntax is tried first, then attribute names, then aliases, so an alias can never hide an
// attribute.
MStatus Scene::resolveAttribute(const Node& node, std::string_view text, PlugKey& key) const {
  auto missing = [&] {
    return MStatus(MStatus::kInvalidParameter, "No object matches name: " + node.name + "." + std::string(text));
  };
  std::size_t bracket = text.find('[');
  if (bracket != std::string_view::npos) {
    if (bracket == 0 || text.back() != ']') return missing();
    std::string_view digits = text.substr(bracket + 1, text.size() - bracket - 2);
    // Nine digits at most keeps the index below 10^9, which fits in an int. For example,
    // "weight[3]" gives digits "3" and element 3.
    if (digits.empty() || digits.size() > 9) return missing();
    int element = 0;
    for (char c : digits) {
      if (!std::isdigit(static_cast<unsigned char>(c))) return missing();
      element = element * 10 + (c - '0');
    }
    int attribute = node.type->attributeIndex(text.substr(0, bracket));
    // Only array attributes accept an element index; "translateX[0]" is rejected.
    if (attribute < 0 || !node.type->attributes[attribute].array) return missing();
    key = PlugKey{attribute, element};
    return MStatus::kSuccess;
  }
  int attribute = node.type->attributeIndex(text);
  if (attribute >= 0) {
    key = PlugKey{attribute, -1};
    return MStatus::kSuccess;
  }
  // An alias gives back whatever key it was stored with, which may be an element of an array.
  for (const auto& [alias, aliasKey] : node.aliases) {
    if (alias == text) {
      key = aliasKey;
      return MStatus::kSuccess;
    }
  }
  return missing();
}

MPlug Scene::plug(const MObject& object, std::string_view attributeText, MStatus* status) const {
  Node* node = livingNodeOf(object);
  if (node == nullptr) {
    fail(MStatus::kInvalidParameter, "The object is not a node in the scene", status);
    return MPlug();
  }
  PlugKey key;
  MStatus result = resolveAttribute(*node, attributeText, key);
  // The status is written on success as well, so callers see kSuccess.
  if (status) *status = result;
  return result ? MPlug(node->self(), key) : MPlug();
}

MPlug Scene::findPlug(std::string_view plugName, MStatus* status) const {
  // Splits at the first dot. In "grp|arm.tx", the path "grp|arm" goes to findNode and "tx" goes to
  // plug. A missing dot, a leading dot or a trailing dot is rejected.
  std::size_t dot = plugName.find('.');
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == plugName.size()) {
    fail(MStatus::kInvalidParameter, "Not a plug name (node.attribute): " + std::string(plugName), status);
    return MPlug();
  }
  MObject node = findNode(plugName.substr(0, dot), status);
  if (node.isNull()) return MPlug();
  return plug(node, plugName.substr(dot + 1), status);
}

namespace {

// The plug must be on a living node and name an existing attribute, and an array attribute must be
// addressed as an element.
MStatus checkPlug(const MPlug& plug, const char* role) {
  Node* node = plug.internalNode();
  if (node == nullptr || !node->alive) {
    return MStatus(MStatus::kInvalidParameter, std::string("The ") + role + " plug is not in the scene");
  }
  PlugKey key = plug.key();
  if (key.attribute < 0 || key.attribute >= static_cast<int>(node->type->attributes.size())) {
    return MStatus(MStatus::kInvalidParameter, std::string("The ") + role + " plug has no attribute");
  }
  if (node->type->attributes[key.attribute].array && key.element < 0) {
    return MStatus(MStatus::kInvalidParameter, std::string("The ") + role + " plug is an array; connect an element");
  }
  return MStatus::kSuccess;
}

}  // namespace

MStatus Scene::connect(const MPlug& source, const MPlug& destination, bool force) {
  if (MStatus s = checkPlug(source, "source"); !s) return s;
  if (MStatus s = checkPlug(destination, "destination"); !s) return s;
  if (source == destination) return MStatus(MStatus::kInvalidParameter, "A plug cannot feed itself");
  Node* from = source.internalNode();
  Node* to = destination.internalNode();
  auto existing = to->inputs.find(destination.key());
  if (existing != to->inputs.end()) {
    // Repeating an existing connection succeeds without changing anything.
    if (existing->second.node == from && existing->second.key == source.key()) return MStatus::kSuccess;
    if (!force) {
      return MStatus(MStatus::kFailure,
                     "The destination " + plugName(*to, destination.key()) + " is already connected");
    }
    // Forcing breaks the old connection first, so that the old source's output list no longer
    // lists this destination.
    MPlug old(existing->second.node->self(), existing->second.key);
    disconnect(old, destination);
  }
  // A destination has one source, while a source keeps a list of every destination it feeds.
  to->inputs[destination.key()] = PlugEnd{from, source.key()};
  from->outputs[source.key()].push_back(PlugEnd{to, destination.key()});
  return MStatus::kSuccess;
}

// The first failed lookup returns its status, so a bad destination is reported only when the
// source resolved.
MStatus Scene::connect(std::string_view source, std::string_view destination, bool force) {
  MStatus status;
  MPlug from = findPlug(source, &status);
  if (!status) return status;
  MPlug to = findPlug(destination, &status);
  if (!status) return status;
  return connect(from, to, force);
}

MStatus Scene::disconnect(const MPlug& source, const MPlug& destination) {
  Node* from = source.internalNode();
  Node* to = destination.internalNode();
  if (from == nullptr || to == nullptr || !from->alive || !to->alive) {
    return MStatus(MStatus::kInvalidParameter, "The plugs are not in the scene");
  }
  auto it = to->inputs.find(destination.key());
  // Only the exact source-destination pair counts. Naming the wrong source leaves the connection
  // in place and returns kNotFound.
  if (it == to->inputs.end() || it->second.node != from || it->second.key != source.key()) {
    return MStatus(MStatus::kNotFound, "The plugs are not connected");
  }
  to->inputs.erase(it);
  auto out = from->outputs.find(source.key());
  if (out != from->outputs.end()) {
    auto& ends = out->second;
    ends.erase(std::remove_if(ends.begin(), ends.end(),
                              [&](const PlugEnd& end) { return end.node == to && end.key == destination.key(); }),
               ends.end());
    // The source's key is dropped once it feeds nothing.
    if (ends.empty()) from->outputs.erase(out);
  }
  return MStatus::kSuccess;
}

MStatus Scene::setAlias(const MPlug& plug, std::string_view alias) {
  if (MStatus s = checkPlug(plug, "aliased"); !s) return s;
  Node* node = plug.internalNode();
  std::string name = sanitizeName(alias);
  // The alias must already be in sanitized form. For example, "1st" or "my weight" are refused
  // rather than changed.
  if (name.empty() || name != alias) return MStatus(MStatus::kInvalidParameter, "Not a valid alias: " + std::string(alias));
  if (node->type->attributeIndex(name) >= 0) {
    return MStatus(MStatus::kInvalidParameter, "The alias " + name + " is the name of an attribute");
  }
  for (const auto& [existing, key] : node->aliases) {
    // The same alias on the same plug is allowed, so giving it again succeeds.
    if (existing == name && key != plug.key()) {
      return MStatus(MStatus::kInvalidParameter, "The alias " + name + " is already used on " + node->name);
    }
  }
  // A plug holds one alias, so aliasing it again replaces the old name rather than adding a
  // second.
  auto it = std::find_if(node->aliases.begin(), node->aliases.end(),
                         [&](const auto& entry) { return entry.second == plug.key(); });
  if (it != node->aliases.end()) {
    it->first = name;
  } else {
    node->aliases.emplace_back(name, plug.key());
  }
  // Stores node->value for the key in `values` if no entry exists there yet.
  if (!node->values.count(plug.key())) node->values[plug.key()] = node->value(plug.key());
  return MStatus::kSuccess;
}

void Scene::setCurrentTime(const MTime& time) {
  currentTime_ = time;
  // Ticks are rounded to the nearest integer before the curves are evaluated.
  const auto ticks = static_cast<std::int64_t>(std::llround(time.ticks()));
  for (const auto& node : impl_->nodes) {
    if (!node->curve || node->curve->size() == 0) continue;
    const double value = node->curve->evaluate(ticks);
    // The curve's value goes to every destination of every output it has, overwriting any value
    // set earlier.
    for (const auto& [key, ends] : node->outputs) {
      for (const PlugEnd& end : ends) end.node->values[end.key] = value;
    }
  }
}

MStatus Scene::setUpAxis(char axis) {
  if (axis != 'y' && axis != 'z') return MStatus(MStatus::kInvalidParameter, "The up axis is y or z");
  upAxis_ = axis;
  return MStatus::kSuccess;
}

std::vector<MObject> Scene::activeSelection() const {
  std::vector<MObject> result;
  for (const auto& weak : impl_->selection) {
    // Both a failed lock and a node that is still held but deleted are skipped.
    if (auto node = weak.lock(); node && node->alive) result.emplace_back(node);
  }
  return result;
}

void Scene::setActiveSelection(std::vector<MObject> nodes) {
  impl_->selection.clear();
  for (const MObject& object : nodes) {
    // Objects that are not living nodes are dropped silently.
    if (Node* node = livingNodeOf(object)) impl_->selection.push_back(node->self());
  }
}

void Scene::clear() {
  // Detach erases from impl_->nodes, so a copy is iterated. The copy also keeps each node alive
  // until the loop finishes.
  auto nodes = impl_->nodes;  // keeps them alive while they are taken out
  // Reverse creation order generally detaches children before their parents.
  for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) impl_->detach(it->get());
  impl_->byName.clear();
  impl_->selection.clear();
  upAxis_ = 'y';
  uiUnit_ = MTime::kFilm;
  currentTime_ = MTime(1.0, MTime::kFilm);
  minTime_ = MTime(1.0, MTime::kFilm);
  maxTime_ = MTime(120.0, MTime::kFilm);
}

std::string Scene::fullPathName(const Node& node) const {
  if (!node.type->dag) return node.name;
  std::string path;
  // Builds the path from the node up to the root: "arm" under "body" gives "|body|arm".
  for (const Node* current = &node; current != nullptr; current = current->parent) path = "|" + current->name + path;
  return path;
}

bool Scene::hasUniqueName(const Node& node) const {
  auto it = impl_->byName.find(node.name);
  // A name missing from the index also counts as unique.
  return it == impl_->byName.end() || it->second.size() <= 1;
}

std::string Scene::partialPathName(const Node& node) const {
  if (!node.type->dag || hasUniqueName(node)) return node.name;
  std::string path = node.name;
  for (const Node* current = node.parent; current != nullptr; current = current->parent) {
    path = current->name + "|" + path;
    // Adds ancestors one at a time until the path matches exactly one node. For example, two
    // "hand" nodes under "armL" and "armR" give "armL|hand".
    if (impl_->match(path).size() == 1) return path;
  }
  // When no relative path is unique, the full path is returned.
  return "|" + path;
}

std::string Scene::attributeText(const Node& node, PlugKey key) const {
  // A key outside the type's attributes gives empty text, so plugName then ends in a bare ".".
  if (key.attribute < 0 || key.attribute >= static_cast<int>(node.type->attributes.size())) return std::string();
  std::string text = node.type->attributes[key.attribute].name;
  if (key.element >= 0) text += "[" + std::to_string(key.element) + "]";
  return text;
}

std::string Scene::plugName(const Node& node, PlugKey key) const {
  return partialPathName(node) + "." + attributeText(node, key);
}

}  // namespace kinolyt::maya
