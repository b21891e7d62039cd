// Helpers shared by the writers and the conversion loop of PRunDataHandler.
#include "PRunDataHandlerWrite.h"

#include <pthread.h>
#include <signal.h>
#include <stdio_ext.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <limits>

#include "PFileUtil.h"

namespace pxelo_detail
{

// Brings bin counts, run numbers, time resolutions and dates into the form and range an output can
// hold, and delivers finished output to a file or to standard output. Counts pass through
// WrittenCounts, which truncates and packs them, and then CountsFit, which refuses the whole
// histogram for one value out of range. The checks report on std::cerr and return false, so they
// belong before the output is made. WriteStdout and CopyFileToStdout both work under a StdoutWrite
// guard, which keeps a closed pipe from ending the process.
int CountToInt(double count)
{
  if (std::isnan(count))
    return 0;
  // The limits are compared before the cast, since casting a double outside the range of int is
  // undefined. 3e9 gives 2147483647 and -7.9 gives -7.
  if (count >= 2147483647.0)
    return std::numeric_limits<int>::max();
  if (count <= -2147483648.0)
    return std::numeric_limits<int>::min();
  return static_cast<int>(count);
}

uint32_t CountToU32(double count)
{
  // Negative counts and NaN end as 0 here, because a cast of -1.0 or less to an unsigned type
  // would be undefined.
  if (std::isnan(count) || count <= 0.0)
    return 0;
  if (count >= 4294967295.0)
    return std::numeric_limits<uint32_t>::max();
  return static_cast<uint32_t>(count);
}

namespace
{

// A count truncated toward zero; beyond the 64-bit range (and NaN)
// saturated, so that every range check refuses it.
long long CountToLL(double count)
{
  // As a double this literal rounds up to 2^63, the first value that no longer fits, hence >= and
  // not >.
  if (std::isnan(count) || count >= 9223372036854775807.0)
    return std::numeric_limits<long long>::max();
  if (count <= -9223372036854775808.0)
    return std::numeric_limits<long long>::min();
  return static_cast<long long>(count);
}

// a + b, saturated at the 64-bit range
long long SaturatedAdd(long long a, long long b)
{
  long long sum = 0;
  if (!__builtin_add_overflow(a, b, &sum))
    return sum;
  // An overflow needs two operands of the same sign, so the sign of b alone tells which limit was
  // passed.
  return b > 0 ? std::numeric_limits<long long>::max() : std::numeric_limits<long long>::min();
}

} // namespace

std::vector<long long> WrittenCounts(const PDoubleVector& counts, unsigned int r, bool keepTail)
{
  if (r == 0)
    return {};
  const size_t n = counts.size();
  const size_t groups = (r == 1 || !keepTail) ? n / r : (n + r - 1) / r;
  std::vector<long long> values(groups, 0);
  for (size_t g = 0; g < groups; ++g) {
    long long sum = 0;
    const size_t end = (g + 1) * r < n ? (g + 1) * r : n;
    for (size_t j = g * r; j < end; ++j)
      sum = SaturatedAdd(sum, CountToLL(counts[j]));
    values[g] = sum;
  }
  return values;
}

// Stops at the first value outside lo to hi, both included, and names its bin. A sum that
// overflowed in WrittenCounts arrives as a 64-bit limit, so it is refused as long as lo and hi lie
// inside those limits.
bool CountsFit(const char* writer, const char* file, const std::vector<long long>& values, unsigned int r, int histo,
               long long lo, long long hi)
{
  for (size_t j = 0; j < values.size(); ++j) {
    if (values[j] >= lo && values[j] <= hi)
      continue;
    std::cerr << "\n>> PRunDataHandler::" << writer << "(): **ERROR** " << (r > 1 ? "packed bin " : "bin ") << j
              << " of histo " << histo << " holds " << values[j] << " counts, "
              << (values[j] > hi ? "more than " + std::string(file) + " can hold"
                                 : "which " + std::string(file) + " cannot hold")
              << ", nothing written.\n";
    return false;
  }
  return true;
}

bool RunNumberFits(const char* writer, const char* file, long long run, long long lo, long long hi)
{
  // -1 passes whatever the range is: RunNumberToU32 stores it as 0xffffffff, and RunNumberFromU32
  // turns that value back into -1.
  if (run == -1 || (run >= lo && run <= hi))
    return true;
  std::cerr << "\n>> PRunDataHandler::" << writer << "(): **ERROR** run number " << run << " cannot be stored in "
            << file << ", which holds " << lo << " to " << hi << ", nothing written.\n";
  return false;
}

bool ResolutionFits(const char* writer, const char* file, double ns, double lo, double hi)
{
  // NaN fails both comparisons and is therefore refused too.
  if (ns >= lo && ns <= hi)
    return true;
  std::cerr << "\n>> PRunDataHandler::" << writer << "(): **ERROR** time resolution " << FormatG(ns)
            << " (ns) cannot be stored in " << file << ", which holds " << FormatG(lo) << " to " << FormatG(hi)
            << " ns, nothing written.\n";
  return false;
}

double FloatResolutionLow(double unitNs)
{
  return static_cast<double>(std::numeric_limits<float>::min()) * unitNs;
}

double FloatResolutionHigh(double unitNs)
{
  // The product is formed in double, because the largest float times a unit above 1 would overflow
  // as a float.
  return static_cast<double>(std::numeric_limits<float>::max()) * unitNs;
}

uint32_t RunNumberToU32(long long run)
{
  return run == -1 ? 0xffffffffU : static_cast<uint32_t>(run);
}

long long RunNumberFromU32(uint32_t value)
{
  return value == 0xffffffffU ? -1 : static_cast<long long>(value);
}

bool CheckRebinLeavesBins(const char* writer, size_t bins, unsigned int r)
{
  // Testing r first keeps the division from running with 0. With 1000 bins r = 1000 still leaves
  // one bin, r = 1001 leaves none and is refused.
  if (r > 0 && bins / r > 0)
    return true;
  std::cerr << "\n>> PRunDataHandler::" << writer << "(): **ERROR** rebin factor " << r << " is larger than the "
            << bins << " bins of the histograms, nothing would be written.\n";
  return false;
}

std::string FormatG(double value, int precision)
{
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof(buf), value, std::chars_format::general, precision);
  return std::string(buf, res.ptr);
}

std::string FormatFixed(double value, int decimals)
{
  // The largest double has 309 digits before the point, so the buffer suffices for every finite
  // value with up to 200 decimals. Beyond that to_chars may report an error, and the general
  // format is used instead.
  char buf[512];
  const auto res = std::to_chars(buf, buf + sizeof(buf), value, std::chars_format::fixed, decimals);
  if (res.ec != std::errc())
    return FormatG(value);
  return std::string(buf, res.ptr);
}

std::string FormatInt(const char* format, int value)
{
  char buf[64];
  std::snprintf(buf, sizeof(buf), format, value);
  return buf;
}

// Right-aligns the value: 123 in width 6 becomes three spaces and the digits. A value that fills
// or exceeds the width is not cut but gets one space in front, so that it stays apart from the
// field before it; at a line start that space is left out.
void AppendField(std::string& text, long long value, int width, bool lineStart)
{
  char buf[24];
  const auto res = std::to_chars(buf, buf + sizeof(buf), value);
  const int len = static_cast<int>(res.ptr - buf);
  if (len >= width) {
    if (!lineStart)
      text += ' ';
  } else {
    text.append(static_cast<size_t>(width - len), ' ');
  }
  text.append(buf, res.ptr);
}

void AppendInt(std::string& text, long long value)
{
  char buf[24];
  const auto res = std::to_chars(buf, buf + sizeof(buf), value);
  // to_chars writes no terminating null, so the text is appended by its end pointer.
  text.append(buf, res.ptr);
}

ScopedRemove::~ScopedRemove()
{
  // An empty path means there is nothing to remove. The result of unlink is ignored, so a file
  // already gone does no harm.
  if (!fPath.empty())
    ::unlink(fPath.c_str());
}

namespace
{

// While standard output is written, SIGPIPE is blocked in this thread: a
// reader that closed the pipe (convall -s | head) makes the write fail with
// EPIPE instead of ending the process, so that the writer reports it and
// removes its temporary file. A SIGPIPE raised meanwhile is taken back
// before the old mask returns, and what is left in the buffer is dropped
// (it would raise the signal again at exit).
class StdoutWrite
{
public:
  StdoutWrite()
  {
    sigemptyset(&fPipe);
    sigaddset(&fPipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &fPipe, &fOld);
    sigset_t pending;
    // A SIGPIPE pending from before does not stem from this write; the destructor must leave it in
    // place for delivery.
    fPendingBefore = sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
  }
  ~StdoutWrite()
  {
    sigset_t pending;
    if (!fPendingBefore && sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1) {
      const timespec now{0, 0};
      // With a zero timeout this only polls, so the destructor cannot hang.
      sigtimedwait(&fPipe, nullptr, &now);
    }
    pthread_sigmask(SIG_SETMASK, &fOld, nullptr);
  }
  StdoutWrite(const StdoutWrite&) = delete;
  StdoutWrite& operator=(const StdoutWrite&) = delete;

  // The result of the write, the buffer dropped after a failure.
  bool Done(bool ok)
  {
    if (!ok)
      __fpurge(stdout);
    return ok;
  }

private:
  sigset_t fPipe;
  sigset_t fOld;
  bool fPendingBefore = false;
};

} // namespace

bool WriteStdout(const char* data, size_t size)
{
  StdoutWrite guard;
  // Output buffered earlier goes out first, under the guard. Its result needs no test here, since
  // a failure sets the error flag of the stream, which ferror sees below.
  std::fflush(stdout);
  if (size > 0 && std::fwrite(data, 1, size, stdout) != size)
    return guard.Done(false);
  return guard.Done(std::fflush(stdout) == 0 && !std::ferror(stdout));
}

CopyResult CopyFileToStdout(const std::string& path)
{
  std::FILE* in = std::fopen(path.c_str(), "rb");
  if (in == nullptr)
    return CopyResult::kCannotOpen;
  struct stat st;
  // st_size gives the length to copy only for a regular file, so a pipe or device is refused
  // before a byte is written.
  if (::fstat(fileno(in), &st) != 0 || !S_ISREG(st.st_mode)) {
    std::fclose(in);
    return CopyResult::kCannotSize;
  }
  std::vector<char> buf(1 << 16);
  // The length is fixed at this point: 100000 bytes go out as 65536 and 34464, and data appended
  // meanwhile is not copied. If the file ends early, left stays above 0 and the result is
  // kCannotWrite.
  long long left = static_cast<long long>(st.st_size);
  bool ok = true;
  StdoutWrite guard;
  std::fflush(stdout);
  while (ok && left > 0) {
    const size_t want = left < static_cast<long long>(buf.size()) ? static_cast<size_t>(left) : buf.size();
    const size_t got = std::fread(buf.data(), 1, want, in);
    if (got == 0)
      break;
    ok = std::fwrite(buf.data(), 1, got, stdout) == got;
    left -= static_cast<long long>(got);
  }
  std::fclose(in);
  ok = guard.Done(ok && left == 0 && std::fflush(stdout) == 0 && !std::ferror(stdout));
  return ok ? CopyResult::kOk : CopyResult::kCannotWrite;
}

bool StreamWrittenFile(const std::string& writer, const std::string& kind, const std::string& path)
{
  const std::string me = "\nPRunDataHandler::" + writer + "(): **ERROR** ";
  switch (CopyFileToStdout(path)) {
  case CopyResult::kOk:
    return true;
  case CopyResult::kCannotOpen:
    std::cerr << me << "Couldn't open the " << kind << " for streaming.\n";
    return false;
  case CopyResult::kCannotSize:
    std::cerr << me << "Couldn't determine the " << kind << " size.\n";
    return false;
  case CopyResult::kCannotWrite:
    std::cerr << me << "Couldn't write the " << kind << " to the standard output.\n";
    return false;
  }
  return false;
}

bool WriteTextOutput(const std::string& writer, const std::string& fileName, const std::string& text, bool stream,
                     bool newFileOnly)
{
  const std::string me = "\n>> PRunDataHandler::" + writer + " **ERROR** ";
  if (stream) {
    if (WriteStdout(text.data(), text.size()))
      return true;
    std::cerr << me << "Couldn't write the data to the standard output.\n";
    return false;
  }
  std::string error;
  if (pxelo::WriteFileAtomic(fileName, text, &error, newFileOnly ? pxelo::OutputMode::New() : pxelo::OutputMode()))
    return true;
  std::cerr << me << "Couldn't open data file (" << fileName << ") for writing, sorry ...\n>>   " << error << "\n";
  return false;
}

void SetNewFileMode(const std::string& path)
{
  // The mask can only be read by setting it, so it is put to 0 and restored at once. With a mask
  // of 022 the file gets mode 0644.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::chmod(path.c_str(), 0666 & ~mask);
}

bool EntryExists(const std::string& path)
{
  struct stat st;
  // lstat does not follow links, so a symbolic link whose target is missing still counts as an
  // entry.
  return !path.empty() && ::lstat(path.c_str(), &st) == 0;
}

namespace
{

// Exactly digits decimal digits at s[pos], advancing pos.
bool Digits(const std::string& s, size_t& pos, size_t digits, int& value)
{
  // pos and value change only on success, so a failed call leaves the caller's position where it
  // was.
  if (pos + digits > s.size())
    return false;
  int v = 0;
  for (size_t i = 0; i < digits; ++i) {
    const char c = s[pos + i];
    if (c < '0' || c > '9')
      return false;
    v = v * 10 + (c - '0');
  }
  pos += digits;
  value = v;
  return true;
}

} // namespace

bool SplitIsoDate(const std::string& date, int& year, int& month, int& day)
{
  // Accepts exactly YYYY-MM-DD with nothing after it. The size test stands before each
  // date[pos++], which both checks the separator and steps over it. The results are set only after
  // every test has passed.
  size_t pos = 0;
  int y = 0, m = 0, d = 0;
  if (!Digits(date, pos, 4, y) || pos >= date.size() || date[pos++] != '-')
    return false;
  if (!Digits(date, pos, 2, m) || pos >= date.size() || date[pos++] != '-')
    return false;
  if (!Digits(date, pos, 2, d) || pos != date.size())
    return false;
  if (m < 1 || m > 12 || d < 1 || d > 31)
    return false;
  year = y;
  month = m;
  day = d;
  return true;
}

int64_t RunSeconds(int64_t stored, const std::string& date, const std::string& time)
{
  // A stored time other than 0 wins over the texts. 0 also serves as the result for an unknown
  // time, given when the date or the time is malformed or mktime fails.
  if (stored != 0)
    return stored;
  int year = 0, month = 0, day = 0;
  if (!SplitIsoDate(date, year, month, day))
    return 0;
  size_t pos = 0;
  int hh = 0, mm = 0, ss = 0;
  if (!Digits(time, pos, 2, hh) || pos >= time.size() || time[pos++] != ':')
    return 0;
  if (!Digits(time, pos, 2, mm) || pos >= time.size() || time[pos++] != ':')
    return 0;
  if (!Digits(time, pos, 2, ss) || pos != time.size() || hh > 23 || mm > 59 || ss > 61)
    return 0;
  std::tm tm{};
  // tm counts years from 1900 and months from 0, so 2024-03-05 becomes 124, 2 and 5. The fields
  // are taken as local time, and tm_isdst = -1 lets mktime find out whether summer time applies.
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hh;
  tm.tm_min = mm;
  tm.tm_sec = ss;
  tm.tm_isdst = -1;
  const std::time_t t = std::mktime(&tm);
  return (t == static_cast<std::time_t>(-1)) ? 0 : static_cast<int64_t>(t);
}

int64_t RunStartSeconds(const PRawRunData& run)
{
  return RunSeconds(run.GetStartDateTime(), *run.GetStartDate(), *run.GetStartTime());
}

int64_t RunStopSeconds(const PRawRunData& run)
{
  return RunSeconds(run.GetStopDateTime(), *run.GetStopDate(), *run.GetStopTime());
}

std::string CurrentYear()
{
  const std::time_t now = std::time(nullptr);
  std::tm tmNow{};
  localtime_r(&now, &tmNow);
  return FormatInt("%04d", tmNow.tm_year + 1900);
}

} // namespace pxelo_detail
