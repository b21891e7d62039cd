// Folder form of the XeloRoot run header: one TObjArray per path component,
// one TObjString line per entry.
#include "TXeloRunHeader.h"

#include <iostream>
#include <memory>

#include "StrUtil.h"
#include "rootio/TCollection.h"
#include "rootio/TFolder.h"
#include "rootio/TObject.h"

namespace
{

// Writes the run header into a tree of folder and arrays, and reads it back. FillFolder goes over
// fPathNameOrder twice: UpdateFolder first creates an array for every path component but the last,
// then each entry's line goes into the array that FindObject returns for its path, in place of the
// entry's older line or at the end. ExtractAll works the other way: it empties the header, walks
// the arrays recursively and passes each decoded line to Set, under a path rebuilt from array
// names and the line's label. Objects are told apart by class name before they are cast.
bool IsClass(const rootio::TObject* obj, const char* name)
{
  // A null object gives false, so the result of a lookup can be passed in unchecked. The name must
  // match exactly.
  return obj && std::string(obj->ClassName()) == name;
}

// Text up to and including the entry number's " - ", or empty.
std::string NumberPrefix(const std::string& line)
{
  // In "012 - Field: 3" the separator is found at 3, the three characters before it are digits,
  // and the answer is "012 - ".
  const size_t pos = line.find(" - ");
  // Without the test for 0, a line starting with " - " would pass the digit loop unchecked and
  // count as numbered.
  if (pos == std::string::npos || pos == 0)
    return std::string();
  for (size_t i = 0; i < pos; ++i)
    if (line[i] < '0' || line[i] > '9')
      return std::string();
  return line.substr(0, pos + 3);
}

// An integer entry whose number an Int_t cannot hold is left unset (not
// known), never cut to the nearest end of the range.
void BeyondInt(const std::string& path, const std::string& value)
{
  // Only reports; the entry stays unset because the callers skip Set on this branch.
  std::cerr << std::endl
            << ">> TXeloRunHeader: **WARNING** '" << path << "' holds '" << value
            << "', beyond the range of an Int_t: it is not known." << std::endl;
}

} // namespace

// FillFolder passes the index of the path in fPathNameOrder, so line and path belong together only
// as long as GetHeaderLine counts in that order.
rootio::TObjString TXeloRunHeader::GetHeaderString(unsigned int idx)
{
  return rootio::TObjString(GetHeaderLine(idx));
}

// Can be repeated on the same folder: arrays already there are reused and lines are replaced. A
// failure midway leaves what was added so far in the folder.
bool TXeloRunHeader::FillFolder(rootio::TFolder* folder)
{
  if (folder == nullptr) {
    std::cerr << std::endl << ">> TXeloRunHeader::FillFolder(): **ERROR** folder == 0!!" << std::endl;
    return false;
  }

  folder->SetOwner(true);

  // First the whole array structure, so inside an array the sub-arrays come
  // before the lines.
  for (const auto& pathName : fPathNameOrder) {
    if (!UpdateFolder(folder, pathName)) {
      std::cerr << std::endl
                << ">> TXeloRunHeader::FillFolder(): **ERROR** couldn't create header structure!!" << std::endl;
      return false;
    }
  }

  for (unsigned int j = 0; j < fPathNameOrder.size(); ++j) {
    const std::string& pathName = fPathNameOrder[j];
    // The part before the last '/' names the array, the rest is the entry itself. UpdateFolder
    // accepts a path without any '/' and creates nothing for it, so that case is caught here.
    const size_t pos = pathName.rfind('/');
    if (pos == std::string::npos) {
      std::cerr << std::endl
                << ">> TXeloRunHeader::FillFolder(): **ERROR** somethig is wrong with the path=" << pathName << " !!"
                << std::endl;
      return false;
    }
    rootio::TObject* obj = FindObject(folder, pathName.substr(0, pos));
    // A missing object and one of another class both end as null, and so in the error below.
    auto* array = IsClass(obj, "TObjArray") ? static_cast<rootio::TObjArray*>(obj) : nullptr;
    if (array == nullptr) {
      std::cerr << std::endl
                << ">> TXeloRunHeader::FillFolder(): **ERROR** couldn't create header structure!!" << std::endl;
      return false;
    }

    const rootio::TObjString line = GetHeaderString(j);
    const std::string& text = line.GetString();
    // For "012 - Field: 3" the key is "012 - Field"; a text without ':' is its own key in full.
    const std::string key = text.substr(0, text.find(':'));

    // Replace the line of this entry if the array holds it already. A line
    // whose key changed (a quantity that lost or got its text) is found by
    // its entry number, so no stale line of the entry is left behind.
    int match = -1;
    // Fallback found by entry number. It is kept apart from match because a later line with the
    // same key still has to win.
    int numberMatch = -1;
    const std::string number = NumberPrefix(text);
    const int size = static_cast<int>(array->GetSize());
    for (int i = 0; i < size; ++i) {
      const rootio::TObject* slot = array->At(static_cast<size_t>(i));
      // Sub-arrays share the array with the lines; they are passed over and never replaced.
      if (!IsClass(slot, "TObjString"))
        continue;
      const std::string& old = static_cast<const rootio::TObjString*>(slot)->GetString();
      if (strutil::BeginsWith(old, key)) {
        match = i;
        break;
      }
      // Keeps the first hit only. The test for an empty number stops unnumbered lines from
      // matching each other.
      if (numberMatch < 0 && !number.empty() && NumberPrefix(old) == number)
        numberMatch = i;
    }
    if (match < 0)
      match = numberMatch;
    // Replacing at the same index keeps the order of the lines; only an entry not yet present goes
    // to the end.
    if (match >= 0)
      array->Replace(static_cast<size_t>(match), std::make_unique<rootio::TObjString>(line));
    else
      array->AddLast(std::make_unique<rootio::TObjString>(line));
  }

  return true;
}

// Walks down from treeObj and creates each missing array. For "A/B/Label" it makes A, then B
// inside A, and stops at "Label", which is a line and not an array. The path is a copy, so cutting
// it leaves the caller's string alone.
bool TXeloRunHeader::UpdateFolder(rootio::TObject* treeObj, std::string path)
{
  while (true) {
    if (path.find('/') == std::string::npos)
      return true;

    const std::string component = GetFirst(path, '/');
    rootio::TObject* found = treeObj->FindObject(component);
    // The loop ends only because each pass shortens the path, hence the error when nothing could
    // be removed. The component has to be read before this call.
    if (!RemoveFirst(path, '/')) {
      std::cerr << std::endl << ">> TXeloRunHeader::UpdateFolder(): **ERROR** couldn't tokenize path!!" << std::endl;
      return false;
    }

    if (found == nullptr) {
      auto array = std::make_unique<rootio::TObjArray>();
      array->SetName(component);
      // The plain pointer is taken before the array is moved into its parent, since the unique_ptr
      // is empty afterwards.
      found = array.get();
      // Only a folder or an array can take a new child. With any other parent the new array is
      // freed on return.
      if (IsClass(treeObj, "TFolder")) {
        static_cast<rootio::TFolder*>(treeObj)->Add(std::move(array));
      } else if (IsClass(treeObj, "TObjArray")) {
        static_cast<rootio::TObjArray*>(treeObj)->AddLast(std::move(array));
      } else {
        std::cerr << std::endl
                  << ">> TXeloRunHeader::UpdateFolder(): **ERROR** couldn't create header structure!!" << std::endl;
        return false;
      }
    }
    treeObj = found;
  }
}

// The same walk as UpdateFolder, but it creates nothing: a missing component, or a parent that is
// neither folder nor array, gives null. The last component is returned whatever its class, so the
// caller has to check it before a cast.
rootio::TObject* TXeloRunHeader::FindObject(rootio::TObject* treeObj, std::string path) const
{
  while (true) {
    if (!IsClass(treeObj, "TFolder") && !IsClass(treeObj, "TObjArray"))
      return nullptr;
    if (path.find('/') == std::string::npos)
      return treeObj->FindObject(path);
    const std::string component = GetFirst(path, '/');
    rootio::TObject* found = treeObj->FindObject(component);
    if (found == nullptr)
      return nullptr;
    RemoveFirst(path, '/');
    treeObj = found;
  }
}

bool TXeloRunHeader::ExtractAll(rootio::TFolder* folder)
{
  if (folder == nullptr) {
    std::cerr << std::endl << ">> TXeloRunHeader::ExtractAll(): **ERROR** folder == 0!!" << std::endl;
    return false;
  }

  // Comes after the null check, so a call without a folder leaves the present header as it was.
  CleanUp();

  const rootio::TCollection* content = folder->GetListOfFolders();
  if (content == nullptr)
    return true;
  for (const auto& obj : *content) {
    // The walk ends at the first object that is not an array; whatever follows it is not read.
    if (!IsClass(obj.get(), "TObjArray"))
      break;
    auto* array = static_cast<rootio::TObjArray*>(obj.get());
    ExtractHeaderInformation(array, array->GetName());
  }
  return true;
}

// Calls itself for sub-arrays with the path extended by their name. Lines without a usable label
// or type are skipped, and false is returned only for a null array.
bool TXeloRunHeader::ExtractHeaderInformation(rootio::TObjArray* headerInfo, std::string requestedPath)
{
  if (headerInfo == nullptr)
    return false;

  for (const auto& obj : *headerInfo) {
    if (IsClass(obj.get(), "TObjArray")) {
      auto* sub = static_cast<rootio::TObjArray*>(obj.get());
      ExtractHeaderInformation(sub, requestedPath + "/" + sub->GetName());
      continue;
    }
    if (!IsClass(obj.get(), "TObjString"))
      continue;

    const std::string& text = static_cast<const rootio::TObjString*>(obj.get())->GetString();
    const std::string label = GetLabel(text);
    if (label == "n/a")
      continue;
    const std::string value = GetStrValue(text);
    // Joins again what FillFolder split at the last '/': array path "A/B" and label "Field" give
    // "A/B/Field".
    const std::string path = requestedPath + "/" + label;
    const std::string type = GetType(text);
    if (type == "n/a")
      continue;

    // A type name not listed in this chain sets nothing and gives no message.
    if (type == "TString") {
      Set(path, value);
    } else if (type == "Int_t") {
      int number = 0;
      if (strutil::AtoiInRange(value, number))
        Set(path, number);
      else
        BeyondInt(path, value);
    } else if (type == "Double_t") {
      Set(path, strutil::Atof(value));
    } else if (type == "TXeloRunPhysicalQuantity") {
      Set(path, ParseQuantity(label, value));
    } else if (type == "TStringVector") {
      TStringVector vec;
      for (const auto& part : strutil::Tokenize(value, ";"))
        vec.push_back(strutil::Strip(part, strutil::StripMode::kBoth, ' '));
      Set(path, vec);
    } else if (type == "TIntVector") {
      TIntVector vec;
      bool inRange = true;
      for (const auto& part : strutil::Tokenize(value, ";")) {
        int number = 0;
        // After the first part that is out of range the others are no longer converted and go in
        // as 0. That does no harm, because the whole vector is then dropped.
        inRange = inRange && strutil::AtoiInRange(part, number);
        vec.push_back(number);
      }
      if (inRange)
        Set(path, vec);
      else
        BeyondInt(path, value);
    } else if (type == "TDoubleVector") {
      TDoubleVector vec;
      for (const auto& part : strutil::Tokenize(value, ";"))
        vec.push_back(strutil::Atof(part));
      Set(path, vec);
    }
  }
  return true;
}
