// Reader of ASCII FBX files. ASCII files carry no value types, so numbers are typed from where
// they stand, as exporters type them in binary files: object ids and connection ends are 64-bit,
// property values follow their property type, known arrays of geometry, deformers and curves have
// their element type, key attribute data are float bit patterns from version 7200 on. So a file
// converted to binary reads as the original in every reader. Versions below 7100 and above 7700
// are refused, as in binary files.
//
// ASCII files have no footer, so a file cut short is told by its text: one that ends inside a
// block, a string, an array, a name or a number, or inside an element's line (after a ',', or
// before the line end that closes the last element's values), is refused. A file cut between two
// top-level elements cannot be told from a whole one and reads as the elements it holds.
#include <bit>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>

#include "platform/fbx/fbx_ascii_format.h"
#include "platform/fbx/fbx_document.h"

namespace kinolyt::fbx {
namespace {

bool isWordChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '|' ||
         c == '-' || c == '.';
}

float toFloat(double d) { return d > FLT_MAX ? INFINITY : d < -FLT_MAX ? -INFINITY : static_cast<float>(d); }

// The version named by a first line such as "; FBX 7.4.0 project file", or 0.
uint32_t versionOfComment(std::string_view text) {
  if (!text.starts_with("; FBX ")) return 0;
  unsigned parts[3] = {0, 0, 0};
  size_t i = 6;
  for (int k = 0; k < 3; ++k) {
    size_t start = i;
    while (i < text.size() && i - start < 3 && text[i] >= '0' && text[i] <= '9') parts[k] = parts[k] * 10 + unsigned(text[i++] - '0');
    if (i == start) return 0;
    if (k < 2 && (i >= text.size() || text[i++] != '.')) return 0;
  }
  return parts[0] * 1000 + parts[1] * 100 + parts[2];
}

class AsciiReader {
 public:
  AsciiReader(std::span<const uint8_t> bytes, const ReadLimits& limits)
      : p_(reinterpret_cast<const char*>(bytes.data())), end_(p_ + bytes.size()), begin_(p_), limits_(limits) {}

  ReadResult read(Document& doc) {
    doc.format = FileFormat::Ascii;
    if (!parseElements(doc.roots, 0, nullptr)) return {false, error_};
    if (doc.roots.empty()) return {false, "not an FBX file: no elements found (line 1)"};
    int64_t version = versionOfComment(std::string_view(begin_, static_cast<size_t>(end_ - begin_)));
    if (const Element* h = doc.find("FBXHeaderExtension"))
      if (const Value* v = h->firstValueOf("FBXVersion")) version = v->toInt64(0);
    if (version == 0) version = 7400;
    if (version < 7100 || version > 7700)
      return {false, "unsupported FBX version " + std::to_string(version) +
                         " (this reader handles 7100 to 7700; the version is given in the file header)"};
    doc.version = static_cast<uint32_t>(version);
    for (Element& e : doc.roots) settleKeyAttrData(e, doc.version);
    return {true, {}};
  }

 private:
  bool fail(const char* at, const std::string& what) {
    size_t line = 1;
    for (const char* q = begin_; q < at && q < end_; ++q)
      if (*q == '\n') ++line;
    error_ = what + " (line " + std::to_string(line) + ")";
    return false;
  }

  void skipSpace() {
    while (p_ < end_) {
      char c = *p_;
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
        ++p_;
      } else if (c == ';') {
        while (p_ < end_ && *p_ != '\n') ++p_;
      } else {
        break;
      }
    }
  }

  // Whether the last top-level element, whose values (or ':') end at `valuesEnd`, is closed where
  // the file ends: its line must have ended (or reached a comment) and not after a ',', which
  // carries the values on to the next line.
  bool closedAtEnd(const Element& e, const char* valuesEnd, bool afterComma) {
    if (afterComma) return fail(end_, "file ends inside the element '" + e.name + "': its values end with a ','");
    for (const char* q = valuesEnd; q < end_; ++q)
      if (*q == '\n' || *q == ';') return true;
    return fail(end_, "file ends inside the element '" + e.name + "': its values are not followed by a line end");
  }

  // Key attribute data whose numbers were all integers are bit patterns from version 7200 on
  // (kept as 64-bit integers while the version was not known), plain numbers before.
  static void settleKeyAttrData(Element& e, uint32_t version) {
    if (e.name == ascii::kKeyAttrDataFloat && !e.values.empty())
      if (const auto* ints = e.values[0].arrayIf<int64_t>()) {
        std::vector<float> v(ints->size());
        for (size_t k = 0; k < v.size(); ++k) {
          int64_t x = (*ints)[k];
          bool bits = ascii::keyAttrDataAsBits(version) && x >= INT32_MIN && x <= int64_t{UINT32_MAX};
          v[k] = bits ? std::bit_cast<float>(static_cast<uint32_t>(x)) : toFloat(static_cast<double>(x));
        }
        e.values[0] = Value::float32Array(std::move(v));
      }
    for (Element& c : e.children) settleKeyAttrData(c, version);
  }

  // Binary content (embedded media) may be split over several strings: it is one value.
  static void finishValues(Element& e) {
    if (e.name != "Content" || e.values.empty()) return;
    std::string text;
    for (const Value& v : e.values) {
      if (!v.isString()) return;
      text += v.text();
    }
    std::string bytes;
    e.values.assign(1, ascii::base64Decode(text, bytes) ? Value::raw(std::move(bytes)) : Value::string(std::move(text)));
  }

  // Parses elements until the end of the input (parent null) or a closing brace.
  bool parseElements(std::vector<Element>& out, uint32_t depth, const Element* parent) {
    for (;;) {
      skipSpace();
      if (p_ >= end_) {
        if (parent) return fail(p_, "missing '}' closing '" + parent->name + "'");
        return true;
      }
      if (*p_ == '}') {
        if (!parent) return fail(p_, "unexpected '}'");
        ++p_;
        return true;
      }
      if (depth >= limits_.maxDepth)
        return fail(p_, "elements nested deeper than " + std::to_string(limits_.maxDepth) + " levels");
      if (++elements_ > limits_.maxElements)
        return fail(p_, "more than " + std::to_string(limits_.maxElements) + " elements");
      const char* nameStart = p_;
      while (p_ < end_ && isWordChar(*p_)) ++p_;
      if (p_ == nameStart) return fail(p_, std::string("unexpected character '") + *p_ + "'");
      if (p_ - nameStart > 255) return fail(nameStart, "element name longer than 255 characters");
      Element e(std::string(nameStart, static_cast<size_t>(p_ - nameStart)));
      if (p_ >= end_) return fail(nameStart, "file ends inside the element name '" + e.name + "'");
      skipSpace();
      if (p_ >= end_ || *p_ != ':') return fail(p_, "expected ':' after '" + e.name + "'");
      ++p_;
      if (!parseValues(e, depth, parent)) return false;
      finishValues(e);
      out.push_back(std::move(e));
    }
  }

  bool parseValues(Element& e, uint32_t depth, const Element* parent) {
    e.block = Element::Block::No;
    bool afterComma = false;
    for (;;) {
      const char* valuesEnd = p_;
      skipSpace();
      if (p_ >= end_) return parent || closedAtEnd(e, valuesEnd, afterComma);  // in a block: its '}' is missing
      if (*p_ == '}') return true;
      char c = *p_;
      if (c == '{') {
        ++p_;
        e.block = Element::Block::Yes;
        return parseElements(e.children, depth + 1, &e);
      }
      if (c == ',') {
        ++p_;
        afterComma = true;
        continue;
      }
      afterComma = false;
      size_t index = e.values.size();
      if (c == '"') {
        const char* start = ++p_;
        const char* close = static_cast<const char*>(std::memchr(p_, '"', static_cast<size_t>(end_ - p_)));
        if (!close) return fail(start, "unterminated string");
        p_ = close + 1;
        e.values.push_back(makeString(e, parent, index, std::string_view(start, static_cast<size_t>(close - start))));
        continue;
      }
      if (c == '*') {
        ++p_;
        if (!parseArray(e)) return false;
        continue;
      }
      if ((c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.') {
        Value v;
        if (!parseScalar(e, parent, index, v)) return false;
        e.values.push_back(std::move(v));
        continue;
      }
      if (isWordChar(c)) {
        const char* start = p_;
        while (p_ < end_ && isWordChar(*p_)) ++p_;
        std::string_view word(start, static_cast<size_t>(p_ - start));
        if (p_ >= end_) return fail(start, "file ends inside the name or value '" + std::string(word) + "'");
        const char* after = p_;
        skipSpace();
        if (p_ < end_ && *p_ == ':') {  // the next element's name
          p_ = start;
          return true;
        }
        p_ = after;
        if (word == "T" || word == "Y")
          e.values.push_back(Value::boolean(true));
        else if (word == "F" || word == "N")
          e.values.push_back(Value::boolean(false));
        else if (word.size() == 1)
          e.values.push_back(Value::byte(static_cast<uint8_t>(word[0])));
        else
          e.values.push_back(Value::string(std::string(word)));
        continue;
      }
      return fail(p_, std::string("unexpected character '") + c + "' in the values of '" + e.name + "'");
    }
  }

  Value makeString(const Element& e, const Element* parent, size_t index, std::string_view raw) {
    std::string s = ascii::unescapeString(raw);
    if (e.name == "FileId") {
      std::string bytes;
      if (ascii::base64Decode(s, bytes)) return Value::raw(std::move(bytes));
    }
    if ((index == 1 && parent && parent->name == "Objects") || (index == 0 && e.name == "SceneInfo")) {
      size_t sep = s.find("::");
      if (sep != std::string::npos) {
        std::string name = s.substr(sep + 2);
        name += ascii::kNameSeparator;
        name += s.substr(0, sep);
        return Value::string(std::move(name));
      }
    }
    return Value::string(std::move(s));
  }

  // A number token: digits, sign, point, exponent, the words inf and nan after a sign, and the
  // forms of infinities and not-a-numbers that Windows writes (1.#INF, -1.#IND, 1.#QNAN).
  std::string_view numberToken() {
    const char* start = p_;
    while (p_ < end_ && (isWordChar(*p_) || *p_ == '+' || *p_ == '-' || *p_ == '#')) ++p_;
    return std::string_view(start, static_cast<size_t>(p_ - start));
  }

  static bool isFloatToken(std::string_view t) {
    return t.find_first_of(".eEnNiI#") != std::string_view::npos;
  }

  static bool parseDouble(std::string_view t, double& out) {
    if (!t.empty() && t[0] == '+') t.remove_prefix(1);
    if (size_t hash = t.find('#'); hash != std::string_view::npos) {
      double head;
      std::string_view digits = t.substr(0, hash);
      if (digits.ends_with('.')) digits.remove_suffix(1);
      auto r = std::from_chars(digits.data(), digits.data() + digits.size(), head);
      if (r.ec != std::errc() || r.ptr != digits.data() + digits.size()) return false;
      std::string_view word = t.substr(hash + 1);
      while (!word.empty() && word.back() >= '0' && word.back() <= '9') word.remove_suffix(1);
      bool negative = t[0] == '-';
      if (word == "INF") {
        out = negative ? -INFINITY : INFINITY;
      } else if (word == "IND" || word == "QNAN" || word == "SNAN" || word == "NAN") {
        out = negative ? -NAN : NAN;
      } else {
        return false;
      }
      return true;
    }
    auto r = std::from_chars(t.data(), t.data() + t.size(), out);
    return r.ec == std::errc() && r.ptr == t.data() + t.size();
  }
  static bool parseInt(std::string_view t, int64_t& out) {
    if (!t.empty() && t[0] == '+') t.remove_prefix(1);
    auto r = std::from_chars(t.data(), t.data() + t.size(), out);
    return r.ec == std::errc() && r.ptr == t.data() + t.size();
  }

  bool parseScalar(const Element& e, const Element* parent, size_t index, Value& out) {
    const char* at = p_;
    std::string_view t = numberToken();
    if (p_ >= end_) return fail(at, "file ends inside the number '" + std::string(t) + "'");
    int64_t i = 0;
    double d = 0;
    bool integer = !isFloatToken(t) && parseInt(t, i);
    if (!integer && !parseDouble(t, d)) return fail(at, "bad number '" + std::string(t) + "'");
    if (integer) d = static_cast<double>(i);
    if (e.name == "P" && e.values.size() >= 4 && index >= 4) {
      // A property's value follows its property type.
      switch (ascii::propertyNumberType(e.values[1].text())) {
        case ascii::PropertyNumber::Int64: out = integer ? Value::int64(i) : Value::float64(d); break;
        case ascii::PropertyNumber::Int32:
          out = integer && i >= INT32_MIN && i <= INT32_MAX ? Value::int32(static_cast<int32_t>(i)) : Value::float64(d);
          break;
        case ascii::PropertyNumber::Float32: out = Value::float32(toFloat(d)); break;
        case ascii::PropertyNumber::Float64: out = Value::float64(d); break;
      }
      return true;
    }
    if (!integer || ascii::isDoubleElement(e.name)) {
      out = Value::float64(d);
      return true;
    }
    bool wide = (e.name == "C" || e.name == "Connect") ? (index == 1 || index == 2)
                : (parent && parent->name == "Objects" && index == 0) || e.name == "Node" || e.name == "RootNode" || e.name == "LocalTime" || e.name == "ReferenceTime" ||
                        (e.name == "Document" && index == 0);
    if (!wide && i >= INT32_MIN && i <= INT32_MAX)
      out = Value::int32(static_cast<int32_t>(i));
    else
      out = Value::int64(i);
    return true;
  }

  bool parseArray(Element& e) {
    const char* at = p_;
    std::string_view countText = numberToken();
    int64_t declared;
    if (!parseInt(countText, declared) || declared < 0) return fail(at, "bad array length '" + std::string(countText) + "'");
    if (static_cast<uint64_t>(declared) > limits_.maxArrayBytes / 8)
      return fail(at, "array of " + std::to_string(declared) + " elements exceeds the array size limit");
    skipSpace();
    if (p_ >= end_ || *p_ != '{') return fail(p_, "expected '{' after the array length");
    ++p_;
    skipSpace();
    bool sawA = false;
    if (p_ < end_ && *p_ == 'a') {
      const char* q = p_ + 1;
      while (q < end_ && (*q == ' ' || *q == '\t')) ++q;
      if (q < end_ && *q == ':') {
        p_ = q + 1;
        sawA = true;
      }
    }
    std::vector<int64_t> ints;
    std::vector<double> reals;
    bool real = false;
    // Text holds at least two characters per value, so this reservation is bounded by the input.
    size_t room = static_cast<size_t>(end_ - p_) / 2 + 1;
    size_t reserve = std::min<size_t>(static_cast<size_t>(declared), room);
    ints.reserve(reserve);
    for (;;) {
      skipSpace();
      if (p_ >= end_) return fail(at, "unterminated array");
      if (*p_ == '}') {
        ++p_;
        break;
      }
      if (*p_ == ',') {
        ++p_;
        continue;
      }
      if (!sawA) return fail(p_, "expected 'a:' in an array");
      const char* tokAt = p_;
      std::string_view t = numberToken();
      if (t.empty()) return fail(tokAt, std::string("unexpected character '") + *p_ + "' in an array");
      size_t n = real ? reals.size() : ints.size();
      if (n >= static_cast<size_t>(declared))
        return fail(tokAt, "array declares " + std::to_string(declared) + " values but holds more");
      int64_t i;
      if (!real && !isFloatToken(t) && parseInt(t, i)) {
        ints.push_back(i);
        continue;
      }
      double d;
      if (!parseDouble(t, d)) return fail(tokAt, "bad number '" + std::string(t) + "' in an array");
      if (!real) {
        real = true;
        reals.reserve(reserve);
        for (int64_t x : ints) reals.push_back(static_cast<double>(x));
        ints.clear();
        ints.shrink_to_fit();
      }
      reals.push_back(d);
    }
    size_t n = real ? reals.size() : ints.size();
    if (n != static_cast<size_t>(declared))
      return fail(at, "array declares " + std::to_string(declared) + " values but holds " + std::to_string(n));
    totalArrayBytes_ += n * 8;
    if (totalArrayBytes_ > limits_.maxTotalArrayBytes) return fail(at, "arrays of the file exceed the total size limit");
    std::optional<Value> v = typedArray(e.name, real, std::move(ints), std::move(reals));
    if (!v) return fail(at, "key time out of range");
    e.values.push_back(std::move(*v));
    return true;
  }

  // The array of an element, typed as exporters type it in binary files; nothing for key times
  // beyond the 64-bit range.
  static std::optional<Value> typedArray(const std::string& name, bool real, std::vector<int64_t> ints, std::vector<double> reals) {
    size_t n = real ? reals.size() : ints.size();
    auto number = [&](size_t k) { return real ? reals[k] : static_cast<double>(ints[k]); };
    if (name == ascii::kKeyAttrDataFloat && !real) return Value::int64Array(std::move(ints));  // settled later
    switch (ascii::knownArrayKind(name)) {
      case ascii::ArrayKind::Int64: {
        std::vector<int64_t> v(n);
        for (size_t k = 0; k < n; ++k) {
          if (real && !(reals[k] >= -9.2e18 && reals[k] <= 9.2e18)) return std::nullopt;
          v[k] = real ? static_cast<int64_t>(reals[k]) : ints[k];
        }
        return Value::int64Array(std::move(v));
      }
      case ascii::ArrayKind::Float32: {
        std::vector<float> v(n);
        for (size_t k = 0; k < n; ++k) v[k] = toFloat(number(k));
        return Value::float32Array(std::move(v));
      }
      case ascii::ArrayKind::Float64: {
        if (real) return Value::float64Array(std::move(reals));
        std::vector<double> v(n);
        for (size_t k = 0; k < n; ++k) v[k] = number(k);
        return Value::float64Array(std::move(v));
      }
      case ascii::ArrayKind::Int32:
        // Whole numbers written with a point are integers still; other fractions stay as read.
        if (real) {
          std::vector<int32_t> v(n);
          for (size_t k = 0; k < n; ++k) {
            double x = reals[k];
            if (!(x >= INT32_MIN && x <= INT32_MAX) || x != std::floor(x)) return Value::float64Array(std::move(reals));
            v[k] = static_cast<int32_t>(x);
          }
          return Value::int32Array(std::move(v));
        }
        break;
      case ascii::ArrayKind::Unknown:
        if (real) return Value::float64Array(std::move(reals));
        break;
    }
    for (int64_t x : ints)
      if (x < INT32_MIN || x > INT32_MAX) return Value::int64Array(std::move(ints));
    return Value::int32Array(std::vector<int32_t>(ints.begin(), ints.end()));
  }

  const char* p_;
  const char* end_;
  const char* begin_;
  const ReadLimits& limits_;
  uint64_t elements_ = 0;
  uint64_t totalArrayBytes_ = 0;
  std::string error_;
};

}  // namespace

ReadResult readAsciiDocument(std::span<const uint8_t> bytes, Document& out, const ReadLimits& limits) {
  AsciiReader reader(bytes, limits);
  ReadResult r = reader.read(out);
  if (!r.ok) out.roots.clear();
  return r;
}

}  // namespace kinolyt::fbx
