/*
 * Holds dynamically typed field values and the named-member objects built from them. A TValue
 * carries a kind tag plus the storage for that kind; factories set both, and the As... accessors
 * convert by switching on the tag. A TGenericObject keeps its fields and its base-class parts in
 * one member list, so by-name lookups check its own fields first and then recurse into the bases.
 * Separately, a process-wide, mutex-guarded table maps class names to record converters.
 */
#include "rootio/TGenericObject.h"

#include <cmath>
#include <map>
#include <mutex>

namespace rootio
{

// ---- TValue ----------------------------------------------------------------

TValue::TValue(const TValue& other)
    : fKind(other.fKind), fBool(other.fBool), fInt(other.fInt), fUInt(other.fUInt), fReal(other.fReal),
      fString(other.fString), fInts(other.fInts), fUInts(other.fUInts), fReals(other.fReals), fStrings(other.fStrings),
      fBorrowed(other.fBorrowed)
{
  // Owned objects are cloned so both values can be destroyed independently, while fBorrowed is
  // copied as a plain pointer and stays shared. Null entries are kept, so indices and Size() match
  // the source.
  fObjects.reserve(other.fObjects.size());
  for (const auto& o : other.fObjects)
    fObjects.push_back(o ? o->Clone() : nullptr);
}

TValue& TValue::operator=(const TValue& other)
{
  return AssignCopy(*this, other);
}

TValue TValue::Bool(bool b)
{
  TValue v;
  v.fKind = Kind::kBool;
  v.fBool = b;
  return v;
}

TValue TValue::Int(int64_t i)
{
  TValue v;
  v.fKind = Kind::kInt;
  v.fInt = i;
  return v;
}

TValue TValue::UInt(uint64_t u)
{
  TValue v;
  v.fKind = Kind::kUInt;
  v.fUInt = u;
  return v;
}

TValue TValue::Real(double d)
{
  TValue v;
  v.fKind = Kind::kReal;
  v.fReal = d;
  return v;
}

TValue TValue::String(std::string s)
{
  TValue v;
  v.fKind = Kind::kString;
  v.fString = std::move(s);
  return v;
}

TValue TValue::IntArray(std::vector<int64_t> a)
{
  TValue v;
  v.fKind = Kind::kIntArray;
  v.fInts = std::move(a);
  return v;
}

TValue TValue::UIntArray(std::vector<uint64_t> a)
{
  TValue v;
  v.fKind = Kind::kUIntArray;
  v.fUInts = std::move(a);
  return v;
}

TValue TValue::RealArray(std::vector<double> a)
{
  TValue v;
  v.fKind = Kind::kRealArray;
  v.fReals = std::move(a);
  return v;
}

TValue TValue::StringArray(std::vector<std::string> a)
{
  TValue v;
  v.fKind = Kind::kStringArray;
  v.fStrings = std::move(a);
  return v;
}

// A null obj still occupies one slot in fObjects.
TValue TValue::Object(std::unique_ptr<TObject> obj)
{
  TValue v;
  v.fKind = Kind::kObject;
  v.fObjects.push_back(std::move(obj));
  return v;
}

// Stores the pointer without taking ownership, so obj must outlive this value and every copy of it
// that still holds the pointer.
TValue TValue::Borrowed(const TObject* obj)
{
  TValue v;
  v.fKind = Kind::kObject;
  v.fBorrowed = obj;
  return v;
}

TValue TValue::ObjectArray(std::vector<std::unique_ptr<TObject>> objs)
{
  TValue v;
  v.fKind = Kind::kObjectArray;
  v.fObjects = std::move(objs);
  return v;
}

int64_t TValue::AsInt() const
{
  switch (fKind) {
  case Kind::kBool:
    return fBool ? 1 : 0;
  case Kind::kInt:
    return fInt;
  case Kind::kUInt:
    // Values above the int64_t maximum wrap to negative: 2^64-1 becomes -1.
    return int64_t(fUInt);
  case Kind::kReal:
    // Casting an out-of-range double to an integer is undefined, so the limit sits just under 2^63
    // (about 9.223e18). The negated comparison also catches NaN, which yields 0; -3.7 passes and
    // truncates to -3.
    if (!(std::fabs(fReal) < 9.2e18))
      return 0;
    return int64_t(fReal);
  default:
    return 0;
  }
}

uint64_t TValue::AsUInt() const
{
  switch (fKind) {
  case Kind::kBool:
    return fBool ? 1 : 0;
  case Kind::kInt:
    return uint64_t(fInt);
  case Kind::kUInt:
    return fUInt;
  case Kind::kReal:
    // Negative reals go through int64_t first because a direct cast to unsigned would be
    // undefined; -1.0 thus gives 2^64-1, matching the kInt case. NaN fails every comparison and
    // ends up as 0.
    if (!(fReal >= 0.0 && fReal < 1.8e19))
      return fReal < 0.0 && fReal > -9.2e18 ? uint64_t(int64_t(fReal)) : 0;
    return uint64_t(fReal);
  default:
    return 0;
  }
}

double TValue::AsReal() const
{
  switch (fKind) {
  case Kind::kBool:
    return fBool ? 1.0 : 0.0;
  case Kind::kInt:
    return double(fInt);
  case Kind::kUInt:
    return double(fUInt);
  case Kind::kReal:
    return fReal;
  default:
    return 0.0;
  }
}

// Converts element by element; integers beyond 2^53 in magnitude may be rounded. Scalars are not
// wrapped into a one-element array but give an empty result.
std::vector<double> TValue::AsRealArray() const
{
  switch (fKind) {
  case Kind::kRealArray:
    return fReals;
  case Kind::kIntArray:
    return std::vector<double>(fInts.begin(), fInts.end());
  case Kind::kUIntArray:
    return std::vector<double>(fUInts.begin(), fUInts.end());
  default:
    return {};
  }
}

std::vector<int64_t> TValue::AsIntArray() const
{
  std::vector<int64_t> out;
  switch (fKind) {
  case Kind::kIntArray:
    return fInts;
  case Kind::kUIntArray:
    for (auto u : fUInts)
      out.push_back(int64_t(u));
    return out;
  // Unrepresentable elements become 0 instead of being dropped, so positions still line up with
  // fReals.
  case Kind::kRealArray:
    for (auto d : fReals)
      out.push_back(std::fabs(d) < 9.2e18 ? int64_t(d) : 0);
    return out;
  default:
    return out;
  }
}

std::vector<uint64_t> TValue::AsUIntArray() const
{
  std::vector<uint64_t> out;
  switch (fKind) {
  case Kind::kUIntArray:
    return fUInts;
  case Kind::kIntArray:
    for (auto i : fInts)
      out.push_back(uint64_t(i));
    return out;
  // Negative elements become 0 here, unlike the scalar AsUInt, which wraps them.
  case Kind::kRealArray:
    for (auto d : fReals)
      out.push_back(d >= 0.0 && d < 1.8e19 ? uint64_t(d) : 0);
    return out;
  default:
    return out;
  }
}

// Counts array elements only; scalars, strings and single objects report 0.
std::size_t TValue::Size() const
{
  switch (fKind) {
  case Kind::kIntArray:
    return fInts.size();
  case Kind::kUIntArray:
    return fUInts.size();
  case Kind::kRealArray:
    return fReals.size();
  case Kind::kStringArray:
    return fStrings.size();
  case Kind::kObjectArray:
    return fObjects.size();
  default:
    return 0;
  }
}

// Always hands the caller an owned object: a borrowed one is cloned, an owned one is moved out.
// The kind tag is left unchanged, and the moved-from slot stays behind as null, so a second call
// returns null.
std::unique_ptr<TObject> TValue::TakeObject()
{
  if (fBorrowed) {
    auto copy = fBorrowed->Clone();
    fBorrowed = nullptr;
    return copy;
  }
  if (fObjects.empty())
    return nullptr;
  return std::move(fObjects.front());
}

// ---- TGenericObject --------------------------------------------------------

std::string TGenericObject::GetName() const
{
  const TValue* v = Find("fName");
  if (v && v->kind() == TValue::Kind::kString)
    return v->AsString();
  return fClassName;
}

std::string TGenericObject::GetTitle() const
{
  const TValue* v = Find("fTitle");
  if (v && v->kind() == TValue::Kind::kString)
    return v->AsString();
  return std::string();
}

// Replaces only a field held directly by this object. If the name exists just in a base, a new
// field is appended here and hides the base's one from Find.
TValue& TGenericObject::Set(const std::string& name, TValue value)
{
  for (auto& m : fMembers) {
    if (!m.isBase && m.name == name) {
      m.value = std::move(value);
      return m.value;
    }
  }
  fMembers.push_back(Member{name, std::move(value), false});
  return fMembers.back().value;
}

TGenericObject* TGenericObject::AddBase(std::unique_ptr<TGenericObject> base)
{
  if (!base)
    return nullptr;
  TGenericObject* raw = base.get();
  // The name must be copied before base is moved into the member below; raw stays valid because
  // moving a unique_ptr does not relocate the object.
  std::string name = base->fClassName;
  fMembers.push_back(Member{name, TValue::Object(std::move(base)), true});
  return raw;
}

const TValue* TGenericObject::Get(const std::string& name) const
{
  for (const auto& m : fMembers)
    if (!m.isBase && m.name == name)
      return &m.value;
  return nullptr;
}

TValue* TGenericObject::Get(const std::string& name)
{
  return const_cast<TValue*>(static_cast<const TGenericObject*>(this)->Get(name));
}

// Depth-first search: own fields win over inherited ones, and an earlier base, including
// everything beneath it, wins over a later one.
const TValue* TGenericObject::Find(const std::string& name) const
{
  if (const TValue* v = Get(name))
    return v;
  for (const auto& m : fMembers) {
    if (!m.isBase)
      continue;
    // The cast gives null for an empty slot or another TObject type, and such bases are passed
    // over.
    if (const auto* base = dynamic_cast<const TGenericObject*>(m.value.AsObject()))
      if (const TValue* v = base->Find(name))
        return v;
  }
  return nullptr;
}

TValue* TGenericObject::Find(const std::string& name)
{
  // Casting this to const selects the const overload; without it the call would recurse into
  // itself forever.
  return const_cast<TValue*>(static_cast<const TGenericObject*>(this)->Find(name));
}

// Searches bases depth-first and never matches the object itself. With bases A (itself derived
// from C) and then C, asking for C returns the one inside A.
const TGenericObject* TGenericObject::GetBase(const std::string& className) const
{
  for (const auto& m : fMembers) {
    if (!m.isBase)
      continue;
    const auto* base = dynamic_cast<const TGenericObject*>(m.value.AsObject());
    if (!base)
      continue;
    if (base->fClassName == className)
      return base;
    if (const TGenericObject* deeper = base->GetBase(className))
      return deeper;
  }
  return nullptr;
}

TGenericObject* TGenericObject::GetBase(const std::string& className)
{
  return const_cast<TGenericObject*>(static_cast<const TGenericObject*>(this)->GetBase(className));
}

double TGenericObject::GetReal(const std::string& name, double def) const
{
  const TValue* v = Find(name);
  return v && v->IsNumber() ? v->AsReal() : def;
}

int64_t TGenericObject::GetInt(const std::string& name, int64_t def) const
{
  const TValue* v = Find(name);
  return v && v->IsNumber() ? v->AsInt() : def;
}

std::string TGenericObject::GetString(const std::string& name, const std::string& def) const
{
  const TValue* v = Find(name);
  return v && v->kind() == TValue::Kind::kString ? v->AsString() : def;
}

const TObject* TGenericObject::GetObject(const std::string& name) const
{
  const TValue* v = Find(name);
  return v && v->kind() == TValue::Kind::kObject ? v->AsObject() : nullptr;
}

// ---- converters ------------------------------------------------------------

namespace
{
// A function-local static is built on first use, so registration works even during static
// initialisation of other source files. Hold ConvertersMutex() whenever the returned map is used.
std::map<std::string, RecordConverter>& Converters()
{
  static std::map<std::string, RecordConverter> m;
  return m;
}
std::mutex& ConvertersMutex()
{
  static std::mutex m;
  return m;
}
} // namespace

// Registering the same class name again replaces the earlier converter.
void RegisterRecordConverter(const std::string& className, RecordConverter fn)
{
  std::lock_guard<std::mutex> lock(ConvertersMutex());
  Converters()[className] = fn;
}

// Returns the converter by value, so the caller runs it after the lock is released. Using find
// avoids inserting an empty entry for unknown names.
RecordConverter FindRecordConverter(const std::string& className)
{
  std::lock_guard<std::mutex> lock(ConvertersMutex());
  auto it = Converters().find(className);
  return it == Converters().end() ? nullptr : it->second;
}

} // namespace rootio
