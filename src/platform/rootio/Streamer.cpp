/*
 * Decodes objects from a record's buffer, led by the StreamerInfo of each class. ReadObject first
 * tries the hand-written readers in ReadHand; other classes are looked up in InfoRegistry, read
 * into a TGenericObject by ReadRecordMembers, ReadBase and ReadElement, and passed to Convert,
 * which may make a native object of it. Slots with tags go through ReadObjectAny, which keeps the
 * tag tables of the reader. Failure is kept in fBuf: a null result alone is no error, so callers
 * test fBuf.ok(). CheckEnd closes a block that ReadVersion opened and moves to its end.
 */
#include "Streamer.h"

#include "rootio/TFolder.h"
#include "rootio/TGraph.h"
#include "rootio/TH1.h"

#include "StrUtil.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace rootio
{
namespace detail
{

bool IsTArray(const std::string& n)
{
  return n == "TArrayD" || n == "TArrayF" || n == "TArrayI" || n == "TArrayS" || n == "TArrayC" || n == "TArrayL" ||
         n == "TArrayL64";
}

// Call it only for names IsTArray accepts: whatever is not listed, TArrayL and TArrayL64 included,
// comes out as 64-bit integers.
int TArrayElementType(const std::string& n)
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

namespace
{

// Bytes one value takes in the buffer, not in memory: kLong counts 8 on every platform. 0 means no
// fixed width, which callers use to reject the type. The widths of kDouble32 and kFloat16 hold
// only when the title gives no range; ReadBasicArray adjusts them.
std::size_t BasicWidth(int type)
{
  switch (type) {
  case kChar:
  case kUChar:
  case kBool:
  case kLegacyChar:
    return 1;
  case kShort:
  case kUShort:
    return 2;
  case kInt:
  case kUInt:
  case kFloat:
  case kCounter:
  case kBits:
  case kDouble32:
    return 4;
  case kFloat16:
    return 3;
  case kLong:
  case kULong:
  case kLong64:
  case kULong64:
  case kDouble:
    return 8;
  default:
    return 0;
  }
}

bool IsUnsigned(int type)
{
  return type == kUChar || type == kUShort || type == kUInt || type == kULong || type == kULong64 || type == kBits;
}

bool IsReal(int type)
{
  return type == kFloat || type == kDouble || type == kDouble32 || type == kFloat16;
}

std::string StripPointer(const std::string& t)
{
  std::string s = t;
  while (!s.empty() && (s.back() == '*' || s.back() == ' '))
    s.pop_back();
  if (s.rfind("const ", 0) == 0)
    s = s.substr(6);
  return s;
}

// Evaluates from left to right: "-2*pi" takes the sign, then 1 * 2 * pi, giving about -6.283. ok
// is cleared on failure and never set back to true, so one flag can cover several calls. An empty
// text fails as well.
double ParseRangeNumber(std::string s, bool& ok)
{
  // Numbers, optionally with "pi" as a factor or divisor ("2*pi", "pi/2").
  std::string t;
  for (char c : s)
    if (c != ' ')
      t.push_back(c);
  double sign = 1.0;
  if (!t.empty() && (t[0] == '-' || t[0] == '+')) {
    if (t[0] == '-')
      sign = -1.0;
    t = t.substr(1);
  }
  double v = 1.0;
  std::size_t i = 0;
  char op = '*';
  bool any = false;
  while (i < t.size()) {
    double f;
    if (t.compare(i, 2, "pi") == 0) {
      f = M_PI;
      i += 2;
    } else {
      f = 0.0;
      const std::size_t n = strutil::ReadNumber(std::string_view(t).substr(i), f);
      if (n == 0) {
        ok = false;
        return 0.0;
      }
      i += n;
    }
    v = op == '*' ? v * f : (f != 0.0 ? v / f : 0.0);
    any = true;
    if (i < t.size()) {
      op = t[i];
      if (op != '*' && op != '/') {
        ok = false;
        return 0.0;
      }
      ++i;
    }
  }
  ok = ok && any;
  return sign * v;
}

} // namespace

// Reads "[min,max,nbits]" from the start of the element's title. For "[0,10,16]" the factor is
// 65536 / 10 = 6553.6, and ReadBasic turns a stored 32768 into 0 + 32768 / 6553.6 = 5. When min is
// not below max, as in "[0,0,10]", there is no scaling and only nbits counts.
Range GetRange(const TStreamerElement& el)
{
  Range r;
  if (!(el.GetBits() & kHasRange))
    return r;
  std::string t = el.GetTitle();
  std::size_t p = t.find_first_not_of(' ');
  if (p == std::string::npos || t[p] != '[')
    return r;
  std::size_t q = t.find(']', p);
  if (q == std::string::npos)
    return r;
  std::string inside = t.substr(p + 1, q - p - 1);
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    std::size_t c = inside.find(',', start);
    parts.push_back(inside.substr(start, c == std::string::npos ? std::string::npos : c - start));
    if (c == std::string::npos)
      break;
    start = c + 1;
  }
  if (parts.size() < 2)
    return r; // "[n]": a counter, not a range
  bool ok = true;
  double a = ParseRangeNumber(parts[0], ok);
  double b = ParseRangeNumber(parts[1], ok);
  int nbits = 32;
  if (parts.size() > 2) {
    nbits = std::atoi(parts[2].c_str());
    if (nbits < 2 || nbits > 32)
      nbits = 32;
  }
  if (!ok)
    return r;
  // 0 records that no bit count was given, although the factor below then uses 32 bits; without
  // scaling, ReadBasic tells a plain float from a packed one by it.
  r.nbits = parts.size() > 2 ? nbits : 0;
  if (a < b) {
    r.scaled = true;
    r.xmin = a;
    r.xmax = b;
    // Shifting a 32-bit 1 by 32 is undefined, so the full range is written out for that case.
    double bigint = nbits < 32 ? double(1u << nbits) : double(0xffffffffu);
    r.factor = bigint / (b - a);
  }
  return r;
}

namespace
{

// Rebuilds a float from three bytes: the exponent, then 16 bits with the mantissa in the low bits
// and the sign in bit nbits + 1. With nbits 12, an exponent of 127 and a mantissa word of 0x800
// give 1.5; 0x2800 has the sign bit 0x2000 too and gives -1.5. nbits must not exceed 23, or the
// last shift turns negative.
float ReadWithNbits(RBuffer& b, int nbits)
{
  uint8_t theExp = b.U8();
  uint16_t theMan = b.U16();
  uint32_t i = uint32_t(theExp) << 23;
  i |= (uint32_t(theMan) & ((1u << (nbits + 1)) - 1)) << (23 - nbits);
  float f;
  std::memcpy(&f, &i, 4);
  if ((1u << (nbits + 1)) & theMan)
    f = -f;
  return f;
}

} // namespace

// ---- InfoRegistry ----------------------------------------------------------

void InfoRegistry::AddUserInfo(const TStreamerInfo& info)
{
  // An info of the same name and version is replaced in its place, not appended, so the order
  // FindForWriting depends on stays as it was. The registry keeps its own copy; a raw pointer that
  // Find returned for the replaced info may dangle afterwards.
  for (auto& u : fUser) {
    if (u->GetName() == info.GetName() && u->GetClassVersion() == info.GetClassVersion()) {
      u = std::make_shared<TStreamerInfo>(info);
      return;
    }
  }
  fUser.push_back(std::make_shared<TStreamerInfo>(info));
}

const TStreamerInfo* InfoRegistry::Find(const std::string& cls, int version, bool anyVersion) const
{
  // The exact version is searched first in the file's infos, then the user's, then the built-in
  // one. Only then, and if anyVersion is set, does the first info of that name count, in the same
  // order. With version 3 in the file, version 5 from the user and no built-in info, asking for 5
  // gives the user's and asking for 4 the file's.
  for (const auto& i : fFile)
    if (i->GetName() == cls && i->GetClassVersion() == version)
      return i.get();
  for (const auto& i : fUser)
    if (i->GetName() == cls && i->GetClassVersion() == version)
      return i.get();
  const TStreamerInfo* b = BuiltinStreamerInfo(cls);
  if (b && b->GetClassVersion() == version)
    return b;
  if (!anyVersion)
    return nullptr;
  for (const auto& i : fFile)
    if (i->GetName() == cls)
      return i.get();
  for (const auto& i : fUser)
    if (i->GetName() == cls)
      return i.get();
  return b;
}

const TStreamerInfo* InfoRegistry::FindByCheckSum(const std::string& cls, uint32_t sum) const
{
  // Built-in infos are not searched by checksum, so a class known only as built-in gives null.
  for (const auto& i : fFile)
    if (i->GetName() == cls && i->GetCheckSum() == sum)
      return i.get();
  for (const auto& i : fUser)
    if (i->GetName() == cls && i->GetCheckSum() == sum)
      return i.get();
  return nullptr;
}

const TStreamerInfo* InfoRegistry::FindForWriting(const std::string& cls) const
{
  // Backwards, so that of several versions the one added last wins. Infos from a file play no part
  // in writing.
  for (auto it = fUser.rbegin(); it != fUser.rend(); ++it)
    if ((*it)->GetName() == cls)
      return it->get();
  return BuiltinStreamerInfo(cls);
}

// ---- reading ---------------------------------------------------------------

ObjectReader::Version ObjectReader::ReadVersion()
{
  // A block starts either with a 32-bit byte count, marked by kByteCountMask, and a 16-bit
  // version, or with the version alone. Four bytes are read to find out, and the position goes
  // back when they hold no count.
  Version v;
  v.start = fBuf.Pos();
  uint32_t w = fBuf.U32();
  if (w & kByteCountMask && w != kNewClassTag) {
    v.hasCount = true;
    v.count = w & ~kByteCountMask;
    // The count covers what follows the count word, so a block at 100 with count 20 ends at 124,
    // and it has at least the two version bytes. The sum is done in 64 bits so that it cannot
    // wrap.
    if (v.count < 2 || v.start + 4 + uint64_t(v.count) > fBuf.Size()) {
      fBuf.Fail("byte count beyond the end of the record");
      return v;
    }
    int16_t raw = fBuf.I16();
    v.memberWise = (raw & kStreamedMemberWise) != 0;
    v.version = raw & ~kStreamedMemberWise;
  } else {
    fBuf.Seek(v.start);
    v.version = fBuf.I16();
  }
  return v;
}

// Moves to the end the byte count gives, so members that were not read are skipped; having read
// beyond it is an error. Without a count there is nothing to compare and the position stays.
void ObjectReader::CheckEnd(const Version& v)
{
  if (!fBuf.ok() || !v.hasCount)
    return;
  std::size_t end = v.start + 4 + v.count;
  if (fBuf.Pos() > end) {
    fBuf.Fail("object read past its byte count");
    return;
  }
  fBuf.Seek(end);
}

void ObjectReader::ReadTObjectInto(TObject& obj)
{
  // TObject inside another object: a bare version (a byte count is
  // tolerated), fUniqueID, fBits and a process id when referenced.
  std::size_t start = fBuf.Pos();
  uint32_t w = fBuf.U32();
  if (!(w & kByteCountMask))
    fBuf.Seek(start);
  fBuf.I16();
  obj.SetUniqueID(fBuf.U32());
  uint32_t bits = fBuf.U32();
  obj.SetBits(bits);
  if (bits & kIsReferenced)
    fBuf.U16();
}

std::unique_ptr<TObject> ObjectReader::ReadTopLevel(const std::string& className)
{
  // Tag 1 stands for the top object. Keeping its class name lets ReadObjectAny read it again on a
  // reference, and marking it as being read stops that while it is still open. That second read
  // starts at position 0, so the record has to begin there.
  fTopClass = className;
  fReading.insert(1);
  auto obj = ReadObject(className);
  fReading.erase(1);
  if (!fBuf.ok())
    return nullptr;
  return obj;
}

// Reads a slot: an optional byte count, a tag and, unless the tag is null or a reference, the
// object. Null is a normal result here, for an empty slot or a reference that cannot be followed,
// so only fBuf.ok() tells failure.
std::unique_ptr<TObject> ObjectReader::ReadObjectAny()
{
  if (!fBuf.ok())
    return nullptr;
  std::size_t start = fBuf.Pos();
  uint32_t bcnt = fBuf.U32();
  uint32_t tag;
  bool hasCount = false;
  std::size_t tagPos;
  // No count: the word just read is the tag itself. kNewClassTag is tested by name because it has
  // the count bit set as well.
  if (!(bcnt & kByteCountMask) || bcnt == kNewClassTag) {
    tag = bcnt;
    bcnt = 0;
    tagPos = start;
  } else {
    hasCount = true;
    bcnt &= ~kByteCountMask;
    if (start + 4 + uint64_t(bcnt) > fBuf.Size()) {
      fBuf.Fail("byte count beyond the end of the record");
      return nullptr;
    }
    tagPos = fBuf.Pos();
    tag = fBuf.U32();
  }
  if (!fBuf.ok())
    return nullptr;
  if (!(tag & kClassMask)) {
    // Null, or a reference to an object read before: read it again.
    if (tag == 0)
      return nullptr;
    std::size_t after = hasCount ? start + 4 + bcnt : fBuf.Pos();
    std::unique_ptr<TObject> copy;
    // An object that refers to itself or to one around it would recurse for ever; such a reference
    // gives null.
    if (!fReading.count(tag)) {
      // A reference decodes its target again, with the references inside it, so the work can grow
      // fast; fRereads limits it for the reader as a whole.
      if (++fRereads > 10000) {
        fBuf.Fail("too many object references in one record");
        return nullptr;
      }
      if (tag == 1 && !fTopClass.empty() && !fReading.count(1)) {
        fReading.insert(1);
        fBuf.Seek(0);
        copy = ReadObject(fTopClass);
        fReading.erase(1);
      } else {
        auto it = fObjTags.find(tag);
        if (it != fObjTags.end()) {
          // Reads the whole slot again from its start. The result is a separate object: two
          // references to one stored object do not share it in memory.
          fBuf.Seek(it->second);
          copy = ReadObjectAny();
        }
      }
    }
    if (!fBuf.ok())
      return nullptr;
    fBuf.Seek(after);
    return copy;
  }
  std::string cls;
  if (tag == kNewClassTag) {
    cls = fBuf.CString();
    if (!fBuf.ok())
      return nullptr;
    if (cls.empty()) {
      fBuf.Fail("empty class name in an object slot");
      return nullptr;
    }
    // The position of the tag word plus kMapOffset is the number a later slot gives, with
    // kClassMask added, to name this class without repeating it.
    fClassTags[fBuf.TagPos(tagPos) + kMapOffset] = cls;
  } else {
    uint64_t clTag = tag & ~kClassMask;
    auto it = fClassTags.find(clTag);
    if (it == fClassTags.end()) {
      fBuf.Fail("reference to an unknown class tag");
      return nullptr;
    }
    cls = it->second;
  }
  uint64_t objTag = fBuf.TagPos(start) + kMapOffset;
  // Registered before the contents are read, because references inside them may already name this
  // object.
  fObjTags[objTag] = start;
  fReading.insert(objTag);
  std::unique_ptr<TObject> obj = ReadObject(cls);
  fReading.erase(objTag);
  if (!fBuf.ok())
    return nullptr;
  if (hasCount) {
    std::size_t end = start + 4 + bcnt;
    if (fBuf.Pos() > end) {
      fBuf.Fail("object of class " + cls + " read past its byte count");
      return nullptr;
    }
    fBuf.Seek(end);
  }
  return obj;
}

std::unique_ptr<TObject> ObjectReader::ReadObject(const std::string& className)
{
  if (!fBuf.ok())
    return nullptr;
  // The guard below does not exist yet, so this return has to undo the increment itself.
  if (++fDepth > kMaxDepth) {
    fBuf.Fail("objects nested too deeply");
    --fDepth;
    return nullptr;
  }
  struct DepthGuard {
    int& d;
    ~DepthGuard() { --d; }
  } guard{fDepth};

  bool handled = false;
  std::unique_ptr<TObject> hand = ReadHand(className, handled);
  if (handled)
    return fBuf.ok() ? std::move(hand) : nullptr;

  std::string cls = className == "TDirectory" ? "TDirectoryFile" : className;
  Version v = ReadVersion();
  if (!fBuf.ok())
    return nullptr;
  const TStreamerInfo* info = nullptr;
  if (v.version <= 0) {
    // Version 0: a checksum follows unless the class really is version 0.
    const TStreamerInfo* any = fReg.Find(cls, 0, true);
    // Find prefers an exact version 0, so another version here means that no version 0 of the
    // class is known and that a checksum is stored.
    if (any && any->GetClassVersion() != 0) {
      uint32_t sum = fBuf.U32();
      info = fReg.FindByCheckSum(cls, sum);
    } else {
      info = any;
    }
  } else {
    info = fReg.Find(cls, v.version, true);
  }
  if (!info) {
    if (!v.hasCount) {
      fBuf.Fail("no StreamerInfo for class " + cls + " and no byte count to skip it");
      return nullptr;
    }
    // Unknown class: keep an empty record and skip its bytes.
    auto rec = std::make_unique<TGenericObject>(cls, v.version);
    CheckEnd(v);
    return rec;
  }
  auto rec = ReadRecordMembers(*info, v.version);
  if (!fBuf.ok())
    return nullptr;
  CheckEnd(v);
  if (!fBuf.ok())
    return nullptr;
  return Convert(std::move(rec));
}

std::unique_ptr<TObject> ObjectReader::Convert(std::unique_ptr<TGenericObject> rec)
{
  // A user converter shuts out the built-in one: when it returns null the record is kept and
  // FromRecord is not tried.
  if (RecordConverter user = FindRecordConverter(rec->ClassName())) {
    std::unique_ptr<TObject> out = user(*rec);
    if (out)
      return out;
    return rec;
  }
  std::unique_ptr<TObject> native = FromRecord(*rec);
  if (native)
    return native;
  return rec;
}

std::unique_ptr<TObject> ObjectReader::ReadHand(const std::string& cls, bool& handled)
{
  // Set up front so that the branches can simply return; only the fall-through at the end takes it
  // back.
  handled = true;
  if (cls == "TObject") {
    auto o = std::make_unique<TObject>();
    ReadTObjectInto(*o);
    return o;
  }
  if (cls == "TNamed") {
    Version v = ReadVersion();
    auto o = std::make_unique<TNamed>();
    ReadTObjectInto(*o);
    o->SetName(fBuf.String());
    o->SetTitle(fBuf.String());
    CheckEnd(v);
    return o;
  }
  if (cls == "TObjString") {
    Version v = ReadVersion();
    auto o = std::make_unique<TObjString>();
    ReadTObjectInto(*o);
    o->SetString(fBuf.String());
    CheckEnd(v);
    return o;
  }
  if (cls == "TList")
    return ReadList(false);
  if (cls == "THashList")
    return ReadList(true);
  if (cls == "TObjArray")
    return ReadObjArray();
  // Has to stand before the prefix test, which "TStreamerInfo" would match too.
  if (cls == "TStreamerInfo")
    return ReadStreamerInfo();
  if (cls.rfind("TStreamer", 0) == 0)
    return ReadStreamerElement(cls);
  if (cls == "TDatime") {
    return std::make_unique<TDatime>(fBuf.U32());
  }
  if (cls == "TString") {
    auto o = std::make_unique<TGenericObject>("TString", 2);
    o->Set("fString", TValue::String(fBuf.String()));
    return o;
  }
  if (cls == "string" || cls == "std::string") {
    // A std::string stored as a key: the bare counted string.
    auto o = std::make_unique<TGenericObject>("string", 0);
    o->Set("fString", TValue::String(fBuf.String()));
    return o;
  }
  handled = false;
  return nullptr;
}

std::unique_ptr<TObject> ObjectReader::ReadList(bool hash)
{
  Version v = ReadVersion();
  std::unique_ptr<TList> list = hash ? std::make_unique<THashList>() : std::make_unique<TList>();
  if (v.version > 3) {
    ReadTObjectInto(*list);
    list->SetName(fBuf.String());
    int32_t n = fBuf.I32();
    // Every entry takes at least the four bytes of its tag, so a count that cannot fit is turned
    // down before the loop.
    if (!fBuf.CanRead(n, 4))
      return nullptr;
    for (int32_t i = 0; i < n && fBuf.ok(); ++i) {
      std::unique_ptr<TObject> obj = ReadObjectAny();
      // The option follows each entry, null ones included, and has to be read even when it is
      // dropped.
      std::string opt = fBuf.String();
      if (obj)
        list->Add(std::move(obj), opt);
    }
  } else {
    // The older layouts differ by version: 1 has just the entries, 2 adds the name and 3 the
    // TObject part; none of them has options.
    if (v.version > 2)
      ReadTObjectInto(*list);
    if (v.version > 1)
      list->SetName(fBuf.String());
    int32_t n = fBuf.I32();
    if (!fBuf.CanRead(n, 4))
      return nullptr;
    for (int32_t i = 0; i < n && fBuf.ok(); ++i)
      if (auto obj = ReadObjectAny())
        list->Add(std::move(obj));
  }
  CheckEnd(v);
  return fBuf.ok() ? std::move(list) : nullptr;
}

std::unique_ptr<TObject> ObjectReader::ReadObjArray()
{
  Version v = ReadVersion();
  auto arr = std::make_unique<TObjArray>();
  if (v.version > 2)
    ReadTObjectInto(*arr);
  if (v.version > 1)
    arr->SetName(fBuf.String());
  int32_t n = fBuf.I32();
  int32_t lower = fBuf.I32();
  if (!fBuf.CanRead(n, 4))
    return nullptr;
  arr->SetLowerBound(lower);
  for (int32_t i = 0; i < n && fBuf.ok(); ++i) {
    std::unique_ptr<TObject> obj = ReadObjectAny();
    // A null leaves its slot open, so with three entries and a null second one the others stand at
    // 0 and 2. i counts from 0 whatever the lower bound is.
    if (obj)
      (void)arr->Replace(std::size_t(i), std::move(obj));
  }
  CheckEnd(v);
  return fBuf.ok() ? std::move(arr) : nullptr;
}

std::unique_ptr<TObject> ObjectReader::ReadStreamerInfo()
{
  Version v = ReadVersion();
  auto info = std::make_unique<TStreamerInfo>();
  {
    Version nv = ReadVersion();
    ReadTObjectInto(*info);
    info->SetName(fBuf.String());
    info->SetTitle(fBuf.String());
    CheckEnd(nv);
  }
  uint32_t sum = fBuf.U32();
  int32_t classVersion = fBuf.I32();
  *info = TStreamerInfo(info->GetName(), classVersion);
  // Set after the assignment, which replaces the whole object and would wipe it.
  info->SetCheckSum(sum);
  std::unique_ptr<TObject> elems = ReadObjectAny();
  if (!fBuf.ok())
    return nullptr;
  if (auto* arr = dynamic_cast<TObjArray*>(elems.get())) {
    for (const auto& o : *arr)
      if (auto* el = dynamic_cast<TStreamerElement*>(o.get()))
        info->Elements().push_back(*el);
  }
  CheckEnd(v);
  return fBuf.ok() ? std::move(info) : nullptr;
}

std::unique_ptr<TObject> ObjectReader::ReadStreamerElement(const std::string& cls)
{
  Version v = ReadVersion();
  // Subclasses may hold members not read here, and only the count leads past them.
  if (!v.hasCount) {
    fBuf.Fail("streamer element without byte count");
    return nullptr;
  }
  auto el = std::make_unique<TStreamerElement>();
  el->fElementClass = cls;
  el->fElementVersion = v.version;
  auto readBase = [&]() {
    Version ev = ReadVersion();
    {
      Version nv = ReadVersion();
      ReadTObjectInto(*el);
      el->SetName(fBuf.String());
      el->SetTitle(fBuf.String());
      CheckEnd(nv);
    }
    el->fType = fBuf.I32();
    el->fSize = fBuf.I32();
    el->fArrayLength = fBuf.I32();
    el->fArrayDim = fBuf.I32();
    if (ev.version == 1) {
      int32_t n = fBuf.I32();
      if (!fBuf.CanRead(n, 4))
        return;
      for (int32_t i = 0; i < n; ++i) {
        int32_t x = fBuf.I32();
        if (i < 5)
          el->fMaxIndex[i] = x;
      }
    } else {
      for (int& m : el->fMaxIndex)
        m = fBuf.I32();
    }
    el->fTypeName = fBuf.String();
    // Turns a bool described as unsigned char into kBool, so ReadBasic gives a Bool value; both
    // take one byte.
    if (el->fType == kUChar && (el->fTypeName == "Bool_t" || el->fTypeName == "bool"))
      el->fType = kBool;
    CheckEnd(ev);
  };
  if (cls == "TStreamerSTLstring") {
    // A whole TStreamerSTL record inside.
    Version sv = ReadVersion();
    readBase();
    el->fSTLtype = fBuf.I32();
    el->fCtype = fBuf.I32();
    CheckEnd(sv);
  } else {
    readBase();
    if (cls == "TStreamerBase") {
      if (v.version > 2)
        el->fBaseVersion = fBuf.I32();
    } else if (cls == "TStreamerBasicPointer" || cls == "TStreamerLoop") {
      el->fCountVersion = fBuf.I32();
      el->fCountName = fBuf.String();
      el->fCountClass = fBuf.String();
    } else if (cls == "TStreamerSTL") {
      el->fSTLtype = fBuf.I32();
      el->fCtype = fBuf.I32();
    }
  }
  CheckEnd(v);
  return fBuf.ok() ? std::move(el) : nullptr;
}

std::unique_ptr<TGenericObject> ObjectReader::ReadRecordMembers(const TStreamerInfo& info, int version)
{
  auto rec = std::make_unique<TGenericObject>(info.GetName(), version);
  // The order of the elements is the order of the bytes, and a length member has to come before
  // the array that needs it. version is the one found in the buffer and may differ from info's.
  for (const auto& el : info.GetElements()) {
    if (!fBuf.ok())
      return nullptr;
    bool ok = el.IsBase() ? ReadBase(el, *rec) : ReadElement(el, *rec);
    if (!ok || !fBuf.ok()) {
      fBuf.Fail("cannot read member " + el.GetName() + " of class " + info.GetName() +
                (fBuf.error().empty() ? std::string() : ": " + fBuf.error()));
      return nullptr;
    }
  }
  return rec;
}

bool ObjectReader::ReadBase(const TStreamerElement& el, TGenericObject& rec)
{
  const std::string& name = el.GetName();
  if (name == "TObject" || el.fType == kTObject) {
    auto base = std::make_unique<TGenericObject>("TObject", 1);
    TObject tmp;
    ReadTObjectInto(tmp);
    base->Set("fUniqueID", TValue::UInt(tmp.GetUniqueID()));
    base->Set("fBits", TValue::UInt(tmp.GetBits()));
    rec.SetUniqueID(tmp.GetUniqueID());
    rec.SetBits(tmp.GetBits());
    rec.AddBase(std::move(base));
    return fBuf.ok();
  }
  if (name == "TNamed" || el.fType == kTNamed) {
    Version v = ReadVersion();
    auto base = std::make_unique<TGenericObject>("TNamed", v.version);
    auto tobj = std::make_unique<TGenericObject>("TObject", 1);
    TObject tmp;
    ReadTObjectInto(tmp);
    tobj->Set("fUniqueID", TValue::UInt(tmp.GetUniqueID()));
    tobj->Set("fBits", TValue::UInt(tmp.GetBits()));
    rec.SetUniqueID(tmp.GetUniqueID());
    rec.SetBits(tmp.GetBits());
    base->AddBase(std::move(tobj));
    base->Set("fName", TValue::String(fBuf.String()));
    base->Set("fTitle", TValue::String(fBuf.String()));
    CheckEnd(v);
    rec.AddBase(std::move(base));
    return fBuf.ok();
  }
  // An array base has no version header. Its values go under fArray, the name HistFromRecord asks
  // for.
  if (IsTArray(name)) {
    auto base = std::make_unique<TGenericObject>(name, 1);
    base->Set("fArray", ReadArrayObject(name));
    rec.AddBase(std::move(base));
    return fBuf.ok();
  }
  Version v = ReadVersion();
  if (!fBuf.ok())
    return false;
  // A version of 0 or less names no layout; the version noted in the derived class's info is used
  // then.
  int version = v.version > 0 ? v.version : el.fBaseVersion;
  const TStreamerInfo* info = fReg.Find(name, version, true);
  if (!info) {
    if (!v.hasCount) {
      fBuf.Fail("no StreamerInfo for base class " + name);
      return false;
    }
    rec.AddBase(std::make_unique<TGenericObject>(name, version));
    CheckEnd(v);
    return fBuf.ok();
  }
  auto base = ReadRecordMembers(*info, version);
  if (!base)
    return false;
  CheckEnd(v);
  rec.AddBase(std::move(base));
  return fBuf.ok();
}

TValue ObjectReader::ReadBasic(int type, const TStreamerElement& el)
{
  switch (type) {
  case kChar:
  case kLegacyChar:
    return TValue::Int(fBuf.I8());
  case kShort:
    return TValue::Int(fBuf.I16());
  case kInt:
  case kCounter:
    return TValue::Int(fBuf.I32());
  case kLong:
  case kLong64:
    return TValue::Int(fBuf.I64());
  case kUChar:
    return TValue::UInt(fBuf.U8());
  case kUShort:
    return TValue::UInt(fBuf.U16());
  case kUInt:
  case kBits:
    return TValue::UInt(fBuf.U32());
  case kULong:
  case kULong64:
    return TValue::UInt(fBuf.U64());
  case kBool:
    return TValue::Bool(fBuf.U8() != 0);
  case kFloat:
    return TValue::Real(fBuf.F32());
  case kDouble:
    return TValue::Real(fBuf.F64());
  case kDouble32: {
    Range r = GetRange(el);
    if (r.scaled)
      return TValue::Real(r.xmin + double(fBuf.U32()) / r.factor);
    if (r.nbits > 0)
      return TValue::Real(ReadWithNbits(fBuf, std::min(r.nbits, 16)));
    return TValue::Real(fBuf.F32());
  }
  case kFloat16: {
    Range r = GetRange(el);
    if (r.scaled)
      return TValue::Real(float(r.xmin + double(fBuf.U32()) / r.factor));
    return TValue::Real(ReadWithNbits(fBuf, r.nbits > 0 ? std::min(r.nbits, 16) : 12));
  }
  default:
    fBuf.Fail("unsupported basic type " + std::to_string(type));
    return TValue();
  }
}

TValue ObjectReader::ReadBasicArray(int type, int64_t n, const TStreamerElement& el)
{
  std::size_t w = BasicWidth(type);
  if (w == 0) {
    fBuf.Fail("unsupported array type " + std::to_string(type));
    return TValue();
  }
  // Has to agree with what ReadBasic will consume, or the size test below is wrong: 4 bytes when
  // scaled, 3 with a shortened mantissa, 4 for a plain kDouble32.
  if (type == kDouble32 || type == kFloat16) {
    Range r = GetRange(el);
    w = r.scaled ? 4 : (type == kFloat16 || r.nbits > 0) ? 3 : 4;
  }
  // Tested before reserve, so that memory is not asked for on the strength of a count alone.
  if (!fBuf.CanRead(n, w))
    return TValue();
  if (IsReal(type)) {
    std::vector<double> v;
    v.reserve(std::size_t(n));
    for (int64_t i = 0; i < n; ++i)
      v.push_back(ReadBasic(type, el).AsReal());
    return TValue::RealArray(std::move(v));
  }
  if (IsUnsigned(type)) {
    std::vector<uint64_t> v;
    v.reserve(std::size_t(n));
    for (int64_t i = 0; i < n; ++i)
      v.push_back(ReadBasic(type, el).AsUInt());
    return TValue::UIntArray(std::move(v));
  }
  std::vector<int64_t> v;
  v.reserve(std::size_t(n));
  for (int64_t i = 0; i < n; ++i)
    v.push_back(ReadBasic(type, el).AsInt());
  return TValue::IntArray(std::move(v));
}

TValue ObjectReader::ReadArrayObject(const std::string& cls)
{
  int32_t n = fBuf.I32();
  TStreamerElement dummy;
  return ReadBasicArray(TArrayElementType(cls), n, dummy);
}

TValue ObjectReader::ReadSTL(const TStreamerElement& el)
{
  Version v = ReadVersion();
  if (!fBuf.ok())
    return TValue();
  if (!v.hasCount) {
    fBuf.Fail("STL member " + el.GetName() + " without byte count");
    return TValue();
  }
  std::string type = el.fTypeName;
  if (type.rfind("std::", 0) == 0)
    type = type.substr(5);
  TValue out;
  auto isString = [](const std::string& t) { return t == "string" || t == "std::string" || t == "TString"; };
  if (el.fSTLtype == kSTLstring || isString(type)) {
    out = TValue::String(fBuf.String());
  } else if ((el.fSTLtype == 1 || type.rfind("vector<", 0) == 0) && type.size() > 8) {
    // For "vector<int>", 11 characters, this takes 3 from position 7: "int".
    std::string inner = type.substr(7, type.size() - 8);
    while (!inner.empty() && inner.back() == ' ')
      inner.pop_back();
    if (inner.rfind("std::", 0) == 0)
      inner = inner.substr(5);
    if (v.memberWise) {
      // Member-wise: the element class version, the count, then each
      // member of all elements in turn.
      std::string cls = StripPointer(inner);
      int16_t ev = fBuf.I16();
      const TStreamerInfo* info = nullptr;
      if (ev <= 0) {
        uint32_t sum = fBuf.U32();
        info = fReg.FindByCheckSum(cls, sum);
      } else {
        info = fReg.Find(cls, ev, true);
      }
      int32_t n = fBuf.I32();
      // Each element takes at least one byte per member.
      std::size_t width = info ? std::max<std::size_t>(info->GetElements().size(), 1) : 1;
      // Such elements take no bytes, so the size test below could not limit n.
      if (info && info->GetElements().empty() && n > 0)
        fBuf.Fail("member-wise collection of a class without members");
      if (info && fBuf.CanRead(n, width)) {
        std::vector<std::unique_ptr<TGenericObject>> recs;
        for (int32_t i = 0; i < n; ++i)
          recs.push_back(std::make_unique<TGenericObject>(cls, ev));
        // Members outside, elements inside: two elements with x and y are stored as x0 x1 y0 y1.
        // The records are therefore all made first and converted last, when complete.
        for (const auto& mel : info->GetElements()) {
          for (int32_t i = 0; i < n && fBuf.ok(); ++i) {
            if (mel.IsBase() ? !ReadBase(mel, *recs[std::size_t(i)]) : !ReadElement(mel, *recs[std::size_t(i)]))
              break;
          }
        }
        if (fBuf.ok()) {
          std::vector<std::unique_ptr<TObject>> objs;
          for (auto& r : recs)
            objs.push_back(Convert(std::move(r)));
          out = TValue::ObjectArray(std::move(objs));
        }
      }
      if (!fBuf.ok())
        return TValue();
      CheckEnd(v);
      return out;
    }
    int32_t n = fBuf.I32();
    int ctype = el.fCtype;
    if (ctype > 0 && ctype < 20 && BasicWidth(ctype) > 0) {
      out = ReadBasicArray(ctype, n, el);
    } else if (isString(inner)) {
      if (fBuf.CanRead(n, 1)) {
        std::vector<std::string> s;
        for (int32_t i = 0; i < n && fBuf.ok(); ++i)
          s.push_back(fBuf.String());
        out = TValue::StringArray(std::move(s));
      }
    } else {
      if (fBuf.CanRead(n, 2)) {
        std::vector<std::unique_ptr<TObject>> objs;
        for (int32_t i = 0; i < n && fBuf.ok(); ++i)
          objs.push_back(ReadObject(StripPointer(inner)));
        out = TValue::ObjectArray(std::move(objs));
      }
    }
  }
  // Other containers (maps, sets, member-wise vectors) are skipped.
  if (!fBuf.ok()) {
    return TValue();
  }
  // When nothing was read, out is still empty and this passes over the contents.
  CheckEnd(v);
  return out;
}

// Chooses by type code: below 20 a single basic value, plus kOffsetL a fixed array, plus kOffsetP
// an array whose length is another member. int[10] is kOffsetL + kInt with fArrayLength 10.
bool ObjectReader::ReadElement(const TStreamerElement& el, TGenericObject& rec)
{
  int type = el.fType;
  const std::string& name = el.GetName();
  if (type > 0 && type < 20 && type != kCharStar) {
    rec.Set(name, ReadBasic(type, el));
  } else if (type == kCharStar) {
    int32_t n = fBuf.I32();
    if (!fBuf.CanRead(n, 1))
      return false;
    rec.Set(name, TValue::String(fBuf.Bytes(std::size_t(n))));
  } else if (type > kOffsetL && type < kOffsetL + 20) {
    int64_t n = el.fArrayLength > 0 ? el.fArrayLength : 0;
    if (type - kOffsetL == kChar) {
      // char[N] holds text: up to the first zero byte.
      if (!fBuf.CanRead(n, 1))
        return false;
      // All N bytes are taken, so the position is right, then the text is cut: "ab\0cd" gives
      // "ab". Without a zero byte find returns npos and all of it is kept.
      std::string raw = fBuf.Bytes(std::size_t(n));
      rec.Set(name, TValue::String(raw.substr(0, raw.find('\0'))));
    } else {
      rec.Set(name, ReadBasicArray(type - kOffsetL, n, el));
    }
  } else if (type > kOffsetP && type < kOffsetP + 20) {
    // A flag byte comes first, also for an absent array. The length is looked up in rec, so its
    // member must have been read already.
    uint8_t flag = fBuf.U8();
    int64_t n = 0;
    if (const TValue* c = rec.Find(el.fCountName))
      n = c->AsInt();
    if (!flag || n <= 0) {
      rec.Set(name, ReadBasicArray(type - kOffsetP, 0, el));
    } else {
      rec.Set(name, ReadBasicArray(type - kOffsetP, n, el));
    }
  } else if (type == kTString) {
    rec.Set(name, TValue::String(fBuf.String()));
  } else if (type == kObject || type == kTObject || type == kTNamed || type == kObjectp || type == kAnyp) {
    // These are stored in place, without a slot or tag, even where the member is a pointer;
    // kObjectP and kAnyP below may be null or a reference and need ReadObjectAny.
    rec.Set(name, TValue::Object(ReadObject(StripPointer(el.fTypeName))));
  } else if (type == kAny) {
    std::string cls = StripPointer(el.fTypeName);
    if (IsTArray(cls))
      rec.Set(name, ReadArrayObject(cls));
    else
      rec.Set(name, TValue::Object(ReadObject(cls)));
  } else if (type == kObjectP || type == kAnyP) {
    rec.Set(name, TValue::Object(ReadObjectAny()));
  } else if (type == kOffsetL + kObject || type == kOffsetL + kAny || type == kOffsetL + kTString ||
             type == kOffsetL + kObjectp || type == kOffsetL + kObjectP || type == kOffsetL + kAnyP) {
    int n = std::max(el.fArrayLength, 0);
    if (!fBuf.CanRead(n, 1))
      return false;
    if (type == kOffsetL + kTString) {
      std::vector<std::string> s;
      for (int i = 0; i < n && fBuf.ok(); ++i)
        s.push_back(fBuf.String());
      rec.Set(name, TValue::StringArray(std::move(s)));
    } else {
      std::vector<std::unique_ptr<TObject>> objs;
      std::string cls = StripPointer(el.fTypeName);
      for (int i = 0; i < n && fBuf.ok(); ++i) {
        if (type == kOffsetL + kObjectP || type == kOffsetL + kAnyP)
          objs.push_back(ReadObjectAny());
        else
          objs.push_back(ReadObject(cls));
      }
      rec.Set(name, TValue::ObjectArray(std::move(objs)));
    }
  } else if (type == kStreamer || type == kSTL || type == kSTLstring || el.fElementClass == "TStreamerSTL" ||
             el.fElementClass == "TStreamerSTLstring") {
    rec.Set(name, ReadSTL(el));
  } else if (type == kStreamLoop || type == kOffsetL + kStreamLoop) {
    Version v = ReadVersion();
    // The contents are not decoded; the byte count is the only way past them, and an empty value
    // keeps the member's name in the record.
    if (!v.hasCount) {
      fBuf.Fail("member " + name + " cannot be skipped");
      return false;
    }
    CheckEnd(v);
    rec.Set(name, TValue());
  } else {
    fBuf.Fail("unsupported element type " + std::to_string(type) + " for member " + name);
    return false;
  }
  return fBuf.ok();
}

} // namespace detail
} // namespace rootio
