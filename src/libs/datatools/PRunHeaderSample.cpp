/*
 * Builds a run header from fixed sample values and stores it in a ROOT file named on the command
 * line. The main function sorts its single argument into option or file name, lets the sample
 * setter fill a header object, and hands that object to the writer, which turns it into a folder
 * and writes the folder to the file. The setter has to run before the writer, since the writer
 * stores what the header holds at that moment. The run duration is computed from the start and
 * stop times instead of being typed in.
 */
#include "PRunHeaderSample.h"

#include <ctime>
#include <iostream>

#include "PDataToolsVersion.h"
#include "PXeloVersion.h"
#include "TXeloRunHeader.h"
#include "rootio/TFile.h"
#include "rootio/TFolder.h"

namespace
{

const char* const kServer = "http://xelo.example.org/facilities/software/XeloRoot/Validation/";
const char* const kInstrument = "VUQ";

void Usage()
{
  std::cout << "\nusage: write_xeloRoot_runHeader [<fileName>] | --version\n"
            << "       <fileName> is the file name including the extention root, e.g. test.root\n"
            << "\n"
            << std::flush;
}

// Seconds since 1970 of a time read as UTC.
bool ParseTime(const std::string& text, long long& seconds)
{
  // Zeroed first, because strptime sets just the fields its format names and timegm reads the
  // others as well.
  std::tm tm{};
  const char* end = strptime(text.c_str(), "%Y-%m-%d %H:%M:%S", &tm);
  // The whole text has to be used up: "2012-04-19 14:25:22 CET" stops at the blank after the
  // seconds and is refused.
  if (end == nullptr || *end != '\0')
    return false;
  seconds = static_cast<long long>(timegm(&tm));
  return true;
}

} // namespace

// Both times are read as UTC, so a daylight saving change between them adds or drops no hour. A
// stop before the start gives a negative count, not a failure. When either text does not parse,
// seconds keeps the caller's value.
bool PRunDurationSeconds(const std::string& start, const std::string& stop, long long& seconds)
{
  long long t0 = 0;
  long long t1 = 0;
  if (!ParseTime(start, t0) || !ParseTime(stop, t1))
    return false;
  seconds = t1 - t0;
  return true;
}

void PSetSampleRunHeader(TXeloRunHeader& header)
{
  const std::string start = "2012-04-19 14:25:22";
  const std::string stop = "2012-04-19 19:13:47";
  long long duration = 0;
  // The result needs no check, as both constants fit the format: 14:25:22 to 19:13:47 is 4 h 48
  // min 25 s, so duration becomes 17305.
  PRunDurationSeconds(start, stop, duration);

  // One scratch object serves all the physical quantities. Each refill has to be followed by its
  // header.Set before the next refill, or that quantity is lost.
  TXeloRunPhysicalQuantity prop;
  header.Set("RunInfo/Generic Validator URL", std::string(kServer) + "XeloRoot.xsd");
  header.Set("RunInfo/Specific Validator URL", std::string(kServer) + "XeloRoot" + kInstrument + ".xsd");
  header.Set("RunInfo/Generator", "convall");
  header.Set("RunInfo/File Name", "deltat_tdc_vuq_2871.root");
  header.Set("RunInfo/Run Title", "here comes the run title");
  header.Set("RunInfo/Run Number", 2871);
  header.Set("RunInfo/Run Start Time", start);
  header.Set("RunInfo/Run Stop Time", stop);
  // MRH_UNDEFINED marks the numbers this quantity does not have; the value itself is passed as a
  // double.
  prop.Set("Run Duration", MRH_UNDEFINED, static_cast<double>(duration), MRH_UNDEFINED, "sec");
  header.Set("RunInfo/Run Duration", prop);
  header.Set("RunInfo/Laboratory", "KXN");
  header.Set("RunInfo/Instrument", kInstrument);
  prop.Set("Muon Beam Momentum", 28.1, "MeV/c");
  header.Set("RunInfo/Muon Beam Momentum", prop);
  header.Set("RunInfo/Muon Species", "positive muon");
  header.Set("RunInfo/Muon Source", "Target R");
  header.Set("RunInfo/Setup", "a very special setup with Heliox");
  header.Set("RunInfo/Comment", "nothing more to be said");
  header.Set("RunInfo/Sample Name", "the best ever");
  prop.Set("Sample Temperature", 3.2, 3.21, 0.05, "K", "CF1");
  header.Set("RunInfo/Sample Temperature", prop);
  prop.Set("Sample Magnetic Field", 350.0, 350.002, 0.005, "G", "WXY");
  header.Set("RunInfo/Sample Magnetic Field", prop);
  header.Set("RunInfo/No of Histos", 4);
  prop.Set("Time Resolution", 0.1953125, "ns", "TDC 9999");
  header.Set("RunInfo/Time Resolution", prop);

  const char* const names[8] = {"Left - NPP", "Top - NPP", "Right - NPP", "Bottom - NPP",
                                "Left - PPC", "Top - PPC", "Right - PPC", "Bottom - PPC"};
  // Histogram numbers do not follow the detector index: detectors 0 to 3 use 0 to 3, detectors 4
  // to 7 use 20 to 23.
  const int histoNo[8] = {0, 1, 2, 3, 20, 21, 22, 23};
  for (int i = 0; i < 8; ++i) {
    char dir[40];
    // Three digits with leading zeros, so i = 4 gives "DetectorInfo/Detector004/". That is 25
    // characters and fits the buffer with its end mark.
    std::snprintf(dir, sizeof(dir), "DetectorInfo/Detector%03d/", i);
    const std::string d = dir;
    header.Set(d + "Name", names[i]);
    header.Set(d + "Histo Number", histoNo[i]);
    header.Set(d + "Histo Length", 66661);
    // The ".0" passes this entry as a double, while the good bins below are passed as int.
    header.Set(d + "Time Zero Bin", 3419.0);
    header.Set(d + "First Good Bin", 3419);
    header.Set(d + "Last Good Bin", 66661);
  }

  header.Set("RunInfo/Slow Control Histo Names", TStringVector{"Sample Temperature", "Sample Magnetic Field"});
  header.Set("RunInfo/Dummy Test", TStringVector{"dummy1", "dummy2", "dummy3"});
  header.Set("SampleEnvironmentInfo/Cryo", "Konti-4");
  header.Set("SampleEnvironmentInfo/Insert", "X123");
  header.Set("SampleEnvironmentInfo/Orientation", "c-axis perp spin, perp field. spin perp field");
  prop.Set("CF2", 3.2, 3.22, 0.04, "K");
  header.Set("SampleEnvironmentInfo/CF2", prop);
  prop.Set("CF3", MRH_UNDEFINED, 3.27, 0.09, "K", "strange temperature");
  header.Set("SampleEnvironmentInfo/CF3", prop);
  prop.Set("CF4", 3.25, 3.28, "K");
  header.Set("SampleEnvironmentInfo/CF4", prop);
  prop.Set("CF5", 3.26, 3.29, "K", "another strange temperature");
  header.Set("SampleEnvironmentInfo/CF5", prop);
  prop.Set("Dummy Prop", -2.0, -2.001, 0.002, "SI-unit");
  header.Set("SampleEnvironmentInfo/Dummy Prop", prop);
  header.Set("MagneticFieldEnvironmentInfo/Magnet Name", "Bpar");
  prop.Set("Current", 1.34, "A");
  header.Set("MagneticFieldEnvironmentInfo/Current", prop);
  header.Set("BeamlineInfo/Name", "qoR5.2");
  header.Set("BeamlineInfo/QSK51", "DAC = 3289, ADC = 0.800");
  header.Set("BeamlineInfo/Dummy Int", TIntVector{1000, 1001, 1002});
  header.Set("ScalerInfo/Ip", 12332123);
  // A deep path outside the standard folders; "ff" holds both an entry and the subfolder "gg".
  header.Set("aa/bb/cc/dd/ee/ff/name", "funny");
  header.Set("aa/bb/cc/dd/ee/ff/gg/xyz", 123);
}

int PWriteRunHeaderFile(const std::string& fileName, TXeloRunHeader& header)
{
  // The folder is filled before the file is made, so a header that cannot
  // be laid out leaves no file (and an existing one as it was).
  rootio::TFolder folder("RunHeader", "XeloRoot Run Header Info");
  if (!header.FillFolder(&folder)) {
    std::cerr << "\n**ERROR** couldn't fill the run header folder, " << fileName << " is not written.\n";
    return -1;
  }
  rootio::TFile file;
  // Each step runs only while the status is still good, so the message below belongs to the first
  // step that failed. A failing Close counts as a failed write too.
  rootio::Status st = file.Create(fileName, "write_xeloRoot_runHeader", 101);
  if (st.ok())
    st = file.WriteObject(folder);
  if (st.ok())
    st = file.Close();
  if (!st.ok()) {
    std::cerr << "\n**ERROR** couldn't write " << fileName << ": " << st.message() << "\n";
    return -1;
  }
  return 0;
}

int write_xeloRoot_runHeader_main(int argc, const char* const argv[])
{
  // Exactly one argument is accepted. None or several print the usage with status 1, while a
  // request for help ends with 0.
  if (argc != 2) {
    Usage();
    return 1;
  }
  // an option is never taken as the file name
  const std::string arg = argv[1];
  switch (PXeloOptionKind(arg)) {
  case PXeloOption::kVersion:
    std::cout << "\n" << PDataToolVersion("write_xeloRoot_runHeader") << "\n\n" << std::flush;
    return 0;
  case PXeloOption::kHelp:
    Usage();
    return 0;
  case PXeloOption::kUnknown:
    std::cerr << "\n" << PXeloUnknownOption("write_xeloRoot_runHeader", arg) << "\n" << std::flush;
    Usage();
    return 1;
  case PXeloOption::kNone:
    // The one case that goes on; from here on the argument is the file name.
    break;
  }
  TXeloRunHeader header(arg.c_str(), false);
  PSetSampleRunHeader(header);
  return PWriteRunHeaderFile(arg, header);
}
