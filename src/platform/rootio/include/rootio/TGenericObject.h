// A record of any class, member by member, as described by a StreamerInfo:
// what the reader makes of classes it has no C++ type for, and what the
// writer streams for a user class. Base classes are nested records (a
// member flagged as base, named by the base class).
#ifndef ROOTIO_TGENERICOBJECT_H
#define ROOTIO_TGENERICOBJECT_H

#include "rootio/TObject.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace rootio
{

class TGenericObject;

// One member value. Numbers keep their signedness; the width on disk comes
// from the StreamerInfo element, not from the value.
class TValue
{
public:
  enum class Kind {
    kNone,
    kBool,
    kInt,
    kUInt,
    kReal,
    kString,
    kIntArray,
    kUIntArray,
    kRealArray,
    kStringArray,
    kObject,      // one object (possibly null): embedded, pointed to or a record
    kObjectArray, // fixed arrays and vectors of objects
  };

  TValue() = default;
  TValue(const TValue& other);
  TValue& operator=(const TValue& other);
  TValue(TValue&&) = default;
  TValue& operator=(TValue&&) = default;

  static TValue Bool(bool b);
  static TValue Int(int64_t i);
  static TValue UInt(uint64_t u);
  static TValue Real(double d);
  static TValue String(std::string s);
  static TValue IntArray(std::vector<int64_t> v);
  static TValue UIntArray(std::vector<uint64_t> v);
  static TValue RealArray(std::vector<double> v);
  static TValue StringArray(std::vector<std::string> v);
  static TValue Object(std::unique_ptr<TObject> obj);
  static TValue ObjectArray(std::vector<std::unique_ptr<TObject>> objs);
  // An object that stays owned by the caller and must outlive the value.
  static TValue Borrowed(const TObject* obj);

  Kind kind() const { return fKind; }
  bool IsNumber() const
  {
    return fKind == Kind::kBool || fKind == Kind::kInt || fKind == Kind::kUInt || fKind == Kind::kReal;
  }
  bool IsArray() const
  {
    return fKind == Kind::kIntArray || fKind == Kind::kUIntArray || fKind == Kind::kRealArray ||
           fKind == Kind::kStringArray || fKind == Kind::kObjectArray;
  }

  // Conversions between the number kinds (0 for non-numbers).
  bool AsBool() const { return AsReal() != 0.0; }
  int64_t AsInt() const;
  uint64_t AsUInt() const;
  double AsReal() const;
  const std::string& AsString() const { return fString; }
  // Any numeric array as doubles / integers.
  std::vector<double> AsRealArray() const;
  std::vector<int64_t> AsIntArray() const;
  std::vector<uint64_t> AsUIntArray() const;
  const std::vector<std::string>& AsStringArray() const { return fStrings; }
  std::size_t Size() const; // elements of an array kind
  const TObject* AsObject() const
  {
    if (fBorrowed)
      return fBorrowed;
    return fObjects.empty() ? nullptr : fObjects.front().get();
  }
  const std::vector<std::unique_ptr<TObject>>& AsObjects() const { return fObjects; }
  std::unique_ptr<TObject> TakeObject();

private:
  Kind fKind = Kind::kNone;
  bool fBool = false;
  int64_t fInt = 0;
  uint64_t fUInt = 0;
  double fReal = 0.0;
  std::string fString;
  std::vector<int64_t> fInts;
  std::vector<uint64_t> fUInts;
  std::vector<double> fReals;
  std::vector<std::string> fStrings;
  std::vector<std::unique_ptr<TObject>> fObjects;
  const TObject* fBorrowed = nullptr;
};

class TGenericObject : public TObject
{
public:
  struct Member {
    std::string name;
    TValue value;
    bool isBase = false;
  };

  TGenericObject() = default;
  TGenericObject(std::string className, int classVersion)
      : fClassName(std::move(className)), fClassVersion(classVersion)
  {
  }

  const char* ClassName() const override { return fClassName.c_str(); }
  std::unique_ptr<TObject> Clone() const override { return std::make_unique<TGenericObject>(*this); }
  // fName / fTitle of the record (or of a base), else the class name / "".
  std::string GetName() const override;
  std::string GetTitle() const override;

  void SetClassName(const std::string& name) { fClassName = name; }
  int GetClassVersion() const { return fClassVersion; }
  void SetClassVersion(int v) { fClassVersion = v; }

  // Replaces the member of that name or appends it.
  TValue& Set(const std::string& name, TValue value);
  // Appends a base record (named by its class).
  TGenericObject* AddBase(std::unique_ptr<TGenericObject> base);

  // A member of this record only.
  const TValue* Get(const std::string& name) const;
  TValue* Get(const std::string& name);
  // A member of this record or, depth first, of its bases.
  const TValue* Find(const std::string& name) const;
  TValue* Find(const std::string& name);
  // The base record of that class (searched through the bases).
  const TGenericObject* GetBase(const std::string& className) const;
  TGenericObject* GetBase(const std::string& className);

  // Convenience reads through Find(); def when absent.
  double GetReal(const std::string& name, double def = 0.0) const;
  int64_t GetInt(const std::string& name, int64_t def = 0) const;
  std::string GetString(const std::string& name, const std::string& def = std::string()) const;
  const TObject* GetObject(const std::string& name) const;

  const std::vector<Member>& Members() const { return fMembers; }
  std::vector<Member>& Members() { return fMembers; }

private:
  std::string fClassName;
  int fClassVersion = 0;
  std::vector<Member> fMembers;
};

// A C++ class of the caller that is streamed member-wise: it fills a
// record with its members, named as in the StreamerInfo given to the file
// (bases may be nested records or simply be part of the same record).
class TUserObject : public TObject
{
public:
  virtual bool FillRecord(TGenericObject& record) const = 0;
};

// Turns records of a class read from a file into the caller's own C++
// objects (the reader hands back what the function returns; nullptr keeps
// the record).
using RecordConverter = std::unique_ptr<TObject> (*)(TGenericObject& record);
void RegisterRecordConverter(const std::string& className, RecordConverter fn);
RecordConverter FindRecordConverter(const std::string& className);

} // namespace rootio

#endif
