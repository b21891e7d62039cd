// A named folder holding objects and sub-folders in an owning collection
// (a TList unless another collection is given).
#ifndef ROOTIO_TFOLDER_H
#define ROOTIO_TFOLDER_H

#include "rootio/TCollection.h"

#include <memory>
#include <string>

namespace rootio
{

class TFolder : public TNamed
{
  ROOTIO_CLASSDEF(TFolder)
public:
  TFolder();
  TFolder(const std::string& name, const std::string& title);
  TFolder(const TFolder& other);
  TFolder& operator=(const TFolder& other);
  TFolder(TFolder&&) = default;
  TFolder& operator=(TFolder&&) = default;

  bool IsFolder() const override { return true; }

  // Creates a sub-folder, appends it and returns it.
  TFolder* AddFolder(const std::string& name, const std::string& title);
  void Add(std::unique_ptr<TObject> obj);
  template <class T, class... Args> T* Emplace(Args&&... args)
  {
    auto obj = std::make_unique<T>(std::forward<Args>(args)...);
    T* raw = obj.get();
    Add(std::move(obj));
    return raw;
  }
  std::unique_ptr<TObject> Remove(const TObject* obj);

  // A direct entry by name; a name with '/' is followed as a path
  // through sub-folders and collections.
  TObject* FindObject(const std::string& name) override;
  // Any entry at any depth below this folder.
  TObject* FindObjectAny(const std::string& name) override;

  TCollection* GetListOfFolders() const { return fFolders.get(); }
  // Replaces the collection (ROOT allows a TObjArray); null means empty list.
  void SetListOfFolders(std::unique_ptr<TCollection> coll);

  bool IsOwner() const { return fIsOwner; }
  void SetOwner(bool owner = true) { fIsOwner = owner; }

private:
  std::unique_ptr<TCollection> fFolders;
  bool fIsOwner = false; // streamed flag only: the collection always owns
};

} // namespace rootio

#endif
