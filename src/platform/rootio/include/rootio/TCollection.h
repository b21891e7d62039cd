// Owning collections: TList (entries with option strings), THashList (a TList
// with faster lookup in ROOT; the same here) and TObjArray (slots that may be
// empty). A collection owns every object it holds.
#ifndef ROOTIO_TCOLLECTION_H
#define ROOTIO_TCOLLECTION_H

#include "rootio/TObject.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace rootio
{

class TCollection : public TObject
{
public:
  using Container = std::vector<std::unique_ptr<TObject>>;

  TCollection() = default;
  TCollection(const TCollection& other);
  TCollection& operator=(const TCollection& other);
  TCollection(TCollection&&) = default;
  TCollection& operator=(TCollection&&) = default;

  const char* ClassName() const override { return "TCollection"; }
  std::string GetName() const override { return fName; }
  void SetName(const std::string& name) { fName = name; }
  bool IsFolder() const override { return true; }

  // Takes ownership; a null object is ignored by TList and appended as an
  // empty slot by TObjArray.
  virtual void Add(std::unique_ptr<TObject> obj) = 0;
  template <class T, class... Args> T* Emplace(Args&&... args)
  {
    auto obj = std::make_unique<T>(std::forward<Args>(args)...);
    T* raw = obj.get();
    Add(std::move(obj));
    return raw;
  }

  // Removes the entry (by identity) and hands it back; nullptr if absent.
  virtual std::unique_ptr<TObject> Remove(const TObject* obj);
  virtual void Clear();

  // Number of slots (TObjArray: up to the last occupied one) and of objects.
  std::size_t GetSize() const { return fObjects.size(); }
  std::size_t GetEntries() const;
  bool IsEmpty() const { return GetEntries() == 0; }

  TObject* At(std::size_t i) const { return i < fObjects.size() ? fObjects[i].get() : nullptr; }
  TObject* First() const;
  TObject* Last() const;

  // The first object with this name among the direct entries.
  TObject* FindObject(const std::string& name) override;
  // Depth first below this collection: direct entries first, then inside
  // every entry that is a collection or folder, in order.
  TObject* FindObjectAny(const std::string& name) override;

  Container::const_iterator begin() const { return fObjects.begin(); }
  Container::const_iterator end() const { return fObjects.end(); }
  const Container& Objects() const { return fObjects; }

protected:
  std::string fName;
  Container fObjects;
};

class TList : public TCollection
{
  ROOTIO_CLASSDEF(TList)
public:
  TList() = default;

  void Add(std::unique_ptr<TObject> obj) override { Add(std::move(obj), std::string()); }
  void Add(std::unique_ptr<TObject> obj, const std::string& option);
  void AddFirst(std::unique_ptr<TObject> obj, const std::string& option = std::string());
  std::unique_ptr<TObject> Remove(const TObject* obj) override;
  void Clear() override;

  // The option stored with entry i (ROOT's draw options of a list entry).
  const std::string& GetOption(std::size_t i) const;

private:
  std::vector<std::string> fOptions; // parallel to fObjects
};

class THashList : public TList
{
  ROOTIO_CLASSDEF(THashList)
public:
  THashList() = default;
};

class TObjArray : public TCollection
{
  ROOTIO_CLASSDEF(TObjArray)
public:
  TObjArray() = default;

  void Add(std::unique_ptr<TObject> obj) override { AddLast(std::move(obj)); }
  void AddLast(std::unique_ptr<TObject> obj);
  // Puts obj into slot idx (counted from the lower bound), growing the
  // array with empty slots; an object already there is replaced.
  void AddAt(std::unique_ptr<TObject> obj, int idx);
  // Replaces slot i (0-based) and returns the object that was there.
  std::unique_ptr<TObject> Replace(std::size_t i, std::unique_ptr<TObject> obj);
  std::unique_ptr<TObject> Remove(const TObject* obj) override;
  // Index of the last occupied slot, -1 when empty (ROOT's GetLast).
  int GetLast() const;
  int LowerBound() const { return fLowerBound; }
  void SetLowerBound(int lb) { fLowerBound = lb; }
  TObject* UncheckedAt(std::size_t i) const { return At(i); }

private:
  void Trim();
  int fLowerBound = 0;
};

} // namespace rootio

#endif
