// Class descriptions as ROOT files carry them (StreamerInfo): one
// TStreamerInfo per class and version, a list of elements (bases and data
// members in streaming order). The reader decodes classes it has no C++
// type for from them; the writer needs one for every class it streams.
//
// A user class is described with the builder calls, for example
//   TStreamerInfo stats("TZgoStats", 2);
//   stats.AddBase("TObject");
//   stats.AddMember("fIpSumString", "TObjString", "line 20");
//   stats.AddMember("fIpSum", "Double_t");
//   stats.AddMember("fPosSum", "Double_t", "", 32);
//   TStreamerInfo hdr("TZgoRunHeader", 5);
//   hdr.AddBase(stats);
// and the checksum is kept up to date by every Add call.
#ifndef ROOTIO_TSTREAMERINFO_H
#define ROOTIO_TSTREAMERINFO_H

#include "rootio/TObject.h"

#include <cstdint>
#include <string>
#include <vector>

namespace rootio
{

// Element type codes (fType).
enum EStreamerType : int {
  kBase = 0,
  kChar = 1,
  kShort = 2,
  kInt = 3,
  kLong = 4,
  kFloat = 5,
  kCounter = 6,
  kCharStar = 7,
  kDouble = 8,
  kDouble32 = 9,
  kLegacyChar = 10,
  kUChar = 11,
  kUShort = 12,
  kUInt = 13,
  kULong = 14,
  kBits = 15,
  kLong64 = 16,
  kULong64 = 17,
  kBool = 18,
  kFloat16 = 19,
  kOffsetL = 20, // + basic type: fixed array T m[N]
  kOffsetP = 40, // + basic type: counted array T* m; //[n]
  kObject = 61,  // embedded TObject-derived object
  kAny = 62,     // embedded object of any class
  kObjectp = 63, // pointer streamed in place (//->)
  kObjectP = 64, // pointer: object slot
  kTString = 65,
  kTObject = 66,
  kTNamed = 67,
  kAnyp = 68,
  kAnyP = 69,
  kSTL = 300,
  kSTLstring = 365,
  kStreamer = 500,
  kStreamLoop = 501,
};

class TStreamerElement : public TNamed
{
public:
  TStreamerElement() = default;
  const char* ClassName() const override { return fElementClass.c_str(); }
  std::unique_ptr<TObject> Clone() const override { return std::make_unique<TStreamerElement>(*this); }

  bool IsBase() const { return fElementClass == "TStreamerBase" || fTypeName == "BASE"; }
  // The base class's checksum of a TStreamerBase (kept in fMaxIndex[1]).
  uint32_t GetBaseCheckSum() const { return uint32_t(fMaxIndex[1]); }

  std::string fElementClass = "TStreamerBasicType"; // TStreamerBase, TStreamerString, ...
  int fElementVersion = 2;
  int fType = 0;
  int fSize = 0;
  int fArrayLength = 0;
  int fArrayDim = 0;
  int fMaxIndex[5] = {0, 0, 0, 0, 0};
  std::string fTypeName;
  int fBaseVersion = 0;    // TStreamerBase
  int fCountVersion = 0;   // TStreamerBasicPointer, TStreamerLoop
  std::string fCountName;  // name of the counter member
  std::string fCountClass; // class holding the counter
  int fSTLtype = 0;        // TStreamerSTL: 1 vector, 365 string, ...
  int fCtype = 0;          // TStreamerSTL: element type code
};

class TStreamerInfo : public TNamed
{
  ROOTIO_CLASSDEF(TStreamerInfo)
public:
  TStreamerInfo() = default;
  TStreamerInfo(const std::string& className, int classVersion);

  int GetClassVersion() const { return fClassVersion; }
  uint32_t GetCheckSum() const { return fCheckSum; }
  void SetCheckSum(uint32_t sum) { fCheckSum = sum; }
  const std::vector<TStreamerElement>& GetElements() const { return fElements; }
  std::vector<TStreamerElement>& Elements() { return fElements; }
  const TStreamerElement* GetElement(const std::string& name) const;

  // Builder calls (each recomputes the checksum).
  // A base described by its own info (its version and checksum are taken).
  TStreamerElement& AddBase(const TStreamerInfo& base, const std::string& title = std::string());
  // A base of the library's own classes: "TObject", "TNamed", "TH1F", ...
  // (an unknown name gives a base of version 0 and checksum 0).
  TStreamerElement& AddBase(const std::string& className, const std::string& title = std::string());
  // A data member. typeName: a basic type (Int_t, int, UInt_t, Float_t,
  // Double_t, Bool_t, Long64_t, ...), TString, std::string, vector<T> of a
  // basic type or string, TDatime, TArrayD/F/I, a TObject-derived class of
  // the library (embedded), any of these with '*' (a pointer: object slot),
  // or a user class (embedded; its info must be given to the file too).
  // arrayLength > 0 makes a fixed array of that many elements.
  TStreamerElement& AddMember(const std::string& name, const std::string& typeName,
                              const std::string& title = std::string(), int arrayLength = 0);
  // A counted array `T* name; //[countName]` of a basic type; the counter is
  // an Int_t member streamed before it.
  TStreamerElement& AddCountedArray(const std::string& name, const std::string& typeName, const std::string& countName,
                                    const std::string& title = std::string());
  // Any element, as given.
  TStreamerElement& AddElement(const TStreamerElement& el);

  // ROOT's class checksum computed from the elements.
  uint32_t ComputeCheckSum() const;
  void UpdateCheckSum() { fCheckSum = ComputeCheckSum(); }

private:
  uint32_t fCheckSum = 0;
  int fClassVersion = 0;
  std::vector<TStreamerElement> fElements;
};

// The library's own description of the classes it writes (the ROOT 6.30
// set), or nullptr. Used when writing, and when a file lacks an info.
const TStreamerInfo* BuiltinStreamerInfo(const std::string& className);
// All of them, in a fixed order.
const std::vector<TStreamerInfo>& BuiltinStreamerInfos();

} // namespace rootio

#endif
