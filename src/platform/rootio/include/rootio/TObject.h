// The base of every object the library reads or writes, and the small
// classes built directly on it (TNamed, TObjString, TDatime).
#ifndef ROOTIO_TOBJECT_H
#define ROOTIO_TOBJECT_H

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <utility>

namespace rootio
{

// Defines ClassName() and Clone() for a concrete class.
#define ROOTIO_CLASSDEF(name)                                                                                          \
public:                                                                                                                \
  const char* ClassName() const override                                                                               \
  {                                                                                                                    \
    return #name;                                                                                                      \
  }                                                                                                                    \
  std::unique_ptr<TObject> Clone() const override                                                                      \
  {                                                                                                                    \
    return std::make_unique<name>(*this);                                                                              \
  }

// Copy assignment through the copy constructor and the move assignment, for
// classes that own deep copies.
template <class T> T& AssignCopy(T& self, const T& other)
{
  if (&self != &other) {
    T copy(other);
    self = std::move(copy);
  }
  return self;
}

// A deep copy of an owned object, or none.
template <class T> std::unique_ptr<T> CopyOrNull(const std::unique_ptr<T>& p)
{
  return p ? std::make_unique<T>(*p) : nullptr;
}

class TObject
{
public:
  TObject() = default;
  TObject(const TObject&) = default;
  TObject& operator=(const TObject&) = default;
  virtual ~TObject() = default;

  virtual const char* ClassName() const { return "TObject"; }
  virtual std::unique_ptr<TObject> Clone() const { return std::make_unique<TObject>(*this); }

  // As in ROOT: an object without a name of its own is named by its class.
  virtual std::string GetName() const { return ClassName(); }
  virtual std::string GetTitle() const { return std::string(); }
  virtual bool IsFolder() const { return false; }

  // Direct children (collections, folders) by name; nullptr when absent.
  virtual TObject* FindObject(const std::string& name);
  const TObject* FindObject(const std::string& name) const { return const_cast<TObject*>(this)->FindObject(name); }
  // Like FindObject, but searches the whole tree below this object.
  virtual TObject* FindObjectAny(const std::string& name);
  const TObject* FindObjectAny(const std::string& name) const
  {
    return const_cast<TObject*>(this)->FindObjectAny(name);
  }

  uint32_t GetUniqueID() const { return fUniqueID; }
  void SetUniqueID(uint32_t id) { fUniqueID = id; }
  uint32_t GetBits() const { return fBits; }
  void SetBits(uint32_t bits) { fBits = bits; }

protected:
  uint32_t fUniqueID = 0;
  uint32_t fBits = 0;
};

class TNamed : public TObject
{
  ROOTIO_CLASSDEF(TNamed)
public:
  TNamed() = default;
  TNamed(std::string name, std::string title) : fName(std::move(name)), fTitle(std::move(title)) {}

  std::string GetName() const override { return fName; }
  std::string GetTitle() const override { return fTitle; }
  void SetName(const std::string& name) { fName = name; }
  void SetTitle(const std::string& title) { fTitle = title; }
  void SetNameTitle(const std::string& name, const std::string& title)
  {
    fName = name;
    fTitle = title;
  }

protected:
  std::string fName;
  std::string fTitle;
};

// A string that can live in a collection. Its name is its text.
class TObjString : public TObject
{
  ROOTIO_CLASSDEF(TObjString)
public:
  TObjString() = default;
  explicit TObjString(std::string s) : fString(std::move(s)) {}

  std::string GetName() const override { return fString; }
  const std::string& GetString() const { return fString; }
  std::string& String() { return fString; }
  void SetString(const std::string& s) { fString = s; }

private:
  std::string fString;
};

// Date and time, packed as ROOT packs it: (year-1995)<<26 | month<<22 |
// day<<17 | hour<<12 | minute<<6 | second, in local time.
class TDatime : public TObject
{
  ROOTIO_CLASSDEF(TDatime)
public:
  TDatime(); // now
  explicit TDatime(uint32_t packed) : fDatime(packed) {}
  TDatime(int year, int month, int day, int hour, int min, int sec) { Set(year, month, day, hour, min, sec); }

  void Set(); // now
  void Set(int year, int month, int day, int hour, int min, int sec);
  void Set(uint32_t packed) { fDatime = packed; }
  uint32_t Get() const { return fDatime; }

  int GetYear() const { return int((fDatime >> 26) & 0x3F) + 1995; }
  int GetMonth() const { return int((fDatime >> 22) & 0xF); }
  int GetDay() const { return int((fDatime >> 17) & 0x1F); }
  int GetHour() const { return int((fDatime >> 12) & 0x1F); }
  int GetMinute() const { return int((fDatime >> 6) & 0x3F); }
  int GetSecond() const { return int(fDatime & 0x3F); }
  int GetDate() const { return GetYear() * 10000 + GetMonth() * 100 + GetDay(); }
  int GetTime() const { return GetHour() * 10000 + GetMinute() * 100 + GetSecond(); }
  // Seconds since 1970-01-01 00:00 UTC, reading the fields as local time.
  std::time_t Convert() const;
  // "YYYY-MM-DD HH:MM:SS"
  std::string AsSQLString() const;

private:
  uint32_t fDatime = 0;
};

} // namespace rootio

#endif
