/*
 * Reads and writes ROOT files as a tree of directories whose keys point at records. Opening checks
 * the header, then loads the key lists of the tree and the StreamerInfo list; object payloads are
 * fetched and decoded when Get asks for them. When writing, objects are streamed into pending
 * records at once, but offsets and file bytes are worked out in Close, which runs LayOut,
 * Serialise and WriteBytes in that order. Offsets of new keys stay unset until LayOut, so Get
 * refuses a file open for writing. Opening or creating comes first, because both reset the keys,
 * directories and info registry.
 */
#include "rootio/TFile.h"

#include "Buffer.h"
#include "Compression.h"
#include "Streamer.h"
#include "fileio/AtomicFile.h"
#include "rootio/TCollection.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace rootio
{

const char* RootioVersion()
{
  return "rootio 1.0 (ROOT file format 6.30)";
}

namespace detail
{

// Bytes of an open file, addressed by absolute offset. Read either fills all n bytes or returns
// false, and a failed read may leave dst partly filled.
class Source
{
public:
  virtual ~Source() = default;
  virtual uint64_t Size() const = 0;
  virtual bool Read(uint64_t off, std::size_t n, uint8_t* dst) const = 0;
};

namespace
{

// Holds its own copy of the bytes, so the caller may free its buffer once OpenMemory returns.
class MemorySource : public Source
{
public:
  MemorySource(const void* data, std::size_t size)
      : fData(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size)
  {
  }
  uint64_t Size() const override { return fData.size(); }
  bool Read(uint64_t off, std::size_t n, uint8_t* dst) const override
  {
    // Comparing n with what is left after off, rather than off + n with the size, avoids a sum
    // that could wrap. With 100 bytes, off 90 and n 10 pass, n 11 fails.
    if (off > fData.size() || n > fData.size() - off)
      return false;
    std::memcpy(dst, fData.data() + off, n);
    return true;
  }

private:
  std::vector<uint8_t> fData;
};

// Owns the descriptor and closes it on destruction. The size is the one measured at open; if the
// file shrinks later, pread meets the end early and Read returns false.
class FileSource : public Source
{
public:
  FileSource(int fd, uint64_t size) : fFd(fd), fSize(size) {}
  ~FileSource() override { ::close(fFd); }
  uint64_t Size() const override { return fSize; }
  bool Read(uint64_t off, std::size_t n, uint8_t* dst) const override
  {
    if (off > fSize || n > fSize - off)
      return false;
    std::size_t done = 0;
    // pread may deliver fewer bytes than asked, so the loop resumes at off + done. A call
    // interrupted by a signal is repeated; a return of 0 is the end of the file and counts as
    // failure.
    while (done < n) {
      ssize_t r = ::pread(fFd, dst + done, n - done, off_t(off + done));
      if (r < 0 && errno == EINTR)
        continue;
      if (r <= 0)
        return false;
      done += std::size_t(r);
    }
    return true;
  }

private:
  int fFd;
  uint64_t fSize;
};

} // namespace

// A record waiting for Close. data is the payload as it will be stored, compressed or not; for a
// sub-directory it stays empty, because Serialise produces those fields once the offsets are
// known. dir and subdir are borrowed from the directory tree.
struct PendingRecord {
  TDirectory* dir = nullptr;    // owner
  TDirectory* subdir = nullptr; // set for a sub-directory record
  TKey key;
  std::vector<uint8_t> data; // stored payload
};

} // namespace detail

namespace
{

using detail::RBuffer;
using detail::WBuffer;

// The largest fEND that LayOut accepts and the end of the free segment in Serialise. It lies below
// 2^31 - 1, so the writer can store its offsets in 32 bits.
constexpr int64_t kStartBigFile = 2000000000;

// Stored size of a string: one length byte up to 254 characters, otherwise a marker byte and a
// 4-byte length. So 254 characters take 255 bytes and 255 take 260. It has to agree with what
// WBuffer::String emits, or the offsets of LayOut are wrong.
std::size_t StringSize(const std::string& s)
{
  return s.size() > 254 ? s.size() + 5 : s.size() + 1;
}

// Parses a key header at the start of data. used: its length.
bool ParseKey(RBuffer& b, TKey& key)
{
  key.fNbytes = b.I32();
  key.fVersion = b.I16();
  key.fObjlen = b.I32();
  key.fDatime = b.U32();
  key.fKeylen = b.I16();
  key.fCycle = b.I16();
  // The magnitude is the cycle, so -3 becomes 3. FindKey keeps negative numbers for "the newest
  // cycle".
  if (key.fCycle < 0)
    key.fCycle = -key.fCycle;
  // Key versions above 1000 carry 64-bit offsets. The top 16 bits of the parent offset are not
  // part of the offset in this form, so they are masked off.
  if (key.fVersion > 1000) {
    key.fSeekKey = b.I64();
    key.fSeekPdir = int64_t(uint64_t(b.I64()) & 0x0000FFFFFFFFFFFFull);
  } else {
    key.fSeekKey = b.I32();
    key.fSeekPdir = b.I32();
  }
  key.fClassName = b.String();
  key.fName = b.String();
  key.fTitle = b.String();
  // Reading past the end makes ok() false, so one test here covers the whole header. The fields of
  // key must not be used when this returns false.
  return b.ok();
}

// Key version 4 means 32-bit offsets, which gives the fixed 26 bytes counted by KeyLength. The
// narrowing casts rely on LayOut having refused a file that is too long.
void WriteKey(WBuffer& b, const TKey& key)
{
  b.I32(key.fNbytes);
  b.I16(4);
  b.I32(key.fObjlen);
  b.U32(key.fDatime);
  b.I16(int16_t(key.fKeylen));
  b.I16(int16_t(key.fCycle));
  b.I32(int32_t(key.fSeekKey));
  b.I32(int32_t(key.fSeekPdir));
  b.String(key.fClassName);
  b.String(key.fName);
  b.String(key.fTitle);
}

// The fixed part is 4+2+4+4+2+2+4+4 = 26 bytes. For class "TFile", name "a.root" and an empty
// title the result is 26+6+7+1 = 40.
int KeyLength(const std::string& cls, const std::string& name, const std::string& title)
{
  return int(26 + StringSize(cls) + StringSize(name) + StringSize(title));
}

std::string KeyLabel(const TKey& k)
{
  return "'" + k.fName + ";" + std::to_string(k.fCycle) + "'";
}

// Random bytes with the version 4 and variant bits of a standard UUID put in. Two writes of the
// same content therefore differ in these bytes.
void RandomUUID(uint8_t out[16])
{
  std::random_device rd;
  for (int i = 0; i < 16; i += 4) {
    uint32_t r = rd();
    std::memcpy(out + i, &r, 4);
  }
  out[6] = uint8_t((out[6] & 0x0F) | 0x40);
  out[8] = uint8_t((out[8] & 0x3F) | 0x80);
}

} // namespace

// ---- TDirectory ------------------------------------------------------------

TDirectory::TDirectory(TFile* file, TDirectory* mother, std::string name, std::string title)
    : fFile(file), fMother(mother), fName(std::move(name)), fTitle(std::move(title))
{
}

TDirectory::~TDirectory() = default;

// The top directory adds nothing to the path, so "b" inside "a" gives "a/b" with no leading slash.
std::string TDirectory::GetPath() const
{
  if (!fMother)
    return std::string();
  std::string parent = fMother->GetPath();
  return parent.empty() ? fName : parent + "/" + fName;
}

// A cycle of 0 or more must match exactly; a negative one selects the highest cycle of that name.
// The result points into fKeys, so adding or removing keys can invalidate it.
const TKey* TDirectory::FindKey(const std::string& name, int cycle) const
{
  const TKey* best = nullptr;
  for (const auto& k : fKeys) {
    if (k.fName != name)
      continue;
    if (cycle >= 0) {
      if (k.fCycle == cycle)
        return &k;
    } else if (!best || k.fCycle > best->fCycle) {
      best = &k;
    }
  }
  return best;
}

// Resolves one path component and recurses for the rest. Empty components are skipped, so "/a//b"
// finds the same directory as "a/b", and an empty path is the directory itself.
TDirectory* TDirectory::GetDirectory(const std::string& path) const
{
  if (path.empty())
    return const_cast<TDirectory*>(this);
  std::size_t slash = path.find('/');
  std::string first = path.substr(0, slash);
  std::string rest = slash == std::string::npos ? std::string() : path.substr(slash + 1);
  if (first.empty())
    return GetDirectory(rest);
  std::string name = first;
  int cycle = -1;
  std::size_t semi = first.rfind(';');
  if (semi != std::string::npos) {
    name = first.substr(0, semi);
    cycle = std::atoi(first.c_str() + semi + 1);
  }
  const TKey* key = FindKey(name, cycle);
  for (const auto& d : fDirs) {
    if (d->fName != name)
      continue;
    // Directories of one name are told apart by the record offset of the key found. The test is
    // skipped while either offset is 0, as with a directory made by mkdir before LayOut has run.
    if (key && key->IsDirectory() && d->fSeekDir != 0 && key->fSeekKey != 0 && d->fSeekDir != key->fSeekKey)
      continue;
    return d->GetDirectory(rest);
  }
  return nullptr;
}

// Splits at the last slash, lets GetDirectory find the directory, and looks the object up there.
// out is emptied first, so it stays null on error.
Status TDirectory::Get(const std::string& namecycle, std::unique_ptr<TObject>& out) const
{
  out.reset();
  std::size_t slash = namecycle.rfind('/');
  if (slash != std::string::npos) {
    TDirectory* d = GetDirectory(namecycle.substr(0, slash));
    if (!d)
      return Status::Error("no directory '" + namecycle.substr(0, slash) + "' in " +
                           (fFile ? fFile->GetFileName() : std::string("the file")));
    return d->Get(namecycle.substr(slash + 1), out);
  }
  // A directory that could not be read at open keeps the reason in fError. It is reported here,
  // when something inside it is wanted, so the rest of the file stays usable.
  if (!fError.empty())
    return Status::Error(fError);
  std::string name = namecycle;
  int cycle = -1;
  std::size_t semi = namecycle.rfind(';');
  if (semi != std::string::npos) {
    std::string c = namecycle.substr(semi + 1);
    // The text after the last semicolon is a cycle if it consists of digits: "h;2" asks for cycle
    // 2 of "h". Anything else, such as "h;x", stays part of the name.
    if (!c.empty() && std::all_of(c.begin(), c.end(), [](char ch) { return ch >= '0' && ch <= '9'; })) {
      name = namecycle.substr(0, semi);
      cycle = std::atoi(c.c_str());
    }
  }
  const TKey* key = FindKey(name, cycle);
  if (!key)
    return Status::Error("no object '" + namecycle + "' in " +
                         (GetPath().empty() ? std::string("the top directory") : "directory '" + GetPath() + "'"));
  if (key->IsDirectory())
    return Status::Error("'" + namecycle + "' is a directory");
  // While writing, payloads live in fPending and the keys have no offsets yet, so there is nothing
  // to read from.
  if (!fFile || fFile->IsWritable())
    return Status::Error("objects are read from files opened for reading");
  return fFile->ReadKeyObject(*key, out);
}

// Returns the existing directory when the name is already taken by one, and null for a read-only
// file, an empty name or a name with a slash, which GetDirectory would split. The pointer belongs
// to this directory.
TDirectory* TDirectory::mkdir(const std::string& name, const std::string& title)
{
  if (!fFile || !fFile->IsWritable() || name.empty() || name.find('/') != std::string::npos)
    return nullptr;
  for (const auto& d : fDirs)
    if (d->fName == name)
      return d.get();
  auto dir = std::unique_ptr<TDirectory>(new TDirectory(fFile, this, name, title.empty() ? name : title));
  TDirectory* raw = dir.get();
  raw->fDatimeC = raw->fDatimeM = TDatime().Get();
  fDirs.push_back(std::move(dir));
  auto rec = std::make_unique<detail::PendingRecord>();
  rec->dir = this;
  rec->subdir = raw;
  TKey& k = rec->key;
  k.fClassName = "TDirectory";
  k.fName = name;
  k.fTitle = raw->fTitle;
  k.fKeylen = KeyLength(k.fClassName, k.fName, k.fTitle);
  // 60 is the number of bytes WriteDirectoryFields emits: 2 for the version, 7 fields of 4, 2+16
  // for the UUID and 12 zeros. Changing that method means changing this number and the one in
  // LayOut.
  k.fObjlen = 60;
  k.fNbytes = k.fKeylen + 60;
  k.fDatime = raw->fDatimeC;
  k.fCycle = 1;
  // The key exists twice from here on, in the key list and in the pending record. LayOut copies
  // the final offsets from the second to the first.
  fKeys.push_back(k);
  fFile->fPending.push_back(std::move(rec));
  return raw;
}

// The object is streamed during this call, so later changes to obj do not reach the file.
Status TDirectory::WriteObject(const TObject& obj, const std::string& name, int option)
{
  if (!fFile || !fFile->IsWritable())
    return Status::Error("the file is not open for writing");
  return fFile->AddRecord(*this, obj, name, option);
}

// ---- TFile -----------------------------------------------------------------

TFile::TFile()
    : TDirectory(this, nullptr, std::string(), std::string()), fInfos(std::make_unique<detail::InfoRegistry>())
{
}

// An error from this implicit Close is dropped. A caller who must know whether the file was
// written has to call Close itself.
TFile::~TFile()
{
  if (fWritable)
    (void)Close();
}

// Back to the closed state. Directory pointers and StreamerInfo pointers handed out before are
// invalid afterwards, and infos added by the caller are gone with the old registry.
void TFile::Reset()
{
  fKeys.clear();
  fDirs.clear();
  fError.clear();
  fInfoError.clear();
  fSource.reset();
  fInfos = std::make_unique<detail::InfoRegistry>();
  fPending.clear();
  fOpen = fWritable = false;
  fVersion = fCompress = 0;
  fBEGIN = 100;
  fEND = fSeekFree = fSeekInfo = 0;
  fNbytesInfo = 0;
}

// For a file being written this is fEND, which is 0 until LayOut has computed the final length.
int64_t TFile::GetSize() const
{
  return fSource ? int64_t(fSource->Size()) : fEND;
}

// Call this after opening or creating, because both replace the registry, and before reading or
// writing an object that needs the info.
void TFile::AddStreamerInfo(const TStreamerInfo& info)
{
  fInfos->AddUserInfo(info);
}

// The pointers refer to infos owned by the registry and last until the next Reset.
std::vector<const TStreamerInfo*> TFile::GetStreamerInfos() const
{
  std::vector<const TStreamerInfo*> out;
  for (const auto& i : fInfos->FileInfos())
    out.push_back(i.get());
  return out;
}

Status TFile::Open(const std::string& path)
{
  if (fOpen)
    return Status::Error("file already open");
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return Status::Error("cannot open '" + path + "': " + std::strerror(errno));
  struct stat st {
  };
  // Reads depend on a fixed size and on positioned access, so pipes and devices are refused. The
  // descriptor has no owner yet and must be closed by hand; after this check FileSource owns it.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return Status::Error("'" + path + "' is not a regular file");
  }
  return OpenSource(std::make_unique<detail::FileSource>(fd, uint64_t(st.st_size)), path);
}

Status TFile::OpenMemory(const void* data, std::size_t size, const std::string& name)
{
  if (fOpen)
    return Status::Error("file already open");
  return OpenSource(std::make_unique<detail::MemorySource>(data, size), name);
}

// Any failure goes through fail, which resets the object, so it can be opened again. fOpen is set
// at the very end.
Status TFile::OpenSource(std::unique_ptr<detail::Source> src, const std::string& name)
{
  Reset();
  fPath = name;
  fSource = std::move(src);
  auto fail = [&](const std::string& msg) {
    std::string full = "'" + name + "': " + msg;
    Reset();
    return Status::Error(full);
  };
  uint64_t size = fSource->Size();
  uint8_t head[80] = {};
  std::size_t n = std::size_t(std::min<uint64_t>(size, sizeof head));
  if (n < 4 || !fSource->Read(0, n, head))
    return fail("not a ROOT file (too short)");
  if (std::memcmp(head, "root", 4) != 0)
    return fail("not a ROOT file (no \"root\" signature)");
  RBuffer h(head, n);
  h.Seek(4);
  fVersion = h.I32();
  // From version 1000000 on, the end, free-list and info offsets in the header take 8 bytes
  // instead of 4. The order of the fields is the same in both forms.
  bool large = fVersion >= 1000000;
  fBEGIN = h.I32();
  int32_t nbytesName;
  if (large) {
    fEND = h.I64();
    fSeekFree = h.I64();
    h.I32(); // fNbytesFree
    h.I32(); // nfree
    nbytesName = h.I32();
    h.U8(); // fUnits
    fCompress = h.I32();
    fSeekInfo = h.I64();
    fNbytesInfo = h.I32();
  } else {
    fEND = h.I32();
    fSeekFree = h.I32();
    h.I32();
    h.I32();
    nbytesName = h.I32();
    h.U8();
    fCompress = h.I32();
    fSeekInfo = h.I32();
    fNbytesInfo = h.I32();
  }
  if (!h.ok())
    return fail("file header is truncated");
  if (fBEGIN < 64 || uint64_t(fBEGIN) >= size)
    return fail("bad file header (fBEGIN " + std::to_string(fBEGIN) + ")");
  // Bytes after fEND are accepted; a file shorter than its header claims is not.
  if (fEND > int64_t(size))
    return fail("file is truncated (fEND " + std::to_string(fEND) + " beyond the file size " + std::to_string(size) +
                ")");
  // The top directory record.
  TKey top;
  std::vector<uint8_t> payload;
  Status st = ReadRecord(fBEGIN, top, payload, false);
  if (!st)
    return fail("cannot read the top directory: " + st.message());
  fName = top.fName;
  fTitle = top.fTitle;
  // The top record stores name and title before the directory fields, and nbytesName counts the
  // key plus these two. With a key of 40 bytes, "a.root" and an empty title it is 48, so the
  // fields start 8 bytes into the payload.
  int64_t off = int64_t(nbytesName) - top.fKeylen;
  if (nbytesName < top.fKeylen || off > int64_t(payload.size()))
    return fail("bad top directory record (fNbytesName " + std::to_string(nbytesName) + ")");
  std::set<int64_t> visited;
  // Must be set before ReadDirectory, because the loop check in ReadKeyList compares sub-directory
  // offsets with it.
  fSeekDir = fBEGIN;
  st = ReadDirectory(*this, payload.data() + off, payload.size() - std::size_t(off), 0);
  if (!st)
    return fail(st.message());
  // An unreadable info list does not fail the open, since some classes can be read without it. The
  // reason is kept and added to the message of a later failed read.
  if (fSeekInfo > fBEGIN) {
    Status si = ReadStreamerInfos();
    if (!si)
      fInfoError = "StreamerInfo record unreadable: " + si.message();
  }
  fOpen = true;
  return Status::Ok();
}

// Reads the record at seek and splits it into key and payload. With decompress false the payload
// is the stored bytes as they are, which suits directory records and key lists. minBytes lets the
// caller enlarge a record whose own length is too small.
Status TFile::ReadRecord(int64_t seek, TKey& key, std::vector<uint8_t>& payload, bool decompress,
                         int64_t minBytes) const
{
  uint64_t size = fSource->Size();
  if (seek <= 0 || uint64_t(seek) >= size)
    return Status::Error("record offset " + std::to_string(seek) + " outside the file");
  // The first 18 bytes reach from the record length through the key length to the cycle. They are
  // checked against the file size before a buffer of nbytes is allocated, so a corrupt length
  // cannot ask for more than the file holds.
  uint8_t small[18];
  if (!fSource->Read(uint64_t(seek), std::min<std::size_t>(18, std::size_t(size - uint64_t(seek))), small) ||
      size - uint64_t(seek) < 18)
    return Status::Error("record at " + std::to_string(seek) + " is truncated");
  RBuffer hb(small, 18);
  int32_t nbytes = hb.I32();
  hb.I16();
  hb.I32();
  hb.U32();
  int16_t keylen = hb.I16();
  if (keylen < 26 || nbytes < keylen)
    return Status::Error("corrupt key at " + std::to_string(seek));
  if (uint64_t(nbytes) > size - uint64_t(seek))
    return Status::Error("record at " + std::to_string(seek) + " extends past the end of the file (truncated file)");
  // Key lists of some writers have an fNbytes that leaves out the keys; the
  // directory's fNbytesKeys gives the real length then.
  if (!decompress && minBytes > nbytes && uint64_t(minBytes) <= size - uint64_t(seek) && minBytes < 0x7FFFFFFF)
    nbytes = int32_t(minBytes);
  std::vector<uint8_t> rec(static_cast<std::size_t>(nbytes));
  if (!fSource->Read(uint64_t(seek), rec.size(), rec.data()))
    return Status::Error("cannot read record at " + std::to_string(seek));
  // Parsing is limited to the key's own bytes, so a bad string length cannot run into the payload.
  RBuffer kb(rec.data(), std::size_t(keylen));
  if (!ParseKey(kb, key))
    return Status::Error("corrupt key at " + std::to_string(seek));
  key.fKeylen = keylen;
  if (key.fObjlen < 0)
    return Status::Error("corrupt key at " + std::to_string(seek) + " (negative object length)");
  std::size_t stored = std::size_t(nbytes - keylen);
  const uint8_t* data = rec.data() + keylen;
  // A payload counts as compressed when the object is longer than what is stored. With 100 bytes
  // stored, an object length of 300 is decompressed and one of 100 is copied.
  if (decompress && std::size_t(key.fObjlen) > stored) {
    Status st = detail::Decompress(data, stored, std::size_t(key.fObjlen), payload);
    if (!st)
      return Status::Error("record " + KeyLabel(key) + ": " + st.message());
  } else {
    std::size_t n = decompress ? std::size_t(key.fObjlen) : stored;
    payload.assign(data, data + std::min(n, stored));
  }
  return Status::Ok();
}

// Takes the directory fields without key, name or title. Versions above 1000 store the three
// offsets in 8 bytes; the first two are skipped here, the third leads to the key list.
Status TFile::ReadDirectory(TDirectory& dir, const uint8_t* data, std::size_t size, int depth)
{
  RBuffer b(data, size);
  int version = b.I16();
  dir.fDatimeC = b.U32();
  dir.fDatimeM = b.U32();
  int32_t nbytesKeys = b.I32();
  b.I32(); // fNbytesName
  int64_t seekKeys;
  if (version > 1000) {
    b.I64();
    b.I64();
    seekKeys = b.I64();
  } else {
    b.I32();
    b.I32();
    seekKeys = b.I32();
  }
  if (!b.ok())
    return Status::Error("directory record of '" + dir.GetName() + "' is truncated");
  if (seekKeys == 0)
    return Status::Ok(); // never saved: no keys
  return ReadKeyList(dir, seekKeys, nbytesKeys, depth);
}

// Loads the keys of dir and then, through ReadDirectory, its sub-directories one level deeper. An
// error in dir's own list is returned; an error below it is stored in the sub-directory concerned.
Status TFile::ReadKeyList(TDirectory& dir, int64_t seekKeys, int32_t nbytesKeys, int depth)
{
  if (depth > 64)
    return Status::Error("directories nested too deeply");
  TKey lk;
  std::vector<uint8_t> payload;
  Status st = ReadRecord(seekKeys, lk, payload, false, nbytesKeys);
  if (!st)
    return Status::Error("cannot read the keys of '" + dir.GetName() + "': " + st.message());
  RBuffer b(payload.data(), payload.size());
  int32_t n = b.I32();
  // A key takes at least 26 bytes, so a payload of 260 bytes cannot hold more than 10. This bounds
  // the loop before a corrupt count is used.
  if (!b.ok() || n < 0 || uint64_t(n) > payload.size() / 26)
    return Status::Error("corrupt key list of '" + dir.GetName() + "'");
  for (int32_t i = 0; i < n; ++i) {
    TKey k;
    if (!ParseKey(b, k))
      return Status::Error("corrupt key list of '" + dir.GetName() + "'");
    dir.fKeys.push_back(k);
  }
  for (const auto& k : dir.fKeys) {
    if (!k.IsDirectory())
      continue;
    auto sub = std::unique_ptr<TDirectory>(new TDirectory(this, &dir, k.fName, k.fTitle));
    sub->fSeekDir = k.fSeekKey;
    // Refuse loops: a directory that is one of its own parents.
    bool loop = false;
    // Walks from dir up to the top directory. Without this test, a key pointing at a parent's
    // record would recurse until the depth limit.
    for (TDirectory* p = &dir; p; p = p->fMother)
      if (p->fSeekDir == k.fSeekKey)
        loop = true;
    if (loop) {
      sub->fError = "directory '" + k.fName + "' refers back to a parent (corrupt file)";
    } else {
      TKey dk;
      std::vector<uint8_t> dp;
      Status ds = ReadRecord(k.fSeekKey, dk, dp, false);
      if (ds)
        ds = ReadDirectory(*sub, dp.data(), dp.size(), depth + 1);
      // The damaged directory stays in the tree with its error, so its siblings can still be
      // opened.
      if (!ds)
        sub->fError = "directory '" + sub->GetPath() + "': " + ds.message();
    }
    dir.fDirs.push_back(std::move(sub));
  }
  return Status::Ok();
}

Status TFile::ReadStreamerInfos()
{
  TKey key;
  std::vector<uint8_t> payload;
  Status st = ReadRecord(fSeekInfo, key, payload, true);
  if (!st)
    return st;
  RBuffer b(payload.data(), payload.size(), uint32_t(key.fKeylen));
  // The registry the infos will go into is still being filled, so the list is read with an empty
  // one.
  detail::InfoRegistry none;
  detail::ObjectReader r(b, none);
  std::unique_ptr<TObject> obj = r.ReadTopLevel("TList");
  if (!r.ok() || !obj)
    return Status::Error(r.error().empty() ? "not a list" : r.error());
  auto* list = dynamic_cast<TList*>(obj.get());
  if (!list)
    return Status::Error("not a list");
  // The list owns its objects and dies with this method, hence the copies. Entries of other
  // classes are skipped.
  for (const auto& o : *list)
    if (auto* info = dynamic_cast<TStreamerInfo*>(o.get()))
      fInfos->AddFileInfo(std::make_shared<TStreamerInfo>(*info));
  return Status::Ok();
}

// out changes on success alone. A file that was written has no source, so this also stops a read
// after its Close.
Status TFile::ReadKeyObject(const TKey& key, std::unique_ptr<TObject>& out) const
{
  if (!fSource)
    return Status::Error("file is not open");
  TKey rk;
  std::vector<uint8_t> payload;
  Status st = ReadRecord(key.fSeekKey, rk, payload, true);
  if (!st)
    return Status::Error("cannot read " + KeyLabel(key) + ": " + st.message());
  // References inside an object count from the start of the record, key included. The reader
  // therefore needs the key length of this very record as its base.
  RBuffer b(payload.data(), payload.size(), uint32_t(rk.fKeylen));
  detail::ObjectReader r(b, *fInfos);
  std::unique_ptr<TObject> obj = r.ReadTopLevel(key.fClassName);
  if (!r.ok() || !obj) {
    std::string msg = r.error().empty() ? "no object" : r.error();
    if (!fInfoError.empty())
      msg += " (" + fInfoError + ")";
    return Status::Error("cannot read " + KeyLabel(key) + " of class " + key.fClassName + ": " + msg);
  }
  out = std::move(obj);
  return Status::Ok();
}

// ---- writing ---------------------------------------------------------------

Status TFile::Create(const std::string& path, const std::string& title, int compress)
{
  return Create(path, title, compress, fileio::OutputMode());
}

// The descriptor belongs to the AtomicFile, so that object is kept in fTarget until Close. If
// BeginWrite refuses the settings, it is dropped without a commit.
Status TFile::Create(const std::string& path, const std::string& title, int compress, const fileio::OutputMode& mode)
{
  if (fOpen)
    return Status::Error("file already open");
  auto target = std::make_unique<fileio::AtomicFile>();
  if (!target->Open(path, mode))
    return Status::Error("cannot create '" + path + "': " + target->Error());
  Status st = BeginWrite(target->Fd(), path, title, compress);
  if (st)
    fTarget = std::move(target);
  return st;
}

// fTarget stays null here, so Close neither commits nor closes fd; the caller remains its owner.
Status TFile::CreateOnDescriptor(int fd, const std::string& name, const std::string& title, int compress)
{
  if (fOpen)
    return Status::Error("file already open");
  if (fd < 0)
    return Status::Error("cannot create '" + name + "': no open descriptor");
  return BeginWrite(fd, name, title, compress);
}

Status TFile::BeginWrite(int fd, const std::string& name, const std::string& title, int compress)
{
  Reset();
  // The hundreds are the algorithm, the rest the level: 105 is algorithm 1 at level 5, 505 is
  // refused. This runs before the output fields are set, so a bad setting leaves the file closed.
  int algo = compress / 100;
  int level = compress % 100;
  if (compress < 0 || (algo != 0 && algo != 1) || level > 9)
    return Status::Error("compression setting " + std::to_string(compress) +
                         " is not supported for writing (use 0 or 101..109)");
  fOutFd = fd;
  fPath = name;
  fName = name;
  fTitle = title;
  fCompress = compress;
  // Below 1000000, which tells a reader to expect the header with 32-bit offsets that Serialise
  // writes.
  fVersion = 63004;
  fDatimeC = fDatimeM = TDatime().Get();
  fWritable = true;
  fOpen = true;
  return Status::Ok();
}

// Streams obj, compresses it and queues it under the next free cycle. Nothing in dir or fPending
// changes until streaming has succeeded, so an object that cannot be written leaves the file as it
// was.
Status TFile::AddRecord(TDirectory& dir, const TObject& obj, const std::string& nameIn, int option)
{
  std::string name = nameIn.empty() ? obj.GetName() : nameIn;
  if (name.empty())
    name = obj.ClassName();
  auto rec = std::make_unique<detail::PendingRecord>();
  rec->dir = &dir;
  TKey& k = rec->key;
  k.fClassName = obj.ClassName();
  k.fName = name;
  k.fTitle = obj.GetTitle();
  // The key length has to be final before streaming, because references in the payload count from
  // the start of the key. Class, name and title must not change after this.
  k.fKeylen = KeyLength(k.fClassName, k.fName, k.fTitle);
  WBuffer b(uint32_t(k.fKeylen));
  std::set<std::string> used;
  detail::ObjectWriter w(b, *fInfos, used);
  if (!w.WriteTopLevel(obj))
    return Status::Error("cannot write '" + name + "' of class " + k.fClassName + ": " + w.error());
  // Keeps the size below kByteCountMask, so a byte count inside the payload cannot reach that flag
  // bit.
  if (b.Data().size() > 0x3FFFFFFF)
    return Status::Error("object '" + name + "' is too large");
  fUsedClasses.insert(used.begin(), used.end());
  k.fObjlen = int32_t(b.Data().size());
  int level = fCompress % 100;
  std::vector<uint8_t> packed;
  // Small payloads stay raw, and so does one for which CompressZlib returns false. ReadRecord
  // recognises compression by the stored size being below fObjlen.
  if (level > 0 && k.fObjlen > 256 && detail::CompressZlib(b.Data().data(), b.Data().size(), level, packed))
    rec->data = std::move(packed);
  else
    rec->data = std::move(b.Data());
  k.fNbytes = k.fKeylen + int32_t(rec->data.size());
  k.fDatime = TDatime().Get();
  // Both options replace the newest cycle of the name and leave older ones. Directory keys are
  // passed over.
  if (option & (kOverwrite | kWriteDelete)) {
    const TKey* old = nullptr;
    for (const auto& x : dir.fKeys)
      if (x.fName == name && !x.IsDirectory() && (!old || x.fCycle > old->fCycle))
        old = &x;
    if (old) {
      int cycle = old->fCycle;
      // The pending record has to go along with its key, or its bytes would be written with no key
      // leading to them. The cycle was copied because old points into the list that is about to
      // shrink.
      fPending.erase(std::remove_if(fPending.begin(), fPending.end(),
                                    [&](const std::unique_ptr<detail::PendingRecord>& p) {
                                      return p->dir == &dir && !p->subdir && p->key.fName == name &&
                                             p->key.fCycle == cycle;
                                    }),
                     fPending.end());
      dir.fKeys.erase(dir.fKeys.begin() + (old - dir.fKeys.data()));
    }
  }
  int maxCycle = 0;
  for (const auto& x : dir.fKeys)
    if (x.fName == name)
      maxCycle = std::max(maxCycle, x.fCycle);
  // Counted after the removal above: with cycles 1 and 2, a plain write gives 3, while an
  // overwrite drops 2 and gives 2 again.
  k.fCycle = maxCycle + 1;
  // The new key goes in front of the first one of its name, which keeps the newest cycle first:
  // a;1, b;1 becomes a;2, a;1, b;1. A new name is appended.
  auto pos = std::find_if(dir.fKeys.begin(), dir.fKeys.end(), [&](const TKey& x) { return x.fName == name; });
  dir.fKeys.insert(pos, k);
  fPending.push_back(std::move(rec));
  return Status::Ok();
}

// For a file being written, this is where output happens. The file ends up closed even if writing
// fails, and a second call returns Ok without doing anything.
Status TFile::Close()
{
  if (!fOpen)
    return Status::Ok();
  if (!fWritable) {
    Reset();
    return Status::Ok();
  }
  Status st = Write();
  // Commit runs after a complete write and can itself fail, which then becomes the result.
  if (fTarget) {
    if (st && !fTarget->Commit())
      st = Status::Error("cannot write '" + fPath + "': " + fTarget->Error());
    fTarget.reset(); // a failed write leaves the old file and no temporary file
  }
  fOutFd = -1;
  fWritable = false;
  fOpen = false;
  fPending.clear();
  fUsedClasses.clear();
  return st;
}

namespace detail
{

// What Write lays out before it writes a byte: the StreamerInfo record, the
// directories in key-list order, the keys of the top directory, of the key
// lists and of the free segments.
struct FileLayout {
  // Entry i of lists belongs to entry i of dirs; WriteDirectoryFields and Serialise depend on this
  // pairing.
  struct KeyList {
    TKey key;
    int64_t seek;
  };
  uint32_t now = 0;
  TKey infoKey;
  std::vector<uint8_t> infoData;
  std::vector<TDirectory*> dirs;
  TKey topKey;
  int32_t topNbytesName = 0;
  std::vector<KeyList> lists;
  TKey freeKey;
};

} // namespace detail

Status TFile::Write()
{
  detail::FileLayout layout;
  // The info record comes first because LayOut needs its stored size to place whatever follows it.
  Status st = StreamerInfoRecord(CollectStreamerInfos(), layout.infoKey, layout.infoData);
  if (!st)
    return st;
  // One time for the whole pass, so the info, key-list and free records and the directories'
  // modification times agree.
  layout.now = TDatime().Get();
  layout.infoKey.fDatime = layout.now;
  layout.dirs = DirectoriesInKeyListOrder();
  st = LayOut(layout);
  if (!st)
    return st;
  // The complete image is built and its length checked in memory before the descriptor is touched.
  std::vector<uint8_t> bytes;
  st = Serialise(layout, bytes);
  if (!st)
    return st;
  return WriteBytes(bytes);
}

// StreamerInfo of every class written, with the classes they reach.
std::vector<const TStreamerInfo*> TFile::CollectStreamerInfos() const
{
  std::vector<const TStreamerInfo*> infos;
  std::set<std::string> seen;
  std::vector<std::string> todo(fUsedClasses.begin(), fUsedClasses.end());
  while (!todo.empty()) {
    std::string cls = todo.front();
    todo.erase(todo.begin());
    // Handling a name once ends the search even when classes refer to each other. Names without an
    // info, such as basic types, drop out just below.
    if (!seen.insert(cls).second)
      continue;
    const TStreamerInfo* info = fInfos->FindForWriting(cls);
    if (!info)
      continue;
    infos.push_back(info);
    for (const auto& el : info->GetElements()) {
      // A base element carries its class in its name, a member in its type. The class is cut out
      // of the type: "TNamed*" gives TNamed, and "vector<TFoo>" with 12 characters gives the 4
      // from position 7, TFoo.
      std::string t = el.IsBase() ? el.GetName() : el.fTypeName;
      while (!t.empty() && t.back() == '*')
        t.pop_back();
      if (t.rfind("vector<", 0) == 0 && t.size() > 8)
        t = t.substr(7, t.size() - 8);
      if (!seen.count(t))
        todo.push_back(t);
    }
  }
  return infos;
}

// The key and stored payload of the StreamerInfo list (its time is set
// by the caller).
Status TFile::StreamerInfoRecord(const std::vector<const TStreamerInfo*>& infos, TKey& infoKey,
                                 std::vector<uint8_t>& infoData) const
{
  // The list owns what it holds, so it gets copies and the registry keeps its infos.
  TList infoList;
  for (const TStreamerInfo* i : infos)
    infoList.Add(std::make_unique<TStreamerInfo>(*i));
  infoKey.fClassName = "TList";
  infoKey.fName = "StreamerInfo";
  infoKey.fTitle = "Doubly linked list";
  infoKey.fKeylen = KeyLength(infoKey.fClassName, infoKey.fName, infoKey.fTitle);
  {
    WBuffer b(uint32_t(infoKey.fKeylen));
    // Collects the classes used by the info list itself; they are not added to the classes whose
    // infos are written.
    std::set<std::string> dummy;
    detail::ObjectWriter w(b, *fInfos, dummy);
    if (!w.WriteTopLevel(infoList))
      return Status::Error("cannot write the StreamerInfo record: " + w.error());
    infoKey.fObjlen = int32_t(b.Data().size());
    std::vector<uint8_t> packed;
    if (fCompress % 100 > 0 && infoKey.fObjlen > 256 &&
        detail::CompressZlib(b.Data().data(), b.Data().size(), fCompress % 100, packed))
      infoData = std::move(packed);
    else
      infoData = std::move(b.Data());
  }
  infoKey.fNbytes = infoKey.fKeylen + int32_t(infoData.size());
  return Status::Ok();
}

// Directories in key-list order: parent before children.
std::vector<TDirectory*> TFile::DirectoriesInKeyListOrder()
{
  std::vector<TDirectory*> dirs;
  // Taken from the front and filled at the back, so the walk goes level by level: a top directory
  // with a and b, and c inside a, gives top, a, b, c.
  std::vector<TDirectory*> stack{this};
  while (!stack.empty()) {
    TDirectory* d = stack.front();
    stack.erase(stack.begin());
    dirs.push_back(d);
    for (const auto& s : d->fDirs)
      stack.push_back(s.get());
  }
  return dirs;
}

// Pass 1: the offset of every record, set into the keys, the directories
// and the file header's fields.
Status TFile::LayOut(detail::FileLayout& layout)
{
  // Records follow each other without gaps in this order: top directory, pending records,
  // StreamerInfo, key lists, free segments. Serialise must write the same order and sizes.
  int64_t pos = fBEGIN;
  TKey& topKey = layout.topKey;
  topKey.fClassName = "TFile";
  topKey.fName = fName;
  topKey.fTitle = fTitle;
  topKey.fKeylen = KeyLength("TFile", fName, fTitle);
  // The distance from the start of the record to the directory fields. OpenSource subtracts the
  // key length from it to find them.
  layout.topNbytesName = topKey.fKeylen + int32_t(StringSize(fName) + StringSize(fTitle));
  topKey.fObjlen = int32_t(StringSize(fName) + StringSize(fTitle)) + 60;
  topKey.fNbytes = topKey.fKeylen + topKey.fObjlen;
  topKey.fSeekKey = fBEGIN;
  topKey.fSeekPdir = 0;
  topKey.fDatime = fDatimeC;
  fSeekDir = fBEGIN;
  pos += topKey.fNbytes;
  // A sub-directory's offset is that of its own record, noted here so that the next loop can give
  // it to the keys inside.
  for (auto& p : fPending) {
    p->key.fSeekKey = pos;
    if (p->subdir)
      p->subdir->fSeekDir = pos;
    pos += p->key.fNbytes;
  }
  for (auto& p : fPending) {
    p->key.fSeekPdir = p->dir->fSeekDir;
    // The copy in the key list is found by name, cycle and class. The class matters because mkdir
    // uses cycle 1 without looking at objects of the same name.
    for (auto& k : p->dir->fKeys)
      if (k.fName == p->key.fName && k.fCycle == p->key.fCycle && k.fClassName == p->key.fClassName) {
        k.fSeekKey = p->key.fSeekKey;
        k.fSeekPdir = p->key.fSeekPdir;
      }
  }
  TKey& infoKey = layout.infoKey;
  infoKey.fSeekKey = pos;
  infoKey.fSeekPdir = fBEGIN;
  pos += infoKey.fNbytes;
  for (TDirectory* d : layout.dirs) {
    detail::FileLayout::KeyList l;
    l.key.fClassName = d == this ? "TFile" : "TDirectory";
    l.key.fName = d == this ? fName : d->fName;
    l.key.fTitle = d == this ? fTitle : d->fTitle;
    l.key.fKeylen = KeyLength(l.key.fClassName, l.key.fName, l.key.fTitle);
    // A key list is a 4-byte count followed by the full header of each key, so two keys of 40 and
    // 50 bytes make a body of 94.
    int32_t body = 4;
    for (const auto& k : d->fKeys)
      body += k.fKeylen;
    l.key.fObjlen = body;
    l.key.fNbytes = l.key.fKeylen + body;
    l.key.fSeekKey = pos;
    l.key.fSeekPdir = d->fSeekDir;
    l.key.fDatime = layout.now;
    l.seek = pos;
    pos += l.key.fNbytes;
    layout.lists.push_back(l);
  }
  TKey& freeKey = layout.freeKey;
  freeKey.fClassName = "TFile";
  freeKey.fName = fName;
  freeKey.fTitle = fTitle;
  freeKey.fKeylen = KeyLength("TFile", fName, fTitle);
  // One free segment: a 2-byte version and two 4-byte offsets.
  freeKey.fObjlen = 10;
  freeKey.fNbytes = freeKey.fKeylen + 10;
  freeKey.fSeekKey = pos;
  freeKey.fSeekPdir = fBEGIN;
  freeKey.fDatime = layout.now;
  pos += freeKey.fNbytes;
  fEND = pos;
  fSeekFree = freeKey.fSeekKey;
  fSeekInfo = infoKey.fSeekKey;
  fNbytesInfo = infoKey.fNbytes;
  // Checked before any offset is cast to 32 bits in Serialise.
  if (fEND > kStartBigFile)
    return Status::Error("file would exceed 2 GB, which this writer does not support");
  return Status::Ok();
}

// The fields of a directory record after its key (the top directory's
// after its name and title).
void TFile::WriteDirectoryFields(WBuffer& b, const TDirectory& d, const detail::FileLayout& layout, int32_t nbytesName,
                                 int64_t parent) const
{
  // d must be one of layout.dirs, because the index found is used for lists without a further
  // check.
  const std::size_t listIdx = std::size_t(std::find(layout.dirs.begin(), layout.dirs.end(), &d) - layout.dirs.begin());
  b.I16(5);
  b.U32(d.fDatimeC);
  b.U32(layout.now);
  b.I32(layout.lists[listIdx].key.fNbytes);
  b.I32(nbytesName);
  b.I32(int32_t(d.fSeekDir));
  b.I32(int32_t(parent));
  b.I32(int32_t(layout.lists[listIdx].seek));
  b.U16(1);
  uint8_t uuid[16];
  RandomUUID(uuid);
  for (uint8_t u : uuid)
    b.U8(u);
  // Brings the fields to the 60 bytes that mkdir and LayOut have counted.
  for (int i = 0; i < 12; ++i)
    b.U8(0);
}

// Pass 2: the bytes of the whole file, in the layout of pass 1.
Status TFile::Serialise(const detail::FileLayout& layout, std::vector<uint8_t>& bytes) const
{
  // The header takes the small form that OpenSource reads for versions below 1000000.
  WBuffer out;
  out.Bytes("root");
  out.I32(fVersion);
  out.I32(int32_t(fBEGIN));
  out.I32(int32_t(fEND));
  out.I32(int32_t(fSeekFree));
  out.I32(layout.freeKey.fNbytes);
  out.I32(1);
  out.I32(layout.topNbytesName);
  out.U8(4);
  out.I32(fCompress);
  out.I32(int32_t(fSeekInfo));
  out.I32(fNbytesInfo);
  out.U16(1);
  uint8_t uuid[16];
  RandomUUID(uuid);
  for (uint8_t u : uuid)
    out.U8(u);
  // The header fields end at byte 63; zeros fill the gap up to fBEGIN, where LayOut placed the
  // first record.
  while (out.Pos() < std::size_t(fBEGIN))
    out.U8(0);

  WriteKey(out, layout.topKey);
  out.String(fName);
  out.String(fTitle);
  WriteDirectoryFields(out, *this, layout, layout.topNbytesName, 0);
  for (auto& p : fPending) {
    WriteKey(out, p->key);
    if (p->subdir) {
      const TDirectory* s = p->subdir;
      // A sub-directory record has no name and title after its key, so its fields start right at
      // the key length.
      WriteDirectoryFields(out, *s, layout, p->key.fKeylen, s->fMother ? s->fMother->fSeekDir : 0);
    } else {
      out.Data().insert(out.Data().end(), p->data.begin(), p->data.end());
    }
  }
  WriteKey(out, layout.infoKey);
  out.Data().insert(out.Data().end(), layout.infoData.begin(), layout.infoData.end());
  // These keys are the ones LayOut has patched, so each leads to the record written above.
  for (std::size_t i = 0; i < layout.dirs.size(); ++i) {
    WriteKey(out, layout.lists[i].key);
    out.I32(int32_t(layout.dirs[i]->fKeys.size()));
    for (const auto& k : layout.dirs[i]->fKeys)
      WriteKey(out, k);
  }
  WriteKey(out, layout.freeKey);
  // The single free segment runs from the end of the file to kStartBigFile.
  out.I16(1);
  out.I32(int32_t(fEND));
  out.I32(int32_t(kStartBigFile));
  // Catches a disagreement between the two passes, for instance between StringSize and the strings
  // written. Offsets in the keys would be wrong then, so nothing is output.
  if (int64_t(out.Pos()) != fEND)
    return Status::Error("internal error: file layout size mismatch");
  bytes = std::move(out.Data());
  return Status::Ok();
}

// The bytes into the output descriptor, every write checked.
Status TFile::WriteBytes(const std::vector<uint8_t>& bytes) const
{
  const uint8_t* data = bytes.data();
  std::size_t left = bytes.size();
  // write may take fewer bytes than offered, so data and left advance by what was accepted. An
  // interrupted call is repeated; any other failure stops with part of the file written, and Close
  // then skips the commit.
  while (left > 0) {
    ssize_t w = ::write(fOutFd, data, left);
    if (w < 0 && errno == EINTR)
      continue;
    if (w <= 0)
      return Status::Error("cannot write '" + fPath + "': " + std::strerror(errno));
    data += w;
    left -= std::size_t(w);
  }
  return Status::Ok();
}

} // namespace rootio
