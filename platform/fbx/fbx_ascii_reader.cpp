// Reader of ASCII FBX files. ASCII files carry no value types, so numbers are typed from where
// they stand (object ids and connection ends are 64-bit, property values follow their property
// type, key times are 64-bit arrays) so that a file converted to binary reads as the original.
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>

#include "platform/fbx/fbx_ascii_format.h"
#include "platform/fbx/fbx_document.h"

namespace kinolyt::fbx {
namespace {

bool isWordChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '|' ||
         c == '-' || c == '.';
}

bool isIntegerPropertyType(std::string_view t) {
  return t == "int" || t == "Integer" || t == "enum" || t == "Enum" || t == "bool" || t == "Bool" ||
         t == "Visibility Inheritance" || t == "Short" || t == "short" || t == "UInteger" || t == "Char";
}
bool isInt64PropertyType(std::string_view t) {
  return t == "KTime" || t == "ULongLong" || t == "LongLong" || t == "Long" || t == "ULong";
}

class AsciiReader {
 public:
  AsciiReader(std::span<const uint8_t> bytes, const ReadLimits& limits)
      : p_(reinterpret_cast<const char*>(bytes.data())), end_(p_ + bytes.size()), begin_(p_), limits_(limits) {}

  ReadResult read(Document& doc) {
    doc.format = FileFormat::Ascii;
    if (!parseElements(doc.roots, 0, nullptr)) return {false, error_};
    if (doc.roots.empty()) return {false, "not an FBX file: no elements found (line 1)"};
    doc.version = 7400;
    if (const Element* h = doc.find("FBXHeaderExtension"))
      if (const Value* v = h->firstValueOf("FBXVersion")) doc.version = static_cast<uint32_t>(v->toInt64(7400));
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
      skipSpace();
      if (p_ >= end_ || *p_ != ':') return fail(p_, "expected ':' after '" + e.name + "'");
      ++p_;
      if (!parseValues(e, depth, parent)) return false;
      out.push_back(std::move(e));
    }
  }

  bool parseValues(Element& e, uint32_t depth, const Element* parent) {
    e.block = Element::Block::No;
    for (;;) {
      skipSpace();
      if (p_ >= end_ || *p_ == '}') return true;
      char c = *p_;
      if (c == '{') {
        ++p_;
        e.block = Element::Block::Yes;
        return parseElements(e.children, depth + 1, &e);
      }
      if (c == ',') {
        ++p_;
        continue;
      }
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
    if (e.name == "FileId" || e.name == "Content") {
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

  // A number token: digits, sign, point, exponent, or the words inf and nan after a sign.
  std::string_view numberToken() {
    const char* start = p_;
    while (p_ < end_ && (isWordChar(*p_) || *p_ == '+' || *p_ == '-')) ++p_;
    return std::string_view(start, static_cast<size_t>(p_ - start));
  }

  static bool isFloatToken(std::string_view t) {
    return t.find_first_of(".eEnNiI") != std::string_view::npos;
  }

  static bool parseDouble(std::string_view t, double& out) {
    if (!t.empty() && t[0] == '+') t.remove_prefix(1);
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
    if (isFloatToken(t)) {
      double d;
      if (!parseDouble(t, d)) return fail(at, "bad number '" + std::string(t) + "'");
      out = Value::float64(d);
      return true;
    }
    int64_t i;
    if (!parseInt(t, i)) {
      double d;
      if (!parseDouble(t, d)) return fail(at, "bad number '" + std::string(t) + "'");
      out = Value::float64(d);
      return true;
    }
    bool wide = (e.name == "C" || e.name == "Connect") ? (index == 1 || index == 2)
                : (parent && parent->name == "Objects" && index == 0) || e.name == "Node" || e.name == "RootNode" || e.name == "LocalTime" || e.name == "ReferenceTime" ||
                        (e.name == "Document" && index == 0);
    if (e.name == "P" && e.values.size() >= 4 && index >= 4) {
      std::string_view type = e.values[1].text();
      if (isInt64PropertyType(type)) {
        out = Value::int64(i);
      } else if (isIntegerPropertyType(type) && i >= INT32_MIN && i <= INT32_MAX) {
        out = Value::int32(static_cast<int32_t>(i));
      } else {
        out = Value::float64(static_cast<double>(i));
      }
      return true;
    }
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
    const std::string& name = e.name;
    bool floatName = name.size() >= 5 && name.compare(name.size() - 5, 5, "Float") == 0;
    if (name == "KeyTime") {
      std::vector<int64_t> v(n);
      for (size_t k = 0; k < n; ++k) {
        if (real && !(reals[k] >= -9.2e18 && reals[k] <= 9.2e18)) return fail(at, "key time out of range");
        v[k] = real ? static_cast<int64_t>(reals[k]) : ints[k];
      }
      e.values.push_back(Value::int64Array(std::move(v)));
    } else if (floatName) {
      std::vector<float> v(n);
      for (size_t k = 0; k < n; ++k) {
        double d = real ? reals[k] : static_cast<double>(ints[k]);
        v[k] = d > FLT_MAX ? INFINITY : d < -FLT_MAX ? -INFINITY : static_cast<float>(d);
      }
      e.values.push_back(Value::float32Array(std::move(v)));
    } else if (real) {
      e.values.push_back(Value::float64Array(std::move(reals)));
    } else {
      bool fits = true;
      for (int64_t x : ints)
        if (x < INT32_MIN || x > INT32_MAX) fits = false;
      if (fits) {
        std::vector<int32_t> v(ints.begin(), ints.end());
        e.values.push_back(Value::int32Array(std::move(v)));
      } else {
        e.values.push_back(Value::int64Array(std::move(ints)));
      }
    }
    return true;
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
