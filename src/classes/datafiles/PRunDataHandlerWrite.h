// Private helpers of the writers and of the conversion loop of
// PRunDataHandler.
#ifndef PRUNDATAHANDLER_WRITE_H
#define PRUNDATAHANDLER_WRITE_H

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "PXeloTypes.h"

namespace pxelo_detail
{

// A header value the run knows: neither the undefined value nor one that is
// no finite number. The writers write the others as unknown, each in its
// format's own form.
inline bool Known(double value)
{
  return value != PXELO_UNDEFINED && std::isfinite(value);
}

// A count as the writers store it: truncated toward zero and clamped to
// the range of the target type; NaN gives 0, and so does a negative count
// for the unsigned form. (Used for t0 and bin numbers.)
int CountToInt(double count);
uint32_t CountToU32(double count);

// The largest count every format's reader holds exactly (a real number
// holds every integer up to 2^53).
constexpr long long kMaxExactCount = 9007199254740992LL;

// Writers that drop a short last group: false, with a message, when the
// rebin factor leaves no bin of a histogram of length bins.
bool CheckRebinLeavesBins(const char* writer, size_t bins, unsigned int r);

// The counts a writer stores, exact: each count truncated toward zero (a
// negative one stays negative) and, with r > 1, the sums of r consecutive
// counts of the histogram on its own. With keepTail the last group is a sum
// of its own also when it holds fewer than r counts (ceil(N/r) sums),
// without it such a tail is dropped (N/r sums). A count or sum beyond the
// 64-bit range, and a count that is no number, is saturated, so that every
// range check refuses it.
std::vector<long long> WrittenCounts(const PDoubleVector& counts, unsigned int r, bool keepTail);

// False, with the writer's message, when a stored value of histogram histo
// lies outside [lo, hi], what the format holds; file names the format in
// the message ("a qht file"). A count is never changed to fit: a negative
// one is kept where the format holds it, else refused.
bool CountsFit(const char* writer, const char* file, const std::vector<long long>& values, unsigned int r, int histo,
               long long lo, long long hi);

// False, with the writer's message, when the run number lies outside
// [lo, hi], what the format holds (-1, not known, is always held).
bool RunNumberFits(const char* writer, const char* file, long long run, long long lo, long long hi);
// A run number in a 32-bit unsigned field: -1, not known, as 0xffffffff.
uint32_t RunNumberToU32(long long run);
// The run number such a field holds: 0xffffffff as -1.
long long RunNumberFromU32(uint32_t value);
// The unsigned range of RunNumberFits for such a field.
constexpr long long kMaxU32RunNumber = 4294967294LL;

// False, with the writer's message, when a time resolution of ns
// nanoseconds lies outside [lo, hi] ns, what the format reads back as it
// was written (a 32-bit float keeps only normal numbers of its range).
bool ResolutionFits(const char* writer, const char* file, double ns, double lo, double hi);
// The range of a time resolution stored as a 32-bit float of unitNs
// nanoseconds (1 for ns, 1000 for us).
double FloatResolutionLow(double unitNs);
double FloatResolutionHigh(double unitNs);

// printf's %g with the given significant digits, as in the C locale
// whatever the locale of the process.
std::string FormatG(double value, int precision = 6);
// printf's %.Nf (N = decimals), as in the C locale.
std::string FormatFixed(double value, int decimals);
// printf's %d with a format such as "hDecay%03d" or "Detector%3d".
std::string FormatInt(const char* format, int value);

// Appends value right-aligned in a field of width characters. A value that
// fills its field or runs over it is preceded by a blank, so that it stays
// apart from the value before it (not at the start of a line).
void AppendField(std::string& text, long long value, int width, bool lineStart);
// Appends value in decimal.
void AppendInt(std::string& text, long long value);

// Stream-mode output of a writer that streams as it reads the written file:
// the messages name the writer and the kind of file ("root-file").
bool StreamWrittenFile(const std::string& writer, const std::string& kind, const std::string& path);

// The text of a text-format writer to standard output (streaming) or into
// fileName, put in place atomically (with newFileOnly never over an
// existing file); false with the writer's message.
bool WriteTextOutput(const std::string& writer, const std::string& fileName, const std::string& text, bool stream,
                     bool newFileOnly);

// Removes a file when the scope ends: the temporary file of a conversion
// streamed to standard output.
class ScopedRemove
{
public:
  ScopedRemove() = default;
  explicit ScopedRemove(std::string path) : fPath(std::move(path)) {}
  ~ScopedRemove();
  void Set(std::string path) { fPath = std::move(path); }
  ScopedRemove(const ScopedRemove&) = delete;
  ScopedRemove& operator=(const ScopedRemove&) = delete;

private:
  std::string fPath;
};

// Writes bytes to standard output, checked when done.
bool WriteStdout(const char* data, size_t size);

// Copies the bytes of a file to standard output, once and unchanged.
enum class CopyResult { kOk, kCannotOpen, kCannotSize, kCannotWrite };
CopyResult CopyFileToStdout(const std::string& path);

// Gives a file that a library created with mode 0600 the mode a new file
// gets from the umask (0666 less the umask).
void SetNewFileMode(const std::string& path);

// True when path names an existing entry; a dangling symbolic link counts.
bool EntryExists(const std::string& path);

// "YYYY-MM-DD" into its numbers; false when the text is no such date.
bool SplitIsoDate(const std::string& date, int& year, int& month, int& day);

// Seconds since 1970 of a run's start or stop: the stored value, or, when
// that is 0, the local time given by the date ("YYYY-MM-DD") and time
// ("hh:mm:ss") texts; 0 when they are no date and time.
int64_t RunSeconds(int64_t stored, const std::string& date, const std::string& time);
// RunSeconds of the run's start and of its stop.
int64_t RunStartSeconds(const PRawRunData& run);
int64_t RunStopSeconds(const PRawRunData& run);

// The current year in four digits, local time.
std::string CurrentYear();

} // namespace pxelo_detail

#endif
