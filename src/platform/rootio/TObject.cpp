/*
 * Holds objects in owning containers, finds them by name or path, and packs a date and time into
 * 32 bits. Adding an object hands its ownership to the container and Remove hands it back, while
 * the plain pointers from lookups stay valid just as long as the container keeps the object. A
 * lookup starts at a folder, goes to its collection and recurses into nested objects; a plain
 * TObject ends it by finding nothing. Lists keep an option string in step with each object, and
 * arrays may have empty slots in the middle.
 */
#include "rootio/TCollection.h"
#include "rootio/TFolder.h"

#include <algorithm>
#include <cstdio>

namespace rootio
{

// ---- TObject ---------------------------------------------------------------

TObject* TObject::FindObject(const std::string&)
{
  return nullptr;
}
TObject* TObject::FindObjectAny(const std::string&)
{
  return nullptr;
}

// ---- TDatime ---------------------------------------------------------------

TDatime::TDatime()
{
  Set();
}

void TDatime::Set()
{
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  // The tm struct counts years from 1900 and months from 0. The result is local time, and the
  // packed form keeps no zone.
  Set(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
}

void TDatime::Set(int year, int month, int day, int hour, int min, int sec)
{
  // The packed form holds 1995..2058; clamp rather than wrap.
  year = std::clamp(year, 1995, 1995 + 63);
  // From the top: 6 bits of year, 4 month, 5 day, 5 hour, 6 minute, 6 second. Midnight on 1
  // January 1995 is 1 << 22 | 1 << 17 = 4325376. Fields other than the year are masked, so a
  // second of 64 becomes 0.
  fDatime = uint32_t(year - 1995) << 26 | uint32_t(month & 0xF) << 22 | uint32_t(day & 0x1F) << 17 |
            uint32_t(hour & 0x1F) << 12 | uint32_t(min & 0x3F) << 6 | uint32_t(sec & 0x3F);
}

std::time_t TDatime::Convert() const
{
  std::tm tm{};
  tm.tm_year = GetYear() - 1900;
  tm.tm_mon = GetMonth() - 1;
  tm.tm_mday = GetDay();
  tm.tm_hour = GetHour();
  tm.tm_min = GetMinute();
  tm.tm_sec = GetSecond();
  // Lets mktime work out whether daylight saving applies, as the packed value does not say.
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}

std::string TDatime::AsSQLString() const
{
  char buf[32];
  // Zero padding makes the strings sort in time order, as in "2024-03-05 07:08:09".
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", GetYear(), GetMonth(), GetDay(), GetHour(),
                GetMinute(), GetSecond());
  return buf;
}

// ---- TCollection -----------------------------------------------------------

TCollection::TCollection(const TCollection& other) : TObject(other), fName(other.fName)
{
  // Empty slots are copied as empty slots, so each object keeps its index in the copy.
  fObjects.reserve(other.fObjects.size());
  for (const auto& o : other.fObjects)
    fObjects.push_back(o ? o->Clone() : nullptr);
}

TCollection& TCollection::operator=(const TCollection& other)
{
  if (this != &other) {
    // All clones are made before anything here changes, so a Clone that throws leaves this
    // collection whole. It also allows other to be nested inside this one, since the old objects
    // go last.
    Container objs;
    objs.reserve(other.fObjects.size());
    for (const auto& o : other.fObjects)
      objs.push_back(o ? o->Clone() : nullptr);
    TObject::operator=(other);
    fName = other.fName;
    fObjects = std::move(objs);
  }
  return *this;
}

// Counts filled slots, which can be fewer than the slots themselves.
std::size_t TCollection::GetEntries() const
{
  return std::size_t(std::count_if(fObjects.begin(), fObjects.end(), [](const auto& o) { return o != nullptr; }));
}

TObject* TCollection::First() const
{
  for (const auto& o : fObjects)
    if (o)
      return o.get();
  return nullptr;
}

TObject* TCollection::Last() const
{
  for (auto it = fObjects.rbegin(); it != fObjects.rend(); ++it)
    if (*it)
      return it->get();
  return nullptr;
}

std::unique_ptr<TObject> TCollection::Remove(const TObject* obj)
{
  for (auto it = fObjects.begin(); it != fObjects.end(); ++it) {
    // Matches the very object, not its name. The null test keeps a null argument from matching an
    // empty slot.
    if (it->get() == obj && obj) {
      std::unique_ptr<TObject> out = std::move(*it);
      fObjects.erase(it);
      return out;
    }
  }
  return nullptr;
}

void TCollection::Clear()
{
  fObjects.clear();
}

TObject* TCollection::FindObject(const std::string& name)
{
  // Whole names go first, so an object really named "a/b" is found before the path is split.
  for (const auto& o : fObjects)
    if (o && o->GetName() == name)
      return o.get();
  // "a/b/c": a path through nested collections and folders.
  std::size_t slash = name.find('/');
  if (slash == std::string::npos || slash == 0 || slash + 1 >= name.size())
    return nullptr;
  // For "a/b/c" this finds "a" and asks it for "b/c". Just the first entry named "a" is tried, and
  // a leading or trailing slash finds nothing.
  TObject* first = FindObject(name.substr(0, slash));
  return first ? first->FindObject(name.substr(slash + 1)) : nullptr;
}

TObject* TCollection::FindObjectAny(const std::string& name)
{
  if (TObject* o = FindObject(name))
    return o;
  // Depth first, in list order: an object deep in the first folder comes before a shallower one in
  // the second.
  for (const auto& o : fObjects) {
    if (o && o->IsFolder())
      if (TObject* found = o->FindObjectAny(name))
        return found;
  }
  return nullptr;
}

// ---- TList -----------------------------------------------------------------

void TList::Add(std::unique_ptr<TObject> obj, const std::string& option)
{
  if (!obj)
    return;
  fObjects.push_back(std::move(obj));
  // Gives empty options to objects that got into fObjects without one, so the new option lands at
  // its object's index.
  fOptions.resize(fObjects.size());
  fOptions.back() = option;
}

void TList::AddFirst(std::unique_ptr<TObject> obj, const std::string& option)
{
  if (!obj)
    return;
  // Must come before the inserts; padding afterwards would leave the options short by one during
  // the shift and pair them with the wrong objects.
  fOptions.resize(fObjects.size());
  fObjects.insert(fObjects.begin(), std::move(obj));
  fOptions.insert(fOptions.begin(), option);
}

std::unique_ptr<TObject> TList::Remove(const TObject* obj)
{
  fOptions.resize(fObjects.size());
  for (std::size_t i = 0; i < fObjects.size(); ++i) {
    if (obj && fObjects[i].get() == obj) {
      std::unique_ptr<TObject> out = std::move(fObjects[i]);
      fObjects.erase(fObjects.begin() + long(i));
      fOptions.erase(fOptions.begin() + long(i));
      return out;
    }
  }
  return nullptr;
}

void TList::Clear()
{
  fObjects.clear();
  fOptions.clear();
}

const std::string& TList::GetOption(std::size_t i) const
{
  // A static, so the returned reference stays valid when the index is out of range.
  static const std::string empty;
  return i < fOptions.size() ? fOptions[i] : empty;
}

// ---- TObjArray -------------------------------------------------------------

void TObjArray::AddLast(std::unique_ptr<TObject> obj)
{
  fObjects.push_back(std::move(obj));
}

void TObjArray::AddAt(std::unique_ptr<TObject> obj, int idx)
{
  // idx counts from fLowerBound: with a bound of 1, index 3 is slot 2. An object offered below the
  // bound is destroyed with the parameter.
  long i = long(idx) - fLowerBound;
  if (i < 0)
    return;
  if (std::size_t(i) >= fObjects.size())
    fObjects.resize(std::size_t(i) + 1);
  fObjects[std::size_t(i)] = std::move(obj);
  // A null obj may just have emptied the last slot.
  Trim();
}

// i is the plain slot number, without fLowerBound. The previous object, if there was one, goes to
// the caller.
std::unique_ptr<TObject> TObjArray::Replace(std::size_t i, std::unique_ptr<TObject> obj)
{
  if (i >= fObjects.size())
    fObjects.resize(i + 1);
  std::unique_ptr<TObject> old = std::move(fObjects[i]);
  fObjects[i] = std::move(obj);
  Trim();
  return old;
}

std::unique_ptr<TObject> TObjArray::Remove(const TObject* obj)
{
  // ROOT leaves an empty slot where the object was.
  for (auto& o : fObjects) {
    if (obj && o.get() == obj) {
      std::unique_ptr<TObject> out = std::move(o);
      // Trim may drop the slot that o refers to, so the object is moved out first and the loop is
      // left at once.
      Trim();
      return out;
    }
  }
  return nullptr;
}

int TObjArray::GetLast() const
{
  for (std::size_t i = fObjects.size(); i > 0; --i)
    if (fObjects[i - 1])
      return int(i - 1) + fLowerBound;
  // An array with no objects reports one below its lower bound, so -1 for a bound of 0.
  return fLowerBound - 1;
}

// Drops empty slots at the end; gaps further in stay, because closing them would renumber later
// objects.
void TObjArray::Trim()
{
  while (!fObjects.empty() && !fObjects.back())
    fObjects.pop_back();
}

// ---- TFolder ---------------------------------------------------------------

TFolder::TFolder() : fFolders(std::make_unique<TList>()) {}

TFolder::TFolder(const std::string& name, const std::string& title)
    : TNamed(name, title), fFolders(std::make_unique<TList>())
{
}

// Clones the whole tree below the folder. A source without a collection still gives the copy an
// empty list.
TFolder::TFolder(const TFolder& other)
    : TNamed(other),
      fFolders(other.fFolders
                   ? std::unique_ptr<TCollection>(static_cast<TCollection*>(other.fFolders->Clone().release()))
                   : std::make_unique<TList>()),
      fIsOwner(other.fIsOwner)
{
}

TFolder& TFolder::operator=(const TFolder& other)
{
  return AssignCopy(*this, other);
}

TFolder* TFolder::AddFolder(const std::string& name, const std::string& title)
{
  auto f = std::make_unique<TFolder>(name, title);
  // Taken before the move, which leaves f empty. The folder owns the new one, so the caller must
  // not delete it.
  TFolder* raw = f.get();
  Add(std::move(f));
  return raw;
}

void TFolder::Add(std::unique_ptr<TObject> obj)
{
  if (!fFolders)
    fFolders = std::make_unique<TList>();
  fFolders->Add(std::move(obj));
}

std::unique_ptr<TObject> TFolder::Remove(const TObject* obj)
{
  return fFolders ? fFolders->Remove(obj) : nullptr;
}

// The old collection is destroyed with its contents; null puts an empty list in its place.
void TFolder::SetListOfFolders(std::unique_ptr<TCollection> coll)
{
  fFolders = coll ? std::move(coll) : std::make_unique<TList>();
}

TObject* TFolder::FindObject(const std::string& name)
{
  if (!fFolders || name.empty())
    return nullptr;
  // Needed because the collection refuses a name that starts with a slash. "//a/b" loses both
  // slashes, and "/" ends as an empty name that finds nothing.
  if (name[0] == '/') // a leading '/' is taken relative to this folder
    return FindObject(name.substr(1));
  return fFolders->FindObject(name);
}

TObject* TFolder::FindObjectAny(const std::string& name)
{
  if (TObject* o = FindObject(name))
    return o;
  return fFolders ? fFolders->FindObjectAny(name) : nullptr;
}

} // namespace rootio
