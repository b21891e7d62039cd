// Member-wise records and StreamerInfo of the ZGO run header.
#include "TZgoRunHeaderIO.h"

#include "rootio/TFile.h"
#include "rootio/TFolder.h"

#include <algorithm>
#include <type_traits>
#include <vector>

using rootio::TGenericObject;
using rootio::TObjString;
using rootio::TStreamerInfo;
using rootio::TValue;

namespace
{

// Gives the value a heap copy of its own, so the record does not refer back to the header it was
// filled from.
TValue Line(const TObjString& s)
{
  return TValue::Object(std::make_unique<TObjString>(s));
}

// Takes the full NHIST entries, not the used count, since the StreamerInfo declares this fixed
// length and RecordReader::Array rejects other lengths.
TValue Reals(const double* v)
{
  return TValue::RealArray(std::vector<double>(v, v + NHIST));
}

// Reads the members of one record by name; remembers the first problem.
class RecordReader
{
public:
  // Keeps a reference, so the record must outlive the reader.
  explicit RecordReader(const TGenericObject& rec) : fRec(rec) {}

  // A missing member is no error: out keeps its value and fFound does not grow. A present one may
  // come as a TObjString, as a generic record of that class or as a plain string, tried in that
  // order.
  void Text(const char* name, TObjString& out)
  {
    const TValue* v = fRec.Get(name);
    if (!v)
      return;
    // Counted before the type check, so found() tells how many members were present, not how many
    // could be read.
    ++fFound;
    // For values that are not objects obj is null, both casts then yield null and the plain string
    // test decides.
    const rootio::TObject* obj = v->kind() == TValue::Kind::kObject ? v->AsObject() : nullptr;
    if (const auto* s = dynamic_cast<const TObjString*>(obj)) {
      out.SetString(s->GetString());
    } else if (const auto* g = dynamic_cast<const TGenericObject*>(obj);
               g && std::string(g->ClassName()) == "TObjString") {
      out.SetString(g->GetString("fString"));
    } else if (v->kind() == TValue::Kind::kString) {
      out.SetString(v->AsString());
    } else {
      Fail(name, "is not a text line");
    }
  }

  template <class T> void Number(const char* name, T& out)
  {
    const TValue* v = fRec.Get(name);
    if (!v)
      return;
    ++fFound;
    if (!v->IsNumber()) {
      Fail(name, "is not a number");
      return;
    }
    // Picked at compile time from the member's type: double and float use AsReal, int uses AsInt
    // and uint32_t uses AsUInt, mirroring the kinds RecordWriter stores.
    if constexpr (std::is_floating_point_v<T>)
      out = static_cast<T>(v->AsReal());
    else if constexpr (std::is_signed_v<T>)
      out = static_cast<T>(v->AsInt());
    else
      out = static_cast<T>(v->AsUInt());
  }

  void Array(const char* name, double* out)
  {
    const TValue* v = fRec.Get(name);
    if (!v)
      return;
    ++fFound;
    // Being an array is not sufficient: string and object arrays are turned away before
    // AsRealArray is called.
    if (!v->IsArray() || v->kind() == TValue::Kind::kStringArray || v->kind() == TValue::Kind::kObjectArray) {
      Fail(name, "is not an array of numbers");
      return;
    }
    const std::vector<double> vals = v->AsRealArray();
    // The target is a fixed array, so a longer input would run past its end and a shorter one
    // would leave a tail unset. An input of 16 values fails with "has 16 elements, not 32".
    if (vals.size() != static_cast<size_t>(NHIST)) {
      Fail(name, "has " + std::to_string(vals.size()) + " elements, not " + std::to_string(NHIST));
      return;
    }
    std::copy(vals.begin(), vals.end(), out);
  }

  // A member of the tables, read by its kind.
  void operator()(const char* name, const char*, TObjString& out) { Text(name, out); }
  // The non-template overloads win over the template for text lines and arrays, which leaves the
  // scalars to Number.
  void operator()(const char* name, const char*, double (&out)[NHIST]) { Array(name, out); }
  template <class T> void operator()(const char* name, const char*, T& out) { Number(name, out); }

  // Also true when nothing was found, so a caller that needs data must check found() as well.
  bool ok() const { return fError.empty(); }
  int found() const { return fFound; }
  const std::string& error() const { return fError; }

private:
  // Reading goes on after a failure but later ones are dropped, so the message names the first bad
  // member in table order, for example "TZgoRunHeader::fNHist is not a number".
  void Fail(const char* name, const std::string& what)
  {
    if (fError.empty())
      fError = std::string(fRec.ClassName()) + "::" + name + " " + what;
  }

  const TGenericObject& fRec;
  std::string fError;
  int fFound = 0;
};

} // namespace

// The members of each class in stream order, as visit(name, title, member).
template <class Stats, class Visit> void TZgoRunHeaderIO::StatsMembers(Stats& s, Visit&& visit)
{
  // This one table drives the StreamerInfo, the writer and the reader, which keeps the three in
  // step. The names are the keys in the record, and the order matches the declarations in the
  // class. Adding, removing or moving an entry changes the written layout, which in ROOT calls for
  // a new class version.
  visit("fIpSumString", "line 20", s.fIpSumString);
  visit("fIpSum", "sum of the Ip counts of the run", s.fIpSum);
  visit("fScalerClockSumString", "line 21", s.fScalerClockSumString);
  visit("fScalerClockSum", "sum of the 10 kHz clock counts of the scaler module", s.fScalerClockSum);
  visit("fTdcClockSumString", "line 22", s.fTdcClockSumString);
  visit("fTdcClockSum", "sum of the 10 kHz clock counts of the TDC", s.fTdcClockSum);
  visit("fNeventsString", "line 23", s.fNeventsString);
  visit("fNevents", "number of slow-muon events", s.fNevents);
  visit("fTdSumString", "line 24", s.fTdSumString);
  visit("fTdSum", "hits of the muon start detector", s.fTdSum);
  visit("fTdCleanSumString", "line 25", s.fTdCleanSumString);
  visit("fTdCleanSum", "start-detector hits without pre-pile-up", s.fTdCleanSum);
  visit("fTdGoodSumString", "line 26", s.fTdGoodSumString);
  visit("fTdGoodSum", "start-detector hits without pre- and post-pile-up", s.fTdGoodSum);
  visit("fPosSumString", "line 27", s.fPosSumString);
  visit("fPosSum", "hits of each positron detector", s.fPosSum);
  visit("fNPosDetectors", "number of positron detectors", s.fNPosDetectors);
}

template <class Header, class Visit> void TZgoRunHeaderIO::HeaderMembers(Header& h, Visit&& visit)
{
  visit("fRunTitle", "line 00, title", h.fRunTitle);
  visit("fZgoSetup", "line 01, setup", h.fZgoSetup);
  visit("fStartTimeString", "line 03", h.fStartTimeString);
  visit("fStopTimeString", "line 04", h.fStopTimeString);
  visit("fOffsetPPCHistograms", "offset of the post-pile-up-rejected histograms", h.fOffsetPPCHistograms);
  visit("fOffsetPPCHistogramsString", "line 13", h.fOffsetPPCHistogramsString);
  visit("fRunNumber", "run number", h.fRunNumber);
  visit("fRunNumberString", "line 02", h.fRunNumberString);
  visit("fStartTime", "start time, seconds since 1970-01-01 UTC", h.fStartTime);
  visit("fStopTime", "stop time, seconds since 1970-01-01 UTC", h.fStopTime);
  visit("fModeratorHV", "moderator high voltage (kV)", h.fModeratorHV);
  visit("fModeratorHVError", "its error", h.fModeratorHVError);
  visit("fModeratorHVString", "line 05", h.fModeratorHVString);
  visit("fSampleHV", "sample high voltage (kV)", h.fSampleHV);
  visit("fSampleHVError", "its error", h.fSampleHVError);
  visit("fSampleHVString", "line 06", h.fSampleHVString);
  visit("fImpEnergy", "implantation energy (keV)", h.fImpEnergy);
  visit("fImpEnergyString", "line 07", h.fImpEnergyString);
  visit("fSampleTemperature", "sample temperature (K)", h.fSampleTemperature);
  visit("fSampleTemperatureError", "its error", h.fSampleTemperatureError);
  visit("fSampleTemperatureString", "line 08", h.fSampleTemperatureString);
  visit("fSampleBField", "field at the sample (G)", h.fSampleBField);
  visit("fSampleBFieldError", "its error", h.fSampleBFieldError);
  visit("fSampleBFieldString", "line 09", h.fSampleBFieldString);
  visit("fTimeResolution", "time resolution (ns)", h.fTimeResolution);
  visit("fTimeResolutionString", "line 10", h.fTimeResolutionString);
  visit("fNChannels", "channels in one histogram", h.fNChannels);
  visit("fNChannelsString", "line 11", h.fNChannelsString);
  visit("fNHist", "number of histograms", h.fNHist);
  visit("fNHistString", "line 12", h.fNHistString);
  visit("fCuts", "line 14", h.fCuts);
  visit("fModerator", "line 15", h.fModerator);
  visit("fTimeZero", "time zero of each positron detector", h.fTimeZero);
  visit("fTimeZeroString", "line 16", h.fTimeZeroString);
}

namespace
{

// Adds each member to a StreamerInfo, typed by its C++ type.
struct InfoAdder {
  // The visitor is passed as a temporary, so what it adds has to land in an object held by
  // reference.
  TStreamerInfo& info;
  // The member argument of these overloads selects the type name; its value is not read.
  void operator()(const char* name, const char* title, const TObjString&) { info.AddMember(name, "TObjString", title); }
  void operator()(const char* name, const char* title, const double&) { info.AddMember(name, "Double_t", title); }
  void operator()(const char* name, const char* title, const float&) { info.AddMember(name, "Float_t", title); }
  void operator()(const char* name, const char* title, const int&) { info.AddMember(name, "Int_t", title); }
  void operator()(const char* name, const char* title, const uint32_t&) { info.AddMember(name, "UInt_t", title); }
  void operator()(const char* name, const char* title, const double (&)[NHIST])
  {
    // The length makes this one array member of NHIST doubles instead of a single Double_t.
    info.AddMember(name, "Double_t", title, NHIST);
  }
};

// Sets each member in a record.
struct RecordWriter {
  TGenericObject& rec;
  void operator()(const char* name, const char*, const TObjString& v) { rec.Set(name, Line(v)); }
  void operator()(const char* name, const char*, double v) { rec.Set(name, TValue::Real(v)); }
  // Widening a float to double is exact, so the reader's cast back to float returns the same
  // value.
  void operator()(const char* name, const char*, float v) { rec.Set(name, TValue::Real(v)); }
  void operator()(const char* name, const char*, int v) { rec.Set(name, TValue::Int(v)); }
  void operator()(const char* name, const char*, uint32_t v) { rec.Set(name, TValue::UInt(v)); }
  void operator()(const char* name, const char*, const double (&v)[NHIST]) { rec.Set(name, Reals(v)); }
};

} // namespace

TStreamerInfo TZgoRunHeaderIO::StatsStreamerInfo()
{
  TStreamerInfo info("TZgoStats", TZgoStats::kClassVersion);
  info.AddBase("TObject");
  // A default object is enough, because InfoAdder looks at the member types and not at the values.
  const TZgoStats layout;
  StatsMembers(layout, InfoAdder{info});
  return info;
}

TStreamerInfo TZgoRunHeaderIO::HeaderStreamerInfo()
{
  TStreamerInfo info("TZgoRunHeader", TZgoRunHeader::kClassVersion);
  // The complete base description goes in ahead of the members, as ROOT streams the base class
  // part first.
  info.AddBase(StatsStreamerInfo());
  const TZgoRunHeader layout;
  HeaderMembers(layout, InfoAdder{info});
  return info;
}

bool TZgoStats::FillRecord(TGenericObject& rec) const
{
  // The TObject part is not in the member table, so the ID and the bits are carried over
  // separately.
  rec.SetUniqueID(GetUniqueID());
  rec.SetBits(GetBits());
  TZgoRunHeaderIO::StatsMembers(*this, RecordWriter{rec});
  return true;
}

bool TZgoRunHeader::FillRecord(TGenericObject& rec) const
{
  auto stats = std::make_unique<TGenericObject>("TZgoStats", TZgoStats::kClassVersion);
  // The qualified name bypasses virtual dispatch. A plain FillRecord call would select this same
  // override and recurse without end.
  TZgoStats::FillRecord(*stats);
  rec.SetUniqueID(GetUniqueID());
  rec.SetBits(GetBits());
  // Ownership moves to rec and stats is null afterwards, so the base record has to be filled
  // before this step.
  rec.AddBase(std::move(stats));
  TZgoRunHeaderIO::HeaderMembers(*this, RecordWriter{rec});
  return true;
}

std::unique_ptr<TGenericObject> TZgoRunHeaderIO::ToRecord(const TZgoRunHeader& h)
{
  auto rec = std::make_unique<TGenericObject>("TZgoRunHeader", TZgoRunHeader::kClassVersion);
  h.FillRecord(*rec);
  return rec;
}

bool TZgoRunHeaderIO::FromRecord(const rootio::TObject* record, TZgoRunHeader& h, std::string& message)
{
  message.clear();
  // An object that is already a TZgoRunHeader is copied as it is. A null record fails both casts
  // and ends in the message "the object is a null pointer, not a TZgoRunHeader".
  if (const auto* native = dynamic_cast<const TZgoRunHeader*>(record)) {
    h = *native;
    return true;
  }
  const auto* rec = dynamic_cast<const TGenericObject*>(record);
  if (rec == nullptr || std::string(rec->ClassName()) != "TZgoRunHeader") {
    message =
        std::string("the object is a ") + (record ? record->ClassName() : "null pointer") + ", not a TZgoRunHeader";
    return false;
  }

  // Reads into a fresh object, so h is unchanged when a check below fails. Members absent from the
  // record keep their constructor values, for example fNHist at -1.
  TZgoRunHeader out;
  RecordReader r(*rec);
  // Passed as an lvalue, so the visitor is r itself and its error and count can be examined
  // afterwards.
  HeaderMembers(out, r);
  if (!r.ok()) {
    message = r.error();
    return false;
  }
  // Missing members raise no error, so a record without a single known member would otherwise pass
  // as a header full of defaults.
  if (r.found() == 0) {
    message = "the record holds none of the members of TZgoRunHeader (no StreamerInfo of class"
              " version " +
              std::to_string(rec->GetClassVersion()) + " in the file?)";
    return false;
  }

  // The base record is optional: without it the statistics keep their constructor values.
  if (const TGenericObject* stats = rec->GetBase("TZgoStats")) {
    RecordReader s(*stats);
    StatsMembers(out, s);
    if (!s.ok()) {
      message = s.error();
      return false;
    }
  }
  // Members named fUniqueID and fBits take precedence; the record's own ID and bits are the
  // fallback.
  const TValue* id = rec->Find("fUniqueID");
  const TValue* bits = rec->Find("fBits");
  out.SetUniqueID(id ? static_cast<uint32_t>(id->AsUInt()) : rec->GetUniqueID());
  out.SetBits(bits ? static_cast<uint32_t>(bits->AsUInt()) : rec->GetBits());

  h = out;
  return true;
}

namespace
{

// A null result means that the record could not be read as a header. The message text is dropped
// here, because ReadFromFolder runs FromRecord again on the record and obtains it anew.
std::unique_ptr<rootio::TObject> ConvertRecord(TGenericObject& record)
{
  auto header = std::make_unique<TZgoRunHeader>();
  std::string message;
  if (!TZgoRunHeaderIO::FromRecord(&record, *header, message))
    return nullptr; // the reader keeps the record; ReadFromFolder reports why
  return header;
}

// Readers get TZgoRunHeader objects as soon as the library is loaded.
const bool gRegistered = (TZgoRunHeaderIO::Register(), true);

} // namespace

void TZgoRunHeaderIO::Register()
{
  // gRegistered triggers this during static initialisation, possibly before statics of other
  // source files are set up, so the step must not come to depend on them.
  rootio::RegisterRecordConverter("TZgoRunHeader", &ConvertRecord);
}

void TZgoRunHeaderIO::AddStreamerInfos(rootio::TFile& file)
{
  // Both classes need their own entry, since the header's description refers to TZgoStats as its
  // base.
  file.AddStreamerInfo(StatsStreamerInfo());
  file.AddStreamerInfo(HeaderStreamerInfo());
}

bool TZgoRunHeaderIO::ReadFromFolder(const rootio::TFolder& folder, TZgoRunHeader& header, std::string& message,
                                     bool anywhereBelow)
{
  // Through this reference the name lookup finds the search functions declared in TObject.
  const auto& top = static_cast<const rootio::TObject&>(folder);
  // The search goes by object name, which says nothing about the type, hence the casts that
  // follow.
  const rootio::TObject* obj = anywhereBelow ? top.FindObjectAny("TZgoRunHeader") : top.FindObject("TZgoRunHeader");
  if (obj == nullptr) {
    message = "folder " + folder.GetName() + " holds no TZgoRunHeader";
    return false;
  }
  // This is the usual case once ConvertRecord has turned the record into a header.
  if (const auto* native = dynamic_cast<const TZgoRunHeader*>(obj)) {
    header = *native;
    message.clear();
    return true;
  }
  if (const auto* rec = dynamic_cast<const TGenericObject*>(obj)) {
    if (!FromRecord(rec, header, message)) {
      // The right side is built from the old message before the assignment, so the reason from
      // FromRecord ends up after the version prefix.
      message =
          "TZgoRunHeader of class version " + std::to_string(rec->GetClassVersion()) + " cannot be read: " + message;
      return false;
    }
    return true;
  }
  message = std::string("object TZgoRunHeader is of class ") + obj->ClassName();
  return false;
}
