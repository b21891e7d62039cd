/*
 * Wraps nlohmann-json in lookups that do not fail on a missing member or a wrong type but return a
 * null, empty or default value. Get, Items and Str return references, so lookups can be chained
 * without copying. Parsing reports errors through a string, and writing first replaces non-finite
 * numbers with text that Num reads back.
 */
#include "DriverJson.h"

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>

namespace mjson
{

namespace
{

const Value& Null()
{
  // Static, so that Get can return a reference to it.
  static const Value null;
  return null;
}

// Non-finite numbers as the oracle writes them (JSON has no form of its own).
Value Finite(const Value& v)
{
  if (v.is_number_float()) {
    const double d = v.get<double>();
    if (std::isnan(d))
      return "nan";
    if (std::isinf(d))
      return d > 0 ? "inf" : "-inf";
    return v;
  }
  if (v.is_array()) {
    Value out = Value::array();
    for (const Value& x : v)
      out.push_back(Finite(x));
    return out;
  }
  if (v.is_object()) {
    Value out = Value::object();
    // Recursion reaches numbers nested at any depth, and members keep their order.
    for (const auto& m : v.items())
      out[m.key()] = Finite(m.value());
    return out;
  }
  return v;
}

} // namespace

const Value& Get(const Value& v, const std::string& key)
{
  if (!v.is_object())
    return Null();
  const auto it = v.find(key);
  return it == v.end() ? Null() : *it;
}

bool Has(const Value& v, const std::string& key)
{
  return v.is_object() && v.contains(key);
}

double Num(const Value& v, double def)
{
  if (v.is_number())
    return v.get<double>();
  if (v.is_string()) {
    const std::string& s = v.get_ref<const std::string&>();
    if (s == "nan")
      return std::numeric_limits<double>::quiet_NaN();
    if (s == "inf")
      return std::numeric_limits<double>::infinity();
    if (s == "-inf")
      return -std::numeric_limits<double>::infinity();
  }
  // Other strings, such as "1.5", also give def.
  return def;
}

const std::string& Str(const Value& v)
{
  static const std::string empty;
  return v.is_string() ? v.get_ref<const std::string&>() : empty;
}

bool Bool(const Value& v, bool def)
{
  return v.is_boolean() ? v.get<bool>() : def;
}

const Value& Items(const Value& v)
{
  static const Value none = Value::array();
  return v.is_array() ? v : none;
}

bool Parse(const std::string& text, Value& out, std::string& err)
{
  try {
    // The assignment happens only after a successful parse, so out keeps its old value on failure.
    out = Value::parse(text);
  } catch (const Value::parse_error& e) {
    err = e.what();
    return false;
  }
  return true;
}

bool ParseFile(const std::string& path, Value& out, std::string& err)
{
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    err = "cannot open " + path;
    return false;
  }
  std::ostringstream text;
  text << in.rdbuf();
  if (!Parse(text.str(), out, err)) {
    err = path + ": " + err;
    return false;
  }
  return true;
}

std::string Write(const Value& v)
{
  // The library's dump would write NaN and infinities as null, hence the conversion first.
  return Finite(v).dump(1) + "\n";
}

} // namespace mjson
