// A node of the in-memory scene: its type, name, identifier, DAG place, values, connections,
// aliases and, for an animation curve, its keys.
//
// The scene owns its nodes; MObject and MPlug handles share ownership, so a handle to a deleted
// node stays safe to use: the node is marked dead and has no connections, parent or children.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/maya/entity.h"
#include "platform/maya/maya_export.h"
#include "platform/maya/node_types.h"
#include "platform/maya/plug_key.h"

namespace kinolyt::maya {

class Node;

struct PlugEnd {
  Node* node = nullptr;
  PlugKey key;
};

// Keys of an animation curve, ordered by time in ticks. Insertion and lookup by time take
// logarithmic time; a key at a time that already has one replaces it. Index access builds an
// index on first use after a change.
class KINOLYT_MAYA_EXPORT AnimCurveKeys {
 public:
  void set(std::int64_t ticks, double value);
  std::size_t size() const { return keys_.size(); }
  std::pair<std::int64_t, double> at(std::size_t index) const;  // index < size()
  bool find(std::int64_t ticks, std::size_t& index) const;
  bool remove(std::size_t index);
  double evaluate(std::int64_t ticks) const;  // linear between keys, held outside them

 private:
  void buildIndex() const;
  std::map<std::int64_t, double> keys_;
  mutable std::vector<std::map<std::int64_t, double>::const_iterator> index_;
  mutable bool indexValid_ = false;
};

class KINOLYT_MAYA_EXPORT Node : public Entity, public std::enable_shared_from_this<Node> {
 public:
  Node(const NodeType* nodeType, std::uint64_t serialNumber);
  ~Node() override;

  FnKind kind() const override { return type->kind; }
  bool hasKind(FnKind k) const override { return type->hasKind(k); }

  double value(PlugKey key) const;  // the stored value or the attribute's default
  bool hasPlug(PlugKey key) const;  // an element plug exists when it has a value or connection
  std::vector<int> elements(int attribute) const;  // existing logical indexes, ascending
  std::vector<PlugKey> connectedPlugs() const;      // ascending, each once
  const std::string* aliasOf(PlugKey key) const;    // null when the plug has none
  std::shared_ptr<Node> self() { return shared_from_this(); }

  const NodeType* type;
  std::uint64_t serial;
  std::array<std::uint8_t, 16> uuid{};
  std::string name;
  bool alive = true;
  Node* parent = nullptr;           // DAG parent, null at the scene root
  std::vector<Node*> children;      // DAG children in the order they were added
  std::map<PlugKey, PlugEnd> inputs;                  // destination plug -> its source
  std::map<PlugKey, std::vector<PlugEnd>> outputs;    // source plug -> its destinations
  std::map<PlugKey, double> values;
  std::vector<std::pair<std::string, PlugKey>> aliases;  // in the order they were given
  std::unique_ptr<AnimCurveKeys> curve;                  // animation curves only
};

}  // namespace kinolyt::maya
