// Writing a complete fit description: layout, comment maps, round trip.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "PYflHandler.h"
#include "YflCompare.h"
#include "YflTestUtil.h"

namespace
{

// The stream is not checked here. A file that cannot be opened reads as an empty string, so a
// missing output shows up as a failed text comparison, not as an exception.
std::string ReadText(const std::string& path)
{
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

const std::string kSep = "###############################################################";

} // namespace

// The statistic values and the DC flag are set by hand after the read, so finding them in the
// second handler proves that they went through the written text.
TEST(YflWriteFile, RoundTripOfTheFullDescription)
{
  PYflHandler first(DataFile("full.yfl").c_str());
  testing::internal::CaptureStderr();
  ASSERT_EQ(first.ReadYflFile(), 0);
  first.SetYflStatisticConverged(true);
  first.SetYflStatisticMin(612.25);
  first.SetYflStatisticNdf(500);
  first.GetYflFourierList()->fDCCorrected = true;
  const std::string path = testing::TempDir() + "written_full.yfl";
  ASSERT_EQ(first.WriteYflFile(path.c_str()), 0);
  PYflHandler second(path.c_str());
  // The result is kept and asserted after the capture has ended, so that a failure can print the
  // reader's messages together with the text it rejected.
  const int result = second.ReadYflFile();
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_EQ(result, 0) << err << ReadText(path);
  ExpectSameRecords(first, second);
  EXPECT_TRUE(second.GetYflFourierList()->fDCCorrected);
  EXPECT_TRUE(second.GetYflStatistic()->fValid);
  // 612.25 has an exact binary form and comes back with both decimals. WriteYflLogFile, by
  // contrast, rounds the minimum to one decimal.
  EXPECT_DOUBLE_EQ(second.GetYflStatistic()->fMin, 612.25);
  EXPECT_EQ(second.GetYflStatistic()->fNdf, 500u);
  EXPECT_EQ(second.GetNoOfFuncs(), 4u);
  EXPECT_EQ(*second.GetYflRunList()->at(0).GetBeamline(0), "PIM3");
}

TEST(YflWriteFile, LayoutAndCommentMaps)
{
  // Lower-case beamline and format names, a missing map line and the two batch commands are there
  // because the writer changes them: it upper-cases, fills in and drops.
  const std::string text = "layout\nFITPARAMETER\n1 a 1 0.1\n2 b 2 0.2\n3 c 3 0.3\nTHEORY\nasymmetry 1\n"
                           "simplExpo 2\nsimplGss 3\n"
                           "GLOBAL\nfittype 0\ndata 0 2000\nfit 0.1 10\n"
                           "RUN d/r1 mue4 psi root-npp\nnorm 1\nforward 1 2 3\nt0 10\n"
                           "COMMANDS\nSET BATCH\nMIGRAD\nEND RETURN\n"
                           "PLOT 0\nruns 1\nrange 0.125 150 -12.5 12.5\n";
  const std::string in = WriteTempFile("layout_in.yfl", text);
  PYflHandler h(in.c_str());
  testing::internal::CaptureStderr();
  ASSERT_EQ(h.ReadYflFile(), 0);
  testing::internal::GetCapturedStderr();
  h.SetYflStatisticConverged(true);
  h.SetYflStatisticMin(12.5);
  h.SetYflStatisticNdf(10);

  // The keys count from 1 within a block. Keys 99 and 7 lie beyond the three parameters and the
  // single run, to show where leftover comments go.
  PYflCommentMap par{{3, "third"}, {99, "late"}};
  PYflCommentMap the{{2, "relaxation"}};
  PYflCommentMap run{{1, "first run"}, {7, "no such run"}};
  const std::string out = testing::TempDir() + "layout_out.yfl";
  testing::internal::CaptureStderr();
  ASSERT_EQ(h.WriteYflFile(out.c_str(), &par, &the, nullptr, &run), 0);
  testing::internal::GetCapturedStderr();
  // Writing removes the entries from the caller's maps, unmatched ones included. A caller who
  // wants to write twice with the same comments must keep copies.
  EXPECT_TRUE(par.empty());
  EXPECT_TRUE(the.empty());
  EXPECT_TRUE(run.empty());

  const std::string w = ReadText(out);
  // The 7 is the length of "layout" plus its newline, so the separator must follow the title
  // directly.
  EXPECT_EQ(w.substr(0, 7 + kSep.size()), "layout\n" + kSep);
  EXPECT_TRUE(Has(w, "FITPARAMETER\n#      No Name        Value     Step        Pos_Error   Boundaries\n")) << w;
  EXPECT_TRUE(Has(w, "0.2         none        \n\n# third\n\n        3 c           3         0.3")) << w;
  // Key 99 matches no parameter, so its text is put after the last parameter line, before the
  // separator that opens THEORY.
  EXPECT_TRUE(Has(w, "none        \n\n# late\n\n" + kSep + "\nTHEORY\n")) << w;
  EXPECT_TRUE(Has(w, "asymmetry 1\n\n# relaxation\n\nsimplExpo 2\n")) << w;
  // With no functions in the input, the block header is still written, but commented out.
  EXPECT_TRUE(Has(w, "\n# FUNCTIONS\n\n" + kSep + "\n")) << w;
  EXPECT_TRUE(Has(w, "GLOBAL\nfittype         0         (single histogram fit)\ndata            0       2000    \n"
                     "fit             0.1     10      \n"))
      << w;
  EXPECT_TRUE(Has(w, "\n\n# first run\n\nRUN d/r1 MUE4 PSI ROOT-NPP   (name beamline institute data-file-format)\n"))
      << w;
  // The input has no map line; the writer puts out ten zeros.
  EXPECT_TRUE(Has(w, "map             0    0    0    0    0    0    0    0    0    0\n")) << w;
  EXPECT_TRUE(Has(w, "forward         1       2       3       \n")) << w;
  EXPECT_TRUE(Has(w, "# no such run\n\n" + kSep + "\nCOMMANDS\nMIGRAD\n\n" + kSep)) << w;
  EXPECT_FALSE(Has(w, "SET BATCH"));
  EXPECT_FALSE(Has(w, "END RETURN"));
  EXPECT_TRUE(Has(w, "PLOT 0   (single histo plot)\nruns     1   \nrange    0.125   150   -12.5   12.5\n")) << w;
  EXPECT_TRUE(Has(w, "\nSTATISTIC --- ")) << w;
  // 12.5 / 10 gives 1.25, without the trailing zeros that WriteYflLogFile prints.
  EXPECT_TRUE(Has(w, "\n  chisq = 12.5, NDF = 10, chisq/NDF = 1.25\n")) << w;

  // It reads back; GLOBAL "data 0 2000" and the PLOT ranges survive.
  PYflHandler back(out.c_str());
  testing::internal::CaptureStderr();
  ASSERT_EQ(back.ReadYflFile(), 0) << w;
  testing::internal::GetCapturedStderr();
  ExpectSameRecords(h, back);

  // Not converged.
  h.SetYflStatisticConverged(false);
  // This writes over the earlier output without comment maps.
  ASSERT_EQ(h.WriteYflFile(out.c_str()), 0);
  EXPECT_TRUE(Has(ReadText(out), "\nSTATISTIC --- "));
  EXPECT_TRUE(Has(ReadText(out), "\n*** FIT DID NOT CONVERGE ***\n"));

  // An output that cannot be written: -8, what stands there stays.
  const std::string dir = testing::TempDir() + "layout_blocked";
  // The subdirectory makes the target a non-empty directory, which a plain remove or rename cannot
  // displace.
  std::filesystem::create_directories(dir + "/keep");
  EXPECT_EQ(h.WriteYflFile(dir.c_str()), -8);
  EXPECT_TRUE(std::filesystem::is_directory(dir + "/keep"));
  EXPECT_EQ(h.WriteYflFile((testing::TempDir() + "no/such/dir/x.yfl").c_str()), -8);
}
