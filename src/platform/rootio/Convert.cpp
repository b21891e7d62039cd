// The library's C++ classes <-> records of their StreamerInfo members.
#include "Streamer.h"

#include "rootio/TFolder.h"
#include "rootio/TGraph.h"
#include "rootio/TH1.h"

namespace rootio
{
namespace detail
{

namespace
{

// Moves an object member out of the record, or returns null. Kind and dynamic type are checked
// before TakeObject runs, so a missing member, a null object or another class leaves the record as
// it was, and the caller may try again with a different T.
template <class T> std::unique_ptr<T> TakeAs(TGenericObject& rec, const std::string& name)
{
  TValue* v = rec.Find(name);
  if (!v || v->kind() != TValue::Kind::kObject || !dynamic_cast<const T*>(v->AsObject()))
    return nullptr;
  return std::unique_ptr<T>(static_cast<T*>(v->TakeObject().release()));
}

// A missing member gives an empty vector, so callers need no presence test but cannot tell "not
// stored" from "no elements".
std::vector<double> Reals(const TGenericObject& rec, const std::string& name)
{
  const TValue* v = rec.Find(name);
  return v ? v->AsRealArray() : std::vector<double>();
}

// Writes id and bits twice: into the record's own fields and as the members fUniqueID and fBits.
// GetObjectBits looks for the members first and falls back to the record's fields, so both copies
// have to agree.
void SetNamed(TGenericObject& r, const TObject& o)
{
  r.SetUniqueID(o.GetUniqueID());
  r.SetBits(o.GetBits());
  r.Set("fUniqueID", TValue::UInt(o.GetUniqueID()));
  r.Set("fBits", TValue::UInt(o.GetBits()));
  r.Set("fName", TValue::String(o.GetName()));
  r.Set("fTitle", TValue::String(o.GetTitle()));
}

void GetObjectBits(const TGenericObject& r, TObject& o)
{
  o.SetUniqueID(uint32_t(r.GetInt("fUniqueID", r.GetUniqueID())));
  o.SetBits(uint32_t(r.GetInt("fBits", r.GetBits())));
}

void PutAttLine(TGenericObject& r, const TAttLine& a)
{
  r.Set("fLineColor", TValue::Int(a.fLineColor));
  r.Set("fLineStyle", TValue::Int(a.fLineStyle));
  r.Set("fLineWidth", TValue::Int(a.fLineWidth));
}
// Each attribute's present value is its own default, so a record without the member keeps what the
// object's constructor set. GetAttFill and GetAttMarker follow the same rule.
void GetAttLine(const TGenericObject& r, TAttLine& a)
{
  a.fLineColor = short(r.GetInt("fLineColor", a.fLineColor));
  a.fLineStyle = short(r.GetInt("fLineStyle", a.fLineStyle));
  a.fLineWidth = short(r.GetInt("fLineWidth", a.fLineWidth));
}
void PutAttFill(TGenericObject& r, const TAttFill& a)
{
  r.Set("fFillColor", TValue::Int(a.fFillColor));
  r.Set("fFillStyle", TValue::Int(a.fFillStyle));
}
void GetAttFill(const TGenericObject& r, TAttFill& a)
{
  a.fFillColor = short(r.GetInt("fFillColor", a.fFillColor));
  a.fFillStyle = short(r.GetInt("fFillStyle", a.fFillStyle));
}
void PutAttMarker(TGenericObject& r, const TAttMarker& a)
{
  r.Set("fMarkerColor", TValue::Int(a.fMarkerColor));
  r.Set("fMarkerStyle", TValue::Int(a.fMarkerStyle));
  r.Set("fMarkerSize", TValue::Real(a.fMarkerSize));
}
void GetAttMarker(const TGenericObject& r, TAttMarker& a)
{
  a.fMarkerColor = short(r.GetInt("fMarkerColor", a.fMarkerColor));
  a.fMarkerStyle = short(r.GetInt("fMarkerStyle", a.fMarkerStyle));
  a.fMarkerSize = ToFloat(r.GetReal("fMarkerSize", a.fMarkerSize));
}

// Builds a flat record: name, title and bits go in beside the axis's own members, with no base
// record added. The member names must match those AxisFromRecord asks for, since a misspelt one
// silently yields a default there.
std::unique_ptr<TGenericObject> AxisRecord(const TAxis& a)
{
  auto r = std::make_unique<TGenericObject>("TAxis", 10);
  SetNamed(*r, a);
  r->Set("fNdivisions", TValue::Int(a.fNdivisions));
  r->Set("fAxisColor", TValue::Int(a.fAxisColor));
  r->Set("fLabelColor", TValue::Int(a.fLabelColor));
  r->Set("fLabelFont", TValue::Int(a.fLabelFont));
  r->Set("fLabelOffset", TValue::Real(a.fLabelOffset));
  r->Set("fLabelSize", TValue::Real(a.fLabelSize));
  r->Set("fTickLength", TValue::Real(a.fTickLength));
  r->Set("fTitleOffset", TValue::Real(a.fTitleOffset));
  r->Set("fTitleSize", TValue::Real(a.fTitleSize));
  r->Set("fTitleColor", TValue::Int(a.fTitleColor));
  r->Set("fTitleFont", TValue::Int(a.fTitleFont));
  r->Set("fNbins", TValue::Int(a.GetNbins()));
  r->Set("fXmin", TValue::Real(a.GetXmin()));
  r->Set("fXmax", TValue::Real(a.GetXmax()));
  r->Set("fXbins", TValue::RealArray(a.GetXbins()));
  r->Set("fFirst", TValue::Int(a.fFirst));
  r->Set("fLast", TValue::Int(a.fLast));
  r->Set("fBits2", TValue::UInt(a.fBits2));
  r->Set("fTimeDisplay", TValue::Bool(a.fTimeDisplay));
  r->Set("fTimeFormat", TValue::String(a.fTimeFormat));
  // The pointers refer to lists the axis still owns; GetLabels gives null when the axis has none.
  r->Set("fLabels", TValue::Borrowed(a.GetLabels()));
  r->Set("fModLabs", TValue::Borrowed(a.GetModifiedLabels()));
  return r;
}

// Starts from the constructor's defaults and overrides what the record holds. The label lists are
// moved out, so r has lost them afterwards and a second conversion would give an axis without
// labels.
std::unique_ptr<TObject> AxisFromRecord(TGenericObject& r)
{
  auto a = std::make_unique<TAxis>();
  GetObjectBits(r, *a);
  a->SetName(r.GetString("fName"));
  a->SetTitle(r.GetString("fTitle"));
  a->fNdivisions = int(r.GetInt("fNdivisions", a->fNdivisions));
  a->fAxisColor = short(r.GetInt("fAxisColor", a->fAxisColor));
  a->fLabelColor = short(r.GetInt("fLabelColor", a->fLabelColor));
  a->fLabelFont = short(r.GetInt("fLabelFont", a->fLabelFont));
  a->fLabelOffset = ToFloat(r.GetReal("fLabelOffset", a->fLabelOffset));
  a->fLabelSize = ToFloat(r.GetReal("fLabelSize", a->fLabelSize));
  a->fTickLength = ToFloat(r.GetReal("fTickLength", a->fTickLength));
  a->fTitleOffset = ToFloat(r.GetReal("fTitleOffset", a->fTitleOffset));
  a->fTitleSize = ToFloat(r.GetReal("fTitleSize", a->fTitleSize));
  a->fTitleColor = short(r.GetInt("fTitleColor", a->fTitleColor));
  a->fTitleFont = short(r.GetInt("fTitleFont", a->fTitleFont));
  std::vector<double> edges = Reals(r, "fXbins");
  int nbins = int(r.GetInt("fNbins", 1));
  // Variable edges count only when there is one more of them than bins: 3 bins need 4 edges.
  // Otherwise the axis is set from nbins, fXmin and fXmax, by default one bin over 0 to 1. The
  // empty() test matters for nbins = -1, where size_t(nbins) + 1 wraps to 0 and would match an
  // empty vector.
  if (!edges.empty() && edges.size() == std::size_t(nbins) + 1)
    a->Set(edges);
  else
    a->Set(nbins, r.GetReal("fXmin", 0.0), r.GetReal("fXmax", 1.0));
  a->fFirst = int(r.GetInt("fFirst", 0));
  a->fLast = int(r.GetInt("fLast", 0));
  a->fBits2 = uint16_t(r.GetInt("fBits2", 0));
  a->fTimeDisplay = r.GetInt("fTimeDisplay", 0) != 0;
  a->fTimeFormat = r.GetString("fTimeFormat");
  // THashList has to be tried first: it is also a TList, so the second test would accept it and
  // clone the entries for nothing. When this test fails the value stays in the record for the next
  // one.
  if (auto labels = TakeAs<THashList>(r, "fLabels")) {
    a->SetLabels(std::move(labels));
  } else if (auto list = TakeAs<TList>(r, "fLabels")) {
    // A plain list is rebuilt as a hash list from clones, because SetLabels is given a THashList;
    // null entries are dropped.
    auto h = std::make_unique<THashList>();
    for (const auto& o : *list)
      if (o)
        h->Add(o->Clone());
    a->SetLabels(std::move(h));
  }
  if (auto mod = TakeAs<TList>(r, "fModLabs"))
    a->SetModifiedLabels(std::move(mod));
  return a;
}

// The class name comes from the object, so HistFromRecord can pick the same class again. Name,
// attributes and bin contents lie flat in this one record.
std::unique_ptr<TGenericObject> HistRecord(const TH1& h)
{
  auto r = std::make_unique<TGenericObject>(h.ClassName(), 0);
  SetNamed(*r, h);
  PutAttLine(*r, h);
  PutAttFill(*r, h);
  PutAttMarker(*r, h);
  r->Set("fNcells", TValue::Int(h.GetNcells()));
  r->Set("fXaxis", TValue::Borrowed(h.GetXaxis()));
  r->Set("fYaxis", TValue::Borrowed(h.GetYaxis()));
  r->Set("fZaxis", TValue::Borrowed(h.GetZaxis()));
  r->Set("fBarOffset", TValue::Int(h.fBarOffset));
  r->Set("fBarWidth", TValue::Int(h.fBarWidth));
  r->Set("fEntries", TValue::Real(h.fEntries));
  r->Set("fTsumw", TValue::Real(h.fTsumw));
  r->Set("fTsumw2", TValue::Real(h.fTsumw2));
  r->Set("fTsumwx", TValue::Real(h.fTsumwx));
  r->Set("fTsumwx2", TValue::Real(h.fTsumwx2));
  r->Set("fMaximum", TValue::Real(h.fMaximum));
  r->Set("fMinimum", TValue::Real(h.fMinimum));
  r->Set("fNormFactor", TValue::Real(h.fNormFactor));
  r->Set("fContour", TValue::RealArray(h.fContour));
  r->Set("fSumw2", TValue::RealArray(h.GetSumw2()));
  r->Set("fOption", TValue::String(h.fOption));
  // fFunctions is a member held by value, so this pointer is valid only as long as the histogram h
  // lives.
  r->Set("fFunctions", TValue::Borrowed(&h.fFunctions));
  // The size written is the length of the buffer, not h.fBufferSize, so the count matches the
  // array in the next member: an fBufferSize of 1000 with an empty buffer is written as 0.
  r->Set("fBufferSize", TValue::Int(int(h.fBuffer.size())));
  r->Set("fBuffer", TValue::RealArray(h.fBuffer));
  r->Set("fBinStatErrOpt", TValue::Int(h.fBinStatErrOpt));
  r->Set("fStatOverflows", TValue::Int(h.fStatOverflows));
  r->Set("fArray", TValue::RealArray(h.GetArray()));
  if (const auto* h2 = dynamic_cast<const TH2*>(&h)) {
    r->Set("fScalefactor", TValue::Real(h2->fScalefactor));
    r->Set("fTsumwy", TValue::Real(h2->fTsumwy));
    r->Set("fTsumwy2", TValue::Real(h2->fTsumwy2));
    r->Set("fTsumwxy", TValue::Real(h2->fTsumwxy));
  }
  return r;
}

// Chooses the class by exact name before touching the record, so a null result leaves r whole.
// FromRecord tests the same six names; a class added to only one of the two lists is not
// converted.
std::unique_ptr<TObject> HistFromRecord(TGenericObject& r)
{
  std::string cls = r.ClassName();
  std::unique_ptr<TH1> h;
  if (cls == "TH1F")
    h = std::make_unique<TH1F>();
  else if (cls == "TH1D")
    h = std::make_unique<TH1D>();
  else if (cls == "TH1I")
    h = std::make_unique<TH1I>();
  else if (cls == "TH2F")
    h = std::make_unique<TH2F>();
  else if (cls == "TH2D")
    h = std::make_unique<TH2D>();
  else if (cls == "TH2I")
    h = std::make_unique<TH2I>();
  else
    return nullptr;
  GetObjectBits(r, *h);
  h->SetName(r.GetString("fName"));
  h->SetTitle(r.GetString("fTitle"));
  GetAttLine(r, *h);
  GetAttFill(r, *h);
  GetAttMarker(r, *h);
  if (auto x = TakeAs<TAxis>(r, "fXaxis"))
    *h->GetXaxis() = std::move(*x);
  if (auto y = TakeAs<TAxis>(r, "fYaxis"))
    *h->GetYaxis() = std::move(*y);
  if (auto z = TakeAs<TAxis>(r, "fZaxis"))
    *h->GetZaxis() = std::move(*z);
  h->fBarOffset = short(r.GetInt("fBarOffset", 0));
  h->fBarWidth = short(r.GetInt("fBarWidth", 1000));
  h->fEntries = r.GetReal("fEntries");
  h->fTsumw = r.GetReal("fTsumw");
  h->fTsumw2 = r.GetReal("fTsumw2");
  h->fTsumwx = r.GetReal("fTsumwx");
  h->fTsumwx2 = r.GetReal("fTsumwx2");
  h->fMaximum = r.GetReal("fMaximum", -1111.0);
  h->fMinimum = r.GetReal("fMinimum", -1111.0);
  h->fNormFactor = r.GetReal("fNormFactor");
  h->fContour = Reals(r, "fContour");
  h->SetSumw2(Reals(r, "fSumw2"));
  h->fOption = r.GetString("fOption");
  // Unlike the graph's list, this one cannot be null: without a stored list the histogram keeps
  // its own.
  if (auto f = TakeAs<TList>(r, "fFunctions"))
    h->fFunctions = std::move(*f);
  h->fBufferSize = int(r.GetInt("fBufferSize", 0));
  h->fBuffer = Reals(r, "fBuffer");
  h->fBinStatErrOpt = int(r.GetInt("fBinStatErrOpt", 0));
  h->fStatOverflows = int(r.GetInt("fStatOverflows", 2));
  // fNcells is written by HistRecord but not read back: SetCells gets the fArray vector alone,
  // once the axes are in place.
  h->SetCells(Reals(r, "fArray"));
  if (auto* h2 = dynamic_cast<TH2*>(h.get())) {
    h2->fScalefactor = r.GetReal("fScalefactor", 1.0);
    h2->fTsumwy = r.GetReal("fTsumwy");
    h2->fTsumwy2 = r.GetReal("fTsumwy2");
    h2->fTsumwxy = r.GetReal("fTsumwxy");
  }
  return h;
}

std::unique_ptr<TGenericObject> GraphRecord(const TGraph& g)
{
  auto r = std::make_unique<TGenericObject>(g.ClassName(), 0);
  SetNamed(*r, g);
  PutAttLine(*r, g);
  PutAttFill(*r, g);
  PutAttMarker(*r, g);
  r->Set("fNpoints", TValue::Int(g.GetN()));
  r->Set("fX", TValue::RealArray(g.GetX()));
  r->Set("fY", TValue::RealArray(g.GetY()));
  r->Set("fFunctions", TValue::Borrowed(g.GetListOfFunctions()));
  r->Set("fHistogram", TValue::Borrowed(g.GetHistogram()));
  r->Set("fMinimum", TValue::Real(g.fMinimum));
  r->Set("fMaximum", TValue::Real(g.fMaximum));
  if (const auto* ge = dynamic_cast<const TGraphErrors*>(&g)) {
    r->Set("fEX", TValue::RealArray(ge->GetEX()));
    r->Set("fEY", TValue::RealArray(ge->GetEY()));
  }
  return r;
}

std::unique_ptr<TObject> GraphFromRecord(TGenericObject& r)
{
  std::string cls = r.ClassName();
  std::unique_ptr<TGraph> g;
  if (cls == "TGraph")
    g = std::make_unique<TGraph>();
  else if (cls == "TGraphErrors")
    g = std::make_unique<TGraphErrors>();
  else
    return nullptr;
  GetObjectBits(r, *g);
  g->SetName(r.GetString("fName"));
  g->SetTitle(r.GetString("fTitle"));
  GetAttLine(r, *g);
  GetAttFill(r, *g);
  GetAttMarker(r, *g);
  g->SetPoints(Reals(r, "fX"), Reals(r, "fY"));
  if (auto* ge = dynamic_cast<TGraphErrors*>(g.get()))
    ge->SetErrors(Reals(r, "fEX"), Reals(r, "fEY"));
  // A missing or mismatched object makes TakeAs return null, which is passed on here, so both
  // setters have to accept null. A stored histogram that is no TH1F counts as mismatched.
  g->SetListOfFunctions(TakeAs<TList>(r, "fFunctions"));
  g->SetHistogram(TakeAs<TH1F>(r, "fHistogram"));
  g->fMinimum = r.GetReal("fMinimum", -1111.0);
  g->fMaximum = r.GetReal("fMaximum", -1111.0);
  return g;
}

std::unique_ptr<TGenericObject> FolderRecord(const TFolder& f)
{
  auto r = std::make_unique<TGenericObject>("TFolder", 1);
  SetNamed(*r, f);
  r->Set("fFolders", TValue::Borrowed(f.GetListOfFolders()));
  r->Set("fIsOwner", TValue::Bool(f.IsOwner()));
  return r;
}

// Asks for TCollection, not TList, so the list keeps the collection class it was stored with. A
// record without fIsOwner gives a folder that is not the owner.
std::unique_ptr<TObject> FolderFromRecord(TGenericObject& r)
{
  auto f = std::make_unique<TFolder>(r.GetString("fName"), r.GetString("fTitle"));
  GetObjectBits(r, *f);
  f->SetListOfFolders(TakeAs<TCollection>(r, "fFolders"));
  f->SetOwner(r.GetInt("fIsOwner", 0) != 0);
  return f;
}

} // namespace

// Tests by dynamic_cast, so derived classes are covered: a TH2 goes through HistRecord, a
// TGraphErrors through GraphRecord. Null means there is no converter for the class. The result is
// built with pointers into obj (axes, lists, histogram), so keep obj alive and unchanged while it
// is in use.
std::unique_ptr<TGenericObject> ToRecord(const TObject& obj)
{
  if (const auto* h = dynamic_cast<const TH1*>(&obj))
    return HistRecord(*h);
  if (const auto* a = dynamic_cast<const TAxis*>(&obj))
    return AxisRecord(*a);
  if (const auto* g = dynamic_cast<const TGraph*>(&obj))
    return GraphRecord(*g);
  if (const auto* f = dynamic_cast<const TFolder*>(&obj))
    return FolderRecord(*f);
  return nullptr;
}

// Tests the exact class name, unlike ToRecord, so a class derived from TH1F is not cut down to a
// TH1F. Null is decided before any member is taken out, which lets ObjectReader::Convert return
// the untouched record instead. After a success rec has lost the objects moved into the result.
std::unique_ptr<TObject> FromRecord(TGenericObject& rec)
{
  std::string cls = rec.ClassName();
  if (cls == "TAxis")
    return AxisFromRecord(rec);
  if (cls == "TH1F" || cls == "TH1D" || cls == "TH1I" || cls == "TH2F" || cls == "TH2D" || cls == "TH2I")
    return HistFromRecord(rec);
  if (cls == "TGraph" || cls == "TGraphErrors")
    return GraphFromRecord(rec);
  if (cls == "TFolder")
    return FolderFromRecord(rec);
  return nullptr;
}

// Makes an empty object for a class name: a native one for the names listed, else a record when
// the registry knows a layout for writing, else null.
std::unique_ptr<TObject> NewObject(const std::string& cls, const InfoRegistry& reg)
{
  if (cls == "TObject")
    return std::make_unique<TObject>();
  if (cls == "TNamed")
    return std::make_unique<TNamed>();
  if (cls == "TObjString")
    return std::make_unique<TObjString>();
  if (cls == "TList" || cls == "TCollection" || cls == "TSeqCollection")
    return std::make_unique<TList>();
  if (cls == "THashList")
    return std::make_unique<THashList>();
  if (cls == "TObjArray")
    return std::make_unique<TObjArray>();
  if (cls == "TFolder")
    return std::make_unique<TFolder>();
  if (cls == "TAxis")
    return std::make_unique<TAxis>();
  if (cls == "TDatime")
    return std::make_unique<TDatime>(0u);
  if (cls == "TH1F")
    return std::make_unique<TH1F>();
  if (cls == "TH1D")
    return std::make_unique<TH1D>();
  if (cls == "TGraph")
    return std::make_unique<TGraph>();
  if (cls == "TGraphErrors")
    return std::make_unique<TGraphErrors>();
  // FindForWriting looks at user and built-in infos but not at those read from a file, so a class
  // known from the file alone gives null here.
  if (const TStreamerInfo* info = reg.FindForWriting(cls))
    return std::make_unique<TGenericObject>(cls, info->GetClassVersion());
  return nullptr;
}

} // namespace detail
} // namespace rootio
