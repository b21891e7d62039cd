// Writing objects: the core classes by hand, every other class member-wise
// from the StreamerInfo that describes it.
#include "Streamer.h"

#include "rootio/TFolder.h"
#include "rootio/TGraph.h"
#include "rootio/TH1.h"

#include <cmath>
#include <cstdlib>

namespace rootio
{
namespace detail
{

namespace
{

// WriteObject fails once its nesting goes beyond this many levels, which also stops a chain of
// objects that leads back to itself.
constexpr int kMaxDepth = 100;
// In ROOT's format this bit tells a reader that a process id follows the TObject header, so
// WriteTObject masks it out.
constexpr uint32_t kIsReferenced = 0x10;
// Marks an element whose title starts with a "[min,max,nbits]" range. GetWRange ignores titles
// without it, and WriteStreamerElement keeps only this bit of an element's bits.
constexpr uint32_t kHasRange = 0x40;

bool IsTArrayName(const std::string& n)
{
  return n == "TArrayD" || n == "TArrayF" || n == "TArrayI" || n == "TArrayS" || n == "TArrayC" || n == "TArrayL" ||
         n == "TArrayL64";
}

// Any name not tested here, TArrayL and TArrayL64 included, comes out as kLong64, so callers check
// IsTArrayName first.
int TArrayType(const std::string& n)
{
  if (n == "TArrayD")
    return kDouble;
  if (n == "TArrayF")
    return kFloat;
  if (n == "TArrayI")
    return kInt;
  if (n == "TArrayS")
    return kShort;
  if (n == "TArrayC")
    return kChar;
  return kLong64;
}

// Strips trailing stars and blanks to get a class name from a member type: "TFoo *" becomes
// "TFoo".
std::string Bare(const std::string& t)
{
  std::string s = t;
  while (!s.empty() && (s.back() == '*' || s.back() == ' '))
    s.pop_back();
  return s;
}

// How a kDouble32 or kFloat16 value is packed. With scaled set it becomes an integer counted from
// xmin in steps of 1/factor. Otherwise nbits is the requested mantissa width, and 0 means that no
// width was given.
struct WRange {
  double xmin = 0, factor = 0;
  int nbits = 0;
  bool scaled = false;
};

// Reads the range from the start of the title. "[0,10,8]" gives xmin 0, nbits 8 and factor 256/10
// = 25.6; without the third number the factor uses 32 bits but r.nbits stays 0. "[0,0,14]" has no
// usable interval, so scaled stays false and only the mantissa width of 14 is returned.
WRange GetWRange(const TStreamerElement& el)
{
  WRange r;
  if (!(el.GetBits() & kHasRange))
    return r;
  std::string t = el.GetTitle();
  std::size_t p = t.find_first_not_of(' ');
  if (p == std::string::npos || t[p] != '[')
    return r;
  std::size_t q = t.find(']', p);
  std::size_t c1 = t.find(',', p);
  if (q == std::string::npos || c1 == std::string::npos || c1 > q)
    return r;
  std::size_t c2 = t.find(',', c1 + 1);
  double a = std::strtod(t.c_str() + p + 1, nullptr);
  double b = std::strtod(t.c_str() + c1 + 1, nullptr);
  int nbits = 32;
  if (c2 != std::string::npos && c2 < q) {
    nbits = std::atoi(t.c_str() + c2 + 1);
    // A width outside 2 to 32 counts as 32, which also keeps the shift by nbits below within the
    // type.
    if (nbits < 2 || nbits > 32)
      nbits = 32;
    r.nbits = nbits;
  }
  if (a < b) {
    r.scaled = true;
    r.xmin = a;
    double bigint = nbits < 32 ? double(1u << nbits) : double(0xffffffffu);
    r.factor = bigint / (b - a);
  }
  return r;
}

// Writes a float as one exponent byte and a 16-bit word holding the rounded mantissa, with the
// sign just above it. With 12 bits, -1.5 has exponent 127 and mantissa 0x800, and the sign adds
// 0x2000, so the output is 127 and 0x2800.
void WriteNbits(WBuffer& b, float f, int nbits)
{
  uint32_t i;
  std::memcpy(&i, &f, 4);
  uint32_t theExp = (0x7f800000u & i) >> 23;
  // Takes one mantissa bit more than is kept, so that adding one and halving rounds to nearest.
  uint32_t theMan = ((1u << (nbits + 1)) - 1) & (i >> (23 - nbits - 1));
  theMan++;
  theMan = theMan >> 1;
  // Rounding up can carry into the bit above the mantissa. The result is then held at the largest
  // mantissa, and the exponent is left alone.
  if (theMan & (1u << nbits))
    theMan = (1u << nbits) - 1;
  if (f < 0)
    theMan |= 1u << (nbits + 1);
  b.U8(uint8_t(theExp));
  b.U16(uint16_t(theMan));
}

} // namespace

void ObjectWriter::WriteTObject(uint32_t uniqueID, uint32_t bits)
{
  // The TObject part is a bare version number and two words with no byte count, unlike the other
  // versioned classes written here.
  fBuf.I16(1);
  fBuf.U32(uniqueID);
  fBuf.U32(bits & ~kIsReferenced); // no process ids are written
}

// Writes a pointer slot: a zero word for null, otherwise a byte count, a class tag and the object.
// Only classes are remembered, so an object reached through two pointers is written twice. When it
// returns false the byte count is still open and the buffer holds a partial object.
bool ObjectWriter::WriteObjectAny(const TObject* obj)
{
  if (!obj) {
    fBuf.U32(0);
    return true;
  }
  std::string cls = obj->ClassName();
  std::size_t cnt = fBuf.BeginByteCount();
  auto it = fClassTags.find(cls);
  if (it != fClassTags.end()) {
    fBuf.U32(uint32_t(kClassMask | it->second));
  } else {
    // A class tag refers to the position of its kNewClassTag word, so the position must be taken
    // before that word is written.
    uint64_t tag = fBuf.TagPos(fBuf.Pos()) + kMapOffset;
    // A larger offset would collide with the mask bit. Such a class is not remembered, and its
    // name is spelled out again next time.
    if (tag < kClassMask)
      fClassTags[cls] = tag;
    fBuf.U32(kNewClassTag);
    fBuf.CString(cls);
  }
  if (!WriteObject(*obj))
    return false;
  fBuf.EndByteCount(cnt);
  return true;
}

// Chooses the layout from the class. Names with a fixed layout come first, then the collections
// and descriptions recognised by cast, and whatever is left is turned into a record and written by
// WriteRecord. Pointer slots and embedded members both come through here, so the depth check
// covers every kind of nesting.
bool ObjectWriter::WriteObject(const TObject& obj)
{
  if (++fDepth > kMaxDepth) {
    // The guard does not exist yet on this path, so the count is lowered by hand.
    --fDepth;
    return Fail("objects nested too deeply to write");
  }
  // Lowers the depth again on each of the many returns below.
  struct Guard {
    int& d;
    ~Guard() { --d; }
  } guard{fDepth};

  std::string cls = obj.ClassName();
  fUsed.insert(cls);
  if (cls == "TObject") {
    WriteTObject(obj.GetUniqueID(), obj.GetBits());
    return true;
  }
  if (cls == "TNamed") {
    std::size_t c = fBuf.BeginByteCount();
    fBuf.I16(1);
    WriteTObject(obj.GetUniqueID(), obj.GetBits());
    fBuf.String(obj.GetName());
    fBuf.String(obj.GetTitle());
    fBuf.EndByteCount(c);
    return true;
  }
  if (cls == "TObjString") {
    std::size_t c = fBuf.BeginByteCount();
    fBuf.I16(1);
    WriteTObject(obj.GetUniqueID(), obj.GetBits());
    fBuf.String(static_cast<const TObjString&>(obj).GetString());
    fBuf.EndByteCount(c);
    return true;
  }
  if (const auto* list = dynamic_cast<const TList*>(&obj)) {
    std::size_t c = fBuf.BeginByteCount();
    fBuf.I16(5);
    WriteTObject(list->GetUniqueID(), list->GetBits());
    fBuf.String(list->GetName());
    // The entry count goes with the loop below, which leaves out null slots; each object written
    // is followed by its option string.
    fBuf.I32(int32_t(list->GetEntries()));
    for (std::size_t i = 0; i < list->GetSize(); ++i) {
      if (!list->At(i))
        continue;
      if (!WriteObjectAny(list->At(i)))
        return false;
      fBuf.String(list->GetOption(i));
    }
    fBuf.EndByteCount(c);
    return true;
  }
  if (const auto* arr = dynamic_cast<const TObjArray*>(&obj)) {
    std::size_t c = fBuf.BeginByteCount();
    fBuf.I16(3);
    WriteTObject(arr->GetUniqueID(), arr->GetBits());
    fBuf.String(arr->GetName());
    // Unlike a list, an array keeps its empty slots: the full size is written and a null becomes a
    // zero word, so positions survive.
    fBuf.I32(int32_t(arr->GetSize()));
    fBuf.I32(arr->LowerBound());
    for (const auto& o : *arr)
      if (!WriteObjectAny(o.get()))
        return false;
    fBuf.EndByteCount(c);
    return true;
  }
  if (const auto* info = dynamic_cast<const TStreamerInfo*>(&obj)) {
    WriteStreamerInfoObject(*info);
    return true;
  }
  if (const auto* el = dynamic_cast<const TStreamerElement*>(&obj)) {
    WriteStreamerElement(*el);
    return true;
  }
  // A date is one packed 32-bit word, with neither version nor byte count.
  if (const auto* d = dynamic_cast<const TDatime*>(&obj)) {
    fBuf.U32(d->Get());
    return true;
  }
  if (const auto* rec = dynamic_cast<const TGenericObject*>(&obj)) {
    // A TString is stored as plain string data, so it must not reach WriteRecord, which would put
    // a byte count and version in front.
    if (cls == "TString") {
      fBuf.String(rec->GetString("fString"));
      return true;
    }
    const TStreamerInfo* info = fReg.FindForWriting(cls);
    if (!info)
      return Fail("no StreamerInfo for class " + cls);
    return WriteRecord(*rec, *info);
  }
  if (const auto* user = dynamic_cast<const TUserObject*>(&obj)) {
    const TStreamerInfo* info = fReg.FindForWriting(cls);
    if (!info)
      return Fail("no StreamerInfo for class " + cls);
    // The object describes itself into a temporary record. Its id and bits are copied first
    // because WriteBase falls back on those of the record when there are no fUniqueID or fBits
    // members.
    TGenericObject rec(cls, info->GetClassVersion());
    rec.SetUniqueID(obj.GetUniqueID());
    rec.SetBits(obj.GetBits());
    if (!user->FillRecord(rec))
      return Fail("object of class " + cls + " could not describe its members");
    return WriteRecord(rec, *info);
  }
  // Remaining classes are converted by ToRecord; a null result means there is no conversion for
  // the class.
  std::unique_ptr<TGenericObject> rec = ToRecord(obj);
  if (!rec)
    return Fail("class " + cls + " cannot be written");
  const TStreamerInfo* info = fReg.FindForWriting(cls);
  if (!info)
    return Fail("no StreamerInfo for class " + cls);
  return WriteRecord(*rec, *info);
}

// Writes a byte count, the version from info and then the elements in the order info lists them,
// which is the order a reader expects. Values are looked up by name, so the order of members in
// the record does not matter.
bool ObjectWriter::WriteRecord(const TGenericObject& rec, const TStreamerInfo& info)
{
  fUsed.insert(info.GetName());
  std::size_t c = fBuf.BeginByteCount();
  fBuf.I16(int16_t(info.GetClassVersion()));
  for (const auto& el : info.GetElements()) {
    bool ok = el.IsBase() ? WriteBase(el, rec) : WriteElement(el, rec);
    // Appending the earlier error makes the message read from the outermost member down to the one
    // that failed.
    if (!ok)
      return Fail("cannot write member " + el.GetName() + " of class " + info.GetName() +
                  (fError.empty() ? std::string() : ": " + fError));
  }
  fBuf.EndByteCount(c);
  return true;
}

// Writes the part of rec that belongs to one base class. TObject, TNamed and the TArray classes
// have fixed layouts, and other bases go back through WriteRecord with their own StreamerInfo, so
// deeper bases recurse.
bool ObjectWriter::WriteBase(const TStreamerElement& el, const TGenericObject& rec)
{
  const std::string& name = el.GetName();
  // A nested record of the base class, or the same (flat) record.
  const TGenericObject* base = &rec;
  // If the matching base member does not hold a TGenericObject, base stays on rec and the members
  // are looked up there.
  for (const auto& m : rec.Members()) {
    if (m.isBase && m.name == name) {
      if (const auto* b = dynamic_cast<const TGenericObject*>(m.value.AsObject()))
        base = b;
      break;
    }
  }
  if (name == "TObject") {
    const TValue* id = base->Find("fUniqueID");
    const TValue* bits = base->Find("fBits");
    WriteTObject(id ? uint32_t(id->AsUInt()) : rec.GetUniqueID(), bits ? uint32_t(bits->AsUInt()) : rec.GetBits());
    return true;
  }
  if (name == "TNamed") {
    fUsed.insert("TNamed");
    std::size_t c = fBuf.BeginByteCount();
    fBuf.I16(1);
    const TValue* id = base->Find("fUniqueID");
    const TValue* bits = base->Find("fBits");
    WriteTObject(id ? uint32_t(id->AsUInt()) : rec.GetUniqueID(), bits ? uint32_t(bits->AsUInt()) : rec.GetBits());
    fBuf.String(base->GetString("fName"));
    fBuf.String(base->GetString("fTitle"));
    fBuf.EndByteCount(c);
    return true;
  }
  if (IsTArrayName(name)) {
    fUsed.insert(name);
    // An array base is just a length and the values. The length comes from fArray itself, so the
    // two agree.
    const TValue* v = base->Find("fArray");
    int64_t n = v ? int64_t(v->Size()) : 0;
    fBuf.I32(int32_t(n));
    // The element is consulted only for kDouble32 and kFloat16 ranges, which TArrayType does not
    // return, so an empty one will do.
    TStreamerElement dummy;
    WriteBasicArray(TArrayType(name), v, n, dummy);
    return true;
  }
  const TStreamerInfo* info = fReg.FindForWriting(name);
  if (!info)
    return Fail("no StreamerInfo for base class " + name);
  return WriteRecord(*base, *info);
}

// Writes one number in the width that type calls for. A missing or non-numeric value is written as
// zero, so the bytes that follow keep their place.
void ObjectWriter::WriteBasic(int type, const TValue* v, const TStreamerElement& el)
{
  TValue zero = TValue::Int(0);
  const TValue& x = v && v->IsNumber() ? *v : zero;
  switch (type) {
  case kChar:
  case kLegacyChar:
    fBuf.I8(int8_t(x.AsInt()));
    break;
  case kShort:
    fBuf.I16(int16_t(x.AsInt()));
    break;
  case kInt:
  case kCounter:
    fBuf.I32(int32_t(x.AsInt()));
    break;
  // Both take eight bytes in the file, whatever the size of long on the platform.
  case kLong:
  case kLong64:
    fBuf.I64(x.AsInt());
    break;
  case kUChar:
    fBuf.U8(uint8_t(x.AsUInt()));
    break;
  case kUShort:
    fBuf.U16(uint16_t(x.AsUInt()));
    break;
  case kUInt:
  case kBits:
    fBuf.U32(uint32_t(x.AsUInt()));
    break;
  case kULong:
  case kULong64:
    fBuf.U64(x.AsUInt());
    break;
  case kBool:
    fBuf.U8(x.AsBool() ? 1 : 0);
    break;
  case kFloat:
    fBuf.F32(ToFloat(x.AsReal()));
    break;
  case kDouble:
    fBuf.F64(x.AsReal());
    break;
  case kDouble32:
  case kFloat16: {
    WRange r = GetWRange(el);
    double d = x.AsReal();
    if (r.scaled) {
      // Adding 0.5 rounds to the nearest step. With the range "[0,10,8]", 5 gives 5 * 25.6 + 0.5 =
      // 128.5, which is stored as 128.
      double u = (d - r.xmin) * r.factor + 0.5;
      // Written as a negated test so that NaN also becomes 0; converting NaN or a negative value
      // to uint32_t would be undefined.
      if (!(u > 0))
        u = 0;
      if (u > 4294967295.0)
        u = 4294967295.0;
      fBuf.U32(uint32_t(u));
    } else if (type == kFloat16 || r.nbits > 0) {
      // kFloat16 without a width gets 12 mantissa bits. kDouble32 comes here only if its title
      // gave a width, and is otherwise stored as a plain float below.
      WriteNbits(fBuf, ToFloat(d), r.nbits > 0 ? std::min(r.nbits, 16) : 12);
    } else {
      fBuf.F32(ToFloat(d));
    }
    break;
  }
  default:
    fBuf.I32(0);
    break;
  }
}

// Writes exactly n values, filling up with zeros when v is shorter or null and ignoring any
// surplus, so the output matches the length the caller has written or declared. Real and unsigned
// arrays have their own branches so that fractions and large unsigned values do not pass through
// int64_t.
void ObjectWriter::WriteBasicArray(int type, const TValue* v, int64_t n, const TStreamerElement& el)
{
  if (v && v->kind() == TValue::Kind::kRealArray) {
    std::vector<double> a = v->AsRealArray();
    for (int64_t i = 0; i < n; ++i) {
      TValue x = TValue::Real(std::size_t(i) < a.size() ? a[std::size_t(i)] : 0.0);
      WriteBasic(type, &x, el);
    }
  } else if (v && v->kind() == TValue::Kind::kUIntArray) {
    std::vector<uint64_t> a = v->AsUIntArray();
    for (int64_t i = 0; i < n; ++i) {
      TValue x = TValue::UInt(std::size_t(i) < a.size() ? a[std::size_t(i)] : 0);
      WriteBasic(type, &x, el);
    }
  } else {
    std::vector<int64_t> a = v ? v->AsIntArray() : std::vector<int64_t>();
    for (int64_t i = 0; i < n; ++i) {
      TValue x = TValue::Int(std::size_t(i) < a.size() ? a[std::size_t(i)] : 0);
      WriteBasic(type, &x, el);
    }
  }
}

// An embedded object has no class tag and no way to mark null, so a null is replaced by a default
// object of the declared type.
bool ObjectWriter::WriteEmbedded(const std::string& typeName, const TObject* obj)
{
  if (obj)
    return WriteObject(*obj);
  std::unique_ptr<TObject> def = NewObject(typeName, fReg);
  if (!def)
    return Fail("no default object of class " + typeName);
  return WriteObject(*def);
}

// Writes strings and vectors inside a byte count and version. Other containers fail, since their
// layout is not handled here.
bool ObjectWriter::WriteSTL(const TStreamerElement& el, const TValue* v)
{
  std::size_t c = fBuf.BeginByteCount();
  std::string type = el.fTypeName;
  if (type.rfind("std::", 0) == 0)
    type = type.substr(5);
  // ROOT writes version 9 in front of strings and vectors alike.
  if (el.fSTLtype == kSTLstring || type == "string") {
    fBuf.I16(9);
    fBuf.String(v && v->kind() == TValue::Kind::kString ? v->AsString() : std::string());
  } else if (type.rfind("vector<", 0) == 0) {
    fBuf.I16(9);
    int ctype = el.fCtype;
    // An fCtype from 1 to 19 is a basic type, so the values follow the count directly; otherwise
    // the kind of v decides.
    if (ctype > 0 && ctype < 20) {
      int64_t n = v ? int64_t(v->Size()) : 0;
      fBuf.I32(int32_t(n));
      WriteBasicArray(ctype, v, n, el);
    } else if (v && v->kind() == TValue::Kind::kStringArray) {
      fBuf.I32(int32_t(v->AsStringArray().size()));
      for (const auto& s : v->AsStringArray())
        fBuf.String(s);
    } else if (v && v->kind() == TValue::Kind::kObjectArray) {
      // Cuts out the text between "vector<" and the final ">": for "vector<TFoo>", 12 characters
      // long, that is 4 characters from position 7.
      std::string inner = Bare(type.substr(7, type.size() - 8));
      fBuf.I32(int32_t(v->AsObjects().size()));
      for (const auto& o : v->AsObjects())
        if (!WriteEmbedded(inner, o.get()))
          return false;
    } else {
      // A missing value, or one of another kind, is written as an empty vector.
      fBuf.I32(0);
    }
  } else {
    return Fail("container type " + el.fTypeName + " cannot be written");
  }
  fBuf.EndByteCount(c);
  return true;
}

// Maps the element's type code to a layout. Codes 1 to 19 are single basic values, the same codes
// plus kOffsetL are fixed arrays, and plus kOffsetP are arrays sized by a counter member. Object,
// string and container codes are tested after these.
bool ObjectWriter::WriteElement(const TStreamerElement& el, const TGenericObject& rec)
{
  int type = el.fType;
  const TValue* v = rec.Find(el.GetName());
  // kCharStar lies within the basic codes but needs a length and bytes, so it is excluded here.
  if (type > 0 && type < 20 && type != kCharStar) {
    WriteBasic(type, v, el);
  } else if (type == kCharStar) {
    std::string s = v ? v->AsString() : std::string();
    fBuf.I32(int32_t(s.size()));
    fBuf.Bytes(s);
  } else if (type > kOffsetL && type < kOffsetL + 20) {
    WriteBasicArray(type - kOffsetL, v, std::max(el.fArrayLength, 0), el);
  } else if (type > kOffsetP && type < kOffsetP + 20) {
    // The length comes from the counter member of the same record, not from the array, because a
    // reader takes it from there. A missing counter counts as 0.
    int64_t n = 0;
    if (const TValue* c = rec.Find(el.fCountName))
      n = c->AsInt();
    if (n > 0) {
      // One byte tells whether the array follows: 1 before the values, 0 alone for an empty array.
      fBuf.U8(1);
      WriteBasicArray(type - kOffsetP, v, n, el);
    } else {
      fBuf.U8(0);
    }
  } else if (type == kTString) {
    fBuf.String(v && v->kind() == TValue::Kind::kString ? v->AsString() : std::string());
  } else if (type == kObject || type == kTObject || type == kTNamed || type == kObjectp || type == kAnyp) {
    // The codes ending in a small p are pointers stored in place like embedded objects, without a
    // class tag. Those ending in a capital P, further down, may be null and go through
    // WriteObjectAny.
    return WriteEmbedded(Bare(el.fTypeName), v ? v->AsObject() : nullptr);
  } else if (type == kAny) {
    std::string cls = Bare(el.fTypeName);
    if (IsTArrayName(cls)) {
      int64_t n = v ? int64_t(v->Size()) : 0;
      fBuf.I32(int32_t(n));
      WriteBasicArray(TArrayType(cls), v, n, el);
    } else if (cls == "TDatime" && v && v->IsNumber()) {
      fBuf.U32(uint32_t(v->AsUInt()));
    } else {
      return WriteEmbedded(cls, v ? v->AsObject() : nullptr);
    }
  } else if (type == kObjectP || type == kAnyP) {
    return WriteObjectAny(v ? v->AsObject() : nullptr);
  } else if (type == kOffsetL + kTString) {
    for (int i = 0; i < el.fArrayLength; ++i) {
      // Each of the fArrayLength slots must be filled, so missing strings are written as empty
      // ones.
      const auto* s = v && v->kind() == TValue::Kind::kStringArray ? &v->AsStringArray() : nullptr;
      fBuf.String(s && std::size_t(i) < s->size() ? (*s)[std::size_t(i)] : std::string());
    }
  } else if (type == kOffsetL + kObject || type == kOffsetL + kAny || type == kOffsetL + kObjectp ||
             type == kOffsetL + kObjectP || type == kOffsetL + kAnyP) {
    std::string cls = Bare(el.fTypeName);
    for (int i = 0; i < el.fArrayLength; ++i) {
      const TObject* o = v && std::size_t(i) < v->AsObjects().size() ? v->AsObjects()[std::size_t(i)].get() : nullptr;
      bool ok = (type == kOffsetL + kObjectP || type == kOffsetL + kAnyP) ? WriteObjectAny(o) : WriteEmbedded(cls, o);
      if (!ok)
        return false;
    }
  } else if (type == kStreamer || type == kSTL || type == kSTLstring || el.fElementClass == "TStreamerSTL" ||
             el.fElementClass == "TStreamerSTLstring") {
    return WriteSTL(el, v);
  } else {
    return Fail("element type " + std::to_string(type) + " cannot be written");
  }
  return true;
}

// Writes one element description as nested frames: the concrete class outside, the common part
// from writeBase inside it, then the fields the class adds. The version numbers belong to these
// layouts, so a changed field list needs its version checked too.
void ObjectWriter::WriteStreamerElement(const TStreamerElement& el)
{
  std::size_t c = fBuf.BeginByteCount();
  // The common part is a TStreamerElement frame at version 4 that itself contains a TNamed frame
  // at version 1.
  auto writeBase = [&]() {
    std::size_t e = fBuf.BeginByteCount();
    fBuf.I16(4);
    std::size_t n = fBuf.BeginByteCount();
    fBuf.I16(1);
    WriteTObject(0, el.GetBits() & kHasRange);
    fBuf.String(el.GetName());
    fBuf.String(el.GetTitle());
    fBuf.EndByteCount(n);
    fBuf.I32(el.fType);
    fBuf.I32(el.fSize);
    fBuf.I32(el.fArrayLength);
    fBuf.I32(el.fArrayDim);
    for (int m : el.fMaxIndex)
      fBuf.I32(m);
    fBuf.String(el.fTypeName);
    fBuf.EndByteCount(e);
  };
  const std::string& cls = el.fElementClass;
  if (cls == "TStreamerSTLstring") {
    fBuf.I16(2);
    // TStreamerSTLstring derives from TStreamerSTL, so it has one frame more than the other
    // classes: its own, that of TStreamerSTL, and the common part.
    std::size_t s = fBuf.BeginByteCount();
    fBuf.I16(3);
    writeBase();
    fBuf.I32(el.fSTLtype);
    fBuf.I32(el.fCtype);
    fBuf.EndByteCount(s);
  } else if (cls == "TStreamerBase") {
    fBuf.I16(3);
    writeBase();
    fBuf.I32(el.fBaseVersion);
  } else if (cls == "TStreamerBasicPointer" || cls == "TStreamerLoop") {
    fBuf.I16(2);
    writeBase();
    fBuf.I32(el.fCountVersion);
    fBuf.String(el.fCountName);
    fBuf.String(el.fCountClass);
  } else if (cls == "TStreamerSTL") {
    fBuf.I16(3);
    writeBase();
    fBuf.I32(el.fSTLtype);
    fBuf.I32(el.fCtype);
  } else {
    // The remaining classes add no fields of their own and differ only in the version number.
    fBuf.I16(int16_t(cls == "TStreamerObjectAnyPointer" ? 1 : 2));
    writeBase();
  }
  fBuf.EndByteCount(c);
}

// Writes a description by hand rather than through WriteObjectAny, because the elements are held
// by value and need their own object slots. It still shares fClassTags with that method, so a
// class name already in the buffer is referred to and not repeated.
void ObjectWriter::WriteStreamerInfoObject(const TStreamerInfo& info)
{
  std::size_t c = fBuf.BeginByteCount();
  fBuf.I16(9);
  std::size_t n = fBuf.BeginByteCount();
  fBuf.I16(1);
  WriteTObject(0, 0x00010000); // kIsCompiled, as ROOT keeps it
  fBuf.String(info.GetName());
  fBuf.String(info.GetTitle());
  fBuf.EndByteCount(n);
  fBuf.U32(info.GetCheckSum());
  fBuf.I32(info.GetClassVersion());
  // fElements: an object slot holding a TObjArray of the elements.
  std::size_t slot = fBuf.BeginByteCount();
  auto it = fClassTags.find("TObjArray");
  if (it != fClassTags.end()) {
    fBuf.U32(uint32_t(kClassMask | it->second));
  } else {
    fClassTags["TObjArray"] = fBuf.TagPos(fBuf.Pos()) + kMapOffset;
    fBuf.U32(kNewClassTag);
    fBuf.CString("TObjArray");
  }
  std::size_t arr = fBuf.BeginByteCount();
  fBuf.I16(3);
  WriteTObject(0, 0);
  fBuf.String("");
  fBuf.I32(int32_t(info.GetElements().size()));
  // This zero is the lower bound of the array, in the same layout that WriteObject uses for a
  // TObjArray.
  fBuf.I32(0);
  for (const auto& el : info.GetElements()) {
    // Each element gets a slot with a byte count and class tag of its own, around the frame that
    // WriteStreamerElement opens.
    std::size_t ec = fBuf.BeginByteCount();
    const std::string& ecls = el.fElementClass;
    auto jt = fClassTags.find(ecls);
    if (jt != fClassTags.end()) {
      fBuf.U32(uint32_t(kClassMask | jt->second));
    } else {
      fClassTags[ecls] = fBuf.TagPos(fBuf.Pos()) + kMapOffset;
      fBuf.U32(kNewClassTag);
      fBuf.CString(ecls);
    }
    WriteStreamerElement(el);
    fBuf.EndByteCount(ec);
  }
  // The frames close from the inside out: the array, its slot, then the whole description.
  fBuf.EndByteCount(arr);
  fBuf.EndByteCount(slot);
  fBuf.EndByteCount(c);
}

} // namespace detail
} // namespace rootio
