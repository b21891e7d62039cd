/*
 * Reads and writes JSON with a small value type of its own. Parser is a recursive descent parser
 * over one string: its methods share the position fPos, return false on failure and leave a
 * message with the offset in the caller's error string. WriteValue walks the tree the other way
 * and chooses between one line and indented output. Non-finite numbers are written as strings,
 * which Value::Num turns back into numbers, so they survive a round trip through a file.
 */
#include "MiniJson.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace mjson
{

double Value::Num(double def) const
{
  if (fType == kNumber)
    return fNum;
  if (fType == kString) {
    if (fStr == "nan")
      return std::nan("");
    if (fStr == "inf")
      return HUGE_VAL;
    if (fStr == "-inf")
      return -HUGE_VAL;
  }
  return def;
}

// Linear search that returns the first match, or null if the key is absent or the value is no
// object.
const Value* Value::Find(const std::string& key) const
{
  if (fType != kObject)
    return nullptr;
  for (const auto& m : fObj)
    if (m.first == key)
      return &m.second;
  return nullptr;
}

Value& Value::operator[](const std::string& key)
{
  // A null value becomes an object on first use, so nested members can be created by assignment.
  // New keys go at the end, which preserves the order of insertion.
  if (fType == kNull)
    fType = kObject;
  for (auto& m : fObj)
    if (m.first == key)
      return m.second;
  fObj.emplace_back(key, Value());
  return fObj.back().second;
}

const Value& Value::Get(const std::string& key) const
{
  // Static, so the reference stays valid after the call and lookups of absent members can be
  // chained.
  static const Value null;
  const Value* v = Find(key);
  return v ? *v : null;
}

namespace
{

class Parser
{
public:
  Parser(const std::string& t, std::string& err) : fT(t), fErr(err) {}

  bool Document(Value& out)
  {
    if (!Parse(out, 0))
      return false;
    // The text must hold exactly one value, with white space allowed around it: "1 2" fails with
    // trailing characters at offset 2.
    Skip();
    if (fPos != fT.size())
      return Fail("trailing characters");
    return true;
  }

private:
  bool Fail(const char* what)
  {
    fErr = std::string(what) + " at offset " + std::to_string(fPos);
    return false;
  }
  void Skip()
  {
    while (fPos < fT.size() && (fT[fPos] == ' ' || fT[fPos] == '\t' || fT[fPos] == '\n' || fT[fPos] == '\r'))
      ++fPos;
  }
  // Moves fPos only on a match, so Parse can try one word after another from the same place.
  bool Literal(const char* word)
  {
    const std::string w(word);
    if (fT.compare(fPos, w.size(), w) != 0)
      return false;
    fPos += w.size();
    return true;
  }
  bool Parse(Value& out, int depth)
  {
    // Bounds the recursion, and so the use of the stack. The outermost value has depth 0 and each
    // array or object adds 1.
    if (depth > 200)
      return Fail("nesting too deep");
    Skip();
    if (fPos >= fT.size())
      return Fail("unexpected end");
    const char c = fT[fPos];
    if (c == '{')
      return ParseObject(out, depth);
    if (c == '[')
      return ParseArray(out, depth);
    if (c == '"') {
      std::string s;
      if (!ParseString(s))
        return false;
      out = Value(std::move(s));
      return true;
    }
    if (Literal("true")) {
      out = Value(true);
      return true;
    }
    if (Literal("false")) {
      out = Value(false);
      return true;
    }
    if (Literal("null")) {
      out = Value();
      return true;
    }
    // Accepted in addition to standard JSON, which has no literal for NaN.
    if (Literal("NaN")) {
      out = Value(std::nan(""));
      return true;
    }
    return ParseNumber(out);
  }
  bool ParseNumber(Value& out)
  {
    const size_t start = fPos;
    if (fPos < fT.size() && (fT[fPos] == '-' || fT[fPos] == '+'))
      ++fPos;
    // Collects the characters a number may contain without checking their order and leaves the
    // grammar to strtod. "1-2" is taken as a whole and then refused, because strtod stops at the
    // second sign.
    while (fPos < fT.size() && (std::isdigit(static_cast<unsigned char>(fT[fPos])) || fT[fPos] == '.' ||
                                fT[fPos] == 'e' || fT[fPos] == 'E' || fT[fPos] == '-' || fT[fPos] == '+'))
      ++fPos;
    if (fPos == start)
      return Fail("unexpected character");
    const std::string num = fT.substr(start, fPos - start);
    char* end = nullptr;
    const double d = std::strtod(num.c_str(), &end);
    if (end == num.c_str() || *end != '\0')
      return Fail("bad number");
    out = Value(d);
    return true;
  }
  bool ParseString(std::string& s)
  {
    // Skips the opening quote, which the caller must have seen at fPos.
    ++fPos;
    while (fPos < fT.size()) {
      const char c = fT[fPos++];
      if (c == '"')
        return true;
      if (c != '\\') {
        s += c;
        continue;
      }
      if (fPos >= fT.size())
        break;
      const char e = fT[fPos++];
      switch (e) {
      case 'n':
        s += '\n';
        break;
      case 't':
        s += '\t';
        break;
      case 'r':
        s += '\r';
        break;
      case 'b':
        s += '\b';
        break;
      case 'f':
        s += '\f';
        break;
      case 'u': {
        if (fPos + 4 > fT.size())
          return Fail("bad escape");
        const unsigned long cp = std::strtoul(fT.substr(fPos, 4).c_str(), nullptr, 16);
        fPos += 4;
        if (cp < 0x80) {
          s += static_cast<char>(cp);
        } else if (cp < 0x800) {
          s += static_cast<char>(0xC0 | (cp >> 6));
          s += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
          s += static_cast<char>(0xE0 | (cp >> 12));
          s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
          s += static_cast<char>(0x80 | (cp & 0x3F));
        }
        break;
      }
      // Covers the escaped quote, backslash and slash, which stand for themselves.
      default:
        s += e;
      }
    }
    return Fail("unterminated string");
  }
  bool ParseArray(Value& out, int depth)
  {
    ++fPos;
    out = Value::Array();
    Skip();
    // The empty array is handled before the loop because the loop requires a value on each pass,
    // also after a comma.
    if (fPos < fT.size() && fT[fPos] == ']') {
      ++fPos;
      return true;
    }
    for (;;) {
      Value v;
      if (!Parse(v, depth + 1))
        return false;
      out.Push(std::move(v));
      Skip();
      if (fPos >= fT.size())
        return Fail("unterminated array");
      if (fT[fPos] == ',') {
        ++fPos;
        continue;
      }
      if (fT[fPos] == ']') {
        ++fPos;
        return true;
      }
      return Fail("expected , or ]");
    }
  }
  bool ParseObject(Value& out, int depth)
  {
    ++fPos;
    out = Value::Object();
    Skip();
    if (fPos < fT.size() && fT[fPos] == '}') {
      ++fPos;
      return true;
    }
    for (;;) {
      Skip();
      if (fPos >= fT.size() || fT[fPos] != '"')
        return Fail("expected key");
      std::string key;
      if (!ParseString(key))
        return false;
      Skip();
      if (fPos >= fT.size() || fT[fPos] != ':')
        return Fail("expected :");
      ++fPos;
      Value v;
      if (!Parse(v, depth + 1))
        return false;
      // If a key occurs twice, the later value replaces the earlier one at the position of the
      // first.
      out[key] = std::move(v);
      Skip();
      if (fPos >= fT.size())
        return Fail("unterminated object");
      if (fT[fPos] == ',') {
        ++fPos;
        continue;
      }
      if (fT[fPos] == '}') {
        ++fPos;
        return true;
      }
      return Fail("expected , or }");
    }
  }

  // Both are references, so the text and the error string must outlive the parser.
  const std::string& fT;
  std::string& fErr;
  size_t fPos = 0;
};

void WriteString(std::ostringstream& os, const std::string& s)
{
  os << '"';
  for (char c : s) {
    switch (c) {
    case '"':
      os << "\\\"";
      break;
    case '\\':
      os << "\\\\";
      break;
    case '\n':
      os << "\\n";
      break;
    case '\t':
      os << "\\t";
      break;
    case '\r':
      os << "\\r";
      break;
    default:
      if (static_cast<unsigned char>(c) < 0x20) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned char>(c));
        os << buf;
      } else {
        os << c;
      }
    }
  }
  os << '"';
}

bool IsScalar(const Value& v)
{
  return !v.IsArray() && !v.IsObject();
}
// True for an array of scalars or of arrays of scalars, so [[1, 2], [3]] goes on one line, while
// [[[1]]] or an array with an object in it does not. An empty array counts as flat.
bool IsFlat(const Value& v)
{
  if (!v.IsArray())
    return false;
  for (const Value& x : v.Items())
    if (!IsScalar(x)) {
      if (!x.IsArray())
        return false;
      for (const Value& y : x.Items())
        if (!IsScalar(y))
          return false;
    }
  return true;
}

void WriteValue(std::ostringstream& os, const Value& v, int indent, bool inlineAll)
{
  const std::string pad(static_cast<size_t>(indent), ' ');
  switch (v.GetType()) {
  case Value::kNull:
    os << "null";
    break;
  case Value::kBool:
    os << (v.Bool() ? "true" : "false");
    break;
  case Value::kNumber: {
    const double d = v.Num();
    if (std::isnan(d)) {
      os << "\"nan\"";
    } else if (std::isinf(d)) {
      os << (d > 0 ? "\"inf\"" : "\"-inf\"");
    } else {
      // 17 significant digits are enough to read the same double back, so 0.1 appears as
      // 0.10000000000000001.
      char buf[40];
      std::snprintf(buf, sizeof buf, "%.17g", d);
      os << buf;
    }
    break;
  }
  case Value::kString:
    WriteString(os, v.Str());
    break;
  case Value::kArray: {
    // A flat array passes this on to its elements, so the rows of a matrix stay on the line of the
    // outer array.
    const bool flat = inlineAll || IsFlat(v);
    os << '[';
    for (size_t i = 0; i < v.Items().size(); ++i) {
      if (i)
        os << (flat ? ", " : ",");
      if (!flat)
        os << '\n' << pad << ' ';
      WriteValue(os, v.Items()[i], indent + 1, flat);
    }
    if (!flat && !v.Items().empty())
      os << '\n' << pad;
    os << ']';
    break;
  }
  case Value::kObject: {
    os << '{';
    for (size_t i = 0; i < v.Members().size(); ++i) {
      if (i)
        os << ',';
      os << '\n' << pad << ' ';
      WriteString(os, v.Members()[i].first);
      os << ": ";
      // Passing false lets each member choose its own layout.
      WriteValue(os, v.Members()[i].second, indent + 1, false);
    }
    if (!v.Members().empty())
      os << '\n' << pad;
    os << '}';
    break;
  }
  }
}

} // namespace

bool Parse(const std::string& text, Value& out, std::string& err)
{
  Parser p(text, err);
  return p.Document(out);
}

bool ParseFile(const std::string& path, Value& out, std::string& err)
{
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    err = "cannot open " + path;
    return false;
  }
  std::ostringstream ss;
  ss << in.rdbuf();
  if (!Parse(ss.str(), out, err)) {
    // Puts the path before the parser's message, which has only the offset.
    err = path + ": " + err;
    return false;
  }
  return true;
}

std::string Write(const Value& v)
{
  std::ostringstream os;
  WriteValue(os, v, 0, false);
  os << '\n';
  return os.str();
}

} // namespace mjson
