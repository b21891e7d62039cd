// JSON of the tests (nlohmann-json): a document parsed into a tree, and a
// check that one tree contains another (numbers compared with a relative
// tolerance).
#ifndef ROOTIO_TEST_JSONTREE_H
#define ROOTIO_TEST_JSONTREE_H

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace jsontest
{

using J = nlohmann::json;

// False for text that is no JSON document (invalid UTF-8 included).
inline bool ParseJson(const std::string& text, J& out)
{
  out = J::parse(text, nullptr, false);
  return !out.is_discarded();
}

// The member key of an object; null when there is none.
inline const J* Member(const J& j, const std::string& key)
{
  if (!j.is_object())
    return nullptr;
  const auto it = j.find(key);
  return it == j.end() ? nullptr : &*it;
}

// The text of a string in which every code point is below 256 as the bytes
// of those codes; false when it has a larger one.
inline bool Latin1Bytes(const std::string& s, std::string& out)
{
  out.clear();
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      out.push_back(char(c));
      ++i;
    } else if ((c & 0xE0) == 0xC0 && i + 1 < s.size()) {
      const unsigned cp = (unsigned(c & 0x1F) << 6) | (unsigned(s[i + 1]) & 0x3F);
      if (cp > 0xFF)
        return false;
      out.push_back(char(cp));
      i += 2;
    } else {
      return false;
    }
  }
  return true;
}

// jsroot turns each byte of a stored string into one character: map such
// strings (all code points below 256) back to their bytes.
inline void BytesFromLatin1(J& j)
{
  if (j.is_string()) {
    std::string bytes;
    if (Latin1Bytes(j.get<std::string>(), bytes))
      j = bytes;
    return;
  }
  if (j.is_structured()) {
    for (auto& x : j)
      BytesFromLatin1(x);
  }
}

// The bytes of a string our JSON writer wrote: a byte that was no part of
// a UTF-8 sequence came as the character of that code (below 256); every
// other character stands for its own UTF-8 bytes.
inline std::string OurBytes(const std::string& s)
{
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if ((c == 0xC2 || c == 0xC3) && i + 1 < s.size()) {
      out.push_back(char(((c & 0x1F) << 6) | (static_cast<unsigned char>(s[i + 1]) & 0x3F)));
      ++i;
    } else {
      out.push_back(char(c));
    }
  }
  return out;
}

// Every member of `expected` must be in `actual` with the same value;
// arrays must have the same length. A string of ours matches a byte string
// also through OurBytes. Differences are appended to `diffs`.
inline void Contains(const J& expected, const J& actual, const std::string& path, std::vector<std::string>& diffs)
{
  if (diffs.size() > 20)
    return;
  auto numeric = [](const J& j) { return j.is_number() || j.is_boolean(); };
  auto number = [](const J& j) { return j.is_boolean() ? double(j.get<bool>()) : j.get<double>(); };
  if (numeric(expected) && numeric(actual)) {
    const double a = number(expected), b = number(actual);
    if (a != b && std::fabs(a - b) > 1e-12 * std::max(std::fabs(a), std::fabs(b)))
      diffs.push_back(path + ": expected " + std::to_string(a) + ", got " + std::to_string(b));
    return;
  }
  if (expected.type() != actual.type()) {
    diffs.push_back(path + ": different JSON types");
    return;
  }
  if (expected.is_string()) {
    const std::string& e = expected.get_ref<const std::string&>();
    const std::string& a = actual.get_ref<const std::string&>();
    if (e != a && OurBytes(a) != e)
      diffs.push_back(path + ": expected \"" + e.substr(0, 80) + "\", got \"" + a.substr(0, 80) + "\"");
  } else if (expected.is_array()) {
    if (expected.size() != actual.size()) {
      diffs.push_back(path + ": expected " + std::to_string(expected.size()) + " elements, got " +
                      std::to_string(actual.size()));
      return;
    }
    for (std::size_t i = 0; i < expected.size(); ++i)
      Contains(expected[i], actual[i], path + "[" + std::to_string(i) + "]", diffs);
  } else if (expected.is_object()) {
    for (const auto& kv : expected.items()) {
      const J* a = Member(actual, kv.key());
      if (!a)
        diffs.push_back(path + "." + kv.key() + ": missing");
      else
        Contains(kv.value(), *a, path + "." + kv.key(), diffs);
    }
  }
}

} // namespace jsontest

#endif
