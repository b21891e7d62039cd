/*
 * Describes the layout of classes in the form ROOT files use: per class a version, a list of typed
 * elements and a checksum. The Add methods turn a C++ type spelling into an element with its type
 * code, size and normalised name, then refresh the checksum. A base class enters its derived class
 * by version and checksum, so bases have to be complete before the classes built on them. The same
 * rules produce a fixed table of the library's own classes, built once on first use and then
 * shared read-only by the lookup functions.
 */
#include "rootio/TStreamerInfo.h"

#include <map>

namespace rootio
{

namespace
{

// What the element builders need to know about a fundamental type.
struct BasicType {
  // Code of a single value; kOffsetL or kOffsetP is added to it for fixed and counted arrays.
  int code;
  const char* name; // the normalised spelling ROOT writes
  // Bytes for one value; AddMember multiplies it by the length of a fixed array.
  int size;
};

// Keys are both ROOT typedefs and C++ spellings, so "Int_t" and "int" give the same entry. The
// match is exact: a spelling not listed, such as "long int", counts as a class name. The static
// local is built at the first call, which makes it usable from other static initialisers.
const std::map<std::string, BasicType>& BasicTypes()
{
  static const std::map<std::string, BasicType> m = {
      {"Char_t", {kChar, "char", 1}},
      {"char", {kChar, "char", 1}},
      {"UChar_t", {kUChar, "unsigned char", 1}},
      {"unsigned char", {kUChar, "unsigned char", 1}},
      {"Short_t", {kShort, "short", 2}},
      {"short", {kShort, "short", 2}},
      {"UShort_t", {kUShort, "unsigned short", 2}},
      {"unsigned short", {kUShort, "unsigned short", 2}},
      {"Int_t", {kInt, "int", 4}},
      {"int", {kInt, "int", 4}},
      {"UInt_t", {kUInt, "unsigned int", 4}},
      {"unsigned int", {kUInt, "unsigned int", 4}},
      {"unsigned", {kUInt, "unsigned int", 4}},
      {"Long_t", {kLong, "long", 8}},
      {"long", {kLong, "long", 8}},
      {"ULong_t", {kULong, "unsigned long", 8}},
      {"unsigned long", {kULong, "unsigned long", 8}},
      {"Long64_t", {kLong64, "Long64_t", 8}},
      {"long long", {kLong64, "Long64_t", 8}},
      {"ULong64_t", {kULong64, "ULong64_t", 8}},
      {"unsigned long long", {kULong64, "ULong64_t", 8}},
      {"Float_t", {kFloat, "float", 4}},
      {"float", {kFloat, "float", 4}},
      {"Double_t", {kDouble, "double", 8}},
      {"double", {kDouble, "double", 8}},
      {"Double32_t", {kDouble32, "Double32_t", 8}},
      {"Float16_t", {kFloat16, "Float16_t", 4}},
      {"Bool_t", {kBool, "bool", 1}},
      {"bool", {kBool, "bool", 1}},
  };
  return m;
}

// Decides between the TStreamerObject kinds and the "Any" kinds for members. It goes by exact
// name, so a user class derived from TObject still gets an "Any" element.
bool IsLibraryTObjectClass(const std::string& n)
{
  static const char* names[] = {"TObject",     "TNamed",  "TObjString", "TList",  "THashList",    "TObjArray",
                                "TCollection", "TFolder", "TAxis",      "TH1F",   "TH1D",         "TH1I",
                                "TH2F",        "TH2D",    "TH2I",       "TGraph", "TGraphErrors", "TStreamerInfo"};
  for (const char* c : names)
    if (n == c)
      return true;
  return false;
}

// Spelling used in the checksum: typedefs resolved to C++ names.
std::string ResolvedTypeName(const std::string& t)
{
  auto it = BasicTypes().find(t);
  if (it != BasicTypes().end())
    return it->second.name;
  // Resolves one level of pointer: "Float_t*" becomes "float*", while "TList*" has no basic type
  // behind it and is returned as it came. The star must follow the type without a blank.
  if (!t.empty() && t.back() == '*') {
    std::string base = t.substr(0, t.size() - 1);
    auto jt = BasicTypes().find(base);
    if (jt != BasicTypes().end())
      return std::string(jt->second.name) + "*";
  }
  return t;
}

// ComputeCheckSum uses this to tell an int from an enum that carries the same code.
bool IsPrimitive(const std::string& t)
{
  return BasicTypes().count(t) != 0;
}

std::string Trim(const std::string& s)
{
  std::size_t a = s.find_first_not_of(" \t");
  // Text of nothing but blanks has no first character to cut from.
  if (a == std::string::npos)
    return std::string();
  std::size_t b = s.find_last_not_of(" \t");
  return s.substr(a, b - a + 1);
}

} // namespace

TStreamerInfo::TStreamerInfo(const std::string& className, int classVersion)
    : TNamed(className, ""), fClassVersion(classVersion)
{
  UpdateCheckSum();
}

const TStreamerElement* TStreamerInfo::GetElement(const std::string& name) const
{
  for (const auto& e : fElements)
    if (e.GetName() == name)
      return &e;
  return nullptr;
}

// Stores a copy and returns a reference to that copy. The checksum is taken before the caller gets
// it, so a later edit through the reference calls for another UpdateCheckSum.
TStreamerElement& TStreamerInfo::AddElement(const TStreamerElement& el)
{
  fElements.push_back(el);
  UpdateCheckSum();
  return fElements.back();
}

// Takes the base's version and checksum as they are now; elements added to the base afterwards do
// not reach this class.
TStreamerElement& TStreamerInfo::AddBase(const TStreamerInfo& base, const std::string& title)
{
  TStreamerElement el;
  el.fElementClass = "TStreamerBase";
  el.fElementVersion = 3;
  el.SetNameTitle(base.GetName(), title);
  // The two most basic classes have codes of their own; other bases share kBase.
  el.fType = base.GetName() == "TObject" ? kTObject : base.GetName() == "TNamed" ? kTNamed : kBase;
  el.fTypeName = "BASE";
  el.fBaseVersion = base.GetClassVersion();
  // A base has no array dimensions, so this slot carries its checksum. The cast to int keeps the
  // bits, though values from 0x80000000 up look negative.
  el.fMaxIndex[1] = int(base.GetCheckSum());
  return AddElement(el);
}

TStreamerElement& TStreamerInfo::AddBase(const std::string& className, const std::string& title)
{
  if (const TStreamerInfo* info = BuiltinStreamerInfo(className))
    return AddBase(*info, title);
  // A base that is not built in is recorded with version 0. Its constructor has already computed a
  // checksum from the name, so that is set back to 0 to mean unknown.
  TStreamerInfo unknown(className, 0);
  unknown.SetCheckSum(0);
  return AddBase(unknown, title);
}

// Picks the element kind from the type's spelling, tested from the most specific to the most
// general: basic, string, vector, pointer, library object, then any other class. An unknown type
// is not an error; it becomes an embedded TStreamerObjectAny. A positive arrayLength makes a fixed
// one-dimensional array.
TStreamerElement& TStreamerInfo::AddMember(const std::string& name, const std::string& typeNameIn,
                                           const std::string& title, int arrayLength)
{
  // Blanks and a leading "std::" go first, because the comparisons below expect bare names such as
  // "vector<".
  std::string typeName = Trim(typeNameIn);
  if (typeName.rfind("std::", 0) == 0)
    typeName = typeName.substr(5);
  TStreamerElement el;
  el.SetNameTitle(name, title);
  bool pointer = !typeName.empty() && typeName.back() == '*';
  // "TList *" and "TList*" both give "TList", and the star is put back without a blank in
  // fTypeName.
  std::string bare = pointer ? Trim(typeName.substr(0, typeName.size() - 1)) : typeName;

  auto basic = BasicTypes().find(bare);
  // A pointer to a basic type does not belong here, as it needs a counter; AddCountedArray
  // describes those.
  if (basic != BasicTypes().end() && !pointer) {
    el.fElementClass = "TStreamerBasicType";
    el.fType = basic->second.code;
    el.fSize = basic->second.size;
    el.fTypeName = basic->second.name;
  } else if (bare == "TString" && !pointer) {
    el.fElementClass = "TStreamerString";
    el.fType = kTString;
    el.fSize = 24;
    el.fTypeName = "TString";
  } else if (bare == "string" && !pointer) {
    el.fElementClass = "TStreamerSTLstring";
    el.fElementVersion = 2;
    el.fType = kStreamer;
    el.fSize = 32;
    el.fTypeName = "string";
    el.fSTLtype = kSTLstring;
    el.fCtype = kCharStar;
  } else if (bare.rfind("vector<", 0) == 0 && !pointer) {
    el.fElementClass = "TStreamerSTL";
    el.fElementVersion = 3;
    el.fType = kStreamer;
    el.fSize = 24;
    el.fSTLtype = 1;
    // Drops the 7 characters of "vector<" and the closing '>'. For "vector<float>", 13 long, that
    // is 5 characters from position 7: "float".
    std::string inner = Trim(bare.substr(7, bare.size() - 8));
    if (inner.rfind("std::", 0) == 0)
      inner = inner.substr(5);
    // fCtype tells the contents apart: the basic type's own code, or kObject for anything else.
    // "std::vector<std::string>" therefore ends as "vector<string>" with kObject.
    auto ib = BasicTypes().find(inner);
    if (ib != BasicTypes().end()) {
      el.fCtype = ib->second.code;
      el.fTypeName = "vector<" + std::string(ib->second.name) + ">";
    } else {
      el.fCtype = kObject;
      el.fTypeName = "vector<" + inner + ">";
    }
  } else if (pointer) {
    // The element class is settled first, and version and type code below follow from it, so the
    // three cannot disagree.
    el.fElementClass =
        IsLibraryTObjectClass(bare) || bare == "TCollection" ? "TStreamerObjectPointer" : "TStreamerObjectAnyPointer";
    el.fElementVersion = el.fElementClass == "TStreamerObjectPointer" ? 2 : 1;
    el.fType = el.fElementClass == "TStreamerObjectPointer" ? kObjectP : kAnyP;
    el.fSize = 8;
    el.fTypeName = bare + "*";
  } else if (IsLibraryTObjectClass(bare)) {
    el.fElementClass = "TStreamerObject";
    el.fType = kObject;
    el.fSize = bare == "TObjString" ? 32 : 64;
    el.fTypeName = bare;
  } else {
    // TDatime, TArrayX and user classes: embedded non-TObject objects.
    el.fElementClass = "TStreamerObjectAny";
    el.fType = kAny;
    el.fSize = bare == "TDatime" ? 4 : 24;
    el.fTypeName = bare;
  }
  // Double32_t / Float16_t with "[xmin,xmax(,nbits)]" in the comment:
  // flagged so that readers apply the range (ROOT's kHasRange).
  if (el.fType == kDouble32 || el.fType == kFloat16) {
    std::size_t p = title.find_first_not_of(' ');
    std::size_t q = title.find(']');
    std::size_t c = title.find(',');
    // The bracket must open the title and hold a comma: "[0,1] phase" is a range, "[10] values" is
    // not.
    if (p != std::string::npos && title[p] == '[' && q != std::string::npos && c != std::string::npos && c < q)
      el.SetBits(el.GetBits() | 0x40);
  }
  // Five ints become kInt + kOffsetL with a size of 20. Zero or a negative length leaves a single
  // value.
  if (arrayLength > 0) {
    el.fArrayLength = arrayLength;
    el.fArrayDim = 1;
    el.fMaxIndex[0] = arrayLength;
    el.fType += kOffsetL;
    el.fSize *= arrayLength;
  }
  return AddElement(el);
}

// Describes a pointer to a run of basic values whose length is in another member of this class,
// countName. The type may be given with or without its star.
TStreamerElement& TStreamerInfo::AddCountedArray(const std::string& name, const std::string& typeName,
                                                 const std::string& countName, const std::string& title)
{
  TStreamerElement el;
  std::string bare = Trim(typeName);
  if (!bare.empty() && bare.back() == '*')
    bare = Trim(bare.substr(0, bare.size() - 1));
  auto basic = BasicTypes().find(bare);
  el.fElementClass = "TStreamerBasicPointer";
  el.fElementVersion = 2;
  std::string t = title;
  // The counter in brackets at the start of the title is ROOT's notation for such arrays:
  // "energies" counted by n becomes "[n] energies". A title that already opens with a bracket is
  // kept unchanged. ComputeCheckSum reads the bracket, so it affects the checksum.
  if (t.empty() || t[0] != '[')
    t = "[" + countName + "]" + (t.empty() ? "" : " " + t);
  el.SetNameTitle(name, t);
  // A type that is not in the table is described as double, in both the code and the name.
  el.fType = kOffsetP + (basic != BasicTypes().end() ? basic->second.code : kDouble);
  el.fSize = 8;
  el.fTypeName = std::string(basic != BasicTypes().end() ? basic->second.name : "double") + "*";
  el.fCountName = countName;
  // The counter is looked up by class and version, here those of the class being described.
  el.fCountClass = GetName();
  el.fCountVersion = fClassVersion;
  return AddElement(el);
}

// Folds names, types and array sizes into 32 bits, each step being id * 3 + value with unsigned
// wrap-around. "TH" gives 84 * 3 + 72 = 324. The result depends on order and spelling, so a change
// to either gives the same class a different number and readers no longer recognise it.
uint32_t TStreamerInfo::ComputeCheckSum() const
{
  uint32_t id = 0;
  auto accStr = [&id](const std::string& s) {
    // Unsigned, so that bytes above 127 add the same amount on platforms where char is signed.
    for (unsigned char c : s)
      id = id * 3 + c;
  };
  auto accNum = [&id](uint32_t n) { id = id * 3 + n; };
  accStr(GetName());
  // Bases go in a pass of their own before the members, wherever they stand in the list. Through a
  // base's checksum, a change in a base class also changes those derived from it.
  for (const auto& el : fElements) {
    if (el.IsBase()) {
      accStr(el.GetName());
      if (el.fElementClass == "TStreamerBase")
        accNum(el.GetBaseCheckSum());
    }
  }
  for (const auto& el : fElements) {
    if (el.IsBase())
      continue;
    std::string type = el.fTypeName;
    // An enum is stored as an int but keeps its own type name, such as "TH1::EBinErrorOpt". It
    // adds an extra 1 and its name is hashed unresolved.
    bool isEnum = el.fType == kInt && !IsPrimitive(type);
    if (isEnum)
      accNum(1);
    accStr(el.GetName());
    // With typedefs resolved, a member declared "Int_t" and one declared "int" give the same sum.
    accStr(isEnum ? type : ResolvedTypeName(type));
    for (int i = 0; i < el.fArrayDim && i < 5; ++i)
      accNum(uint32_t(el.fMaxIndex[i]));
    std::string t = el.GetTitle();
    // Of the title, just the bracketed part counts: "[fN] Array of fN floats" adds "fN", and the
    // wording after it can change freely. Slashes and blanks before the bracket are skipped.
    std::size_t p = t.find_first_not_of("/ ");
    if (p != std::string::npos && t[p] == '[') {
      std::size_t q = t.find(']', p);
      if (q != std::string::npos)
        accStr(t.substr(p + 1, q - p - 1));
    }
  }
  return id;
}

// ---- the library's own infos -------------------------------------------------

namespace
{

// Type code and type name are separate arguments because codes such as kCounter and kBits go with
// plain integer names.
TStreamerElement Basic(const std::string& name, int type, const std::string& typeName, const std::string& title)
{
  TStreamerElement el;
  el.SetNameTitle(name, title);
  el.fElementClass = "TStreamerBasicType";
  el.fType = type;
  el.fTypeName = typeName;
  auto it = BasicTypes().find(typeName);
  // Names outside the table are the enums, which take 4 bytes.
  el.fSize = it != BasicTypes().end() ? it->second.size : 4;
  return el;
}

TStreamerElement Typed(const std::string& cls, int ver, const std::string& name, int type, const std::string& typeName,
                       const std::string& title, int size)
{
  TStreamerElement el;
  el.SetNameTitle(name, title);
  el.fElementClass = cls;
  el.fElementVersion = ver;
  el.fType = type;
  el.fTypeName = typeName;
  el.fSize = size;
  return el;
}

// The count class is the one that declares the counter, which may be a base: fArray in TArrayD is
// counted by fN of TArray. countVersion has to be that class's version in the table.
TStreamerElement Counted(const std::string& name, int type, const std::string& typeName, const std::string& count,
                         const std::string& countClass, int countVersion, const std::string& title)
{
  TStreamerElement el = Typed("TStreamerBasicPointer", 2, name, type, typeName, title, 8);
  el.fCountName = count;
  el.fCountClass = countClass;
  el.fCountVersion = countVersion;
  return el;
}

// The table under construction. Its order matters, since Base can look up just those classes that
// were added earlier.
struct InfoSet {
  std::vector<TStreamerInfo> infos;
  const TStreamerInfo* Find(const std::string& n) const
  {
    for (const auto& i : infos)
      if (i.GetName() == n)
        return &i;
    return nullptr;
  }
  // Adds an info; checksum = given constant, or computed when 0.
  TStreamerInfo& Add(const std::string& name, int version, std::vector<TStreamerElement> elements, uint32_t fixed = 0)
  {
    TStreamerInfo info(name, version);
    // Elements are appended directly rather than through AddElement, so the checksum is set once,
    // when the list is complete.
    for (auto& e : elements)
      info.Elements().push_back(e);
    info.SetCheckSum(fixed ? fixed : info.ComputeCheckSum());
    infos.push_back(info);
    // The vector may move its contents when it grows, so this reference is good until the next
    // Add.
    return infos.back();
  }
  TStreamerElement Base(const std::string& name, const std::string& title) const
  {
    // A base not yet in the table would get version 0 and checksum 0, and that zero would go on
    // into the checksum of the class being added.
    const TStreamerInfo* b = Find(name);
    TStreamerElement el;
    el.SetNameTitle(name, title);
    el.fElementClass = "TStreamerBase";
    el.fElementVersion = 3;
    el.fType = name == "TObject" ? kTObject : name == "TNamed" ? kTNamed : kBase;
    el.fTypeName = "BASE";
    el.fBaseVersion = b ? b->GetClassVersion() : 0;
    el.fMaxIndex[1] = b ? int(b->GetCheckSum()) : 0;
    return el;
  }
};

// Classes are added base first, because the Base calls in an argument list run before Add stores
// the new class. For TH1D that means TArray, TArrayD and TH1 must already be there. Element order,
// type names and bracketed titles all enter the checksums, so an edit to an entry changes its
// number and those of its derived classes.
InfoSet MakeBuiltins()
{
  InfoSet s;
  s.Add("TObject", 1,
        {Basic("fUniqueID", kUInt, "unsigned int", "object unique identifier"),
         Basic("fBits", kBits, "unsigned int", "bit field status word")});
  // A given checksum stands in for the computed one, as this class is listed without elements.
  s.Add("TString", 2, {}, 0x00017419);
  s.Add("TNamed", 1,
        {s.Base("TObject", "Basic ROOT object"),
         Typed("TStreamerString", 2, "fName", kTString, "TString", "object identifier", 24),
         Typed("TStreamerString", 2, "fTitle", kTString, "TString", "object title", 24)});
  s.Add("TObjString", 1,
        {s.Base("TObject", "Basic ROOT object"),
         Typed("TStreamerString", 2, "fString", kTString, "TString", "wrapped TString", 24)});
  s.Add("TCollection", 3,
        {s.Base("TObject", "Basic ROOT object"),
         Typed("TStreamerString", 2, "fName", kTString, "TString", "name of the collection", 24),
         Basic("fSize", kInt, "int", "number of elements in collection")});
  // Has a given checksum; TList and TObjArray below hash this value through their base element.
  s.Add("TSeqCollection", 0, {s.Base("TCollection", "Collection abstract base class")}, 0xfc6c3bc6);
  s.Add("TList", 5, {s.Base("TSeqCollection", "Sequenceable collection ABC")});
  s.Add("THashList", 0, {s.Base("TList", "Doubly linked list")}, 0xcc7e49c1);
  // Written as "Int_t" here, but hashed as "int" like the other members.
  s.Add("TObjArray", 3,
        {s.Base("TSeqCollection", "Sequenceable collection ABC"),
         Basic("fLowerBound", kInt, "Int_t", "Lower bound of the array"),
         Basic("fLast", kInt, "Int_t", "Last element in array containing an object")});
  // The single packed word that TDatime::Set builds.
  s.Add("TDatime", 1, {Basic("fDatime", kUInt, "unsigned int", "Date (relative to 1995) + time")});
  s.Add("TAttLine", 2,
        {Basic("fLineColor", kShort, "short", "Line color"), Basic("fLineStyle", kShort, "short", "Line style"),
         Basic("fLineWidth", kShort, "short", "Line width")});
  s.Add("TAttFill", 2,
        {Basic("fFillColor", kShort, "short", "Fill area color"),
         Basic("fFillStyle", kShort, "short", "Fill area style")});
  s.Add("TAttMarker", 2,
        {Basic("fMarkerColor", kShort, "short", "Marker color index"),
         Basic("fMarkerStyle", kShort, "short", "Marker style"), Basic("fMarkerSize", kFloat, "float", "Marker size")});
  s.Add("TAttAxis", 4,
        {Basic("fNdivisions", kInt, "int", "Number of divisions(10000*n3 + 100*n2 + n1)"),
         Basic("fAxisColor", kShort, "short", "Color of the line axis"),
         Basic("fLabelColor", kShort, "short", "Color of labels"),
         Basic("fLabelFont", kShort, "short", "Font for labels"),
         Basic("fLabelOffset", kFloat, "float", "Offset of labels"),
         Basic("fLabelSize", kFloat, "float", "Size of labels"),
         Basic("fTickLength", kFloat, "float", "Length of tick marks"),
         Basic("fTitleOffset", kFloat, "float", "Offset of axis title"),
         Basic("fTitleSize", kFloat, "float", "Size of axis title"),
         Basic("fTitleColor", kShort, "short", "Color of axis title"),
         Basic("fTitleFont", kShort, "short", "Font for axis title")});
  // kCounter marks an integer that gives the length of an array, here the fArray of the three
  // classes that follow.
  s.Add("TArray", 1, {Basic("fN", kCounter, "int", "Number of array elements")});
  s.Add("TArrayF", 1,
        {s.Base("TArray", "Abstract array base class"),
         Counted("fArray", kOffsetP + kFloat, "float*", "fN", "TArray", 1, "[fN] Array of fN floats")});
  s.Add("TArrayD", 1,
        {s.Base("TArray", "Abstract array base class"),
         Counted("fArray", kOffsetP + kDouble, "double*", "fN", "TArray", 1, "[fN] Array of fN doubles")});
  s.Add("TArrayI", 1,
        {s.Base("TArray", "Abstract array base class"),
         Counted("fArray", kOffsetP + kInt, "int*", "fN", "TArray", 1, "[fN] Array of fN 32 bit integers")});
  // The edges are an embedded TArrayD, which is not a TObject and so uses the "Any" kind. The
  // label lists are pointers to TObject classes and use kObjectP.
  s.Add("TAxis", 10,
        {s.Base("TNamed", "The basis for a named object (name, title)"), s.Base("TAttAxis", "Axis attributes"),
         Basic("fNbins", kInt, "int", "Number of bins"), Basic("fXmin", kDouble, "double", "Low edge of first bin"),
         Basic("fXmax", kDouble, "double", "Upper edge of last bin"),
         Typed("TStreamerObjectAny", 2, "fXbins", kAny, "TArrayD", "Bin edges array in X", 24),
         Basic("fFirst", kInt, "int", "First bin to display"), Basic("fLast", kInt, "int", "Last bin to display"),
         Basic("fBits2", kUShort, "unsigned short", "Second bit status word"),
         Basic("fTimeDisplay", kBool, "bool", "On/off displaying time values instead of numerics"),
         Typed("TStreamerString", 2, "fTimeFormat", kTString, "TString", "Date&time format, ex: 09/12/99 12:34:00", 24),
         Typed("TStreamerObjectPointer", 2, "fLabels", kObjectP, "THashList*", "List of labels", 8),
         Typed("TStreamerObjectPointer", 2, "fModLabs", kObjectP, "TList*", "List of modified labels", 8)});
  // The fFunctions title begins with "->" and its code is kObjectp, not kObjectP: in ROOT that
  // marks a pointer that is never null. The last two members are enums, so they get the 4-byte
  // size and the extra step in the checksum.
  s.Add("TH1", 8,
        {s.Base("TNamed", "The basis for a named object (name, title)"),
         s.Base("TAttLine", "Line attributes"),
         s.Base("TAttFill", "Fill area attributes"),
         s.Base("TAttMarker", "Marker attributes"),
         Basic("fNcells", kInt, "int", "Number of bins(1D), cells (2D) +U/Overflows"),
         Typed("TStreamerObject", 2, "fXaxis", kObject, "TAxis", "X axis descriptor", 216),
         Typed("TStreamerObject", 2, "fYaxis", kObject, "TAxis", "Y axis descriptor", 216),
         Typed("TStreamerObject", 2, "fZaxis", kObject, "TAxis", "Z axis descriptor", 216),
         Basic("fBarOffset", kShort, "short", "(1000*offset) for bar charts or legos"),
         Basic("fBarWidth", kShort, "short", "(1000*width) for bar charts or legos"),
         Basic("fEntries", kDouble, "double", "Number of entries"),
         Basic("fTsumw", kDouble, "double", "Total Sum of weights"),
         Basic("fTsumw2", kDouble, "double", "Total Sum of squares of weights"),
         Basic("fTsumwx", kDouble, "double", "Total Sum of weight*X"),
         Basic("fTsumwx2", kDouble, "double", "Total Sum of weight*X*X"),
         Basic("fMaximum", kDouble, "double", "Maximum value for plotting"),
         Basic("fMinimum", kDouble, "double", "Minimum value for plotting"),
         Basic("fNormFactor", kDouble, "double", "Normalization factor"),
         Typed("TStreamerObjectAny", 2, "fContour", kAny, "TArrayD", "Array to display contour levels", 24),
         Typed("TStreamerObjectAny", 2, "fSumw2", kAny, "TArrayD", "Array of sum of squares of weights", 24),
         Typed("TStreamerString", 2, "fOption", kTString, "TString", "Histogram options", 24),
         Typed("TStreamerObjectPointer", 2, "fFunctions", kObjectp, "TList*",
               "->Pointer to list of functions (fits and user)", 8),
         Basic("fBufferSize", kCounter, "int", "fBuffer size"),
         Counted("fBuffer", kOffsetP + kDouble, "double*", "fBufferSize", "TH1", 8, "[fBufferSize] entry buffer"),
         Basic("fBinStatErrOpt", kInt, "TH1::EBinErrorOpt", "Option for bin statistical errors"),
         Basic("fStatOverflows", kInt, "TH1::EStatOverflows", "Per object flag to use under/overflows in statistics")});
  // The concrete histograms add no members of their own; they join the shared TH1 part with an
  // array base that holds the cells, and the array type sets the cell type.
  s.Add("TH1F", 3, {s.Base("TH1", "1-Dim histogram base class"), s.Base("TArrayF", "Array of floats")});
  s.Add("TH1D", 3, {s.Base("TH1", "1-Dim histogram base class"), s.Base("TArrayD", "Array of doubles")});
  s.Add("TH1I", 3, {s.Base("TH1", "1-Dim histogram base class"), s.Base("TArrayI", "Array of ints")});
  // Adds the y and xy sums to the x sums that TH1 already has.
  s.Add("TH2", 5,
        {s.Base("TH1", "1-Dim histogram base class"), Basic("fScalefactor", kDouble, "double", "Scale factor"),
         Basic("fTsumwy", kDouble, "double", "Total Sum of weight*Y"),
         Basic("fTsumwy2", kDouble, "double", "Total Sum of weight*Y*Y"),
         Basic("fTsumwxy", kDouble, "double", "Total Sum of weight*X*Y")});
  s.Add("TH2F", 4, {s.Base("TH2", "2-Dim histogram base class"), s.Base("TArrayF", "Array of floats")});
  s.Add("TH2D", 4, {s.Base("TH2", "2-Dim histogram base class"), s.Base("TArrayD", "Array of doubles")});
  s.Add("TH2I", 4, {s.Base("TH2", "2-Dim histogram base class"), s.Base("TArrayI", "Array of ints")});
  // fNpoints is listed before fX and fY, as a reader has to know the count before it reaches the
  // arrays.
  s.Add("TGraph", 4,
        {s.Base("TNamed", "The basis for a named object (name, title)"), s.Base("TAttLine", "Line attributes"),
         s.Base("TAttFill", "Fill area attributes"), s.Base("TAttMarker", "Marker attributes"),
         Basic("fNpoints", kCounter, "int", "Number of points <= fMaxSize"),
         Counted("fX", kOffsetP + kDouble, "double*", "fNpoints", "TGraph", 4, "[fNpoints] array of X points"),
         Counted("fY", kOffsetP + kDouble, "double*", "fNpoints", "TGraph", 4, "[fNpoints] array of Y points"),
         Typed("TStreamerObjectPointer", 2, "fFunctions", kObjectP, "TList*",
               "Pointer to list of functions (fits and user)", 8),
         Typed("TStreamerObjectPointer", 2, "fHistogram", kObjectP, "TH1F*",
               "Pointer to histogram used for drawing axis", 8),
         Basic("fMinimum", kDouble, "double", "Minimum value for plotting along y"),
         Basic("fMaximum", kDouble, "double", "Maximum value for plotting along y")});
  // The error arrays are counted by fNpoints of the base, hence count class TGraph with its
  // version 4.
  s.Add("TGraphErrors", 3,
        {s.Base("TGraph", "Graph graphics class"),
         Counted("fEX", kOffsetP + kDouble, "double*", "fNpoints", "TGraph", 4, "[fNpoints] array of X errors"),
         Counted("fEY", kOffsetP + kDouble, "double*", "fNpoints", "TGraph", 4, "[fNpoints] array of Y errors")});
  s.Add("TFolder", 1,
        {s.Base("TNamed", "The basis for a named object (name, title)"),
         Typed("TStreamerObjectPointer", 2, "fFolders", kObjectP, "TCollection*", "pointer to the list of folders", 8),
         Basic("fIsOwner", kBool, "bool", "true if folder own its contained objects")});
  return s;
}

// Built on the first call and not changed afterwards, so pointers and references into it stay
// valid until the program ends.
const InfoSet& Builtins()
{
  static const InfoSet s = MakeBuiltins();
  return s;
}

} // namespace

// Returns null for a class that is not built in; AddBase relies on this to fall back to an unknown
// base.
const TStreamerInfo* BuiltinStreamerInfo(const std::string& className)
{
  return Builtins().Find(className);
}

// In the order of MakeBuiltins, so a base comes before the classes derived from it.
const std::vector<TStreamerInfo>& BuiltinStreamerInfos()
{
  return Builtins().infos;
}

} // namespace rootio
