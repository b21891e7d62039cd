#pragma once
// JSON of the driver's problem and result files, on nlohmann-json: the
// value type and the few lookups the driver makes. Numbers are read and
// written independently of the locale.
#include <string>

#include <nlohmann/json.hpp>

namespace mjson
{

// Members keep their order (the result files list them as written).
using Value = nlohmann::ordered_json;

// The member key of an object; a null value when v has none (or is no
// object).
const Value& Get(const Value& v, const std::string& key);
bool Has(const Value& v, const std::string& key);
// A number; the strings "nan", "inf" and "-inf" (the oracle's form of
// non-finite numbers) count as numbers too; def for anything else.
double Num(const Value& v, double def = 0.);
// The text of a string; empty for anything else.
const std::string& Str(const Value& v);
bool Bool(const Value& v, bool def = false);
// The elements of an array; none for anything else.
const Value& Items(const Value& v);

bool Parse(const std::string& text, Value& out, std::string& err);
bool ParseFile(const std::string& path, Value& out, std::string& err);
// Indented JSON; non-finite numbers as the strings "nan", "inf", "-inf".
std::string Write(const Value& v);

} // namespace mjson
