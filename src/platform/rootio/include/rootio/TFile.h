// ROOT files: TFile (the file and its top directory), TDirectory (keys and
// sub-directories) and TKey (one stored object: name, cycle, class).
//
// Reading:
//   rootio::TFile f;
//   if (auto st = f.Open("run.root"); !st) { ... st.message() ... }
//   std::unique_ptr<rootio::TFolder> folder;
//   st = f.GetObject("RunInfo", folder);
// Writing (the file is written at Close, into a temporary file that is
// renamed over the target):
//   rootio::TFile f;
//   st = f.Create("out.root", "title", 101);
//   st = f.WriteObject(folder);          // key named after the object
//   rootio::TDirectory* d = f.mkdir("sub");
//   st = d->WriteObject(hist, "h1");
//   st = f.Close();
#ifndef ROOTIO_TFILE_H
#define ROOTIO_TFILE_H

#include "rootio/Status.h"
#include "rootio/TObject.h"
#include "rootio/TStreamerInfo.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace fileio
{
class AtomicFile;
struct OutputMode;
} // namespace fileio

namespace rootio
{

namespace detail
{
class InfoRegistry;
class Source;
struct PendingRecord;
struct FileLayout;
class WBuffer;
} // namespace detail

// Write options (ROOT's values).
constexpr int kSingleKey = 1;
constexpr int kOverwrite = 2;   // replaces the highest cycle of that name
constexpr int kWriteDelete = 4; // the same here

class TFile;

class TKey
{
public:
  const std::string& GetName() const { return fName; }
  const std::string& GetTitle() const { return fTitle; }
  const std::string& GetClassName() const { return fClassName; }
  int GetCycle() const { return fCycle; }
  int GetVersion() const { return fVersion; }
  int32_t GetNbytes() const { return fNbytes; }
  int32_t GetObjlen() const { return fObjlen; }
  int GetKeylen() const { return fKeylen; }
  int64_t GetSeekKey() const { return fSeekKey; }
  int64_t GetSeekPdir() const { return fSeekPdir; }
  TDatime GetDatime() const { return TDatime(fDatime); }
  bool IsCompressed() const { return fObjlen > fNbytes - fKeylen; }
  bool IsDirectory() const { return fClassName == "TDirectory" || fClassName == "TDirectoryFile"; }

  int32_t fNbytes = 0;
  int fVersion = 4;
  int32_t fObjlen = 0;
  uint32_t fDatime = 0;
  int fKeylen = 0;
  int fCycle = 1;
  int64_t fSeekKey = 0;
  int64_t fSeekPdir = 0;
  std::string fClassName;
  std::string fName;
  std::string fTitle;
};

class TDirectory
{
public:
  TDirectory(const TDirectory&) = delete;
  TDirectory& operator=(const TDirectory&) = delete;
  virtual ~TDirectory();

  const std::string& GetName() const { return fName; }
  const std::string& GetTitle() const { return fTitle; }
  // "file.root:/a/b"-like path below the file: "" for the top, "a/b".
  std::string GetPath() const;
  TDirectory* GetMotherDir() const { return fMother; }
  TFile* GetFile() const { return fFile; }

  // Keys in file order (a higher cycle before a lower one of that name).
  const std::vector<TKey>& GetListOfKeys() const { return fKeys; }
  // The key of that name; cycle < 0 means the highest cycle.
  const TKey* FindKey(const std::string& name, int cycle = -1) const;
  // A sub-directory by name or path ("a/b"); nullptr when there is none.
  TDirectory* GetDirectory(const std::string& path) const;
  const std::vector<std::unique_ptr<TDirectory>>& GetListOfDirectories() const { return fDirs; }
  // Set when the directory's keys could not be read.
  const std::string& GetError() const { return fError; }

  // Reads the object "name", "name;cycle" or "a/b/name;cycle".
  Status Get(const std::string& namecycle, std::unique_ptr<TObject>& out) const;
  template <class T> Status GetObject(const std::string& namecycle, std::unique_ptr<T>& out) const
  {
    std::unique_ptr<TObject> obj;
    Status st = Get(namecycle, obj);
    if (!st)
      return st;
    if (!dynamic_cast<T*>(obj.get()))
      return Status::Error("object '" + namecycle + "' is of class " + std::string(obj->ClassName()));
    out.reset(static_cast<T*>(obj.release()));
    return Status::Ok();
  }

  // Writing: a sub-directory (the existing one when the name is taken).
  TDirectory* mkdir(const std::string& name, const std::string& title = std::string());
  // Streams the object into a new key (name: the object's name when empty).
  Status WriteObject(const TObject& obj, const std::string& name = std::string(), int option = 0);
  Status WriteTObject(const TObject& obj, const std::string& name = std::string(), int option = 0)
  {
    return WriteObject(obj, name, option);
  }

protected:
  TDirectory(TFile* file, TDirectory* mother, std::string name, std::string title);
  friend class TFile;

  TFile* fFile;
  TDirectory* fMother;
  std::string fName;
  std::string fTitle;
  std::vector<TKey> fKeys;
  std::vector<std::unique_ptr<TDirectory>> fDirs;
  std::string fError;
  int64_t fSeekDir = 0;
  uint32_t fDatimeC = 0;
  uint32_t fDatimeM = 0;
};

class TFile : public TDirectory
{
public:
  TFile();
  ~TFile() override; // a file being written is closed (written) here

  // Opens an existing file for reading.
  Status Open(const std::string& path);
  // Reads a file image held in memory (tests, fuzzing).
  Status OpenMemory(const void* data, std::size_t size, const std::string& name = "memory.root");
  // Creates a new file, written at Close into a temporary file that then
  // replaces path (at the end of its symbolic links; an existing file keeps
  // its mode, a new one gets 0666 less the umask). compress:
  // 100*algorithm + level; only zlib (1xx, or the old 1..9) and 0 are written.
  Status Create(const std::string& path, const std::string& title = std::string(), int compress = 101);
  // The same with what an existing file at path may be for the write to
  // replace it (fileio::OutputMode: never, or only as read).
  Status Create(const std::string& path, const std::string& title, int compress, const fileio::OutputMode& mode);
  // Creates a new file written at Close into the open descriptor fd, from
  // its current position; name is the file name stored in the file. The
  // caller keeps fd, closes it and checks that close.
  Status CreateOnDescriptor(int fd, const std::string& name, const std::string& title = std::string(),
                            int compress = 101);
  // Reading: releases the file. Writing: lays out and writes the file.
  Status Close();

  bool IsOpen() const { return fOpen; }
  bool IsWritable() const { return fWritable; }
  const std::string& GetFileName() const { return fPath; }

  // Header facts.
  int GetVersion() const { return fVersion; }
  bool IsLargeFile() const { return fVersion >= 1000000; }
  int GetCompress() const { return fCompress; }
  int64_t GetBEGIN() const { return fBEGIN; }
  int64_t GetEND() const { return fEND; }
  int64_t GetSeekInfo() const { return fSeekInfo; }
  int64_t GetSize() const;

  // The file's own StreamerInfo list (reading), and the message when it
  // could not be read (objects that need it then fail to read).
  std::vector<const TStreamerInfo*> GetStreamerInfos() const;
  const std::string& GetStreamerInfoError() const { return fInfoError; }
  // Describes a user class for writing (or for reading when the file lacks
  // the description).
  void AddStreamerInfo(const TStreamerInfo& info);

  // Reads the record of a key (used by TDirectory::Get).
  Status ReadKeyObject(const TKey& key, std::unique_ptr<TObject>& out) const;

private:
  friend class TDirectory;
  Status OpenSource(std::unique_ptr<detail::Source> src, const std::string& name);
  Status ReadRecord(int64_t seek, TKey& key, std::vector<uint8_t>& payload, bool decompress,
                    int64_t minBytes = 0) const;
  Status ReadDirectory(TDirectory& dir, const uint8_t* data, std::size_t size, int depth);
  Status ReadKeyList(TDirectory& dir, int64_t seekKeys, int32_t nbytesKeys, int depth);
  Status ReadStreamerInfos();
  Status AddRecord(TDirectory& dir, const TObject& obj, const std::string& name, int option);
  Status Write();
  // The steps of Write.
  std::vector<const TStreamerInfo*> CollectStreamerInfos() const;
  Status StreamerInfoRecord(const std::vector<const TStreamerInfo*>& infos, TKey& infoKey,
                            std::vector<uint8_t>& infoData) const;
  std::vector<TDirectory*> DirectoriesInKeyListOrder();
  Status LayOut(detail::FileLayout& layout);
  void WriteDirectoryFields(detail::WBuffer& b, const TDirectory& d, const detail::FileLayout& layout,
                            int32_t nbytesName, int64_t parent) const;
  Status Serialise(const detail::FileLayout& layout, std::vector<uint8_t>& bytes) const;
  Status WriteBytes(const std::vector<uint8_t>& bytes) const;
  void Reset();

  std::string fPath;
  bool fOpen = false;
  bool fWritable = false;
  int fVersion = 0;
  int fCompress = 0;
  int64_t fBEGIN = 100;
  int64_t fEND = 0;
  int64_t fSeekFree = 0;
  int64_t fSeekInfo = 0;
  int32_t fNbytesInfo = 0;
  std::string fInfoError;
  std::unique_ptr<detail::Source> fSource;
  std::unique_ptr<detail::InfoRegistry> fInfos;
  std::vector<std::unique_ptr<detail::PendingRecord>> fPending;
  std::set<std::string> fUsedClasses;
  Status BeginWrite(int fd, const std::string& name, const std::string& title, int compress);
  std::unique_ptr<fileio::AtomicFile> fTarget; // the file Create replaces; null on a caller's descriptor
  int fOutFd = -1;
};

// The version of this library, reported where programs name "ROOT version".
const char* RootioVersion();

} // namespace rootio

#endif
