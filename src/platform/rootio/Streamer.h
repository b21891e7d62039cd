// Object streaming (ROOT's TBufferFile rules): framing with byte counts and
// versions, object slots with class tags and references, the hand-written
// streamers of the core classes and the member-wise streaming of every
// other class from its StreamerInfo.
#ifndef ROOTIO_STREAMER_H
#define ROOTIO_STREAMER_H

#include "Buffer.h"
#include "rootio/TGenericObject.h"
#include "rootio/TStreamerInfo.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace rootio
{
namespace detail
{

constexpr uint32_t kByteCountMask = 0x40000000u;
constexpr uint32_t kNewClassTag = 0xFFFFFFFFu;
constexpr uint32_t kClassMask = 0x80000000u;
constexpr uint32_t kMapOffset = 2;
constexpr uint16_t kStreamedMemberWise = 0x4000;
constexpr int kMaxDepth = 100;           // nesting of objects in one record
constexpr uint32_t kIsReferenced = 0x10; // TObject bit
constexpr uint32_t kHasRange = 0x40;     // element bit: the title holds a range

bool IsTArray(const std::string& className);
int TArrayElementType(const std::string& className);

// The range of a Double32_t / Float16_t member: "[xmin,xmax(,nbits)]" at the
// start of its comment (reading and writing use the same one).
struct Range {
  double xmin = 0, xmax = 0, factor = 0;
  int nbits = 0; // 0: no nbits given
  bool scaled = false;
};
Range GetRange(const TStreamerElement& el);

// Where infos are looked up: the file's own, then the caller's, then the
// library's.
class InfoRegistry
{
public:
  void AddFileInfo(std::shared_ptr<const TStreamerInfo> info) { fFile.push_back(std::move(info)); }
  void AddUserInfo(const TStreamerInfo& info);
  // Exact version first; then, when allowed, any version of that name.
  const TStreamerInfo* Find(const std::string& cls, int version, bool anyVersion = true) const;
  const TStreamerInfo* FindByCheckSum(const std::string& cls, uint32_t sum) const;
  // For writing: the caller's info, else the library's.
  const TStreamerInfo* FindForWriting(const std::string& cls) const;
  const std::vector<std::shared_ptr<const TStreamerInfo>>& FileInfos() const { return fFile; }

private:
  std::vector<std::shared_ptr<const TStreamerInfo>> fFile;
  std::vector<std::shared_ptr<const TStreamerInfo>> fUser;
};

class ObjectReader
{
public:
  ObjectReader(RBuffer& buf, const InfoRegistry& reg) : fBuf(buf), fReg(reg) {}

  // The payload of a key: one object of the key's class, without a slot.
  std::unique_ptr<TObject> ReadTopLevel(const std::string& className);
  // An object slot: null, a reference, or a class tag and an object.
  std::unique_ptr<TObject> ReadObjectAny();
  // An object of a known class, framed by its own streamer.
  std::unique_ptr<TObject> ReadObject(const std::string& className);

  bool ok() const { return fBuf.ok(); }
  const std::string& error() const { return fBuf.error(); }

private:
  struct Version {
    int version = 0;
    std::size_t start = 0;
    uint32_t count = 0;
    bool hasCount = false;
    bool memberWise = false;
  };
  Version ReadVersion();
  void CheckEnd(const Version& v);
  void ReadTObjectInto(TObject& obj);
  std::unique_ptr<TObject> ReadHand(const std::string& cls, bool& handled);
  std::unique_ptr<TObject> ReadList(bool hash);
  std::unique_ptr<TObject> ReadObjArray();
  std::unique_ptr<TObject> ReadStreamerInfo();
  std::unique_ptr<TObject> ReadStreamerElement(const std::string& cls);
  std::unique_ptr<TGenericObject> ReadRecordMembers(const TStreamerInfo& info, int version);
  bool ReadBase(const TStreamerElement& el, TGenericObject& rec);
  bool ReadElement(const TStreamerElement& el, TGenericObject& rec);
  TValue ReadBasic(int type, const TStreamerElement& el);
  TValue ReadBasicArray(int type, int64_t n, const TStreamerElement& el);
  TValue ReadArrayObject(const std::string& cls); // TArrayX: n + values
  TValue ReadSTL(const TStreamerElement& el);
  std::unique_ptr<TObject> Convert(std::unique_ptr<TGenericObject> rec);

  RBuffer& fBuf;
  const InfoRegistry& fReg;
  std::map<uint64_t, std::string> fClassTags;
  // Objects are remembered by where they start; a reference reads the
  // object again from there (a copy), so nothing depends on lifetimes.
  std::map<uint64_t, std::size_t> fObjTags;
  std::set<uint64_t> fReading; // tags being read: a reference to one is a cycle
  std::string fTopClass;
  int fRereads = 0;
  int fDepth = 0;
};

class ObjectWriter
{
public:
  ObjectWriter(WBuffer& buf, const InfoRegistry& reg, std::set<std::string>& used) : fBuf(buf), fReg(reg), fUsed(used)
  {
  }

  // The payload of a key.
  bool WriteTopLevel(const TObject& obj) { return WriteObject(obj); }
  bool WriteObjectAny(const TObject* obj);
  bool WriteObject(const TObject& obj);
  bool WriteRecord(const TGenericObject& rec, const TStreamerInfo& info);
  const std::string& error() const { return fError; }

private:
  bool Fail(const std::string& msg)
  {
    if (fError.empty())
      fError = msg;
    return false;
  }
  void WriteTObject(uint32_t uniqueID, uint32_t bits);
  bool WriteBase(const TStreamerElement& el, const TGenericObject& rec);
  bool WriteElement(const TStreamerElement& el, const TGenericObject& rec);
  void WriteBasic(int type, const TValue* v, const TStreamerElement& el);
  void WriteBasicArray(int type, const TValue* v, int64_t n, const TStreamerElement& el);
  bool WriteEmbedded(const std::string& typeName, const TObject* obj);
  bool WriteSTL(const TStreamerElement& el, const TValue* v);
  void WriteStreamerInfoObject(const TStreamerInfo& info);
  void WriteStreamerElement(const TStreamerElement& el);

  WBuffer& fBuf;
  const InfoRegistry& fReg;
  std::set<std::string>& fUsed;
  std::map<std::string, uint64_t> fClassTags;
  std::string fError;
  int fDepth = 0;
};

// Native objects <-> records of their class.
std::unique_ptr<TGenericObject> ToRecord(const TObject& obj);
// nullptr when the class has no C++ type of the library.
std::unique_ptr<TObject> FromRecord(TGenericObject& rec);
// A default object of a class (for members the caller left out).
std::unique_ptr<TObject> NewObject(const std::string& cls, const InfoRegistry& reg);

} // namespace detail
} // namespace rootio

#endif
