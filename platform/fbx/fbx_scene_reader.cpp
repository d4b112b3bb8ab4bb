// Builds a scene from a document: objects from the Objects section, their connections, property
// templates and global settings. What is not interpreted stays with the objects and the scene, so
// that writing the scene gives back the document.
#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "platform/fbx/fbx_animation.h"
#include "platform/fbx/fbx_ascii_format.h"
#include "platform/fbx/fbx_io.h"
#include "platform/fbx/fbx_node.h"
#include "platform/fbx/fbx_pose.h"

namespace kinolyt::fbx {

namespace {
// Deeper node chains are cut: no model needs them, and walking them would exhaust the stack of
// callers that walk a tree recursively.
constexpr size_t kMaxNodeDepth = 1000;
}  // namespace

// Reads one document into one scene. It moves values and child elements out of the document, so
// the document is consumed once run ends. byId_ maps file ids to the objects made from them.
class SceneReader {
 public:
  SceneReader(Document& doc, FbxScene& scene) : doc_(doc), scene_(scene), manager_(*scene.GetFbxManager()) {}

  // The order matters: connections are read after all objects so that every id can be found, the
  // hierarchy is settled after the parent links exist, poses look nodes up through byId_, and
  // finishRead runs last.
  SceneReadResult run() {
    // An encrypted file is refused before the scene is touched, so the scene keeps its previous
    // contents.
    if (const Element* header = doc_.find("FBXHeaderExtension"))
      if (const Value* enc = header->firstValueOf("EncryptionType"); enc && enc->toInt64() != 0)
        return {false, FbxStatus::ePasswordError,
                "the file is password-protected (encryption type " + std::to_string(enc->toInt64()) +
                    "); this kit cannot decrypt it"};
    // Removes what an earlier read left, except the root and the global settings.
    scene_.Clear();
    scene_.templates().clear();
    scene_.fileSections().clear();
    scene_.unresolvedConnections().clear();
    scene_.setFileVersion(doc_.version);
    Element* connections = nullptr;
    // Interpreted sections are kept only as empty placeholders with the section's name, which
    // keeps the section order for writing back. Every other section is moved whole.
    for (Element& e : doc_.roots) {
      if (e.name == "GlobalSettings") {
        readGlobalSettings(e);
        scene_.fileSections().emplace_back("GlobalSettings");
      } else if (e.name == "Objects") {
        readObjects(e);
        scene_.fileSections().emplace_back("Objects");
      } else if (e.name == "Connections") {
        // Connections are read after the loop, because Objects may come later in the file. The
        // pointer stays valid because roots is never resized.
        connections = &e;
        scene_.fileSections().emplace_back("Connections");
      } else {
        // Templates are read before the element is moved away.
        if (e.name == "Definitions") readTemplates(e);
        scene_.fileSections().push_back(std::move(e));
      }
    }
    // Counted before connections are read, excluding the root.
    scene_.readCounts().clear();
    for (FbxObject* o : scene_.members())
      if (o != scene_.GetRootNode()) ++scene_.readCounts()[o->elementName()];
    if (connections) readConnections(*connections);
    settleHierarchy();
    readPoses();
    for (FbxObject* o : scene_.members()) o->finishRead();
    return {true, FbxStatus::eSuccess, {}};
  }

 private:
  // A well-formed entry is a P element whose first four values are strings: name, type, label and
  // flags, followed by the values. For example, P "Lcl Translation", "Lcl Translation", "", "A",
  // 0, 0, 0 keeps 0, 0, 0. Anything else is kept verbatim under its own element name.
  static void readPropertyList(Element& list, std::vector<PropertyEntry>& out) {
    out.reserve(list.children.size());
    for (Element& p : list.children) {
      PropertyEntry entry;
      bool wellFormed = p.name == "P" && p.values.size() >= 4;
      for (size_t i = 0; wellFormed && i < 4; ++i)
        if (!p.values[i].isString()) wellFormed = false;
      if (wellFormed) {
        entry.name = p.values[0].text();
        entry.type = p.values[1].text();
        entry.label = p.values[2].text();
        entry.flags = p.values[3].text();
        entry.values.assign(std::make_move_iterator(p.values.begin() + 4), std::make_move_iterator(p.values.end()));
      } else {
        entry.verbatim = true;
        entry.verbatimName = p.name;
        entry.values = std::move(p.values);
      }
      out.push_back(std::move(entry));
    }
  }

  // The file's properties replace the built-in defaults. Other children stay in extra_, with a
  // placeholder marking where Properties70 stood.
  void readGlobalSettings(Element& e) {
    FbxGlobalSettings& gs = scene_.GetGlobalSettings();
    gs.properties_.clear();
    gs.extra_.clear();
    gs.extraHeader_ = std::move(e.values);
    for (Element& c : e.children) {
      if (c.name == "Properties70") {
        readPropertyList(c, gs.properties_);
        gs.extra_.emplace_back("Properties70");
      } else {
        gs.extra_.push_back(std::move(c));
      }
    }
  }

  // The first template of a given name wins. The property list is copied because readPropertyList
  // moves values out, and the Definitions element is kept intact for writing back.
  void readTemplates(const Element& definitions) {
    for (const Element& type : definitions.children) {
      if (type.name != "ObjectType") continue;
      for (const Element& t : type.children) {
        if (t.name != "PropertyTemplate" || t.values.empty()) continue;
        std::string name(t.values[0].text());
        if (scene_.templates().count(name)) continue;
        FbxScene::Template tpl;
        tpl.name = name;
        if (const Element* list = t.find("Properties70")) {
          Element copy = *list;
          readPropertyList(copy, tpl.properties);
        }
        scene_.templates().emplace(name, std::move(tpl));
      }
    }
  }

  static bool hasTypeFlag(const Element& object, std::string_view flag) {
    for (const Element& c : object.children)
      if (c.name == "TypeFlags")
        for (const Value& v : c.values)
          if (v.text() == flag) return true;
    return false;
  }

  // Chooses the class from the element name and subclass. The container is the scene, so each new
  // object joins it. For example, a NodeAttribute with subclass "Root", or one carrying the Root
  // type flag, becomes an eRoot skeleton. A Deformer of any other subclass becomes a generic
  // object.
  FbxObject* makeObject(const Element& e, const std::string& name, const std::string& nameClass,
                        const std::string& sub) {
    FbxObject* c = &scene_;
    const char* n = name.c_str();
    const std::string& el = e.name;
    if (el == "Model") return manager_.createObject<FbxNode>(c, n);
    if (el == "NodeAttribute") {
      if (sub == "LimbNode" || sub == "Root" || sub == "Limb" || sub == "Effector" || hasTypeFlag(e, "Skeleton")) {
        auto* s = manager_.createObject<FbxSkeleton>(c, n);
        s->type_ = (sub == "Root" || hasTypeFlag(e, "Root")) ? FbxSkeleton::eRoot
                   : sub == "Limb"                          ? FbxSkeleton::eLimb
                   : sub == "Effector"                      ? FbxSkeleton::eEffector
                                                            : FbxSkeleton::eLimbNode;
        return s;
      }
      if (sub == "Null") return manager_.createObject<FbxNull>(c, n);
      return manager_.createObject<FbxOtherAttribute>(c, n, std::string(el), nameClass, sub);
    }
    if (el == "Geometry") {
      if (sub == "Mesh") return manager_.createObject<FbxMesh>(c, n);
      if (sub == "Shape") return manager_.createObject<FbxShape>(c, n);
      return manager_.createObject<FbxOtherAttribute>(c, n, std::string(el), nameClass, sub);
    }
    if (el == "Deformer") {
      if (sub == "BlendShape") return manager_.createObject<FbxBlendShape>(c, n);
      if (sub == "BlendShapeChannel") return manager_.createObject<FbxBlendShapeChannel>(c, n);
      if (sub == "Skin") return manager_.createObject<FbxSkin>(c, n, std::string(el), nameClass, sub);
    }
    if (el == "Pose") return manager_.createObject<FbxPose>(c, n);
    if (el == "AnimationStack") return manager_.createObject<FbxAnimStack>(c, n);
    if (el == "AnimationLayer") return manager_.createObject<FbxAnimLayer>(c, n);
    if (el == "AnimationCurveNode") return manager_.createObject<FbxAnimCurveNode>(c, n);
    if (el == "AnimationCurve") return manager_.createObject<FbxAnimCurve>(c, n);
    return manager_.createObject<FbxGenericObject>(c, n, std::string(el), nameClass, sub);
  }

  void readObjects(Element& objects) {
    byId_.reserve(objects.children.size() + 1);
    // Claims id 0 for the root, so a file object with id 0 is refused as taken.
    byId_[0] = scene_.GetRootNode();
    for (Element& e : objects.children) {
      bool wellFormed = e.values.size() >= 3 && isIntegerType(e.values[0].type()) && !e.values[0].isArray() &&
                        e.values[1].isString() && e.values[2].isString();
      int64_t id = wellFormed ? e.values[0].toInt64() : 0;
      if (wellFormed && (id == 0 || byId_.count(id))) wellFormed = false;  // the root's id, or taken
      // Malformed objects and duplicate ids are kept verbatim as generic objects with new ids.
      // They never enter byId_, so connections that name them stay unresolved.
      if (!wellFormed) {
        auto* o = manager_.createObject<FbxGenericObject>(&scene_, "", std::string(e.name), std::string(),
                                                          std::string());
        o->verbatim_ = true;
        o->block_ = e.block;
        o->extraHeader_ = std::move(e.values);
        o->extra_ = std::move(e.children);
        continue;
      }
      std::string full(e.values[1].text());
      // The class part starts two characters after where the separator begins; without a separator
      // the whole text is the name.
      size_t sep = full.find(ascii::kNameSeparator);
      std::string name = sep == std::string::npos ? full : full.substr(0, sep);
      std::string nameClass = sep == std::string::npos ? std::string() : full.substr(sep + 2);
      std::string sub(e.values[2].text());
      FbxObject* o = makeObject(e, name, nameClass, sub);
      o->id_ = id;
      // Reserved so that objects made later never get an id from the file.
      manager_.reserveId(id);
      o->nameClass_ = nameClass;
      o->subClass_ = sub;
      o->hasNameSeparator_ = sep != std::string::npos;
      o->block_ = e.block;
      // Values after the first three are kept as they are.
      o->extraHeader_.assign(std::make_move_iterator(e.values.begin() + 3), std::make_move_iterator(e.values.end()));
      o->properties_.clear();
      o->extra_.clear();
      o->hasPropertyList_ = false;
      o->extra_.reserve(e.children.size());
      for (Element& c : e.children) {
        // Only the first Properties70 is interpreted; any later one stays raw in extra_. The
        // placeholder keeps the position of the first one.
        if (c.name == "Properties70" && !o->hasPropertyList_) {
          readPropertyList(c, o->properties_);
          o->extra_.emplace_back("Properties70");
          o->hasPropertyList_ = true;
        } else {
          o->extra_.push_back(std::move(c));
        }
      }
      byId_[id] = o;
    }
  }

  // Only a scalar integer can name an object; an array, a string or an unknown id gives null.
  FbxObject* lookup(const Value& v) const {
    if (!isIntegerType(v.type()) || v.isArray()) return nullptr;
    auto it = byId_.find(v.toInt64());
    return it == byId_.end() ? nullptr : it->second;
  }

  // The links made so far, so that a repeated connection is found without walking the links of
  // its destination (a node with many children would make that quadratic). Objects have no links
  // before their connections are read.
  static std::string linkKey(const FbxObject* src, const FbxObject* dst, const std::string& property) {
    // The key is the raw pointer bytes of both ends, then the property name. The pointers have
    // fixed width, so the parts cannot run together.
    std::string key(reinterpret_cast<const char*>(&src), sizeof(src));
    key.append(reinterpret_cast<const char*>(&dst), sizeof(dst));
    return key + property;
  }

  // Every connection takes an order number, linked or not, so unresolved ones keep their place
  // among the links when written back.
  void readConnections(Element& connections) {
    std::unordered_set<std::string> links;
    links.reserve(connections.children.size());
    for (Element& c : connections.children) {
      uint64_t order = manager_.nextOrder();
      bool linked = false;
      if ((c.name == "C" || c.name == "Connect") && c.values.size() >= 3 && c.values[0].isString()) {
        std::string_view type = c.values[0].text();
        FbxObject* src = lookup(c.values[1]);
        FbxObject* dst = lookup(c.values[2]);
        bool withProperty = type == "OP" && c.values.size() == 4 && c.values[3].isString();
        // OO needs exactly three values; OP needs exactly four, with a string property. The root
        // (id 0) can never be a source, and self-links are refused. A duplicate is kept as
        // unresolved.
        if (src && dst && src != dst && src->id_ != 0 && ((type == "OO" && c.values.size() == 3) || withProperty)) {
          std::string prop = withProperty ? std::string(c.values[3].text()) : std::string();
          if (links.insert(linkKey(src, dst, prop)).second) {
            dst->addLink(src, std::move(prop), {}, order);
            linked = true;
            auto* child = dynamic_cast<FbxNode*>(src);
            auto* parent = dynamic_cast<FbxNode*>(dst);
            // Only the first object-to-object link from a node to another node sets its parent;
            // property links and later links only add connections.
            if (child && parent && !withProperty && !child->parent_) {
              child->parent_ = parent;
              parent->children_.push_back(child);
            }
          }
        }
      }
      if (!linked) scene_.unresolvedConnections().emplace_back(order, std::move(c));
    }
  }

  // Changes only the in-memory parent; the link read from the file stays.
  static void detach(FbxNode* node) {
    FbxNode* parent = node->parent_;
    if (!parent) return;
    auto it = std::find(parent->children_.begin(), parent->children_.end(), node);
    if (it != parent->children_.end()) parent->children_.erase(it);
    node->parent_ = nullptr;
  }

  // Breaks parent cycles, hangs nodes without a parent node under the root (producer cameras and
  // the like: the file connects them to nothing, and the convention places them there; no
  // connection is added to the file), and cuts chains deeper than the limit (the connections stay
  // in the file).
  void settleHierarchy() {
    // Follows parent pointers, marking each node 1. Reaching a 1 means a cycle, and cutting that
    // node breaks it. Reaching a 2 means the chain has joined a settled part. For example, A→B→C→A
    // puts A, B and C on the path, ends at A, and detaches A.
    std::unordered_map<const FbxNode*, uint8_t> state;  // 1 on the current path, 2 settled
    std::vector<FbxNode*> path;
    for (FbxObject* o : scene_.members()) {
      auto* start = dynamic_cast<FbxNode*>(o);
      if (!start || state[start]) continue;
      path.clear();
      FbxNode* n = start;
      while (n && state[n] == 0) {
        state[n] = 1;
        path.push_back(n);
        n = n->parent_;
      }
      if (n && state[n] == 1) detach(n);  // n's parent chain leads back to n
      for (FbxNode* p : path) state[p] = 2;
    }
    // After this pass the root is the only node without a parent, so the depth walk starts from it
    // alone.
    FbxNode* root = scene_.GetRootNode();
    for (FbxObject* o : scene_.members())
      if (auto* n = dynamic_cast<FbxNode*>(o); n && n != root && !n->parent_) {
        n->parent_ = root;
        root->children_.push_back(n);
      }
    // Depth from the roots of the hierarchy, breadth first.
    std::vector<std::pair<FbxNode*, size_t>> queue;
    for (FbxObject* o : scene_.members())
      if (auto* n = dynamic_cast<FbxNode*>(o); n && !n->parent_) queue.emplace_back(n, 0);
    for (size_t q = 0; q < queue.size(); ++q) {
      auto [node, depth] = queue[q];
      // The children are copied because detach erases from node->children_ during the loop.
      std::vector<FbxNode*> children = node->children_;
      for (FbxNode* c : children) {
        // The root has depth 0, so a child at depth 999 is cut and the deepest node kept is at
        // 998. Cut nodes stay without a parent.
        if (depth + 1 >= kMaxNodeDepth)
          detach(c);
        else
          queue.emplace_back(c, depth + 1);
      }
    }
  }

  // Rebuilds each pose's entries from its kept child elements. A Type element overrides the
  // subclass when deciding whether it is a bind pose.
  void readPoses() {
    for (FbxObject* o : scene_.members()) {
      auto* pose = dynamic_cast<FbxPose*>(o);
      if (!pose) continue;
      pose->entries_.clear();
      pose->bindPose_ = pose->subClass_ != "RestPose";
      for (const Element& c : pose->extra_) {
        if (c.name == "Type" && !c.values.empty()) pose->bindPose_ = c.values[0].text() != "RestPose";
        if (c.name != "PoseNode") continue;
        FbxPose::Entry entry{nullptr, 0, FbxMatrix(), false};
        if (const Value* id = c.firstValueOf("Node")) {
          // The id is kept even when no node matches, in which case the node pointer stays null.
          entry.nodeId = id->toInt64();
          entry.node = dynamic_cast<FbxNode*>(lookup(*id));
        }
        // Only exactly 16 values fill the matrix, row by row (value r*4+k goes to m[r][k]);
        // otherwise the default matrix stays.
        if (const Value* m = c.firstValueOf("Matrix"); m && m->arraySize() == 16) {
          std::vector<double> d = m->toDoubles();
          for (int r = 0; r < 4; ++r)
            for (int k = 0; k < 4; ++k) entry.matrix.m[r][k] = d[static_cast<size_t>(r * 4 + k)];
        }
        pose->entries_.push_back(entry);
      }
      // The entries now match the file.
      pose->dirty_ = false;
    }
  }

  Document& doc_;
  FbxScene& scene_;
  FbxManager& manager_;
  std::unordered_map<int64_t, FbxObject*> byId_;
};

// The document is taken by value, and the reader moves parts out of this copy.
SceneReadResult readScene(Document doc, FbxScene& scene) {
  SceneReader reader(doc, scene);
  return reader.run();
}

}  // namespace kinolyt::fbx
