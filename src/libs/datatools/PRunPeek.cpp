/*
 * Prints the header of a muon data file as text lines on standard output. The main function reads
 * the options, takes the data paths from the startup file, builds a file name if a run number was
 * given, looks for the file, settles the format and calls the matching dump function. Each dump
 * function opens the file itself, prints line by line and returns false on failure, which the main
 * function turns into the exit status. Lines are printed as values are read, so a failure halfway
 * leaves a partial dump on the output.
 */
#include "PRunPeek.h"

#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>

#include "PDataToolsVersion.h"
#include "PStartupHandler.h"
#include "StrUtil.h"
#include "TXeloRunHeader.h"
#include "TZgoRunHeader.h"
#include "TZgoRunHeaderIO.h"
#include "XeLO_td_KXN_bin.h"
#include "XmlSax.h"
#include "mud/mud.h"
#include "rootio/TCollection.h"
#include "rootio/TFile.h"
#include "rootio/TFolder.h"

namespace
{

const char* const kDashes = "-------------------";
// Shared by the name builder and the format guess, so that a generated MUD name is also recognised
// as MUD.
const char* const kMudExtension = ".msr";

// Each dump line is a line break followed by the line.
void Line(const std::string& text)
{
  // The break comes first, so the last line of a dump stays open until ClosingLines ends it and
  // flushes.
  std::cout << "\n" << text;
}

void OpeningLines(const std::string& path, const std::string& fileFormat)
{
  Line(kDashes);
  Line("fileName = " + path + ", fileFormat = " + fileFormat);
  Line(kDashes);
}

void ClosingLines()
{
  Line(kDashes);
  std::cout << "\n\n" << std::flush;
}

// The digits of a run number padded with leading zeros to width (a longer
// number is written in full), as "%0*d" would for any size of number.
std::string PadDigits(const std::string& digits, size_t width)
{
  // For all zeros the search finds nothing and returns npos; min turns that into the text length,
  // so substr gives an empty text instead of throwing. With width 4, "00123" becomes "0123", "0"
  // becomes "0000" and "123456" stays as it is.
  std::string d = digits.substr(std::min(digits.find_first_not_of('0'), digits.size()));
  if (d.empty())
    d = "0";
  if (d.size() < width)
    d.insert(0, width - d.size(), '0');
  return d;
}

// Value of a digit text, saturated far above any year.
long long DigitsValue(const std::string& digits)
{
  long long v = 0;
  for (char c : digits) {
    v = v * 10 + (c - '0');
    // Stopping here prevents overflow: v is at most 1000000000000 before a step, so it ends no
    // higher than ten times that plus 9, which fits a long long. Further digits are ignored, and
    // the result still fails the year check in runpeek_main.
    if (v > 1000000000000LL)
      return v;
  }
  return v;
}

// Local time of seconds since 1970 as "year-month-day; hours:minutes:seconds".
std::string MudTime(UINT32 seconds)
{
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tmLocal{};
  char buf[64];
  if (localtime_r(&t, &tmLocal) == nullptr || std::strftime(buf, sizeof(buf), "%Y-%m-%d; %H:%M:%S", &tmLocal) == 0)
    return "???";
  return buf;
}

std::string MudText(int (*get)(int, char*, int), int fh, int size = 1024)
{
  std::vector<char> buf(static_cast<size_t>(size));
  if (get(fh, buf.data(), size) == 0)
    return "???";
  return buf.data();
}

std::string MudNumber(int (*get)(int, UINT32*), int fh)
{
  UINT32 value = 0;
  if (get(fh, &value) == 0)
    return "???";
  return std::to_string(value);
}

// The same for getters that also take a histogram number, which counts from 1 in the MUD calls.
std::string MudHistNumber(int (*get)(int, int, UINT32*), int fh, int histo)
{
  UINT32 value = 0;
  if (get(fh, histo, &value) == 0)
    return "???";
  return std::to_string(value);
}

// Uses the stream's default format, so a double is shown with up to six significant digits:
// 28.123456 prints as 28.1235. Changing this changes the numbers in the dumps.
template <class T> std::string Str(const T& value)
{
  std::ostringstream s;
  s << value;
  return s.str();
}

// Prints an old ZGO header. Nothing is printed to standard output until the folder has been read
// successfully; the reason for a failure goes to standard error. Laboratory, instrument, beamline,
// beam momentum, species and source are fixed texts, not values read from the file.
bool DumpZgo(rootio::TFolder& runInfo, const std::string& path, const std::string& fileFormat)
{
  TZgoRunHeader header;
  std::string why;
  if (!TZgoRunHeaderIO::ReadFromFolder(runInfo, header, why, true)) {
    std::cerr << "\n**ERROR** Couldn't obtain run header info from ROOT file " << path << "\n>>   " << why << "\n";
    return false;
  }
  OpeningLines(path, fileFormat);
  Line("Run Title          : " + header.GetRunTitle().GetString());
  Line("Run Number         : " + Str(header.GetRunNumber()));
  Line("Run Start Time     : " + header.GetStartTimeString().GetString());
  Line("Run Stop Time      : " + header.GetStopTimeString().GetString());
  Line("Laboratory         : KXN");
  Line("Instrument         : ZGO");
  Line("Beamline           : koV7");
  Line("Muon Beam Momentum : 28 MeV/c");
  Line("Muon Species       : positive muons");
  Line("Muon Source        : Target W - slow muons");
  Line("Setup              : " + header.GetZgoSetup().GetString());
  Line("Comment            : n/a");
  Line("Sample Name        : n/a");
  Line("Sample Orientation : n/a");
  Line("Sample Temperature : " + Str(header.GetSampleTemperature()) + "+-" + Str(header.GetSampleTemperatureError()) +
       " K");
  Line("Sample Mag. Field  : " + Str(header.GetSampleBField()) + "+-" + Str(header.GetSampleBFieldError()) + " G");
  Line("No of Histos       : " + Str(header.GetNHist()));
  Line("Time Resolution    : " + Str(header.GetTimeResolution()) + " ns");
  Line(kDashes);
  Line("ZGO Specific Entries :");
  Line("Moderator          : " + header.GetModerator().GetString());
  Line("Moderator HV       : " + Str(header.GetModeratorHV()) + " kV");
  Line("Sample HV          : " + Str(header.GetSampleHV()) + " kV");
  Line("Impl. Energy       : " + Str(header.GetImpEnergy()) + " keV");
  Line(kDashes);
  // One block stands for all detectors, so the time zero is taken from the first entry only.
  Line("Detector Info (for all detectors the same): ");
  Line(kDashes);
  Line("Histo Length       : " + Str(header.GetNChannels()));
  Line("Time Zero Bin      : " + Str(header.GetTimeZero()[0]));
  Line("First Good Bin     : " + Str(header.GetTimeZero()[0]));
  // Bins count from 0, so the last one is the channel count less one: 66601 channels give 66600.
  Line("Last Good Bin      : " + Str(header.GetNChannels() - 1));
  ClosingLines();
  return true;
}

bool DumpXeloRoot(rootio::TFolder& runHeader, const std::string& path, bool summary)
{
  TXeloRunHeader header(path.c_str(), true);
  // The entries have to be extracted from the folder before DumpHeader, which prints what the
  // header object holds.
  if (!header.ExtractAll(&runHeader)) {
    std::cerr << "\n**ERROR** Couldn't invoke XeloRoot RunHeader in file:" << path << "\n";
    return false;
  }
  header.DumpHeader();
  std::cout << std::flush;
  if (!summary)
    return true;
  // The cast gives null both when there is no "RunSummary" and when the object is not an array.
  // The header is already printed by then, but the function still returns false, because the
  // requested summary is missing.
  const auto* runSummary = dynamic_cast<const rootio::TObjArray*>(runHeader.FindObject("RunSummary"));
  if (runSummary == nullptr) {
    std::cerr << "\n**ERROR** Couldn't obtain RunSummary " << path << "\n";
    return false;
  }
  std::cout << "++++++++++++++++++++\n Run Summary\n++++++++++++++++++++\n";
  for (const auto& entry : *runSummary) {
    // Entries of another type are skipped. No line break is added, so the layout comes from the
    // stored texts themselves.
    if (const auto* text = dynamic_cast<const rootio::TObjString*>(entry.get()))
      std::cout << text->GetString();
  }
  std::cout << std::flush;
  return true;
}

// A top-level folder of the file; null when there is none of that name.
std::unique_ptr<rootio::TFolder> TopFolder(const rootio::TFile& file, const std::string& name)
{
  // Looking up the key first keeps a missing folder apart from a failing read. The caller gets
  // null in both cases and goes on to the next folder name.
  if (file.FindKey(name) == nullptr)
    return nullptr;
  std::unique_ptr<rootio::TFolder> folder;
  if (!file.GetObject(name, folder).ok())
    return nullptr;
  return folder;
}

bool IsFormat(const std::string& format, const char* name)
{
  // Case is ignored, so "mud" and "MUD" both match. An empty format, meaning none was given,
  // matches none of the names.
  return strutil::EqualsNoCase(format, name);
}

// The five dumped texts of the KXN instruments, found by their token in the
// file path; the last row for a path with none.
struct KxnInstrumentInfo {
  const char* token;
  const char* texts[5];
};
// Searched from the top, first match wins. The tokens must be lower case, as they are compared
// with the lower-cased path, and the null row must stay last, because it matches any path. The
// order of the five texts is instrument, beamline, momentum, species and source, which
// runpeek_kxn_bin prints by index.
const KxnInstrumentInfo kKxnInstrumentInfo[] = {
    {"_vuq_", {"VUQ", "qoR5.2", "28 MeV/c", "likely to be positive muons", "Target R"}},
    {"_nir_", {"NIR", "qoR5.1", "28 MeV/c", "likely to be positive muons", "Target R"}},
    {"_wexa_", {"WEXA", "vaT2", "28 MeV/c", "likely to be positive muons", "Target W"}},
    {"_rusk_", {"RUSK", "vaT6", "28 MeV/c", "likely to be positive muons", "Target W"}},
    {"_ombra_", {"ZEPH7", "vaT6", "28 MeV/c", "likely to be positive muons", "Target W"}},
    {"_zeb_", {"ZEB", "seK8", "60-125 MeV/c", "likely to be positive muons", "Target W"}},
    {nullptr, {"???", "???", "??? MeV/c", "???", "???"}},
};

// Prints an option error and the usage; the exit status of an option error.
int OptionError(const std::string& message)
{
  std::cerr << "\n" << message << "\n";
  runpeek_syntax();
  return kRunpeekError;
}

// The file of the run: the name itself, in the working directory, or below
// a data path; empty when none is readable.
std::string FindFile(const std::string& fln, const std::string& fileFormat, const std::string& year, bool pta,
                     const std::string& instrument, const PStringVector& dataPaths)
{
  // The name as given comes first, so a path typed by the user wins over a file of that name below
  // a data path.
  if (dump_file_exists(fln))
    return fln;
  if (dump_file_exists("./" + fln))
    return "./" + fln;
  const bool rootLike = IsFormat(fileFormat, "XeloRoot") || IsFormat(fileFormat, "ROOT") || IsFormat(fileFormat, "QHT");
  // The data paths are tried in list order and the first readable file is taken. With data path
  // "/data" and year 2012, a XeloRoot run is looked for in "/data/2012/" without an instrument and
  // in "/data/d2012/tdc/root/" with one; a KXN-BIN run is looked for in "/data/d2012/pta/" or
  // "/data/d2012/tdc/".
  for (const std::string& dataPath : dataPaths) {
    std::string candidate;
    if (rootLike)
      candidate = instrument.empty() ? dataPath + "/" + year + "/" + fln : dataPath + "/d" + year + "/tdc/root/" + fln;
    else
      candidate = dataPath + "/d" + year + (pta ? "/pta/" : "/tdc/") + fln;
    if (dump_file_exists(candidate))
      return candidate;
  }
  return std::string();
}

} // namespace

void runpeek_syntax()
{
  // Goes to standard output for a call without arguments, for help and after an option error
  // alike; the callers choose the exit status.
  std::cout << "\n"
            << "usage: runpeek [-rn <runNo> | -fn <fileName>] [-ff, --fileFormat <fileFormat>]\n"
            << "                   [-y, --year <year>] [-s, --summary] [--kxn-bulk <opt>] |\n"
            << "                   --help | --version\n"
            << "\n"
            << "       Dumps the header information of a given xeLO data file onto the standard output.\n"
            << "       If no <fileFormat> info is povided, it will try to guess what <fileFormat> it might be.\n"
            << "       For <runNo> guessing of the file format is not possible. The default assumption here is "
               "'XeloRoot'.\n"
            << "\n"
            << "       -rn, --runNo <runNo> : run number of the header to be dumped.\n"
            << "       -fn, --fileName <fileName> : xeLO data file name.\n"
            << "       -ff, --fileFormat <fileFormat> : where <fileFormat> can be:\n"
            << "                     XeloRoot, NeXus, ROOT (old ZGO), KXN-BIN, KXN-RQV, MUD, QHT\n"
            << "                     NeXus is only supported if enabled.\n"
            << "       -y, --year <year> : <year> has to be 4 digit, e.g. 2005, if provided it is used to\n"
            << "                     generate the file name for the given <runNo>, otherwise the current\n"
            << "                     year is used. If a file name is given, this option has no effect.\n"
            << "       -s, --summary : this option is used for LE-uSR data sets only. It will, additionally\n"
            << "                     to the header information, print the summary file content.\n"
            << "       --kxn-bulk <opt> : where <opt> consists of two items: (i) pta or tdc, \n"
            << "                     (ii) vuq | nir | wexa | zeb | ombra. This is needed in combination with\n"
            << "                     the file formats KXN-BIN and KXN-RQV.\n"
            << "       -h, --help    : will show this help\n"
            << "       -v, --version : will show the current version.\n"
            << "\n"
            << std::flush;
}

bool dump_is_number(const std::string& str)
{
  // Digits only: a sign, a blank or a decimal point makes the text no number, so "-5" and "1.5"
  // are refused.
  return str.find_first_not_of("0123456789") == std::string::npos;
}

std::string dump_current_year()
{
  const std::time_t now = std::time(nullptr);
  std::tm tmLocal{};
  localtime_r(&now, &tmLocal);
  // tm_year counts from 1900, so 112 stands for 2012.
  return std::to_string(tmLocal.tm_year + 1900);
}

// Builds the file name that belongs to a run number. No format is treated as XeloRoot, and without
// an instrument the ZGO name is used. Run 2871 of 2012 with "tdc" and "vuq" gives
// "deltat_tdc_vuq_2012_2871.root", as KXN-BIN "deltat_tdc_vuq_2871.bin", as KXN-RQV
// "tdc_vuq_2012_02871.rqv" and as MUD "002871.msr".
std::string dump_create_fln(const std::string& runNo, const std::string& year, const std::string& fileFormat, bool pta,
                            const std::string& instrument)
{
  const std::string kind = pta ? "pta" : "tdc";
  if (fileFormat.empty() || IsFormat(fileFormat, "XeloRoot") || IsFormat(fileFormat, "ROOT")) {
    if (instrument.empty()) {
      // two-digit year: 2005 gives 05, 2000 gives 00, 1999 gives 99
      const std::string yy = PadDigits(std::to_string(DigitsValue(year) % 100), 2);
      return "zgo" + yy + "_his_" + PadDigits(runNo, 4) + ".root";
    }
    return "deltat_" + kind + "_" + instrument + "_" + year + "_" + PadDigits(runNo, 4) + ".root";
  }
  // The run number is used as typed here, without padding.
  if (IsFormat(fileFormat, "NeXus"))
    return runNo + ".nxs";
  if (IsFormat(fileFormat, "KXN-BIN"))
    return "deltat_" + kind + "_" + instrument + "_" + PadDigits(runNo, 4) + ".bin";
  if (IsFormat(fileFormat, "KXN-RQV"))
    return kind + "_" + instrument + "_" + year + "_" + PadDigits(runNo, 5) + ".rqv";
  if (IsFormat(fileFormat, "MUD"))
    return PadDigits(runNo, 6) + kMudExtension;
  // A format with no naming rule, such as QHT; runpeek_main tests for this exact text and stops.
  return "??";
}

bool dump_file_exists(const std::string& path)
{
  struct stat st;
  // Only a regular file that the user may read counts, so a directory of that name is passed over.
  // stat follows links, so a link to a readable file is accepted.
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), R_OK) == 0;
}

std::vector<std::string> runpeek_instrument_info(const std::string& path)
{
  const std::string lower = strutil::ToLower(path);
  // Other files get an empty list, which the caller must check before it uses an index. The
  // extension may stand anywhere in the path.
  if (!strutil::Contains(lower, ".bin") && !strutil::Contains(lower, ".rqv"))
    return {};
  for (const KxnInstrumentInfo& row : kKxnInstrumentInfo) {
    if (row.token == nullptr || strutil::Contains(lower, row.token))
      return std::vector<std::string>(std::begin(row.texts), std::end(row.texts));
  }
  return {};
}

bool runpeek_root(const std::string& path, const std::string& fileFormat, bool summary)
{
  rootio::TFile file;
  const rootio::Status st = file.Open(path);
  if (!st.ok()) {
    std::cerr << "\n**ERROR** Couldn't open ROOT file " << path << ": " << st.message() << "\n";
    return false;
  }
  // The folder found in the file decides between the two layouts, not the format the user named.
  // RunInfo is tried first, so a file with both folders is dumped as ZGO.
  if (auto runInfo = TopFolder(file, "RunInfo"))
    return DumpZgo(*runInfo, path, fileFormat);
  if (auto runHeader = TopFolder(file, "RunHeader"))
    return DumpXeloRoot(*runHeader, path, summary);
  std::cerr << "\n**ERROR** Couldn't neither obtain RunInfo (ZGO), nor RunHeader (XeloRoot) from " << path << "\n";
  return false;
}

bool runpeek_kxn_bin(const std::string& path, const std::string& fileFormat)
{
  XeLO_td_KXN_bin kxn;
  // Both KXN formats come through this one reader; 0 means success, the other codes are turned
  // into messages below.
  const int status = kxn.read(path.c_str());
  if (status != 0) {
    const char* message = ">> **ERROR** kxn-bin file: no clue why you reached this point.";
    if (status == 1)
      message = "**ERROR** couldn't open kxn-bin file, or failed while reading the header.";
    else if (status == 2)
      message = "**ERROR** kxn-bin file: unsupported version of the data.";
    else if (status == 3)
      message = "**ERROR** kxn-bin file: error when allocating data buffer.";
    else if (status == 4)
      message = ">> **ERROR** kxn-bin file: number of histograms/record not equals 1.";
    std::cout << "\n" << message << "\n" << std::flush;
    return false;
  }

  // Ends the dump when an item is missing. It returns false, so callers can pass its result
  // straight on; the lines printed before it remain on the output.
  auto quit = [](const char* item) {
    std::cout << "\n**ERROR** couldn't obtain \"" << item << "\" will quit.\n\n" << std::flush;
    return false;
  };

  OpeningLines(path, fileFormat);
  Line("Run Title          : " + kxn.get_comment());
  Line("Run Number         : " + Str(kxn.get_runNumber_int()));
  const std::vector<std::string> start = kxn.get_timeStart_vector();
  // Index 0 and 1 are both used in the next line, so a shorter list ends the dump. The stop time
  // is checked the same way.
  if (start.size() < 2)
    return quit("Run Start Time");
  Line("Run Start Time     : " + start[0] + "; " + start[1]);
  const std::vector<std::string> stop = kxn.get_timeStop_vector();
  if (stop.size() < 2)
    return quit("Run Stop Time");
  Line("Run Stop Time      : " + stop[0] + "; " + stop[1]);
  Line("Laboratory         : KXN");
  const std::vector<std::string> info = runpeek_instrument_info(path);
  // Reached with an empty list when the path has neither ".bin" nor ".rqv", for example a renamed
  // file dumped with an explicit -ff KXN-BIN.
  if (info.size() < 5)
    return quit("Instrument");
  Line("Instrument         : " + info[0]);
  Line("Beamline           : " + info[1]);
  Line("Muon Beam Momentum : " + info[2]);
  Line("Muon Species       : " + info[3]);
  Line("Muon Source        : " + info[4]);
  Line("Setup              : " + kxn.get_comment());
  Line("Comment            : n/a");
  Line("Sample Name        : " + kxn.get_sample());
  Line("Sample Orientation : " + kxn.get_orient());
  const std::vector<double> temps = kxn.get_temperatures_vector();
  const std::vector<double> devs = kxn.get_devTemperatures_vector();
  // Temperatures and deviations are paired by index, which works only for lists of equal length;
  // otherwise the header's own temperature text is printed. The printed numbers start at 1.
  if (temps.size() == devs.size()) {
    for (size_t i = 0; i < temps.size(); ++i)
      Line("Sample Temp. " + Str(i + 1) + "     : " + Str(temps[i]) + " (" + Str(devs[i]) + ") K");
  } else {
    Line("Sample Temperature : " + kxn.get_temp());
  }
  Line("Sample Mag. Field  : " + kxn.get_field());
  Line("No of Histos       : " + Str(kxn.get_numberHisto_int()));
  Line("Time Resolution    : " + Str(kxn.get_binWidth_ns()) + " ns");
  // Histograms count from 0 here, in the calls and in the output, unlike in the MUD dump.
  for (int i = 0; i < kxn.get_numberHisto_int(); ++i) {
    Line(kDashes);
    Line("Histo No           : " + Str(i));
    Line("Histo Name         : " + kxn.get_nameHisto(i));
    Line("Histo Length       : " + Str(kxn.get_histoLength_bin()));
    Line("Time Zero Bin      : " + Str(kxn.get_t0_int(i)));
    Line("First Good Bin     : " + Str(kxn.get_firstGood_int(i)));
    Line("Last Good Bin      : " + Str(kxn.get_lastGood_int(i)));
    Line("No of Events       : " + Str(kxn.get_eventsHisto_long(i)));
  }
  ClosingLines();
  return true;
}

bool runpeek_mud(const std::string& path, const std::string& fileFormat)
{
  UINT32 type = 0;
  const int fh = MUD_openRead(path.c_str(), &type);
  if (fh == -1) {
    std::cerr << "\n**ERROR** Couldn't open mud-file " << path << ", sorry.\n";
    return false;
  }
  OpeningLines(path, fileFormat);
  Line("Run Title          : " + MudText(MUD_getTitle, fh));
  Line("Run Number         : " + MudNumber(MUD_getRunNumber, fh));
  UINT32 seconds = 0;
  // The time is converted only if the getter succeeds, so a value left in seconds by an earlier
  // call is not shown.
  Line("Run Start Time     : " + (MUD_getTimeBegin(fh, &seconds) ? MudTime(seconds) : std::string("???")));
  Line("Run Stop Time      : " + (MUD_getTimeEnd(fh, &seconds) ? MudTime(seconds) : std::string("???")));
  Line("Laboratory         : " + MudText(MUD_getLab, fh));
  Line("Instrument         : " + MudText(MUD_getApparatus, fh));
  Line("Beamline           : " + MudText(MUD_getArea, fh));
  Line("Muon Beam Momentum : ???");
  Line("Muon Species       : positive muon?");
  Line("Muon Source        : ???");
  Line("Method             : " + MudText(MUD_getMethod, fh));
  Line("Sample Name        : " + MudText(MUD_getSample, fh));
  Line("Sample Orientation : " + MudText(MUD_getOrient, fh));
  Line("Sample Temperature : " + MudText(MUD_getTemperature, fh));
  Line("Sample Magn. Field : " + MudText(MUD_getField, fh));
  UINT32 histType = 0;
  UINT32 noOfHistos = 0;
  if (!MUD_getHists(fh, &histType, &noOfHistos))
    noOfHistos = 0;
  Line("No of Histos       : " + Str(noOfHistos));
  REAL64 secondsPerBin = 0.0;
  // The resolution of histogram 1 stands for the whole run. The factor turns seconds into
  // nanoseconds: 7.8125e-10 s per bin prints as 0.78125 ns.
  if (MUD_getHistSecondsPerBin(fh, 1, &secondsPerBin))
    Line("Time Resolution    : " + Str(secondsPerBin * 1.0e9) + " ns");
  else
    Line("Time Resolution    : ??? ns");
  for (UINT32 n = 1; n <= noOfHistos; ++n) {
    const int j = static_cast<int>(n);
    Line(kDashes);
    Line("Histo No " + Str(n));
    std::vector<char> title(1023);
    Line("Histo Name     : " + (MUD_getHistTitle(fh, j, title.data(), static_cast<int>(title.size()))
                                    ? std::string(title.data())
                                    : std::string("???")));
    Line("Histo Length   : " + MudHistNumber(MUD_getHistNumBins, fh, j));
    Line("Time Zero Bin  : " + MudHistNumber(MUD_getHistT0_Bin, fh, j));
    Line("First Good Bin : " + MudHistNumber(MUD_getHistGoodBin1, fh, j));
    Line("Last Good Bin  : " + MudHistNumber(MUD_getHistGoodBin2, fh, j));
  }
  ClosingLines();
  MUD_closeRead(fh);
  return true;
}

bool runpeek_qht(const std::string& path, const std::string& fileFormat)
{
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::cout << "\n**ERROR** haven't found \"" << path << "\", will quit.\n\n" << std::flush;
    return false;
  }
  OpeningLines(path, fileFormat);
  // lines of up to 255 characters, up to the first empty line; a longer
  // line is written cut and ends the header
  constexpr size_t kMaxLine = 255;
  for (;;) {
    std::string line;
    bool tooLong = false;
    // Stays true only if not a single character could be read. A last line without a line break is
    // therefore still printed, and the next round ends the loop.
    bool eof = true;
    char c = 0;
    while (in.get(c)) {
      eof = false;
      if (c == '\n')
        break;
      // Tested after the line break, so a line of exactly 255 characters is still whole; the 256th
      // character marks the line as too long.
      if (line.size() == kMaxLine) {
        tooLong = true;
        break;
      }
      line.push_back(c);
    }
    // Drops the carriage return of Windows line ends, so that a line holding nothing else counts
    // as empty and ends the header.
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    if (eof || line.empty())
      break;
    Line(line);
    if (tooLong)
      break;
  }
  ClosingLines();
  return true;
}

int runpeek_main(int argc, const char* const argv[])
{
  if (argc <= 1) {
    runpeek_syntax();
    return kRunpeekOk;
  }

  std::string runNo;
  bool haveRunNo = false;
  std::string fileName;
  std::string fileFormat;
  std::string year;
  bool summary = false;
  bool pta = false;
  std::string instrument;

  // Options are handled in the order given: help and version end the program at once, an error
  // before them wins, and a repeated option replaces its earlier value. Options with a value move
  // i forward themselves, after checking that the value exists.
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      runpeek_syntax();
      return kRunpeekOk;
    }
    if (arg == "--version" || arg == "-v") {
      std::cout << "\n" << PDataToolVersion("runpeek") << "\n\n" << std::flush;
      return kRunpeekOk;
    }
    if (arg == "-rn" || arg == "--runNo") {
      if (i + 1 >= argc)
        return OptionError("**ERROR** found -rn, --runNo without <runNo>!");
      const std::string value = argv[++i];
      if (!dump_is_number(value))
        return OptionError("**ERROR** found -rn, --runNo without <runNo>, or the provided <runNo> ('" + value +
                           "') is not a number!");
      // A second number right after the first is refused here with its own message, so "-rn 1 2"
      // does not end as an unknown option.
      if (i + 1 < argc && dump_is_number(argv[i + 1]))
        return OptionError("**ERROR** found -rn, --runNo with more than one <runNo>! This is not yet supported.");
      runNo = value;
      haveRunNo = true;
    } else if (arg == "-fn" || arg == "--fileName") {
      if (i + 1 >= argc)
        return OptionError("**ERROR** found -fn, --fileName without <fileName>!");
      fileName = argv[++i];
    } else if (arg == "-ff" || arg == "--fileFormat") {
      if (i + 1 >= argc)
        return OptionError("**ERROR** found -ff, --fileFormat without <fileFormat>!");
      const std::string value = argv[++i];
      bool known = false;
      for (const char* name : {"XeloRoot", "NeXus", "ROOT", "KXN-BIN", "KXN-RQV", "MUD", "QHT"})
        known = known || IsFormat(value, name);
      if (!known)
        return OptionError("**ERROR** found unsupported xeLO file data format: " + value);
      fileFormat = value;
    } else if (arg == "-y" || arg == "--year") {
      if (i + 1 >= argc)
        return OptionError("**ERROR** found -y, --year without <year>!");
      const std::string value = argv[++i];
      if (!dump_is_number(value))
        return OptionError("**ERROR** found -y, --year with sensless <year> '" + value + "'!");
      const long long y = DigitsValue(value);
      // The upper limit is the current year, taken from the clock at each start. An overlong
      // number arrives here saturated and is refused as well.
      if (y < 1950 || y > DigitsValue(dump_current_year()))
        return OptionError("**ERROR** found -y, --year with <year> '" + std::to_string(y) +
                           "'!\n     Well, cannot handle files in the pre-xeLO time nor in the future.");
      year = value;
    } else if (arg == "-s" || arg == "--summary") {
      summary = true;
    } else if (arg == "--kxn-bulk") {
      // Two values are needed, so the index i + 2 must still lie inside argv.
      if (i + 2 >= argc)
        return OptionError("**ERROR** found --kxn-bulk with insufficient input!");
      const std::string kind = argv[++i];
      if (kind != "pta" && kind != "tdc")
        return OptionError("**ERROR** found --kxn-bulk with 1st argument '" + kind + "'! Allowed is 'pta' or 'tdc'.");
      const std::string instr = argv[++i];
      if (instr != "vuq" && instr != "nir" && instr != "wexa" && instr != "zeb" && instr != "ombra")
        return OptionError("**ERROR** found --kxn-bulk with 2nd argument '" + instr +
                           "'! This is an unkown instrument.");
      pta = (kind == "pta");
      instrument = instr;
    } else {
      return OptionError("**ERROR** found unkown option '" + arg + "'.");
    }
  }
  // Set after the loop, so the current year is used only when no -y was given.
  if (year.empty())
    year = dump_current_year();

  if (haveRunNo && !fileName.empty()) {
    std::cerr << "\n**ERROR** currently only either runNo or fileName can be handled, not both simultanously.\n";
    return kRunpeekError;
  }

  // startup file: the data paths
  PStringVector dataPaths;
  {
    PStartupHandler startup;
    if (startup.StartupFileFound()) {
      xml::SaxParser parser;
      parser.ConnectToHandler(&startup);
      if (parseXmlFile(&parser, startup.GetStartupFilePath()) != 0)
        std::cerr << "\n>> xelofit **WARNING** Reading/parsing xelofit_startup.xml failed.\n";
      else
        dataPaths = startup.GetDataPathList();
    } else {
      std::cerr << "\n>> xelofit **WARNING** couldn't find " << startup.GetStartupFilePath() << "\n";
    }
  }

  if (haveRunNo) {
    fileName = dump_create_fln(runNo, year, fileFormat, pta, instrument);
    if (fileName == "??") {
      std::cerr << "\n**ERROR** couldn't get a proper file name.\n";
      return kRunpeekError;
    }
  }

  const std::string path = FindFile(fileName, fileFormat, year, pta, instrument, dataPaths);
  // A call with neither run number nor file name ends here too: an empty name can lead only to
  // directories, which dump_file_exists turns down.
  if (path.empty()) {
    std::cerr << "\n**ERROR** couldn't find any appropriate file.\n";
    return kRunpeekError;
  }

  // Runs for generated names too, so a run number without -ff ends up as XeloRoot through its
  // ".root" name.
  if (fileFormat.empty() && !fileName.empty()) {
    const std::string lower = strutil::ToLower(fileName);
    static const struct {
      const char* text;
      const char* format;
    } kGuesses[] = {{".root", "XeloRoot"},  {".nxs", "NeXus"}, {".bin", "KXN-BIN"}, {".rqv", "KXN-RQV"},
                    {kMudExtension, "MUD"}, {".qzar", "QHT"},  {".qht", "QHT"}};
    for (const auto& guess : kGuesses) {
      // The text may stand anywhere in the name and the first match in table order wins, so
      // "run.root.bin" is taken for XeloRoot.
      if (strutil::Contains(lower, guess.text)) {
        fileFormat = guess.format;
        std::cout << "\n**INFO** the guessed file format is " << fileFormat << "\n" << std::flush;
        break;
      }
    }
  }
  if (fileFormat.empty()) {
    std::cout << "\n**ERROR** Couldn't guess your file format. You will need to provide it explicitly\n\n"
              << std::flush;
    return kRunpeekError;
  }

  // Lower-cased once, so the comparisons below need one spelling. The dump functions receive this
  // form, and the opening lines show it.
  const std::string format = strutil::ToLower(fileFormat);
  bool dumped = false;
  if (format == "xeloroot" || format == "root") {
    dumped = runpeek_root(path, format, summary);
  } else if (format == "nexus") {
    // dumped stays false, so NeXus ends with the status of a failed dump.
    std::cout << "\nSorry, NeXus is not enabled, hence I cannot help you.\n" << std::flush;
  } else if (format == "kxn-bin" || format == "kxn-rqv") {
    dumped = runpeek_kxn_bin(path, format);
  } else if (format == "mud") {
    dumped = runpeek_mud(path, format);
  } else if (format == "qht") {
    dumped = runpeek_qht(path, format);
  }
  // A failed dump has its own status, apart from kRunpeekError, which stands for wrong options, a
  // file not found or an unknown format.
  return dumped ? kRunpeekOk : kRunpeekDumpFailed;
}
