#pragma once
// Small JSON reader and writer for the driver's problem and result files.
#include <string>
#include <utility>
#include <vector>

namespace mjson
{

class Value
{
public:
  enum Type { kNull, kBool, kNumber, kString, kArray, kObject };

  Value() = default;
  Value(bool b) : fType(kBool), fBool(b) {}
  Value(double d) : fType(kNumber), fNum(d) {}
  Value(int i) : fType(kNumber), fNum(i) {}
  Value(unsigned int i) : fType(kNumber), fNum(i) {}
  Value(long long i) : fType(kNumber), fNum(static_cast<double>(i)) {}
  Value(const char* s) : fType(kString), fStr(s) {}
  Value(std::string s) : fType(kString), fStr(std::move(s)) {}
  static Value Array()
  {
    Value v;
    v.fType = kArray;
    return v;
  }
  static Value Object()
  {
    Value v;
    v.fType = kObject;
    return v;
  }

  Type GetType() const { return fType; }
  bool IsNull() const { return fType == kNull; }
  bool IsString() const { return fType == kString; }
  bool IsNumber() const { return fType == kNumber; }
  bool IsArray() const { return fType == kArray; }
  bool IsObject() const { return fType == kObject; }

  // Number; "nan", "inf", "-inf" strings count as numbers too.
  double Num(double def = 0.) const;
  const std::string& Str() const { return fStr; }
  bool Bool(bool def = false) const { return fType == kBool ? fBool : def; }

  const std::vector<Value>& Items() const { return fArr; }
  size_t Size() const { return fType == kArray ? fArr.size() : fObj.size(); }
  const Value& operator[](size_t i) const { return fArr[i]; }
  void Push(Value v) { fArr.push_back(std::move(v)); }

  const std::vector<std::pair<std::string, Value>>& Members() const { return fObj; }
  const Value* Find(const std::string& key) const;
  bool Has(const std::string& key) const { return Find(key) != nullptr; }
  // Member, inserted (null) when missing.
  Value& operator[](const std::string& key);
  // Member or a null value.
  const Value& Get(const std::string& key) const;

private:
  Type fType = kNull;
  bool fBool = false;
  double fNum = 0.;
  std::string fStr;
  std::vector<Value> fArr;
  std::vector<std::pair<std::string, Value>> fObj;
};

bool Parse(const std::string& text, Value& out, std::string& err);
bool ParseFile(const std::string& path, Value& out, std::string& err);
// Indented JSON; arrays of scalars (and of short scalar arrays) on one line.
std::string Write(const Value& v);

} // namespace mjson
