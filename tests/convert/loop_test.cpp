// The conversion loop: inputs by file name and by run number, output
// names, streaming to standard output and archives made by child
// processes.
#include <sys/stat.h>

#include <numeric>

#include "../mud/MudRealFiles.h"
#include "ConvertTestUtil.h"
#include "PProcess.h"
#include "StrUtil.h"
#include "XeLO_td_KXN_bin.h"
#include "rootio/TFile.h"

using convtest::Capture;
using convtest::Listing;
using convtest::MakeRun;
using convtest::Request;
using convtest::Slurp;

namespace
{

// A QHT input file of run 815 (histograms 1 and 2 of 64 bins) at path.
void WriteQhtInput(const std::string& path, int runNo = 815)
{
  PRawRunData run = MakeRun({1, 2}, 64);
  run.SetRunNumber(runNo);
  PConvallInfo info = Request("qht", "qht", fs::path(path).parent_path().string());
  ConvertHandler h(&info);
  h.AddRun(run);
  bool ok = false;
  const auto c = Capture([&] { ok = h.WriteQhtFile(fs::path(path).filename().string()); });
  ASSERT_TRUE(ok) << c.err;
}

bool Convert(PConvallInfo& info, convtest::Captured& c)
{
  ConvertHandler h(&info);
  bool ok = false;
  c = Capture([&] { ok = h.ReadWriteFilesList(); });
  return ok;
}

// The member names of an archive, as tar lists them.
std::vector<std::string> ArchiveMembers(const std::string& archive)
{
  std::string out;
  pxelo::PProcessOptions opt;
  opt.captureStdout = &out;
  const auto res = pxelo::RunProcess({"tar", "--force-local", "-tf", archive}, opt);
  EXPECT_TRUE(res.Succeeded()) << res.Describe();
  std::vector<std::string> names = strutil::Tokenize(out, "\n");
  std::sort(names.begin(), names.end());
  return names;
}

// An executable script standing in for a program.
void FakeProgram(const std::string& path, const std::string& body)
{
  WriteText(path, "#!/bin/sh\n" + body + "\n");
  chmod(path.c_str(), 0755);
}

} // namespace

// The loop's own refusals, before any file is read.
TEST(ConvertLoop, RefusedRequests)
{
  TempTree tree("refused");
  const std::string in = tree.Path("run.qht");
  WriteQhtInput(in);
  struct Case {
    const char* in;
    const char* out;
    unsigned int r;
    bool files;
    const char* message;
  };
  const Case cases[] = {
      {"qht", "ascii", 1, false,
       "\n>> PRunDataHandler::ReadWriteFilesList(): **ERROR** Couldn't obtain run list from fConvallInfo: something "
       "VERY fishy\n"},
      {"txt", "ascii", 1, true,
       "\n>> PRunDataHandler::ReadWriteFilesList(): **ERROR** no valid input data file format found: 'txt'\n"},
      {"QHT", "xyz", 1, true,
       "\n>> PRunDataHandler::ReadWriteFilesList(): **ERROR** no valid output data file format found: 'xyz'\n"},
      {"qht", "ascii", 0, true,
       "\n>> PRunDataHandler::ReadWriteFilesList(): **ERROR** rebin factor 0 found, it has to be at least 1.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    PConvallInfo info = Request(c.in, c.out, tree.Path(), c.r);
    if (c.files)
      info.inFileName = {in};
    convtest::Captured out;
    EXPECT_FALSE(Convert(info, out));
    EXPECT_EQ(out.err, c.message);
    EXPECT_EQ(Listing(tree.Path()), std::vector<std::string>{"run.qht"});
  }
}

// File names in: the output named after the input, "_rebin<r>" when the
// formats are the same, renamed instead of overwriting, also the input.
TEST(ConvertLoop, OutputNames)
{
  TempTree tree("names");
  fs::create_directories(tree.Path("data"));
  fs::create_directories(tree.Path("out"));
  const std::string in = tree.Path("data/run0815.qht");
  WriteQhtInput(in);

  PConvallInfo info = Request("qht", "qht", tree.Path("out"), 4);
  info.inFileName = {in, in};
  convtest::Captured c;
  ASSERT_TRUE(Convert(info, c)) << c.err;
  const std::string first = tree.Path("out/run0815_rebin4.qht");
  EXPECT_EQ(info.outFileList, (PStringVector{first, tree.Path("out/run0815_rebin4.1.qht")}));
  EXPECT_TRUE(Has(c.err, "\n>> PRunDataHandler::GenerateOutputFileName **WARNING** needed to modify output "
                         "filename to " +
                             tree.Path("out/run0815_rebin4.1.qht") +
                             ",\n>>    due to potential conflict with already existing files.\n"))
      << c.err;
  EXPECT_TRUE(Has(c.out, "\n>> PRunDataHandler::WriteQhtFile(): writing a qht data file (" + first + ") ... \n"));
  EXPECT_TRUE(Has(Slurp(first), "\nChannels:            16\n"));

  // one output name for two inputs, in the input's own directory: the input
  // and the first output stay as they are
  const std::string before = Slurp(in);
  PConvallInfo same = Request("qht", "QHT", tree.Path("data"), 2);
  same.inFileName = {in, in};
  same.outFileName = "run0815.qht";
  ASSERT_TRUE(Convert(same, c)) << c.err;
  EXPECT_EQ(same.outFileList, (PStringVector{tree.Path("data/run0815.1.qht"), tree.Path("data/run0815.2.qht")}));
  EXPECT_EQ(Slurp(in), before);

  // different formats: no "_rebin"; a name whose only "." is in a directory
  fs::create_directories(tree.Path("v1.0"));
  WriteText(tree.Path("v1.0/runfile"), Slurp(in));
  PConvallInfo dotless = Request("qht", "ascii", tree.Path("out"));
  dotless.inFileName = {in, tree.Path("v1.0/runfile")};
  EXPECT_FALSE(Convert(dotless, c));
  EXPECT_EQ(dotless.outFileList, PStringVector{tree.Path("out/run0815.ascii")});
  EXPECT_TRUE(Has(c.err, "\n>> PRunDataHandler::GetFileName(): **ERROR** couldn't generate the output file name ...\n"
                         "\n>> PRunDataHandler::ReadWriteFilesList(): **ERROR** Couldn't write converted output "
                         "file.\n"))
      << c.err;

  // a proposed name without "." that exists: numbered by appending
  WriteText(tree.Path("out/plain"), "x");
  PConvallInfo plain = Request("qht", "ascii", tree.Path("out"));
  plain.inFileName = {in};
  plain.outFileName = "plain";
  ASSERT_TRUE(Convert(plain, c)) << c.err;
  EXPECT_EQ(plain.outFileList, PStringVector{tree.Path("out/plain.1")});
  EXPECT_EQ(Slurp(tree.Path("out/plain")), "x");
}

// Run numbers in: input and output names from templates and the year.
TEST(ConvertLoop, RunListWithTemplates)
{
  TempTree tree("runlist");
  fs::create_directories(tree.Path("d2024"));
  WriteQhtInput(tree.Path("d2024/run042.qht"), 42);
  WriteQhtInput(tree.Path("d2024/run4711.qht"), 4711);

  PConvallInfo info = Request("qht", "kxn-bin", tree.Path(""));
  info.runNumbers = {42, 4711};
  info.inTemplate = tree.Path("d[yyyy]/run[rrr].qht");
  info.outTemplate = "[yyyy]_run[rrr].bin";
  info.yearString = "24";
  convtest::Captured c;
  ASSERT_TRUE(Convert(info, c)) << c.err;
  EXPECT_EQ(info.outFileList, (PStringVector{tree.Path("2024_run042.bin"), tree.Path("2024_run4711.bin")}));
  XeLO_td_KXN_bin k;
  ASSERT_EQ(k.read(tree.Path("2024_run4711.bin").c_str()), 0);
  EXPECT_EQ(k.get_runNumber_int(), 4711);

  // a template without tags: every run warned about and numbered
  PConvallInfo untagged = info;
  untagged.outFileList.clear();
  untagged.outTemplate = "run.bin";
  ASSERT_TRUE(Convert(untagged, c)) << c.err;
  EXPECT_EQ(untagged.outFileList, (PStringVector{tree.Path("run.bin"), tree.Path("run.1.bin")}));
  EXPECT_TRUE(Has(c.err, "\n>> PRunDataHandler::FileNameFromTemplate: **WARNING** template without tags.\n"));

  // a year of the wrong form stops at the first run
  PConvallInfo badYear = info;
  badYear.outFileList.clear();
  badYear.yearString = "2024x";
  EXPECT_FALSE(Convert(badYear, c));
  EXPECT_TRUE(Has(c.err, ">> PRunDataHandler::FileNameFromTemplate: **ERROR** year needs to be of the format\n"
                         ">>    'yy' or 'yyyy', found 2024x\n\n>> PRunDataHandler::ReadWriteFilesList(): **ERROR** "
                         "Couldn't find run 42\n"))
      << c.err;

  // a run that is missing: the runs before it stay converted
  PConvallInfo missing = info;
  missing.outFileList.clear();
  missing.runNumbers = {42, 43};
  missing.outTemplate = "m[rrrr].bin";
  EXPECT_FALSE(Convert(missing, c));
  EXPECT_TRUE(fs::exists(tree.Path("m0042.bin")));
  EXPECT_TRUE(Has(c.err, "\n>> PRunDataHandler::ReadWriteFilesList(): **ERROR** Couldn't find run 43\n"));
}

// Streaming without an archive: the file's bytes once on standard output,
// no file left, not even a file of the old fixed temporary name touched.
TEST(ConvertLoop, StreamWithoutArchive)
{
  TempTree tree("stream");
  fs::create_directories(tree.Path("out"));
  const std::string in = tree.Path("run.qht");
  WriteQhtInput(in);
  WriteText(tree.Path("out/__tmp..qht"), "a file of the user");

  struct Case {
    const char* format;
    const char* ext;
  };
  // a XeloRoot input, whose reader writes a note to standard output
  PConvallInfo toRoot = Request("qht", "xeloroot", tree.Path());
  toRoot.inFileName = {in};
  convtest::Captured c0;
  ASSERT_TRUE(Convert(toRoot, c0)) << c0.err;
  const std::string rootIn = toRoot.outFileList.at(0);

  for (const Case& f : {Case{"qht", ".qht"}, Case{"kxn-bin", ".bin"}, Case{"xeloroot", ".root"}, Case{"root", ".root"},
                        Case{"ascii", ".ascii"}, Case{"mud", ".msr"}, Case{"qht", "from root"}}) {
    const bool fromRoot = std::string(f.ext) == "from root";
    SCOPED_TRACE(f.format);
    // the file as written without streaming
    fs::create_directories(tree.Path("files"));
    PConvallInfo plain = Request(fromRoot ? "xeloroot" : "qht", f.format, tree.Path("files"));
    plain.inFileName = {fromRoot ? rootIn : in};
    convtest::Captured c;
    ASSERT_TRUE(Convert(plain, c)) << c.err;
    const std::string written = Slurp(plain.outFileList.at(0));

    PConvallInfo info = Request(fromRoot ? "xeloroot" : "qht", f.format, tree.Path("out"));
    info.inFileName = {fromRoot ? rootIn : in};
    info.writeToStdout = true;
    ASSERT_TRUE(Convert(info, c)) << c.err;
    EXPECT_TRUE(info.outFileList.empty());
    EXPECT_FALSE(Has(c.out, "writing a")); // no progress line in the data
    if (fromRoot) {
      EXPECT_TRUE(Has(c.err, "**INFO** Couldn't obtain run summary info")) << c.err;
    }
    EXPECT_EQ(Listing(tree.Path("out")), std::vector<std::string>{"__tmp..qht"});
    EXPECT_EQ(Slurp(tree.Path("out/__tmp..qht")), "a file of the user");
    if (std::string(f.ext) == ".root") {
      // ROOT files hold dates and ids of their own: the bytes are a ROOT file
      rootio::TFile file;
      ASSERT_TRUE(file.OpenMemory(c.out.data(), c.out.size()).ok());
      EXPECT_NE(file.FindKey("histos"), nullptr);
    } else if (std::string(f.format) == "ascii") {
      // the file name line names the temporary file
      EXPECT_EQ(c.out.substr(c.out.find("\n% title")), written.substr(written.find("\n% title")));
    } else {
      EXPECT_EQ(c.out, written);
    }
    fs::remove_all(tree.Path("files"));
  }
}

// Archives: one file packed in one run of tar, several appended one by one
// and compressed; the files are removed afterwards; names with blanks,
// quotes and a leading '-' reach the archivers as they are.
TEST(ConvertLoop, Archives)
{
  TempTree tree("archive");
  const std::string in = tree.Path("run.qht");
  WriteQhtInput(in);

  // three files, gzip
  fs::create_directories(tree.Path("gz"));
  PConvallInfo three = Request("qht", "ascii", tree.Path("gz"));
  three.inFileName = {in, in, in};
  three.archiveKind = 1;
  three.archiveName = "arch";
  convtest::Captured c;
  ASSERT_TRUE(Convert(three, c)) << c.err;
  EXPECT_EQ(Listing(tree.Path("gz")), std::vector<std::string>{"arch.tar.gz"});
  std::vector<std::string> members;
  for (const auto& f : three.outFileList)
    members.push_back(f.substr(1)); // tar drops the leading "/"
  std::sort(members.begin(), members.end());
  EXPECT_EQ(ArchiveMembers(tree.Path("gz/arch.tar.gz")), members);

  // odd names, one file, bzip2; an existing archive is not replaced
  const std::string odd = tree.Path("-odd dir 'q\"");
  fs::create_directories(odd);
  WriteText(odd + "/-arch 'x\".tar.bz2", "an older archive");
  PConvallInfo one = Request("qht", "qht", odd, 2);
  one.inFileName = {in};
  one.outFileName = "-out 'file\" x.qht";
  one.archiveKind = 2;
  one.archiveName = "-arch 'x\"";
  ASSERT_TRUE(Convert(one, c)) << c.err;
  EXPECT_TRUE(Has(c.err, "**WARNING** needed to modify the archive name to " + odd + "/-arch 'x\".1.tar.bz2")) << c.err;
  EXPECT_EQ(Slurp(odd + "/-arch 'x\".tar.bz2"), "an older archive");
  EXPECT_EQ(ArchiveMembers(odd + "/-arch 'x\".1.tar.bz2"),
            std::vector<std::string>{odd.substr(1) + "/-out 'file\" x.qht"});
  EXPECT_FALSE(fs::exists(odd + "/-out 'file\" x.qht"));

  // relative names beginning with '-'
  {
    ScopedCwd cwd(odd);
    PConvallInfo rel = Request("qht", "ascii", "");
    rel.inFileName = {in};
    rel.outFileName = "-rel.ascii";
    rel.archiveKind = 1;
    rel.archiveName = "-rel";
    ASSERT_TRUE(Convert(rel, c)) << c.err;
    EXPECT_EQ(ArchiveMembers("./-rel.tar.gz"), std::vector<std::string>{"./-rel.ascii"});
  }

  // streamed: the archive once on standard output, nothing left
  fs::create_directories(tree.Path("st"));
  PConvallInfo streamed = Request("qht", "xeloroot", tree.Path("st"));
  streamed.inFileName = {in, in};
  streamed.archiveKind = 2;
  streamed.archiveName = "s";
  streamed.writeToStdout = true;
  ASSERT_TRUE(Convert(streamed, c)) << c.err;
  EXPECT_TRUE(Listing(tree.Path("st")).empty());
  EXPECT_EQ(c.out.substr(0, 3), "BZh") << c.out.substr(0, 300);
  WriteText(tree.Path("s.tar.bz2"), c.out);
  EXPECT_EQ(ArchiveMembers(tree.Path("s.tar.bz2")).size(), 2u);

  // nothing written (a refused writer) leaves nothing to pack
  PConvallInfo none = Request("qht", "nexus1-hdf5", tree.Path("st"));
  none.inFileName = {in};
  none.archiveKind = 1;
  none.archiveName = "n";
  EXPECT_FALSE(Convert(none, c));
  EXPECT_TRUE(Listing(tree.Path("st")).empty());
}

// A failing archiver (or one that is missing) is reported; the converted
// files are kept and no half-made archive stays.
TEST(ConvertLoop, FailingArchiverKeepsTheFiles)
{
  TempTree tree("badtar");
  const std::string in = tree.Path("run.qht");
  WriteQhtInput(in);
  fs::create_directories(tree.Path("bin"));
  // creates the archive, fails on a single file and on appending
  FakeProgram(tree.Path("bin/tar"), "echo partial >> \"$3\"\ncase \"$2\" in -cf) exit 0;; *) exit 2;; esac");
  FakeProgram(tree.Path("bin/gzip"), "exit 0");
  const char* path = std::getenv("PATH");

  struct Case {
    const char* name;
    std::string path;
    size_t files;
    const char* message;
  };
  const Case cases[] = {
      {"tar fails", tree.Path("bin") + ":" + (path ? path : ""), 1,
       "**ERROR** the archiver 'tar' failed (exit status 2)."},
      {"tar fails on the second file", tree.Path("bin") + ":" + (path ? path : ""), 2,
       "**ERROR** the archiver 'tar' failed (exit status 2)."},
      {"no archivers", tree.Path("empty"), 1, "**ERROR** the archiver 'tar' failed ("},
  };
  int i = 0;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const std::string dir = tree.Path("out" + std::to_string(i++));
    fs::create_directories(dir);
    PConvallInfo info = Request("qht", "ascii", dir);
    info.inFileName.assign(k.files, in);
    info.archiveKind = 1;
    info.archiveName = "arch";
    convtest::Captured c;
    {
      ScopedEnv env("PATH", k.path.c_str());
      EXPECT_FALSE(Convert(info, c));
    }
    EXPECT_TRUE(Has(c.err, k.message)) << c.err;
    EXPECT_TRUE(Has(c.err, ">>   no archive made, the converted files are kept.\n")) << c.err;
    std::vector<std::string> kept;
    for (const auto& f : info.outFileList)
      kept.push_back(fs::path(f).filename().string());
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(Listing(dir), kept);
  }
}

// MUD in and out of the loop: the real files by name and by run number,
// rebinned, converted and packed into an archive, and a MUD file streamed
// in an archive.
TEST(ConvertLoop, MudInAndOut)
{
  TempTree tree("mud");
  const std::string fixtures = std::string(XELO_TEST_DATA_DIR) + "/mud";
  const auto& real = mudtest::RealFiles();
  convtest::Captured c;

  // by name, MUD to MUD rebinned by 2: named "_rebin2", every sum kept
  fs::create_directories(tree.Path("rebin"));
  PConvallInfo rebin = Request("mud", "mud", tree.Path("rebin"), 2);
  for (const auto& e : real)
    rebin.inFileName.push_back(fixtures + "/" + e.file);
  ASSERT_TRUE(Convert(rebin, c)) << c.err;
  ASSERT_EQ(rebin.outFileList.size(), real.size());
  for (size_t i = 0; i < real.size(); ++i) {
    const mudtest::FileExpect& e = real[i];
    SCOPED_TRACE(e.file);
    const std::string stem = fs::path(e.file).stem().string();
    const std::string out = tree.Path("rebin/" + stem + "_rebin2.msr");
    EXPECT_EQ(rebin.outFileList[i], out);
    EXPECT_TRUE(Has(c.out, "\n>> PRunDataHandler::WriteMudFile(): writing a mud data file (" + out + ") ... \n"));
    ConvertHandler h;
    h.SetRun(out, stem);
    bool ok = false;
    const auto r = Capture([&] { ok = h.ReadMudFile(); });
    ASSERT_TRUE(ok) << r.err;
    PRawRunData* run = h.GetRunData(0u);
    EXPECT_EQ(run->GetRunNumber(), static_cast<int>(e.run));
    EXPECT_EQ(run->GetStartDateTime(), e.begin);
    EXPECT_NEAR(run->GetTimeResolution(), 2.0 * e.secondsPerBin * 1e9, 1e-6);
    ASSERT_EQ(run->GetNoOfHistos(), e.histos.size());
    for (unsigned int k = 0; k < run->GetNoOfHistos(); ++k) {
      const PDoubleVector& bins = *run->GetDataSet(k, false)->GetData();
      EXPECT_EQ(bins.size(), e.nBins / 2 + 1);
      EXPECT_EQ(std::accumulate(bins.begin(), bins.end(), 0.0), static_cast<double>(e.histos[k].sum)) << k;
    }
  }

  // by run number, MUD to XeloRoot, packed into one archive
  fs::create_directories(tree.Path("runs"));
  PConvallInfo runs = Request("mud", "xeloroot", tree.Path("runs"));
  runs.runNumbers = {40003, 45513};
  runs.inTemplate = fixtures + "/0[rrrrr].msr";
  runs.outTemplate = "r[rrrrrr].root";
  runs.archiveKind = 1;
  runs.archiveName = "mudruns";
  ASSERT_TRUE(Convert(runs, c)) << c.err;
  EXPECT_EQ(Listing(tree.Path("runs")), std::vector<std::string>{"mudruns.tar.gz"});
  EXPECT_EQ(
      ArchiveMembers(tree.Path("runs/mudruns.tar.gz")),
      (std::vector<std::string>{tree.Path("runs/r040003.root").substr(1), tree.Path("runs/r045513.root").substr(1)}));

  // QHT to MUD, twice, streamed in a bzip2 archive: nothing left behind
  const std::string qht = tree.Path("run.qht");
  WriteQhtInput(qht);
  fs::create_directories(tree.Path("st"));
  PConvallInfo streamed = Request("qht", "mud", tree.Path("st"));
  streamed.inFileName = {qht, qht};
  streamed.archiveKind = 2;
  streamed.archiveName = "m";
  streamed.writeToStdout = true;
  ASSERT_TRUE(Convert(streamed, c)) << c.err;
  EXPECT_TRUE(Listing(tree.Path("st")).empty());
  EXPECT_EQ(c.out.substr(0, 3), "BZh");
  WriteText(tree.Path("m.tar.bz2"), c.out);
  EXPECT_EQ(ArchiveMembers(tree.Path("m.tar.bz2")),
            (std::vector<std::string>{tree.Path("st/run.1.msr").substr(1), tree.Path("st/run.msr").substr(1)}));
}
