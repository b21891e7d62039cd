// Helpers of the MUD tests: the fixtures, a small MUD file built byte by
// byte, and captured standard streams.
#ifndef MUD_TEST_UTIL_H
#define MUD_TEST_UTIL_H

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace mudtest
{

namespace fs = std::filesystem;

inline std::string Fixture(const std::string& name)
{
  return std::string(XELO_TEST_DATA_DIR) + "/mud/" + name;
}

inline std::vector<uint8_t> ReadBytes(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A fresh directory below the test temp directory, removed afterwards.
class TempDir
{
public:
  explicit TempDir(const std::string& name)
  {
    fPath = fs::path(testing::TempDir()) / ("mud_" + name + "_" + std::to_string(getpid()));
    fs::remove_all(fPath);
    fs::create_directories(fPath);
  }
  ~TempDir()
  {
    std::error_code ec;
    fs::remove_all(fPath, ec);
  }
  std::string operator/(const std::string& name) const { return (fPath / name).string(); }
  std::string Str() const { return fPath.string(); }

private:
  fs::path fPath;
};

// Standard output and error collected while it lives.
class CaptureStreams
{
public:
  CaptureStreams() : fOut(std::cout.rdbuf(fOutBuf.rdbuf())), fErr(std::cerr.rdbuf(fErrBuf.rdbuf())) {}
  ~CaptureStreams() { Restore(); }
  void Restore()
  {
    if (fOut != nullptr) {
      std::cout.rdbuf(fOut);
      std::cerr.rdbuf(fErr);
      fOut = nullptr;
    }
  }
  std::string Out() const { return fOutBuf.str(); }
  std::string Err() const { return fErrBuf.str(); }

private:
  std::ostringstream fOutBuf;
  std::ostringstream fErrBuf;
  std::streambuf* fOut;
  std::streambuf* fErr;
};

// A program's main run in this process: exit status and what it printed.
struct MainResult {
  int status = 0;
  std::string out, err;
};
inline MainResult RunMain(int (*main)(int, const char* const[]), const char* program, std::vector<std::string> args)
{
  args.insert(args.begin(), program);
  std::vector<const char*> argv;
  for (const auto& a : args)
    argv.push_back(a.c_str());
  CaptureStreams cap;
  MainResult r;
  r.status = main(static_cast<int>(argv.size()), argv.data());
  r.out = cap.Out();
  r.err = cap.Err();
  return r;
}

// Each case of such a test runs in a fresh working directory, which is also
// HOME; the old one is restored afterwards.
class WorkDirTest : public testing::Test
{
protected:
  void SetUp() override
  {
    fDir = std::make_unique<TempDir>(testing::UnitTest::GetInstance()->current_test_info()->name());
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
    fOldCwd = cwd;
    ASSERT_EQ(chdir(fDir->Str().c_str()), 0);
    setenv("HOME", fDir->Str().c_str(), 1);
  }
  void TearDown() override { ASSERT_EQ(chdir(fOldCwd.c_str()), 0); }

  std::unique_ptr<TempDir> fDir;
  std::string fOldCwd;
};

// Times in these tests are shown in UTC.
inline void UseUtc()
{
  setenv("TZ", "UTC", 1);
  tzset();
}

// Little-endian builders.
inline void U32(std::vector<uint8_t>& b, uint32_t v)
{
  for (int i = 0; i < 4; ++i)
    b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
inline void Text(std::vector<uint8_t>& b, const std::string& s)
{
  b.push_back(static_cast<uint8_t>(s.size()));
  b.push_back(static_cast<uint8_t>(s.size() >> 8));
  b.insert(b.end(), s.begin(), s.end());
}
inline void Bytes(std::vector<uint8_t>& b, std::initializer_list<int> bytes)
{
  for (int v : bytes)
    b.push_back(static_cast<uint8_t>(v));
}

// The 308-byte MUD file of one histogram (counts 3, 300, 70000, 0, 0) that
// the data-file handler's writer makes of the run of MakeExampleRun; laid
// out field by field from the format description.
inline std::vector<uint8_t> ExampleFileBytes()
{
  std::vector<uint8_t> b;
  // file group: size 44, GRP, TD-muSR file; 2 members, 252 member bytes
  U32(b, 44), U32(b, 0x01010003), U32(b, 0x02010000), U32(b, 2), U32(b, 252);
  U32(b, 0), U32(b, 0x01020001), U32(b, 1);            // index 0: run description
  U32(b, 110), U32(b, 0x01010003), U32(b, 0x02010002); // index 1: histogram group
  // run description
  U32(b, 110), U32(b, 0x01020001), U32(b, 1);
  U32(b, 0), U32(b, 1234), U32(b, 1000000000), U32(b, 1000000060), U32(b, 60);
  for (const char* t :
       {"T", "L", "A", "L/A/I/S", "I", "???", "S", "", "???", "???", "10.000000+-0.100000 (K)", "100.000000"})
    Text(b, t);
  // histogram group: 2 members, 98 member bytes
  U32(b, 44), U32(b, 0x01010003), U32(b, 0x02010002), U32(b, 2), U32(b, 98);
  U32(b, 0), U32(b, 0x01020002), U32(b, 1);
  U32(b, 63), U32(b, 0x01020003), U32(b, 1);
  // histogram header
  U32(b, 63), U32(b, 0x01020002), U32(b, 1);
  for (uint32_t v : {0x02010002u, 19u, 5u, 0u, 195312u, 390u, 2u, 2u, 4u, 0u, 0u, 70303u})
    U32(b, v);
  Text(b, "F");
  // histogram data: 19 bytes of segments
  U32(b, 35), U32(b, 0x01020003), U32(b, 1), U32(b, 19);
  Bytes(b, {0x01, 0x00, 0x01, 0x03, 0x01, 0x00, 0x02, 0x2c, 0x01, 0x01, 0x00, 0x04, 0x70, 0x11, 0x01, 0x00, 0x02, 0x00,
            0x00});
  // end of file
  U32(b, 12), U32(b, 0x01010004), U32(b, 1);
  return b;
}

} // namespace mudtest

#endif
