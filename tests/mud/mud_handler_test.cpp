// MUD files read and written by the data-file handler.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numeric>

#include "MudRealFiles.h"
#include "MudTestUtil.h"
#include "PRunDataHandler.h"
#include "mud/mud.h"

using namespace mudtest;

namespace
{

// Checks that MUD files become the right run data, that runs become the right MUD files, and that
// bad input is refused with the right message. The derived handler opens the base class's read and
// write calls to the tests and lets them set the path, the run name and the run list directly.
// ReadMud and WriteRun each use a new handler and return the outcome with the captured output,
// which the tests search for messages. Input comes from real files, from WriteSpec or from bytes
// built by hand. Written files are opened with the MUD calls, the handler's reader or both, so
// that the writer is not judged by its own reader alone. Tests that compare dates set the zone to
// UTC first.
class MudHandler : public PRunDataHandler
{
public:
  // Enough for reading; the writer takes its directory, rebin factor and output target from the
  // info given to the other constructor.
  MudHandler() = default;
  // The base class gets the bare pointer. In WriteRun the info belongs to the caller and outlives
  // the handler.
  explicit MudHandler(PConvallInfo* info) : PRunDataHandler(info) {}
  using PRunDataHandler::ReadKxnBinFile;
  using PRunDataHandler::ReadMudFile;
  using PRunDataHandler::WriteMudFile;
  // Has to come before a read: the path names the file to open, the name becomes the run's name
  // and appears in the messages.
  void SetRun(const std::string& path, const std::string& name)
  {
    fCurrentRunPath = path;
    fCurrentRunName = name;
  }
  // Puts the run where WriteMudFile looks for it, in place of a read from a file.
  void AddRun(const PRawRunData& run) { fRunDataList.push_back(run); }
};

// An empty part is found in every text, so a caller that expects no message must test for that in
// another way.
bool Has(const std::string& text, const std::string& part)
{
  return text.find(part) != std::string::npos;
}

// Reads one MUD file; the run, or null with the messages in err.
struct ReadResult {
  bool ok = false;
  std::string out, err;
  // Owns the run that Run() points to, so that pointer is good only while this result lives.
  std::unique_ptr<MudHandler> handler;
  // Meant for use after ok has been checked; a failed read leaves the handler without a run.
  PRawRunData* Run() const { return handler->GetRunData(0u); }
};
ReadResult ReadMud(const std::string& path, const std::string& name = "run")
{
  ReadResult r;
  r.handler = std::make_unique<MudHandler>();
  r.handler->SetRun(path, name);
  // Starts just before the read and ends when the function returns, so both texts are copied out
  // while the capture is still in place.
  CaptureStreams cap;
  r.ok = r.handler->ReadMudFile();
  r.out = cap.Out();
  r.err = cap.Err();
  // A failed read must not leave a half-filled run behind. EXPECT lets the result go back to the
  // caller even when this does not hold.
  EXPECT_EQ(r.handler->GetNoOfRunData(), r.ok ? 1u : 0u);
  return r;
}

// A small MUD file written with the MUD calls: one histogram per entry of
// histos, with its bin width in fs; adjust changes it before it is closed.
struct MudSpec {
  // The largest count stands twice, at positions 1 and 2; the estimated t0 has to be the first of
  // them, 1.
  std::vector<std::vector<UINT32>> histos{{3, 7, 7, 2}};
  // May be shorter than histos, since the last width serves for the remaining histograms, but it
  // needs at least one entry.
  std::vector<UINT32> fsPerBin{195312};
  bool runDesc = true;
  bool histGroup = true;
  const char* field = "100 G";
  const char* temperature = "10 K";
};
// Returns void because the ASSERT macros need it. A failed ASSERT leaves this function only, and
// the calling test goes on.
void WriteSpec(const std::string& path, const MudSpec& s)
{
  const int fh = MUD_openWrite(path.c_str(), MUD_FMT_TRI_TD_ID);
  ASSERT_GE(fh, 0);
  // Left out, the file has no run description at all, which is more than having empty texts in
  // one.
  if (s.runDesc) {
    MUD_setRunDesc(fh, MUD_SEC_GEN_RUN_DESC_ID);
    MUD_setRunNumber(fh, 77);
    MUD_setLab(fh, "TRIUMF");
    MUD_setArea(fh, "M20");
    MUD_setApparatus(fh, "LAMPF");
    MUD_setSample(fh, "Cu");
    MUD_setTitle(fh, "test run");
    MUD_setField(fh, s.field);
    MUD_setTemperature(fh, s.temperature);
  }
  if (s.histGroup) {
    // The group and its number of histograms have to exist before the calls below can address a
    // histogram. An empty list gives a group of 0, which is different from no group.
    MUD_setHists(fh, MUD_GRP_TRI_TD_HIST_ID, static_cast<UINT32>(s.histos.size()));
    for (size_t i = 0; i < s.histos.size(); ++i) {
      // The MUD calls number histograms from 1.
      const int j = static_cast<int>(i + 1);
      // Set before the data, because MUD_setHistData gets a bare pointer and no length.
      MUD_setHistNumBins(fh, j, static_cast<UINT32>(s.histos[i].size()));
      // With widths {195312} and three histograms, the index stays at 0 for each of them.
      MUD_setHistFsPerBin(fh, j, s.fsPerBin[std::min(i, s.fsPerBin.size() - 1)]);
      // t0 and the good bins are the same for each histogram, whatever its length; they need not
      // lie inside the data.
      MUD_setHistT0_Bin(fh, j, 2);
      MUD_setHistGoodBin1(fh, j, 3);
      MUD_setHistGoodBin2(fh, j, 4);
      MUD_setHistData(fh, j, s.histos[i].data());
    }
  }
  // The file can be read back only once this has finished it; 1 means success.
  ASSERT_EQ(MUD_closeWrite(fh), 1);
}

// The run of the worked example: one histogram of 4 counts.
PRawRunData MakeExampleRun()
{
  // These values have to match ExampleFileBytes field for field, so a change here needs the same
  // change there.
  PRawRunData run;
  run.SetRunName("example");
  run.SetRunNumber(1234);
  run.SetStartDateTime(1000000000);
  run.SetStopDateTime(1000000060);
  run.SetRunTitle("T");
  run.SetLaboratory("L");
  run.SetBeamline("A");
  run.SetSetup("L/A/I/S");
  run.SetInstrument("I");
  run.SetSample("S");
  run.SetOrientation("");
  // Goes into the file as the text 10.000000+-0.100000 (K), value and error together.
  run.SetTemperature(0, 10.0, 0.1);
  run.SetField(100.0);
  // This is 195312.5 fs, halfway between two whole numbers; the file holds the even one, 195312.
  run.SetTimeResolution(0.1953125);
  PRawRunDataSet ds;
  ds.SetName("F");
  ds.SetHistoNo(1);
  // The file also holds this in ps: 2 bins of 195.3125 ps are 390.625, stored as 390.
  ds.SetTimeZeroBin(2.0);
  ds.SetFirstGoodBin(2);
  ds.SetLastGoodBin(4);
  // Four counts here, but five bins in the file, since the writer adds an empty one.
  ds.SetData({3, 300, 70000, 0});
  run.SetDataSet(ds);
  return run;
}

// Sets neither t0 nor good bins, so it suits tests that look at counts alone.
PRawRunDataSet DataSet(int no, const PDoubleVector& counts)
{
  PRawRunDataSet ds;
  ds.SetName("h" + std::to_string(no));
  ds.SetHistoNo(no);
  ds.SetData(counts);
  return ds;
}

struct WriteResult {
  bool ok = false;
  std::string out, err;
};
// Captured at the file descriptors: a streamed file goes to standard output
// past std::cout.
WriteResult WriteRun(const PRawRunData& run, PConvallInfo& info, const std::string& name)
{
  // A new handler for each write, so that the list holds just this one run.
  MudHandler h(&info);
  h.AddRun(run);
  WriteResult r;
  // gtest redirects the descriptors themselves until the matching GetCaptured call, so both have
  // to be collected before returning.
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  r.ok = h.WriteMudFile(name);
  r.err = testing::internal::GetCapturedStderr();
  r.out = testing::internal::GetCapturedStdout();
  return r;
}

// Sizes the buffer from the file's own number of bins, because MUD_getHistData is told no length.
// If that number cannot be read, n stays 0 and the result is empty.
std::vector<UINT32> MudBins(int fh, int j)
{
  UINT32 n = 0;
  EXPECT_EQ(MUD_getHistNumBins(fh, j, &n), 1);
  std::vector<UINT32> bins(n);
  EXPECT_EQ(MUD_getHistData(fh, j, bins.data()), 1);
  return bins;
}

} // namespace

TEST(ReadMudFile, RealFilesGiveEveryValue)
{
  // The reader turns the seconds into local date and time texts, while the table holds them in
  // UTC.
  UseUtc();
  for (const FileExpect& e : RealFiles()) {
    SCOPED_TRACE(e.file);
    const ReadResult r = ReadMud(Fixture(e.file), e.file);
    // Stops here on a failed read, as the next line dereferences the run.
    ASSERT_TRUE(r.ok) << r.err;
    PRawRunData& run = *r.Run();
    EXPECT_EQ(*run.GetRunName(), e.file);
    EXPECT_EQ(run.GetRunNumber(), static_cast<int>(e.run));
    EXPECT_EQ(*run.GetRunTitle(), e.title);
    EXPECT_EQ(*run.GetLaboratory(), e.lab);
    EXPECT_EQ(*run.GetBeamline(), e.area);
    EXPECT_EQ(*run.GetInstrument(), e.apparatus);
    EXPECT_EQ(*run.GetSample(), e.sample);
    // The setup is put together from laboratory, area, apparatus and sample, joined by slashes.
    EXPECT_EQ(*run.GetSetup(), e.setup);
    EXPECT_EQ(run.GetStartDateTime(), e.begin);
    EXPECT_EQ(run.GetStopDateTime(), e.end);
    EXPECT_EQ(*run.GetStartDate(), e.startDate);
    EXPECT_EQ(*run.GetStartTime(), e.startTime);
    EXPECT_EQ(*run.GetStopDate(), e.stopDate);
    EXPECT_EQ(*run.GetStopTime(), e.stopTime);
    ASSERT_EQ(run.GetNoOfTemperatures(), 1u);
    EXPECT_DOUBLE_EQ(run.GetTemperature(0), e.temperatureValue);
    // The error in the text is not taken over: 232.9(2.2)K gives 232.9 with an error of 0.
    EXPECT_EQ(run.GetTempError(0), 0.0);
    EXPECT_DOUBLE_EQ(run.GetField(), e.fieldValue);
    EXPECT_EQ(run.GetEnergy(), PXELO_UNDEFINED);
    EXPECT_EQ(run.GetTransport(), PXELO_UNDEFINED);
    // The run holds ns, the table seconds: 1.0e-8 s is 10 ns.
    EXPECT_DOUBLE_EQ(run.GetTimeResolution(), e.secondsPerBin * 1e9);
    // the beta-NMR spectrometers are named
    EXPECT_TRUE(Has(r.err, std::string("PRunDataHandler::ReadMudFile: **INFORMATION** this run was performed on ") +
                               e.area +
                               "\nPRunDataHandler::ReadMudFile: **INFORMATION** apply correction to time "
                               "resolution\n"))
        << r.err;

    // ASSERT, because the loop below takes its length from the table and indexes the run's
    // histograms with it.
    ASSERT_EQ(run.GetNoOfHistos(), e.histos.size());
    for (size_t i = 0; i < e.histos.size(); ++i) {
      const HistExpect& h = e.histos[i];
      SCOPED_TRACE(h.title);
      const int no = static_cast<int>(i + 1);
      // With false the first argument is the position from 0, not the histogram number from 1.
      const PRawRunDataSet* ds = run.GetDataSet(static_cast<unsigned int>(i), false);
      ASSERT_NE(ds, nullptr);
      EXPECT_EQ(ds->GetHistoNo(), no);
      EXPECT_EQ(ds->GetName(), "n/a"); // histogram titles are not read
      EXPECT_EQ(ds->GetTimeZeroBin(), static_cast<double>(e.t0bin));
      EXPECT_EQ(ds->GetFirstGoodBin(), static_cast<int>(h.good1));
      EXPECT_EQ(ds->GetLastGoodBin(), static_cast<int>(h.good2));
      EXPECT_EQ(ds->GetFirstBkgBin(), static_cast<int>(e.bkgd1));
      EXPECT_EQ(ds->GetLastBkgBin(), static_cast<int>(e.bkgd2));
      ASSERT_EQ(ds->GetData()->size(), e.nBins);
      // Adding in double is exact here: the counts are whole numbers, and the largest total,
      // 106888895176, is far below 2^53.
      EXPECT_EQ(std::accumulate(ds->GetData()->begin(), ds->GetData()->end(), 0.0), static_cast<double>(h.sum));
      // Histograms whose estimate the table does not know, marked -1, are passed over.
      if (h.estimatedT0 >= 0) {
        EXPECT_EQ(ds->GetTimeZeroBinEstimated(), static_cast<double>(h.estimatedT0));
      }
    }
  }
}

TEST(ReadMudFile, Failures)
{
  TempDir dir("readfail");
  // Each case makes its own file and lists the messages it must cause. %P stands for the path,
  // which is known only when the test runs; R is the run name given to ReadMud.
  const struct Case {
    const char* what;
    std::function<void(const std::string&)> make;
    std::vector<std::string> messages;
  } cases[] = {
      {"no file", [](const std::string&) {}, {"\n>> **ERROR** Couldn't open mud-file %P, sorry.\n"}},
      {"no MUD file",
       [](const std::string& p) {
         WriteBytes(p, {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!', '\n'});
       },
       {"\n>> **ERROR** Couldn't open mud-file %P, sorry.\n"}},
      {"various time resolutions (only the last differs)",
       [](const std::string& p) {
         MudSpec s;
         s.histos = {{1, 2}, {1, 2}, {1, 2}};
         // The first two widths agree, so a reader that compared just the first pair would accept
         // this file.
         s.fsPerBin = {195312, 195312, 195313};
         WriteSpec(p, s);
       },
       {"\n>> **ERROR** various time resolutions found in run R\n>>           this is currently not supported, "
        "sorry.\n"}},
      {"no histogram group",
       [](const std::string& p) {
         MudSpec s;
         s.histGroup = false;
         WriteSpec(p, s);
       },
       {"\n>> **ERROR** Couldn't obtain the number of histograms of run R\n"}},
      {"more bins than the data hold",
       [](const std::string& p) {
         std::vector<uint8_t> b = ExampleFileBytes();
         // The offset is 44 for the file group, 110 for the run description, 44 for the histogram
         // group, then 12 + 8 inside the histogram header: 218. The two low bytes change the
         // number of bins from 5 to 65535, while the data stay at 19 bytes.
         b[218] = 0xff; // nBins of histogram 1
         b[219] = 0xff;
         WriteBytes(p, b);
       },
       {"\n>> **ERROR** Couldn't get the number of bins of histo 1.\n>>           This is fatal, sorry.\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The position in the array gives each case its own file name. This needs c to be a reference
    // into cases, not a copy.
    const std::string path = dir / (std::string("f") + std::to_string(&c - cases) + ".msr");
    c.make(path);
    const ReadResult r = ReadMud(path, "R");
    EXPECT_FALSE(r.ok);
    // Taken by value, because the placeholder is replaced in it.
    for (std::string m : c.messages) {
      const size_t p = m.find("%P");
      if (p != std::string::npos)
        m.replace(p, 2, path);
      EXPECT_TRUE(Has(r.err, m)) << r.err;
    }
  }
}

TEST(ReadMudFile, HandMadeFiles)
{
  TempDir dir("handmade");
  const struct Case {
    const char* what;
    MudSpec spec;
    size_t histos;
    // estimatedT0 is the position of the first largest count: 1 for 3 7 7 2, and 0 when the counts
    // are all zero.
    double field, temperature, estimatedT0, timeResolution;
  } cases[] = {
      {"counts 3 7 7 2", MudSpec{}, 1, 100.0, 10.0, 1.0, 0.195312},
      {"field 1000.5 G, temperature 15 K", MudSpec{{{0, 0, 0}}, {195312}, true, true, "1000.5 G", "15 K"}, 1, 1000.5,
       15.0, 0.0, 0.195312},
      {"texts without a number", MudSpec{{{5}}, {195312}, true, true, "n/a", "K"}, 1, PXELO_UNDEFINED, PXELO_UNDEFINED,
       0.0, 0.195312},
      {"no histograms", MudSpec{{}, {195312}, true, true, "1 G", "2 K"}, 0, 1.0, 2.0, 0.0, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir / "h.msr";
    // The path is the same for each case, so every case overwrites the file of the one before.
    WriteSpec(path, c.spec);
    const ReadResult r = ReadMud(path, "R");
    ASSERT_TRUE(r.ok) << r.err;
    PRawRunData& run = *r.Run();
    EXPECT_EQ(run.GetNoOfHistos(), c.histos);
    EXPECT_EQ(run.GetField(), c.field);
    EXPECT_EQ(run.GetTemperature(0), c.temperature);
    EXPECT_EQ(run.GetTempError(0), 0.0);
    EXPECT_NEAR(run.GetTimeResolution(), c.timeResolution, 1e-12);
    // Without histograms there is no histogram 1 to ask; that file is still read, with a time
    // resolution of 0.
    if (c.histos > 0) {
      EXPECT_EQ(run.GetT0BinEstimated(1), c.estimatedT0);
    }
    EXPECT_EQ(*run.GetSetup(), "TRIUMF/M20/LAMPF/Cu");
    // The same words do appear for the BNMR and BNQR areas of the real files; this one has the
    // area M20.
    EXPECT_FALSE(Has(r.err, "INFORMATION")); // not a beta-NMR run
  }
}

// The field and temperature texts are read in their own unit (the run holds
// G and K); a text without a unit keeps its number; a number that is not
// complete or not finite, and an unknown unit, make the value unknown, with
// a warning naming the run and the file (@ in the table).
TEST(ReadMudFile, FieldAndTemperatureInTheirUnits)
{
  TempDir dir("units");
  const struct Case {
    const char* field;
    const char* temperature;
    double fieldG, temperatureK;
    // Either the whole message or a part of it. One text is compared for each row, so for nanG
    // with inf K only the message on the field is looked for.
    const char* warning; // empty: none
  } cases[] = {
      {"6.55T", "232.9(2.2)K", 65500.0, 232.9, ""},
      {"6.55 T", "10.00(0.06)K", 65500.0, 10.0, ""},
      {"5 mT", "50 mK", 50.0, 0.05, ""},
      {"1.5kG", "10.000000+-0.100000 (K)", 1500.0, 10.0, ""},
      {"20 Oe", "2.000K", 20.0, 2.0, ""},
      {"0.000G", "300", 0.0, 300.0, ""},
      {"100", "4 mK", 100.0, 0.004, ""},
      {"100 Gauss", "???", 100.0, PXELO_UNDEFINED, ""},
      // the micro sign in UTF-8 and in Latin-1
      {"10\xc2\xb5T", "15 K", 0.1, 15.0, ""},
      {"10\xb5T", "15 K", 0.1, 15.0, ""},
      {"3 furlongs", "15 K", PXELO_UNDEFINED, 15.0,
       "\n>> **WARNING** the field '3 furlongs' of run R in @ is given in the unknown unit 'furlongs', it is taken as "
       "unknown.\n"},
      {"6.55 X", "15 K", PXELO_UNDEFINED, 15.0, "the field '6.55 X' of run R in @ is given in the unknown unit 'X'"},
      {"10 G", "77 F", 10.0, PXELO_UNDEFINED,
       "\n>> **WARNING** the temperature '77 F' of run R in @ is given in the unknown unit 'F', it is taken as "
       "unknown.\n"},
      // a decimal comma: the number is not complete, never read as 6 G
      {"6,5T", "15 K", PXELO_UNDEFINED, 15.0,
       "\n>> **WARNING** the field '6,5T' of run R in @ is not a number with a unit that can be read, it is taken as "
       "unknown.\n"},
      {"nanG", "inf K", PXELO_UNDEFINED, PXELO_UNDEFINED,
       "\n>> **WARNING** the field 'nanG' of run R in @ is not a finite number, it is taken as unknown.\n"},
      {"10 G", "1e999 K", 10.0, PXELO_UNDEFINED, "the temperature '1e999 K' of run R in @ is not a number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " / " + c.temperature);
    MudSpec spec;
    spec.field = c.field;
    spec.temperature = c.temperature;
    const std::string path = dir / "u.msr";
    WriteSpec(path, spec);
    const ReadResult r = ReadMud(path, "R");
    // A text that cannot be read costs the value, not the run: the read succeeds in the warning
    // rows too.
    ASSERT_TRUE(r.ok) << r.err;
    // Compared with a few units of rounding allowed, since the unit's factor is applied to the
    // number, as in 6.55 T to 65500 G.
    EXPECT_DOUBLE_EQ(r.Run()->GetField(), c.fieldG);
    EXPECT_DOUBLE_EQ(r.Run()->GetTemperature(0), c.temperatureK);
    EXPECT_EQ(r.Run()->GetTempError(0), 0.0);
    std::string warning = c.warning;
    if (warning.find('@') != std::string::npos)
      warning.replace(warning.find('@'), 1, path);
    // An empty text would be found in any output, so these rows check that there is no warning of
    // any kind.
    if (warning.empty())
      EXPECT_FALSE(Has(r.err, "WARNING")) << r.err;
    else
      EXPECT_TRUE(Has(r.err, warning)) << r.err;
  }
}

TEST(ReadMudFile, WithoutRunDescription)
{
  TempDir dir("norundesc");
  MudSpec s;
  s.runDesc = false;
  WriteSpec(dir / "n.msr", s);
  const ReadResult r = ReadMud(dir / "n.msr", "R");
  ASSERT_TRUE(r.ok) << r.err;
  for (const char* m : {"\n>> **WARNING** Couldn't obtain the laboratory name of run R\n",
                        "\n>> **WARNING** Couldn't obtain the beamline of run R\n",
                        "\n>> **WARNING** Couldn't obtain the instrument name of run R\n",
                        "\n>> **WARNING** Couldn't obtain the run title of run R\n"})
    EXPECT_TRUE(Has(r.err, m)) << r.err;
  PRawRunData& run = *r.Run();
  EXPECT_EQ(*run.GetLaboratory(), "n/a");
  EXPECT_EQ(*run.GetRunTitle(), "n/a");
  // Empty, not a row of n/a parts joined by slashes.
  EXPECT_EQ(*run.GetSetup(), "");
  EXPECT_EQ(run.GetRunNumber(), -1);
  EXPECT_EQ(*run.GetStartDate(), "n/a");
  EXPECT_EQ(run.GetField(), PXELO_UNDEFINED);
  // The histogram group does not depend on the run description and is still read.
  EXPECT_EQ(run.GetNoOfHistos(), 1u);
}

// The handler's writer gives, for the run of the worked example, exactly the
// file of the format description, and it reads back.
TEST(WriteMudFile, ExampleRunByteForByte)
{
  TempDir dir("example");
  PConvallInfo info;
  // The slash at the end is part of the setting; the file name follows it directly in the path
  // that the writer prints.
  info.outDirectory = dir.Str() + "/";
  const WriteResult w = WriteRun(MakeExampleRun(), info, "example.msr");
  ASSERT_TRUE(w.ok) << w.err;
  const std::string path = dir / "example.msr";
  // Compared as a whole, so nothing else may go to standard output.
  EXPECT_EQ(w.out, "\n>> PRunDataHandler::WriteMudFile(): writing a mud data file (" + path + ") ... \n");
  EXPECT_EQ(ReadBytes(path), ExampleFileBytes());

  // Needed for the texts read back, not for the write: the run gives its times as seconds.
  UseUtc();
  const ReadResult r = ReadMud(path, "example");
  ASSERT_TRUE(r.ok) << r.err;
  PRawRunData& run = *r.Run();
  EXPECT_EQ(run.GetRunNumber(), 1234);
  EXPECT_EQ(*run.GetRunTitle(), "T");
  EXPECT_EQ(*run.GetSetup(), "L/A/I/S");
  EXPECT_EQ(*run.GetStartDate(), "2001-09-09");
  EXPECT_EQ(*run.GetStartTime(), "01:46:40");
  EXPECT_EQ(run.GetTemperature(0), 10.0);
  EXPECT_EQ(run.GetField(), 100.0);
  // The half fs lost in writing shows here, 0.195312 for the 0.1953125 of the run.
  EXPECT_NEAR(run.GetTimeResolution(), 0.195312, 1e-12);
  // The fifth bin is the empty one the writer added: 4 / 1 + 1 = 5.
  EXPECT_EQ(*run.GetDataBin(1), (PDoubleVector{3, 300, 70000, 0, 0}));
  EXPECT_EQ(run.GetT0Bin(1), 2.0);
  EXPECT_EQ(run.GetGoodDataBin(1), PIntPair(2, 4));
}

TEST(WriteMudFile, PackingByTheRebinFactor)
{
  TempDir dir("rebin");
  // With r = 3, ten counts give 10 / 3 + 1 = 4 bins, the last holding the 10 alone. Twelve counts
  // give 5 bins, of which the last has nothing to hold. In the second histogram 1.9 + 1 + 1 is
  // stored as 3 and 0.5 + 1 + 1 as 2.
  const struct Case {
    unsigned int rebin;
    std::vector<PDoubleVector> counts;
    std::vector<std::vector<UINT32>> bins;
    std::vector<UINT32> events;
  } cases[] = {
      // B = N / r + 1: 1000 bins and a last, empty one
      {1,
       {PDoubleVector(1000, 2.0)},
       {[] {
         std::vector<UINT32> b(1001, 2);
         b[1000] = 0;
         return b;
       }()},
       {2000}},
      // sums of 3 (the last group shorter); each histogram on its own, the
      // second longer than the first; counts truncated
      {3,
       {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {1.9, 1, 1, 0.5, 1, 1, 1, 1, 1, 1, 1, 1}},
       {{6, 15, 24, 10}, {3, 2, 3, 3, 0}},
       {55, 11}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rebin);
    PRawRunData run;
    run.SetTimeResolution(0.1953125);
    for (size_t i = 0; i < c.counts.size(); ++i)
      run.SetDataSet(DataSet(static_cast<int>(i + 1), c.counts[i]));
    PConvallInfo info;
    info.outDirectory = dir.Str() + "/";
    info.rebinFactor = c.rebin;
    const std::string name = "r" + std::to_string(c.rebin) + ".msr";
    const WriteResult w = WriteRun(run, info, name);
    ASSERT_TRUE(w.ok) << w.err;
    // Opened with the MUD calls, so the bins are checked as stored and not as the handler's reader
    // gives them.
    const int fh = MUD_openRead((dir / name).c_str(), nullptr);
    ASSERT_GE(fh, 0);
    for (size_t i = 0; i < c.bins.size(); ++i) {
      const int j = static_cast<int>(i + 1);
      EXPECT_EQ(MudBins(fh, j), c.bins[i]);
      UINT32 events = 0;
      MUD_getHistNumEvents(fh, j, &events);
      // The total is that of the stored bins, not of the counts before packing: 3 + 2 + 3 + 3 + 0
      // = 11, where the counts add up to 12.4.
      EXPECT_EQ(events, c.events[i]);
      UINT32 fs = 0;
      MUD_getHistFsPerBin(fh, j, &fs);
      // Both cases end on a half and go to the even number: 195312.5 to 195312, and 585937.5 to
      // 585938.
      EXPECT_EQ(fs, static_cast<UINT32>(std::nearbyint(0.1953125 * c.rebin * 1e6))); // the nearest fs
    }
    MUD_closeRead(fh);
  }
}

// The bin width is held in whole fs, the nearest: 10 ns packed by 3 is
// 30000000 fs and reads back as 30 ns (not 29999999 fs, 29.999999 ns).
TEST(WriteMudFile, BinWidthInTheNearestFs)
{
  TempDir dir("fsround");
  // 2/3 ns is 666666.67 fs, which cutting off would make 666666; the nearest is 666667.
  const struct Case {
    double ns;
    unsigned int rebin;
    UINT32 fs;
  } cases[] = {{10.0, 3, 30000000}, {0.1, 3, 300000}, {0.1953125, 1, 195312}, {2.0 / 3.0, 1, 666667}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.ns) + " ns by " + std::to_string(c.rebin));
    PRawRunData run = MakeExampleRun();
    run.SetTimeResolution(c.ns);
    PConvallInfo info;
    info.outDirectory = dir.Str() + "/";
    info.rebinFactor = c.rebin;
    const WriteResult w = WriteRun(run, info, "w.msr");
    ASSERT_TRUE(w.ok) << w.err;
    const int fh = MUD_openRead((dir / "w.msr").c_str(), nullptr);
    ASSERT_GE(fh, 0);
    UINT32 fs = 0;
    MUD_getHistFsPerBin(fh, 1, &fs);
    EXPECT_EQ(fs, c.fs);
    MUD_closeRead(fh);
    const ReadResult r = ReadMud(dir / "w.msr", "R");
    ASSERT_TRUE(r.ok) << r.err;
    EXPECT_DOUBLE_EQ(r.Run()->GetTimeResolution(), c.fs * 1.0e-6);
    // Removed, so that the next case cannot find the file of this one.
    fs::remove(dir / "w.msr");
  }
}

TEST(WriteMudFile, TimeZeroAndGoodBinsByTheRebinFactor)
{
  TempDir dir("t0");
  PRawRunData run = MakeExampleRun();
  // Points into the run, so the changes below are in place when the run is written.
  PRawRunDataSet* ds = run.GetDataSet(0u, false);
  ds->SetTimeZeroBin(7.0);
  ds->SetFirstGoodBin(-1); // not set
  ds->SetLastGoodBin(9);
  PConvallInfo info;
  info.outDirectory = dir.Str() + "/";
  info.rebinFactor = 2;
  ASSERT_TRUE(WriteRun(run, info, "t.msr").ok);
  const int fh = MUD_openRead((dir / "t.msr").c_str(), nullptr);
  ASSERT_GE(fh, 0);
  UINT32 v = 0;
  MUD_getHistT0_Ps(fh, 1, &v);
  // The packed position is (7 + 2 - 1) / 2 = 4, and 4 bins of 195.3125 ps are 781.25, cut to 781.
  EXPECT_EQ(v, static_cast<UINT32>(0.1953125 * 1000.0 * (7.0 + 1.0) / 2.0)); // 781
  MUD_getHistT0_Bin(fh, 1, &v);
  // The bin number is divided as a whole number, 7 / 2 = 3, so it is not the 4 used for the time
  // in ps.
  EXPECT_EQ(v, 3u);
  MUD_getHistGoodBin1(fh, 1, &v);
  // The field is unsigned, so the -1 for not set is written as 0.
  EXPECT_EQ(v, 0u);
  MUD_getHistGoodBin2(fh, 1, &v);
  // 9 / 2 = 4, cut like t0.
  EXPECT_EQ(v, 4u);
  MUD_closeRead(fh);
}

TEST(WriteMudFile, RunsThatCannotBeWrittenAreRefused)
{
  TempDir dir("refuse");
  const struct Case {
    const char* what;
    std::function<void(PRawRunData&, PConvallInfo&)> change;
    const char* message;
  } cases[] = {
      {"no histograms",
       [](PRawRunData& r, PConvallInfo&) {
         // The empty run gets a valid time resolution, so the missing histograms are what it is
         // refused for.
         r = PRawRunData();
         r.SetTimeResolution(0.2);
       },
       "holds no histograms, nothing to write."},
      {"rebin factor 0", [](PRawRunData&, PConvallInfo& i) { i.rebinFactor = 0; },
       "WriteMudFile(): **ERROR** rebin factor 0 found, it has to be at least 1."},
      {"time resolution 0", [](PRawRunData& r, PConvallInfo&) { r.SetTimeResolution(0.0); },
       "WriteMudFile(): **ERROR** time resolution 0 (ns) of the run, it has to be above 0, nothing written."},
      {"bin width below 29 fs", [](PRawRunData& r, PConvallInfo&) { r.SetTimeResolution(2.0e-5); },
       "cannot be stored in a mud file"},
      {"bin width above 4.3 us",
       [](PRawRunData& r, PConvallInfo& i) {
         // 1000 ns packed by 5 are 5000000000 fs, above the 4294967295 of a 32-bit field; without
         // packing the width would fit.
         r.SetTimeResolution(1000.0);
         i.rebinFactor = 5;
       },
       "cannot be stored in a mud file"},
      {"a packed bin above 32 bits",
       [](PRawRunData& r, PConvallInfo& i) {
         // Each count fits in 32 bits, but their sum does not, so the check has to look at the
         // packed bin.
         r.GetDataSet(0u, false)->SetData({4.0e9, 4.0e9});
         i.rebinFactor = 2;
       },
       "**ERROR** packed bin 0 of histo 1 holds 8000000000 counts, more than a mud file can hold, nothing written."},
      {"a count above 32 bits",
       [](PRawRunData& r, PConvallInfo&) {
         r.GetDataSet(0u, false)->SetData({1.0, 5.0e9});
       },
       "**ERROR** bin 1 of histo 1 holds 5000000000 counts, more than a mud file can hold, nothing written."},
      // the bins are unsigned: a negative count is refused, never written as 0
      {"a negative count",
       [](PRawRunData& r, PConvallInfo& i) {
         // 1 - 7 = -6 is the first packed bin. The messages count bins from 0 and histograms from
         // 1.
         r.GetDataSet(0u, false)->SetData({1.0, -7.0, 3.0, 4.0});
         i.rebinFactor = 2;
       },
       "**ERROR** packed bin 0 of histo 1 holds -6 counts, which a mud file cannot hold, nothing written."},
      {"a run number beyond 32 bits", [](PRawRunData& r, PConvallInfo&) { r.SetRunNumber(4294967296LL); },
       "**ERROR** run number 4294967296 cannot be stored in a mud file, which holds 0 to 4294967294, nothing "
       "written."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from the example run, which can be written, and changes only what it is
    // about.
    PRawRunData run = MakeExampleRun();
    PConvallInfo info;
    info.outDirectory = dir.Str() + "/";
    c.change(run, info);
    const WriteResult w = WriteRun(run, info, "x.msr");
    EXPECT_FALSE(w.ok);
    EXPECT_TRUE(Has(w.err, c.message)) << w.err;
    EXPECT_FALSE(fs::exists(dir / "x.msr"));
    // The directory is shared by the cases, so it has to be empty after each of them.
    EXPECT_TRUE(fs::is_empty(dir.Str())); // no temporary file left either
  }
}

// Values of real files at the edges of their 32-bit fields: a run number
// above 2^31 (045513.msr with 3000045513 in its field at offset 84) is read
// and written as it is; the event total above 2^32 of 040071's Const
// histogram (14444520091 events) is written as the largest 32-bit number
// with a warning, never modulo 2^32.
TEST(WriteMudFile, RealValuesAtTheEdgesOfTheirFields)
{
  UseUtc();
  TempDir dir("edges");
  std::vector<uint8_t> image = ReadBytes(Fixture("045513.msr"));
  // The field at offset 84 ends at byte 87; a shorter image would be indexed past its end.
  ASSERT_GE(image.size(), 88u);
  // Joins four bytes, lowest first. The casts come before the shifts, because a plain byte would
  // be promoted to a signed int and could reach its sign bit.
  auto u32 = [&](size_t at) {
    return static_cast<uint32_t>(image[at]) | static_cast<uint32_t>(image[at + 1]) << 8 |
           static_cast<uint32_t>(image[at + 2]) << 16 | static_cast<uint32_t>(image[at + 3]) << 24;
  };
  // Makes sure the offset really holds the run number before it is overwritten.
  ASSERT_EQ(u32(84), 45513u); // the run number's field
  // Above 2147483647, the largest signed 32-bit number, and still below 2^32.
  const uint32_t big = 3000045513u;
  for (size_t k = 0; k < 4; ++k)
    image[84 + k] = static_cast<uint8_t>(big >> (8 * k));
  WriteBytes(dir / "big.msr", image);
  const ReadResult r = ReadMud(dir / "big.msr", "big");
  ASSERT_TRUE(r.ok) << r.err;
  EXPECT_EQ(r.Run()->GetRunNumber(), 3000045513LL);
  PConvallInfo info;
  info.outDirectory = dir.Str() + "/";
  WriteResult w = WriteRun(*r.Run(), info, "copy.msr");
  ASSERT_TRUE(w.ok) << w.err;
  // The temporary result, and with it the run, lives until the end of this statement.
  EXPECT_EQ(ReadMud(dir / "copy.msr", "copy").Run()->GetRunNumber(), 3000045513LL);

  const ReadResult c = ReadMud(Fixture("040071.msr"), "040071");
  ASSERT_TRUE(c.ok) << c.err;
  // Goes to the temporary directory under the fixture's name; the fixture itself is not touched.
  w = WriteRun(*c.Run(), info, "040071.msr");
  ASSERT_TRUE(w.ok) << w.err;
  EXPECT_TRUE(Has(w.err, "\n>> PRunDataHandler::WriteMudFile(): **WARNING** the number of events of histo 5 "
                         "(14444520091) does not fit the 32-bit field of a mud file: 4294967295 is written.\n"))
      << w.err;
  const int fh = MUD_openRead((dir / "040071.msr").c_str(), nullptr);
  ASSERT_GE(fh, 0);
  UINT32 events = 0;
  EXPECT_EQ(MUD_getHistNumEvents(fh, 5, &events), 1);
  EXPECT_EQ(events, 4294967295u);
  // A total that fits is written as it is. It is counted anew from the bins: the fixture's own
  // field says 57813472.
  EXPECT_EQ(MUD_getHistNumEvents(fh, 1, &events), 1);
  EXPECT_EQ(events, 57813474u); // the sum of its bins
  MUD_closeRead(fh);
}

TEST(WriteMudFile, ToStandardOutputOnce)
{
  TempDir dir("stdout");
  PConvallInfo info;
  info.outDirectory = dir.Str() + "/";
  info.writeToStdout = true;
  const WriteResult w = WriteRun(MakeExampleRun(), info, "");
  ASSERT_TRUE(w.ok) << w.err;
  const std::vector<uint8_t> expected = ExampleFileBytes();
  // Equality of the whole output also shows that the progress message is not mixed into the file.
  // The strings are built with their length, so zero bytes do not end them.
  EXPECT_EQ(w.out, std::string(expected.begin(), expected.end()));
  EXPECT_TRUE(fs::is_empty(dir.Str())); // the file is gone
}

// A KXN-BIN run converted to MUD keeps its counts, t0, good bins and
// header; the writer adds one empty bin (B = N / r + 1). The KXN reader
// gives the start and stop as local date and time texts only: the file gets
// the seconds they stand for.
TEST(WriteMudFile, KxnBinRunKeepsItsCounts)
{
  // Has to come before the write, which turns the run's local date and time texts into seconds by
  // the current zone.
  UseUtc();
  MudHandler kxn;
  kxn.SetRun(std::string(XELO_TEST_DATA_DIR) + "/kxn/run_3526.bin", "run_3526");
  {
    // Ends with this block, before WriteRun starts its own capture at the descriptors.
    CaptureStreams cap;
    ASSERT_TRUE(kxn.ReadKxnBinFile());
  }
  // Refers to the run inside kxn, which therefore stays alive to the end of the test.
  const PRawRunData& in = *kxn.GetRunData(0u);
  ASSERT_EQ(in.GetNoOfHistos(), 5u);

  TempDir dir("kxn");
  PConvallInfo info;
  info.outDirectory = dir.Str() + "/";
  const WriteResult w = WriteRun(in, info, "003526.msr");
  ASSERT_TRUE(w.ok) << w.err;

  const ReadResult r = ReadMud(dir / "003526.msr", "003526");
  ASSERT_TRUE(r.ok) << r.err;
  PRawRunData& out = *r.Run();
  EXPECT_EQ(out.GetRunNumber(), 3526);
  EXPECT_EQ(in.GetStartDateTime(), 0);           // not set by the KXN reader
  EXPECT_EQ(out.GetStartDateTime(), 1282299376); // 2010-08-20 10:16:16 UTC
  EXPECT_EQ(out.GetStopDateTime(), 1282310637);  // 2010-08-20 13:23:57 UTC
  EXPECT_EQ(*out.GetStartDate(), "2010-08-20");
  EXPECT_EQ(*out.GetStartTime(), "10:16:16");
  EXPECT_EQ(*out.GetStopTime(), "13:23:57");
  {
    const int fh = MUD_openRead((dir / "003526.msr").c_str(), nullptr);
    ASSERT_GE(fh, 0);
    UINT32 elapsed = 0;
    EXPECT_EQ(MUD_getElapsedSec(fh, &elapsed), 1);
    // The stop minus the start: 1282310637 - 1282299376 = 11261.
    EXPECT_EQ(elapsed, 11261u);
    MUD_closeRead(fh);
  }
  // the same texts in a zone with summer time (UTC+2 in August)
  setenv("TZ", "Europe/Zurich", 1);
  // Makes the C library take up the new TZ before the texts are converted again.
  tzset();
  ASSERT_TRUE(WriteRun(in, info, "zurich.msr").ok);
  const ReadResult z = ReadMud(dir / "zurich.msr", "zurich");
  // Back to UTC before the checks, so that a failed ASSERT below does not leave the other zone to
  // later tests.
  UseUtc();
  ASSERT_TRUE(z.ok) << z.err;
  // The same clock time comes two hours earlier in UTC+2, hence 7200 s less; the duration stays
  // the same.
  EXPECT_EQ(z.Run()->GetStartDateTime(), 1282299376 - 7200);
  EXPECT_EQ(z.Run()->GetStopDateTime() - z.Run()->GetStartDateTime(), 11261);
  EXPECT_EQ(*out.GetRunTitle(), *in.GetRunTitle());
  EXPECT_EQ(*out.GetSample(), *in.GetSample());
  EXPECT_NEAR(out.GetTemperature(0), in.GetTemperature(0), 1e-6);
  EXPECT_NEAR(out.GetTimeResolution(), 0.9765625, 1e-6); // 976562 fs
  ASSERT_EQ(out.GetNoOfHistos(), 5u);
  const uint64_t sums[5] = {10843880, 14241727, 24339411, 21498010, 1878039};
  for (int h = 1; h <= 5; ++h) {
    SCOPED_TRACE(h);
    // GetDataBin cannot be called on a const run; the cast only lets the counts be read.
    const PDoubleVector& a = *const_cast<PRawRunData&>(in).GetDataBin(h);
    const PDoubleVector& b = *out.GetDataBin(h);
    ASSERT_EQ(a.size(), 10240u);
    // Both lengths are settled first, since std::equal reads as many bins from b as a has. The
    // writer's 10240 / 1 + 1 gives the one extra bin.
    ASSERT_EQ(b.size(), a.size() + 1);
    EXPECT_TRUE(std::equal(a.begin(), a.end(), b.begin()));
    EXPECT_EQ(b.back(), 0.0);
    EXPECT_EQ(std::accumulate(b.begin(), b.end(), 0.0), static_cast<double>(sums[h - 1]));
    EXPECT_EQ(out.GetT0Bin(h), in.GetT0Bin(h));
    EXPECT_EQ(out.GetGoodDataBin(h), in.GetGoodDataBin(h));
  }
}
