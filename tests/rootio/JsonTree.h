// A small JSON reader for the tests: parses a document into a tree and
// checks that one tree contains another (numbers compared with a relative
// tolerance).
#ifndef ROOTIO_TEST_JSONTREE_H
#define ROOTIO_TEST_JSONTREE_H

#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace jsontest
{

struct J {
  enum Type { kNull, kBool, kNum, kStr, kArr, kObj } type = kNull;
  bool b = false;
  double num = 0;
  std::string str;
  std::vector<J> arr;
  std::vector<std::pair<std::string, J>> obj;
  const J* Get(const std::string& k) const
  {
    for (const auto& kv : obj)
      if (kv.first == k)
        return &kv.second;
    return nullptr;
  }
};

class Parser
{
public:
  explicit Parser(const std::string& s) : s_(s) {}
  bool Parse(J& out)
  {
    bool ok = Value(out);
    Ws();
    return ok && p_ == s_.size();
  }

private:
  void Ws()
  {
    while (p_ < s_.size() && (s_[p_] == ' ' || s_[p_] == '\n' || s_[p_] == '\r' || s_[p_] == '\t'))
      ++p_;
  }
  bool Str(std::string& out)
  {
    if (p_ >= s_.size() || s_[p_] != '"')
      return false;
    ++p_;
    while (p_ < s_.size() && s_[p_] != '"') {
      char c = s_[p_++];
      if (c == '\\' && p_ < s_.size()) {
        char e = s_[p_++];
        switch (e) {
        case 'n':
          out.push_back('\n');
          break;
        case 't':
          out.push_back('\t');
          break;
        case 'r':
          out.push_back('\r');
          break;
        case 'b':
          out.push_back('\b');
          break;
        case 'f':
          out.push_back('\f');
          break;
        case 'u': {
          unsigned v = unsigned(std::strtoul(s_.substr(p_, 4).c_str(), nullptr, 16));
          p_ += 4;
          if (v < 0x80) {
            out.push_back(char(v));
          } else if (v < 0x800) {
            out.push_back(char(0xC0 | (v >> 6)));
            out.push_back(char(0x80 | (v & 0x3F)));
          } else {
            out.push_back(char(0xE0 | (v >> 12)));
            out.push_back(char(0x80 | ((v >> 6) & 0x3F)));
            out.push_back(char(0x80 | (v & 0x3F)));
          }
          break;
        }
        default:
          out.push_back(e);
        }
      } else {
        out.push_back(c);
      }
    }
    if (p_ >= s_.size())
      return false;
    ++p_;
    return true;
  }
  bool Value(J& v)
  {
    Ws();
    if (p_ >= s_.size())
      return false;
    char c = s_[p_];
    if (c == '{') {
      v.type = J::kObj;
      ++p_;
      Ws();
      if (p_ < s_.size() && s_[p_] == '}') {
        ++p_;
        return true;
      }
      while (true) {
        Ws();
        std::string k;
        if (!Str(k))
          return false;
        Ws();
        if (p_ >= s_.size() || s_[p_] != ':')
          return false;
        ++p_;
        J x;
        if (!Value(x))
          return false;
        v.obj.emplace_back(k, std::move(x));
        Ws();
        if (p_ < s_.size() && s_[p_] == ',') {
          ++p_;
          continue;
        }
        if (p_ < s_.size() && s_[p_] == '}') {
          ++p_;
          return true;
        }
        return false;
      }
    }
    if (c == '[') {
      v.type = J::kArr;
      ++p_;
      Ws();
      if (p_ < s_.size() && s_[p_] == ']') {
        ++p_;
        return true;
      }
      while (true) {
        J x;
        if (!Value(x))
          return false;
        v.arr.push_back(std::move(x));
        Ws();
        if (p_ < s_.size() && s_[p_] == ',') {
          ++p_;
          continue;
        }
        if (p_ < s_.size() && s_[p_] == ']') {
          ++p_;
          return true;
        }
        return false;
      }
    }
    if (c == '"') {
      v.type = J::kStr;
      return Str(v.str);
    }
    if (s_.compare(p_, 4, "null") == 0) {
      p_ += 4;
      v.type = J::kNull;
      return true;
    }
    if (s_.compare(p_, 4, "true") == 0) {
      p_ += 4;
      v.type = J::kBool;
      v.b = true;
      return true;
    }
    if (s_.compare(p_, 5, "false") == 0) {
      p_ += 5;
      v.type = J::kBool;
      return true;
    }
    char* end = nullptr;
    v.num = std::strtod(s_.c_str() + p_, &end);
    if (end == s_.c_str() + p_)
      return false;
    p_ = std::size_t(end - s_.c_str());
    v.type = J::kNum;
    return true;
  }
  const std::string& s_;
  std::size_t p_ = 0;
};

inline bool ParseJson(const std::string& text, J& out)
{
  return Parser(text).Parse(out);
}

// jsroot turns each byte of a stored string into one character: map such
// strings (all code points below 256) back to their bytes.
inline void BytesFromLatin1(J& j)
{
  if (j.type == J::kStr) {
    std::string out;
    const std::string& s = j.str;
    for (std::size_t i = 0; i < s.size();) {
      unsigned char c = static_cast<unsigned char>(s[i]);
      if (c < 0x80) {
        out.push_back(char(c));
        ++i;
      } else if ((c & 0xE0) == 0xC0 && i + 1 < s.size()) {
        unsigned cp = (unsigned(c & 0x1F) << 6) | (unsigned(s[i + 1]) & 0x3F);
        if (cp > 0xFF)
          return;
        out.push_back(char(cp));
        i += 2;
      } else {
        return;
      }
    }
    j.str = out;
  }
  for (auto& x : j.arr)
    BytesFromLatin1(x);
  for (auto& kv : j.obj)
    BytesFromLatin1(kv.second);
}

// Every member of `expected` must be in `actual` with the same value;
// arrays must have the same length. Differences are appended to `diffs`.
inline void Contains(const J& expected, const J& actual, const std::string& path, std::vector<std::string>& diffs)
{
  if (diffs.size() > 20)
    return;
  auto numeric = [](const J& j) { return j.type == J::kNum || j.type == J::kBool; };
  if (numeric(expected) && numeric(actual)) {
    double a = expected.type == J::kBool ? double(expected.b) : expected.num;
    double b = actual.type == J::kBool ? double(actual.b) : actual.num;
    if (a != b && std::fabs(a - b) > 1e-12 * std::max(std::fabs(a), std::fabs(b)))
      diffs.push_back(path + ": expected " + std::to_string(a) + ", got " + std::to_string(b));
    return;
  }
  if (expected.type != actual.type) {
    diffs.push_back(path + ": different JSON types");
    return;
  }
  switch (expected.type) {
  case J::kStr:
    if (expected.str != actual.str)
      diffs.push_back(path + ": expected \"" + expected.str.substr(0, 80) + "\", got \"" + actual.str.substr(0, 80) +
                      "\"");
    break;
  case J::kArr:
    if (expected.arr.size() != actual.arr.size()) {
      diffs.push_back(path + ": expected " + std::to_string(expected.arr.size()) + " elements, got " +
                      std::to_string(actual.arr.size()));
      break;
    }
    for (std::size_t i = 0; i < expected.arr.size(); ++i)
      Contains(expected.arr[i], actual.arr[i], path + "[" + std::to_string(i) + "]", diffs);
    break;
  case J::kObj:
    for (const auto& kv : expected.obj) {
      const J* a = actual.Get(kv.first);
      if (!a)
        diffs.push_back(path + "." + kv.first + ": missing");
      else
        Contains(kv.second, *a, path + "." + kv.first, diffs);
    }
    break;
  default:
    break;
  }
}

} // namespace jsontest

#endif
