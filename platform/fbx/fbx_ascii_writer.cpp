// Writer of ASCII FBX files. Numbers are written with std::to_chars, so the text does not depend
// on the process locale and every float and double reads back to the same value. Key attribute
// data are written as exporters of the version do (float bit patterns from 7200 on).
#include <bit>
#include <charconv>
#include <cctype>

#include "platform/fbx/fbx_ascii_format.h"
#include "platform/fbx/fbx_document.h"

namespace kinolyt::fbx {
namespace {

class AsciiWriter {
 public:
  AsciiWriter(std::string& out, uint32_t version) : out_(out), version_(version) {}

  void write(const Document& doc) {
    uint32_t version = version_;
    out_ += "; FBX ";
    out_ += std::to_string(version / 1000) + "." + std::to_string((version / 100) % 10) + "." +
            std::to_string(version % 100);
    out_ += " project file\n; ----------------------------------------------------\n\n";
    for (const Element& e : doc.roots) {
      writeElement(e, 0);
      out_ += '\n';
    }
  }

 private:
  void indent(int depth) { out_.append(static_cast<size_t>(depth), '\t'); }

  void writeElement(const Element& e, int depth, const Element* parent = nullptr) {
    indent(depth);
    out_ += e.name;
    out_ += ": ";
    // The header names the version the text is written in (readers go by it).
    if (parent && parent->name == "FBXHeaderExtension" && e.name == "FBXVersion" && !e.children.size()) {
      number(static_cast<int32_t>(version_));
      out_ += '\n';
      return;
    }
    for (size_t i = 0; i < e.values.size(); ++i) {
      if (i) out_ += ", ";
      if (e.name == ascii::kKeyAttrDataFloat && ascii::keyAttrDataAsBits(version_))
        if (const auto* floats = e.values[i].arrayIf<float>()) {
          std::vector<int32_t> bits(floats->size());
          for (size_t k = 0; k < bits.size(); ++k) bits[k] = std::bit_cast<int32_t>((*floats)[k]);
          array(bits, depth);
          continue;
        }
      writeValue(e.values[i], depth);
    }
    if (e.hasBlock() || !e.children.empty()) {
      out_ += " {\n";
      for (const Element& c : e.children) writeElement(c, depth + 1, depth == 0 ? &e : nullptr);
      indent(depth);
      out_ += "}\n";
    } else {
      out_ += '\n';
    }
  }

  template <typename T>
  void number(T v) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof(buf), v);
    std::string_view s(buf, static_cast<size_t>(r.ptr - buf));
    out_ += s;
    if constexpr (std::is_floating_point_v<T>) {
      // Keep floating-point values recognisable as such when read back.
      if (s.find_first_of(".eEn") == std::string_view::npos) out_ += ".0";
    }
  }

  template <typename T>
  void array(const std::vector<T>& v, int depth) {
    out_ += '*';
    out_ += std::to_string(v.size());
    out_ += " {\n";
    indent(depth + 1);
    out_ += "a: ";
    size_t lineStart = out_.size();
    for (size_t i = 0; i < v.size(); ++i) {
      if (i) {
        out_ += ',';
        if (out_.size() - lineStart > 2000) {
          out_ += '\n';
          lineStart = out_.size();
        }
      }
      if constexpr (std::is_same_v<T, uint8_t>)
        number(static_cast<int>(v[i]));
      else
        number(v[i]);
    }
    out_ += '\n';
    indent(depth);
    out_ += '}';
  }

  void writeValue(const Value& v, int depth) {
    std::visit(
        [&](const auto& x) {
          using T = std::decay_t<decltype(x)>;
          if constexpr (std::is_same_v<T, uint8_t>) {
            // Booleans as T and F; other bytes as their letter or their number.
            if (x == 0 || x == 1)
              out_ += x ? 'T' : 'F';
            else if (std::isalpha(x))
              out_ += static_cast<char>(x);
            else
              number(static_cast<int>(x));
          } else if constexpr (std::is_arithmetic_v<T>) {
            number(x);
          } else if constexpr (std::is_same_v<T, std::string>) {
            out_ += '"';
            size_t sep = x.find(ascii::kNameSeparator);
            if (sep != std::string::npos) {
              out_ += ascii::escapeString(std::string_view(x).substr(sep + 2));
              out_ += "::";
              out_ += ascii::escapeString(std::string_view(x).substr(0, sep));
            } else {
              out_ += ascii::escapeString(x);
            }
            out_ += '"';
          } else if constexpr (std::is_same_v<T, RawBytes>) {
            out_ += '"';
            out_ += ascii::base64Encode(x.bytes);
            out_ += '"';
          } else {
            array(x, depth);
          }
        },
        v.storage());
  }

  std::string& out_;
  uint32_t version_;
};

}  // namespace

std::string writeAsciiDocument(const Document& doc, uint32_t version) {
  std::string out;
  AsciiWriter(out, version).write(doc);
  return out;
}

}  // namespace kinolyt::fbx
