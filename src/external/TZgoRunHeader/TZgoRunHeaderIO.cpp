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

// Makes a heap copy of the text and hands its ownership to the TValue, so the record stays valid
// after the header object is gone. RecordReader::Text tries this form first.
TValue Line(const TObjString& s)
{
  return TValue::Object(std::make_unique<TObjString>(s));
}

// Copies exactly NHIST values, so v must point to an array at least that long. RecordReader::Array
// insists on the same length when the record is read back.
TValue Reals(const double* v)
{
  return TValue::RealArray(std::vector<double>(v, v + NHIST));
}

// Reads the members of one record by name; remembers the first problem.
class RecordReader
{
public:
  // Keeps a reference, so the record must outlive the reader. FromRecord uses one reader for the
  // header and a second one for the TZgoStats base, each with its own count and error.
  explicit RecordReader(const TGenericObject& rec) : fRec(rec) {}

  // Accepts a line in three forms: a TObjString, a generic record of class TObjString, or a plain
  // string value. A name the record does not have leaves out untouched and is no error.
  void Text(const char* name, TObjString& out)
  {
    const TValue* v = fRec.Get(name);
    if (!v)
      return;
    // Counted before the type is checked, so a member of the wrong type still counts as found and
    // is reported through Fail instead.
    ++fFound;
    // AsObject is called for object values only. With a null obj both casts below give null, and a
    // plain string value reaches the last test.
    const rootio::TObject* obj = v->kind() == TValue::Kind::kObject ? v->AsObject() : nullptr;
    if (const auto* s = dynamic_cast<const TObjString*>(obj)) {
      out.SetString(s->GetString());
    } else if (const auto* g = dynamic_cast<const TGenericObject*>(obj);
               g && std::string(g->ClassName()) == "TObjString") {
      // A generic TObjString keeps its text in the member fString, so the line is fetched from
      // there.
      out.SetString(g->GetString("fString"));
    } else if (v->kind() == TValue::Kind::kString) {
      out.SetString(v->AsString());
    } else {
      Fail(name, "is not a text line");
    }
  }

  // Same contract as Text: an absent name keeps the value out already has, and a value of the
  // wrong type is recorded as an error and leaves out unchanged.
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
    // The floating-point test has to come first, because std::is_signed_v is also true for float
    // and double; the other order would send them through AsInt and lose the fraction.
    if constexpr (std::is_floating_point_v<T>)
      out = static_cast<T>(v->AsReal());
    else if constexpr (std::is_signed_v<T>)
      out = static_cast<T>(v->AsInt());
    else
      out = static_cast<T>(v->AsUInt());
  }

  // Copies all NHIST values or none: out must have room for NHIST doubles and keeps its old
  // contents if the name is absent or a check fails.
  void Array(const char* name, double* out)
  {
    const TValue* v = fRec.Get(name);
    if (!v)
      return;
    ++fFound;
    // Arrays of strings and of objects are turned away by kind before AsRealArray is asked for
    // numbers.
    if (!v->IsArray() || v->kind() == TValue::Kind::kStringArray || v->kind() == TValue::Kind::kObjectArray) {
      Fail(name, "is not an array of numbers");
      return;
    }
    const std::vector<double> vals = v->AsRealArray();
    // The length must match exactly. A longer array would run past the end of out, and a shorter
    // one would leave old values in its tail.
    if (vals.size() != static_cast<size_t>(NHIST)) {
      Fail(name, "has " + std::to_string(vals.size()) + " elements, not " + std::to_string(NHIST));
      return;
    }
    std::copy(vals.begin(), vals.end(), out);
  }

  // True until the first Fail. The text Fail builds contains at least "::", so an empty string can
  // stand for "no error".
  bool ok() const { return fError.empty(); }
  int found() const { return fFound; }
  const std::string& error() const { return fError; }

private:
  // Keeps the first problem only; reading goes on, and the caller checks ok() once after the last
  // member. A text is built like "TZgoRunHeader::fRunNumber is not a number".
  void Fail(const char* name, const std::string& what)
  {
    if (fError.empty())
      fError = std::string(fRec.ClassName()) + "::" + name + " " + what;
  }

  const TGenericObject& fRec;
  std::string fError;
  // Number of names present in the record, including those whose value was then refused.
  int fFound = 0;
};

} // namespace

// Describes the layout that TZgoStats::FillRecord writes. Names, types and order agree with it
// line by line, so a new member must be added here, in FillRecord and in FromRecord together.
TStreamerInfo TZgoRunHeaderIO::StatsStreamerInfo()
{
  TStreamerInfo info("TZgoStats", TZgoStats::kClassVersion);
  info.AddBase("TObject");
  info.AddMember("fIpSumString", "TObjString", "line 20");
  info.AddMember("fIpSum", "Double_t", "sum of the Ip counts of the run");
  info.AddMember("fScalerClockSumString", "TObjString", "line 21");
  info.AddMember("fScalerClockSum", "Double_t", "sum of the 10 kHz clock counts of the scaler module");
  info.AddMember("fTdcClockSumString", "TObjString", "line 22");
  info.AddMember("fTdcClockSum", "Double_t", "sum of the 10 kHz clock counts of the TDC");
  info.AddMember("fNeventsString", "TObjString", "line 23");
  info.AddMember("fNevents", "Double_t", "number of slow-muon events");
  info.AddMember("fTdSumString", "TObjString", "line 24");
  info.AddMember("fTdSum", "Double_t", "hits of the muon start detector");
  info.AddMember("fTdCleanSumString", "TObjString", "line 25");
  info.AddMember("fTdCleanSum", "Double_t", "start-detector hits without pre-pile-up");
  info.AddMember("fTdGoodSumString", "TObjString", "line 26");
  info.AddMember("fTdGoodSum", "Double_t", "start-detector hits without pre- and post-pile-up");
  info.AddMember("fPosSumString", "TObjString", "line 27");
  // The last argument is the array length and must stay equal to the number of values Reals
  // copies.
  info.AddMember("fPosSum", "Double_t", "hits of each positron detector", NHIST);
  info.AddMember("fNPosDetectors", "Int_t", "number of positron detectors");
  return info;
}

// The counterpart of TZgoRunHeader::FillRecord, with the same names in the same order. The titles
// are descriptive text; FromRecord finds members by name.
TStreamerInfo TZgoRunHeaderIO::HeaderStreamerInfo()
{
  TStreamerInfo info("TZgoRunHeader", TZgoRunHeader::kClassVersion);
  // The statistics are described as a base class and not as members of the header, just as
  // FillRecord attaches them with AddBase.
  info.AddBase(StatsStreamerInfo());
  info.AddMember("fRunTitle", "TObjString", "line 00, title");
  info.AddMember("fZgoSetup", "TObjString", "line 01, setup");
  info.AddMember("fStartTimeString", "TObjString", "line 03");
  info.AddMember("fStopTimeString", "TObjString", "line 04");
  info.AddMember("fOffsetPPCHistograms", "UInt_t", "offset of the post-pile-up-rejected histograms");
  info.AddMember("fOffsetPPCHistogramsString", "TObjString", "line 13");
  info.AddMember("fRunNumber", "UInt_t", "run number");
  info.AddMember("fRunNumberString", "TObjString", "line 02");
  info.AddMember("fStartTime", "UInt_t", "start time, seconds since 1970-01-01 UTC");
  info.AddMember("fStopTime", "UInt_t", "stop time, seconds since 1970-01-01 UTC");
  info.AddMember("fModeratorHV", "Float_t", "moderator high voltage (kV)");
  info.AddMember("fModeratorHVError", "Float_t", "its error");
  info.AddMember("fModeratorHVString", "TObjString", "line 05");
  info.AddMember("fSampleHV", "Float_t", "sample high voltage (kV)");
  info.AddMember("fSampleHVError", "Float_t", "its error");
  info.AddMember("fSampleHVString", "TObjString", "line 06");
  info.AddMember("fImpEnergy", "Float_t", "implantation energy (keV)");
  info.AddMember("fImpEnergyString", "TObjString", "line 07");
  info.AddMember("fSampleTemperature", "Float_t", "sample temperature (K)");
  info.AddMember("fSampleTemperatureError", "Float_t", "its error");
  info.AddMember("fSampleTemperatureString", "TObjString", "line 08");
  info.AddMember("fSampleBField", "Float_t", "field at the sample (G)");
  info.AddMember("fSampleBFieldError", "Float_t", "its error");
  info.AddMember("fSampleBFieldString", "TObjString", "line 09");
  info.AddMember("fTimeResolution", "Float_t", "time resolution (ns)");
  info.AddMember("fTimeResolutionString", "TObjString", "line 10");
  info.AddMember("fNChannels", "Int_t", "channels in one histogram");
  info.AddMember("fNChannelsString", "TObjString", "line 11");
  info.AddMember("fNHist", "Int_t", "number of histograms");
  info.AddMember("fNHistString", "TObjString", "line 12");
  info.AddMember("fCuts", "TObjString", "line 14");
  info.AddMember("fModerator", "TObjString", "line 15");
  info.AddMember("fTimeZero", "Double_t", "time zero of each positron detector", NHIST);
  info.AddMember("fTimeZeroString", "TObjString", "line 16");
  return info;
}

// Stores each text line next to the number that belongs to it. Both are copied as they stand: no
// number is derived from its line here, so the two agree only as far as the object already does.
// The result is true in every case.
bool TZgoStats::FillRecord(TGenericObject& rec) const
{
  rec.SetUniqueID(GetUniqueID());
  rec.SetBits(GetBits());
  rec.Set("fIpSumString", Line(fIpSumString));
  rec.Set("fIpSum", TValue::Real(fIpSum));
  rec.Set("fScalerClockSumString", Line(fScalerClockSumString));
  rec.Set("fScalerClockSum", TValue::Real(fScalerClockSum));
  rec.Set("fTdcClockSumString", Line(fTdcClockSumString));
  rec.Set("fTdcClockSum", TValue::Real(fTdcClockSum));
  rec.Set("fNeventsString", Line(fNeventsString));
  rec.Set("fNevents", TValue::Real(fNevents));
  rec.Set("fTdSumString", Line(fTdSumString));
  rec.Set("fTdSum", TValue::Real(fTdSum));
  rec.Set("fTdCleanSumString", Line(fTdCleanSumString));
  rec.Set("fTdCleanSum", TValue::Real(fTdCleanSum));
  rec.Set("fTdGoodSumString", Line(fTdGoodSumString));
  rec.Set("fTdGoodSum", TValue::Real(fTdGoodSum));
  rec.Set("fPosSumString", Line(fPosSumString));
  rec.Set("fPosSum", Reals(fPosSum));
  rec.Set("fNPosDetectors", TValue::Int(fNPosDetectors));
  return true;
}

// Puts the inherited statistics into a nested TZgoStats record and the header's own members
// directly into rec. FromRecord depends on this split, since it looks for the statistics in the
// base record.
bool TZgoRunHeader::FillRecord(TGenericObject& rec) const
{
  auto stats = std::make_unique<TGenericObject>("TZgoStats", TZgoStats::kClassVersion);
  // The class name in the call is needed: a plain FillRecord here would mean this very method and
  // recurse without end.
  TZgoStats::FillRecord(*stats);
  // The id and status bits are set on the outer record as well as on the base, because FromRecord
  // takes them from the outer one.
  rec.SetUniqueID(GetUniqueID());
  rec.SetBits(GetBits());
  // The base record gives up ownership here, so it has to be filled before this line; stats is
  // null afterwards.
  rec.AddBase(std::move(stats));
  rec.Set("fRunTitle", Line(fRunTitle));
  rec.Set("fZgoSetup", Line(fZgoSetup));
  rec.Set("fStartTimeString", Line(fStartTimeString));
  rec.Set("fStopTimeString", Line(fStopTimeString));
  rec.Set("fOffsetPPCHistograms", TValue::UInt(fOffsetPPCHistograms));
  rec.Set("fOffsetPPCHistogramsString", Line(fOffsetPPCHistogramsString));
  rec.Set("fRunNumber", TValue::UInt(fRunNumber));
  rec.Set("fRunNumberString", Line(fRunNumberString));
  rec.Set("fStartTime", TValue::UInt(fStartTime));
  rec.Set("fStopTime", TValue::UInt(fStopTime));
  rec.Set("fModeratorHV", TValue::Real(fModeratorHV));
  rec.Set("fModeratorHVError", TValue::Real(fModeratorHVError));
  rec.Set("fModeratorHVString", Line(fModeratorHVString));
  rec.Set("fSampleHV", TValue::Real(fSampleHV));
  rec.Set("fSampleHVError", TValue::Real(fSampleHVError));
  rec.Set("fSampleHVString", Line(fSampleHVString));
  rec.Set("fImpEnergy", TValue::Real(fImpEnergy));
  rec.Set("fImpEnergyString", Line(fImpEnergyString));
  rec.Set("fSampleTemperature", TValue::Real(fSampleTemperature));
  rec.Set("fSampleTemperatureError", TValue::Real(fSampleTemperatureError));
  rec.Set("fSampleTemperatureString", Line(fSampleTemperatureString));
  rec.Set("fSampleBField", TValue::Real(fSampleBField));
  rec.Set("fSampleBFieldError", TValue::Real(fSampleBFieldError));
  rec.Set("fSampleBFieldString", Line(fSampleBFieldString));
  rec.Set("fTimeResolution", TValue::Real(fTimeResolution));
  rec.Set("fTimeResolutionString", Line(fTimeResolutionString));
  rec.Set("fNChannels", TValue::Int(fNChannels));
  rec.Set("fNChannelsString", Line(fNChannelsString));
  rec.Set("fNHist", TValue::Int(fNHist));
  rec.Set("fNHistString", Line(fNHistString));
  rec.Set("fCuts", Line(fCuts));
  rec.Set("fModerator", Line(fModerator));
  rec.Set("fTimeZero", Reals(fTimeZero));
  rec.Set("fTimeZeroString", Line(fTimeZeroString));
  return true;
}

// Builds a record that the caller owns. FromRecord is the way back.
std::unique_ptr<TGenericObject> TZgoRunHeaderIO::ToRecord(const TZgoRunHeader& h)
{
  auto rec = std::make_unique<TGenericObject>("TZgoRunHeader", TZgoRunHeader::kClassVersion);
  h.FillRecord(*rec);
  return rec;
}

// Accepts a real TZgoRunHeader or a generic record of that class. On failure it returns false with
// the reason in message and leaves h as it was; on success message is empty.
bool TZgoRunHeaderIO::FromRecord(const rootio::TObject* record, TZgoRunHeader& h, std::string& message)
{
  message.clear();
  // A cast of a null pointer gives null, so a null record passes both casts and ends in the error
  // text below.
  if (const auto* native = dynamic_cast<const TZgoRunHeader*>(record)) {
    h = *native;
    return true;
  }
  const auto* rec = dynamic_cast<const TGenericObject*>(record);
  // The class name is compared exactly, so a generic record of another class is refused even if
  // its members have the same names.
  if (rec == nullptr || std::string(rec->ClassName()) != "TZgoRunHeader") {
    message =
        std::string("the object is a ") + (record ? record->ClassName() : "null pointer") + ", not a TZgoRunHeader";
    return false;
  }

  // Everything is read into a local object first, so an error halfway cannot leave h half filled.
  // Members the record lacks keep the values a new TZgoRunHeader has.
  TZgoRunHeader out;
  RecordReader r(*rec);
  r.Text("fRunTitle", out.fRunTitle);
  r.Text("fZgoSetup", out.fZgoSetup);
  r.Text("fStartTimeString", out.fStartTimeString);
  r.Text("fStopTimeString", out.fStopTimeString);
  r.Number("fOffsetPPCHistograms", out.fOffsetPPCHistograms);
  r.Text("fOffsetPPCHistogramsString", out.fOffsetPPCHistogramsString);
  r.Number("fRunNumber", out.fRunNumber);
  r.Text("fRunNumberString", out.fRunNumberString);
  r.Number("fStartTime", out.fStartTime);
  r.Number("fStopTime", out.fStopTime);
  r.Number("fModeratorHV", out.fModeratorHV);
  r.Number("fModeratorHVError", out.fModeratorHVError);
  r.Text("fModeratorHVString", out.fModeratorHVString);
  r.Number("fSampleHV", out.fSampleHV);
  r.Number("fSampleHVError", out.fSampleHVError);
  r.Text("fSampleHVString", out.fSampleHVString);
  r.Number("fImpEnergy", out.fImpEnergy);
  r.Text("fImpEnergyString", out.fImpEnergyString);
  r.Number("fSampleTemperature", out.fSampleTemperature);
  r.Number("fSampleTemperatureError", out.fSampleTemperatureError);
  r.Text("fSampleTemperatureString", out.fSampleTemperatureString);
  r.Number("fSampleBField", out.fSampleBField);
  r.Number("fSampleBFieldError", out.fSampleBFieldError);
  r.Text("fSampleBFieldString", out.fSampleBFieldString);
  r.Number("fTimeResolution", out.fTimeResolution);
  r.Text("fTimeResolutionString", out.fTimeResolutionString);
  r.Number("fNChannels", out.fNChannels);
  r.Text("fNChannelsString", out.fNChannelsString);
  r.Number("fNHist", out.fNHist);
  r.Text("fNHistString", out.fNHistString);
  r.Text("fCuts", out.fCuts);
  r.Text("fModerator", out.fModerator);
  r.Array("fTimeZero", out.fTimeZero);
  r.Text("fTimeZeroString", out.fTimeZeroString);
  if (!r.ok()) {
    message = r.error();
    return false;
  }
  // Absent members are accepted one by one, but a record with none of them would yield a header of
  // pure defaults. One member is enough to pass; those in the TZgoStats base do not count here.
  if (r.found() == 0) {
    message = "the record holds none of the members of TZgoRunHeader (no StreamerInfo of class"
              " version " +
              std::to_string(rec->GetClassVersion()) + " in the file?)";
    return false;
  }

  // The base is optional: without it the statistics keep their defaults. If it is there, one
  // member of the wrong type makes the whole read fail.
  if (const TGenericObject* stats = rec->GetBase("TZgoStats")) {
    RecordReader s(*stats);
    s.Text("fIpSumString", out.fIpSumString);
    s.Number("fIpSum", out.fIpSum);
    s.Text("fScalerClockSumString", out.fScalerClockSumString);
    s.Number("fScalerClockSum", out.fScalerClockSum);
    s.Text("fTdcClockSumString", out.fTdcClockSumString);
    s.Number("fTdcClockSum", out.fTdcClockSum);
    s.Text("fNeventsString", out.fNeventsString);
    s.Number("fNevents", out.fNevents);
    s.Text("fTdSumString", out.fTdSumString);
    s.Number("fTdSum", out.fTdSum);
    s.Text("fTdCleanSumString", out.fTdCleanSumString);
    s.Number("fTdCleanSum", out.fTdCleanSum);
    s.Text("fTdGoodSumString", out.fTdGoodSumString);
    s.Number("fTdGoodSum", out.fTdGoodSum);
    s.Text("fPosSumString", out.fPosSumString);
    s.Array("fPosSum", out.fPosSum);
    s.Number("fNPosDetectors", out.fNPosDetectors);
    if (!s.ok()) {
      message = s.error();
      return false;
    }
  }
  // Values named fUniqueID and fBits in the record take precedence; otherwise the id and bits set
  // on the record itself are used, which is where FillRecord puts them.
  const TValue* id = rec->Find("fUniqueID");
  const TValue* bits = rec->Find("fBits");
  out.SetUniqueID(id ? static_cast<uint32_t>(id->AsUInt()) : rec->GetUniqueID());
  out.SetBits(bits ? static_cast<uint32_t>(bits->AsUInt()) : rec->GetBits());

  // The only assignment from a generic record to h, reached after all checks have passed.
  h = out;
  return true;
}

namespace
{

// Adapter with the signature the converter registry expects. The error text is dropped here;
// ReadFromFolder gets it again by calling FromRecord on the record that was kept.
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

// Called by the initialiser of gRegistered, so it runs during static initialisation and must not
// rely on objects set up later in the program.
void TZgoRunHeaderIO::Register()
{
  rootio::RegisterRecordConverter("TZgoRunHeader", &ConvertRecord);
}

// Adds both descriptions, base class first, because the header's layout refers to TZgoStats and a
// file needs both to describe a header record.
void TZgoRunHeaderIO::AddStreamerInfos(rootio::TFile& file)
{
  file.AddStreamerInfo(StatsStreamerInfo());
  file.AddStreamerInfo(HeaderStreamerInfo());
}

// Handles both things that can be stored under this name: a converted header or a record the
// converter refused. In each failing case header keeps its contents and message says why.
bool TZgoRunHeaderIO::ReadFromFolder(const rootio::TFolder& folder, TZgoRunHeader& header, std::string& message)
{
  // The cast calls FindObject through the TObject interface of the folder.
  const rootio::TObject* obj = static_cast<const rootio::TObject&>(folder).FindObject("TZgoRunHeader");
  if (obj == nullptr) {
    message = "folder " + folder.GetName() + " holds no TZgoRunHeader";
    return false;
  }
  // The normal case once the converter is registered: the object is already a TZgoRunHeader and is
  // copied, so the folder keeps its own.
  if (const auto* native = dynamic_cast<const TZgoRunHeader*>(obj)) {
    header = *native;
    message.clear();
    return true;
  }
  // Still a generic record, so FromRecord is run here to read it or to obtain the reason, which is
  // then prefixed with the class version.
  if (const auto* rec = dynamic_cast<const TGenericObject*>(obj)) {
    if (!FromRecord(rec, header, message)) {
      message =
          "TZgoRunHeader of class version " + std::to_string(rec->GetClassVersion()) + " cannot be read: " + message;
      return false;
    }
    return true;
  }
  // An object was found under the name, but it is neither a header nor a generic record.
  message = std::string("object TZgoRunHeader is of class ") + obj->ClassName();
  return false;
}
