/*
 * Writes library objects as JSON text. ToJson picks the layout by testing for classes in turn and
 * is called again for whatever an object contains: Collection does so for list items, Value for
 * the objects held in a record. Names and other text pass through JsonString and floating-point
 * numbers through Num, which between them keep the output valid JSON. The functions share no
 * state; each returns its piece as a string, except Members, which appends to a list so that
 * ToJson can join the parts.
 */
#include "rootio/Json.h"

#include "rootio/TFolder.h"
#include "rootio/TGenericObject.h"

#include "StrUtil.h"
#include "rootio/TGraph.h"
#include "rootio/TH1.h"
#include "rootio/TStreamerInfo.h"

#include <cmath>
#include <cstdio>
#include <sstream>

namespace rootio
{

namespace
{

// JSON has no NaN or infinity, so both become null. Whole numbers below 1e15 in size print without
// a fraction (3.0 gives 3); the rest get 17 significant digits, enough to read back the same
// double, so 0.1 prints as 0.10000000000000001.
std::string Num(double d)
{
  if (!std::isfinite(d))
    return "null";
  if (d == std::floor(d) && std::fabs(d) < 1e15)
    return strutil::FormatC("%.0f", d);
  return strutil::FormatC("%.17g", d);
}

// Goes through double, which is exact for all integers only up to 2^53. The 64-bit integer arrays
// in Value therefore have their own loops.
template <class V> std::string Array(const V& v)
{
  std::string s = "[";
  bool first = true;
  for (const auto& x : v) {
    if (!first)
      s += ",";
    first = false;
    s += Num(double(x));
  }
  return s + "]";
}

void Members(const TGenericObject& rec, std::vector<std::string>& out);

std::string Value(const TValue& v)
{
  switch (v.kind()) {
  case TValue::Kind::kNone:
    return "null";
  case TValue::Kind::kBool:
    return v.AsBool() ? "true" : "false";
  case TValue::Kind::kInt:
    return std::to_string(v.AsInt());
  case TValue::Kind::kUInt:
    return std::to_string(v.AsUInt());
  case TValue::Kind::kReal:
    return Num(v.AsReal());
  case TValue::Kind::kString:
    return JsonString(v.AsString());
  case TValue::Kind::kIntArray: {
    std::string s = "[";
    for (std::size_t i = 0; i < v.AsIntArray().size(); ++i)
      s += (i ? "," : "") + std::to_string(v.AsIntArray()[i]);
    return s + "]";
  }
  case TValue::Kind::kUIntArray: {
    std::string s = "[";
    auto a = v.AsUIntArray();
    for (std::size_t i = 0; i < a.size(); ++i)
      s += (i ? "," : "") + std::to_string(a[i]);
    return s + "]";
  }
  case TValue::Kind::kRealArray:
    return Array(v.AsRealArray());
  case TValue::Kind::kStringArray: {
    std::string s = "[";
    for (std::size_t i = 0; i < v.AsStringArray().size(); ++i)
      s += (i ? "," : "") + JsonString(v.AsStringArray()[i]);
    return s + "]";
  }
  case TValue::Kind::kObject:
    return v.AsObject() ? ToJson(*v.AsObject()) : "null";
  // A null object keeps its place as null, so positions in the JSON array match the indexes of the
  // stored array.
  case TValue::Kind::kObjectArray: {
    std::string s = "[";
    for (std::size_t i = 0; i < v.AsObjects().size(); ++i) {
      const auto& o = v.AsObjects()[i];
      s += (i ? "," : "") + (o ? ToJson(*o) : std::string("null"));
    }
    return s + "]";
  }
  }
  return "null";
}

// Adds one "name":value entry per member. Members of a base class are put in at the place of the
// base, without a nested object; a TObject base is left out, as is a base whose value is not a
// record.
void Members(const TGenericObject& rec, std::vector<std::string>& out)
{
  for (const auto& m : rec.Members()) {
    if (m.isBase) {
      const auto* base = dynamic_cast<const TGenericObject*>(m.value.AsObject());
      if (base && std::string(base->ClassName()) != "TObject")
        Members(*base, out);
      continue;
    }
    out.push_back(JsonString(m.name) + ":" + Value(m.value));
  }
}

std::string Axis(const TAxis& a)
{
  std::string s = "{\"nbins\":" + std::to_string(a.GetNbins()) + ",\"xmin\":" + Num(a.GetXmin()) +
                  ",\"xmax\":" + Num(a.GetXmax()) + ",\"xbins\":" + Array(a.GetXbins());
  if (a.GetLabels()) {
    s += ",\"labels\":[";
    bool first = true;
    for (const auto& o : *a.GetLabels()) {
      // Null entries are skipped before the comma is written, and first is cleared only after
      // output, so no stray comma appears. The bin number of a label is its unique id.
      if (!o)
        continue;
      s += std::string(first ? "" : ",") + "{\"bin\":" + std::to_string(o->GetUniqueID()) +
           ",\"label\":" + JsonString(o->GetName()) + "}";
      first = false;
    }
    s += "]";
  }
  return s + "}";
}

std::string Collection(const TCollection& c)
{
  std::string s =
      "{\"_typename\":" + JsonString(c.ClassName()) + ",\"name\":" + JsonString(c.GetName()) + ",\"items\":[";
  bool first = true;
  for (const auto& o : c) {
    // Unlike axis labels, empty slots are written, as null.
    s += std::string(first ? "" : ",") + (o ? ToJson(*o) : std::string("null"));
    first = false;
  }
  return s + "]}";
}

} // namespace

namespace
{

// Length of the well-formed UTF-8 sequence at s[i] (1 to 4), or 0 when the
// bytes there are none (a stray continuation byte, a cut sequence, an
// overlong form, a surrogate, a code point beyond U+10FFFF).
std::size_t Utf8Length(const std::string& s, std::size_t i)
{
  // Bytes are compared as unsigned, since char may be signed and 0xC3 would then be negative.
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = b(i);
  if (c < 0x80)
    return 1;
  std::size_t n = 0;
  unsigned char lo = 0x80, hi = 0xBF; // the range of the second byte
  // 0xC0 and 0xC1 are left out: they could only start overlong forms of characters below 0x80.
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    // The second byte alone decides overlong forms and surrogates: E0 80 80 would be overlong, so
    // E0 needs at least A0, and ED A0 80 would be U+D800, so ED stops at 9F.
    lo = c == 0xE0 ? 0xA0 : 0x80;
    hi = c == 0xED ? 0x9F : 0xBF;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    // F0 needs 90 or more to reach U+10000; F4 8F BF BF is U+10FFFF, the last code point.
    lo = c == 0xF0 ? 0x90 : 0x80;
    hi = c == 0xF4 ? 0x8F : 0xBF;
  } else {
    return 0;
  }
  if (i + n > s.size() || b(i + 1) < lo || b(i + 1) > hi)
    return 0;
  for (std::size_t k = 2; k < n; ++k)
    if (b(i + k) < 0x80 || b(i + k) > 0xBF)
      return 0;
  return n;
}

} // namespace

// Text that is not UTF-8 (names written on a Latin-1 system) keeps its
// bytes: each byte that is no part of a UTF-8 sequence is taken as the
// Latin-1 character of that code and written as \u00XX, so the result is
// always valid JSON.
std::string JsonString(const std::string& s)
{
  std::string out = "\"";
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    char buf[8];
    switch (c) {
    case '"':
      out += "\\\"";
      break;
    case '\\':
      out += "\\\\";
      break;
    case '\n':
      out += "\\n";
      break;
    case '\r':
      out += "\\r";
      break;
    case '\t':
      out += "\\t";
      break;
    default:
      if (c < 0x20) {
        std::snprintf(buf, sizeof buf, "\\u%04x", c);
        out += buf;
      } else if (c >= 0x80) {
        const std::size_t n = Utf8Length(s, i);
        if (n == 0) {
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out.append(s, i, n);
          i += n;
          continue;
        }
      } else {
        out.push_back(char(c));
      }
    }
    ++i;
  }
  return out + "\"";
}

// The tests run from special to general, and their order matters: a class placed after one of its
// bases is not reached. TNamed therefore comes last, with only the form for a bare TObject after
// it.
std::string ToJson(const TObject& obj)
{
  std::string type = JsonString(obj.ClassName());
  if (const auto* h = dynamic_cast<const TH1*>(&obj)) {
    std::string s =
        "{\"_typename\":" + type + ",\"name\":" + JsonString(h->GetName()) + ",\"title\":" + JsonString(h->GetTitle()) +
        ",\"entries\":" + Num(h->fEntries) + ",\"tsumw\":" + Num(h->fTsumw) + ",\"tsumw2\":" + Num(h->fTsumw2) +
        ",\"tsumwx\":" + Num(h->fTsumwx) + ",\"tsumwx2\":" + Num(h->fTsumwx2) + ",\"xaxis\":" + Axis(*h->GetXaxis());
    if (h->GetDimension() > 1)
      s += ",\"yaxis\":" + Axis(*h->GetYaxis());
    s += ",\"contents\":" + Array(h->GetArray()) + ",\"sumw2\":" + Array(h->GetSumw2()) + "}";
    return s;
  }
  if (const auto* g = dynamic_cast<const TGraph*>(&obj)) {
    std::string s = "{\"_typename\":" + type + ",\"name\":" + JsonString(g->GetName()) +
                    ",\"title\":" + JsonString(g->GetTitle()) + ",\"x\":" + Array(g->GetX()) +
                    ",\"y\":" + Array(g->GetY());
    if (const auto* ge = dynamic_cast<const TGraphErrors*>(g))
      s += ",\"ex\":" + Array(ge->GetEX()) + ",\"ey\":" + Array(ge->GetEY());
    return s + "}";
  }
  // An axis is written without _typename or name, in the same form as inside a histogram.
  if (const auto* a = dynamic_cast<const TAxis*>(&obj))
    return Axis(*a);
  if (const auto* str = dynamic_cast<const TObjString*>(&obj))
    return "{\"_typename\":" + type + ",\"string\":" + JsonString(str->GetString()) + "}";
  if (const auto* c = dynamic_cast<const TCollection*>(&obj))
    return Collection(*c);
  if (const auto* f = dynamic_cast<const TFolder*>(&obj)) {
    return "{\"_typename\":" + type + ",\"name\":" + JsonString(f->GetName()) +
           ",\"title\":" + JsonString(f->GetTitle()) +
           ",\"folders\":" + (f->GetListOfFolders() ? Collection(*f->GetListOfFolders()) : std::string("null")) + "}";
  }
  if (const auto* d = dynamic_cast<const TDatime*>(&obj))
    return "{\"_typename\":" + type + ",\"datime\":" + std::to_string(d->Get()) +
           ",\"text\":" + JsonString(d->AsSQLString()) + "}";
  if (const auto* info = dynamic_cast<const TStreamerInfo*>(&obj)) {
    char sum[16];
    // Eight hex digits, zero-padded: a checksum of 0xabc prints as 0x00000abc.
    std::snprintf(sum, sizeof sum, "0x%08x", info->GetCheckSum());
    std::string s = "{\"_typename\":" + type + ",\"name\":" + JsonString(info->GetName()) +
                    ",\"version\":" + std::to_string(info->GetClassVersion()) + ",\"checksum\":\"" + sum +
                    "\",\"elements\":[";
    bool first = true;
    for (const auto& el : info->GetElements()) {
      s += std::string(first ? "" : ",") + "{\"class\":" + JsonString(el.fElementClass) +
           ",\"name\":" + JsonString(el.GetName()) + ",\"type\":" + std::to_string(el.fType) +
           ",\"typename\":" + JsonString(el.fTypeName) + "}";
      first = false;
    }
    return s + "]}";
  }
  if (const auto* rec = dynamic_cast<const TGenericObject*>(&obj)) {
    std::vector<std::string> m;
    Members(*rec, m);
    std::string s = "{\"_typename\":" + type;
    // Each entry brings its own leading comma, since _typename stands before it; a record without
    // members stays valid JSON.
    for (const auto& x : m)
      s += "," + x;
    return s + "}";
  }
  if (const auto* n = dynamic_cast<const TNamed*>(&obj))
    return "{\"_typename\":" + type + ",\"name\":" + JsonString(n->GetName()) +
           ",\"title\":" + JsonString(n->GetTitle()) + "}";
  return "{\"_typename\":" + type + ",\"name\":" + JsonString(obj.GetName()) + "}";
}

} // namespace rootio
