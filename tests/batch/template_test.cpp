// Fit descriptions of a run written from the one of a template run: the
// copy rules (title, empty lines, batch lines, RUN line, statistic) and the
// refusals.
#include "BatchTestUtil.h"
#include "PYfl2Data.h"

using namespace batchtest;

namespace
{

// The lines set up the copy rules: runs of four and three empty lines, a lower-case run line with
// a tab and repeated blanks, SET BATCH both at the line start and indented, and END RETURN. The
// string is also a printf format whose one conversion is the %s, so a literal percent sign added
// here must be doubled.
const char* const kTemplate =
    "Template title of run 2041\n"
    "FITPARAMETER\n"
    "        1 Asym        0.2       0.01      none\n"
    "\n"
    "\n"
    "\n"
    "\n"
    "THEORY\n"
    "asymmetry  1\n"
    "\n"
    "run    data/scan_2041\t  VUQ KXN   KXN-BIN   (name beamline institute data-file-format)\n"
    "ADDRUN data/scan_2041 VUQ KXN KXN-BIN\n"
    "COMMANDS\n"
    "SET BATCH\n"
    "\n"
    "\n"
    "\n"
    "MIGRAD\n"
    " SET BATCH\n"
    "END RETURN\n"
    "STATISTIC --- 2024-03-11 14:22:07\n"
    "%s\n"
    "after the statistic\n";

// The statistic is passed as an argument, so percent signs in it stay plain text. snprintf cuts
// the result at 2047 characters without failing, which limits how far the template can grow.
std::string Template(const std::string& statistic)
{
  char buf[2048];
  std::snprintf(buf, sizeof(buf), kTemplate, statistic.c_str());
  return buf;
}

// Set against kTemplate: the title becomes the new run number, four and three empty lines both
// shrink to two, and a single one stays. SET BATCH goes only where it starts the line, and END
// RETURN goes too. The RUN line gets a capital keyword, single blanks and 2042, while ADDRUN keeps
// 2041.
const char* const kExpectedHead = "2042\n"
                                  "FITPARAMETER\n"
                                  "        1 Asym        0.2       0.01      none\n"
                                  "\n"
                                  "\n"
                                  "THEORY\n"
                                  "asymmetry  1\n"
                                  "\n"
                                  "RUN data/scan_2042 VUQ KXN KXN-BIN (name beamline institute data-file-format)\n"
                                  "ADDRUN data/scan_2041 VUQ KXN KXN-BIN\n"
                                  "COMMANDS\n"
                                  "\n"
                                  "\n"
                                  "MIGRAD\n"
                                  " SET BATCH\n"
                                  "STATISTIC --- 2024-03-11 14:22:07\n";

} // namespace

TEST(BatchTemplate, CopyRules)
{
  struct Case {
    const char* what;
    const char* statistic;
    std::string tail; // what follows the STATISTIC line
  };
  // A chisq or maxLH result belongs to the template's data, so the not-converged mark replaces it
  // and the copy stops there. If the template already carries that mark, copying goes on and
  // "after the statistic" survives.
  const Case cases[] = {
      {"chisq line ends the copy", "  chisq = 663.9, NDF = 515, chisq/NDF = 1.289169",
       "*** FIT DID NOT CONVERGE ***\n"},
      {"maxLH after blanks too", "   maxLH = 663.9, NDF = 515, maxLH/NDF = 1.289169", "*** FIT DID NOT CONVERGE ***\n"},
      {"not converged: copied to the end", "*** FIT DID NOT CONVERGE ***",
       "*** FIT DID NOT CONVERGE ***\nafter the statistic\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WorkDir dir("copy");
    Spit("2041_tf.yfl", Template(c.statistic));
    PYfl2Data b("_tf");
    ASSERT_EQ(b.SetRunNumbers(2042u), 0);
    const Output o = Capture([&] { return b.PrepareNewInputFile(2041, false) ? 1 : 0; });
    ASSERT_EQ(o.rc, 1) << o.err;
    EXPECT_EQ(o.out, "\n>> yfl2data: **INFO** Generating new input yfl file 2042_tf.yfl\n");
    EXPECT_EQ(Slurp("2042_tf.yfl"), std::string(kExpectedHead) + c.tail);
  }
}

TEST(BatchTemplate, RunNumbersOfOtherWidths)
{
  WorkDir dir("widths");
  Spit("2041-OneRunFit_h.yfl", "x\nRUN data_02041 VUQ KXN KXN-BIN\n");
  Spit("2041_h.yfl", "x\nRUN data_02041 VUQ KXN KXN-BIN\n");
  PYfl2Data b("_h");
  ASSERT_EQ(b.SetRunNumbers(std::vector<unsigned int>{2042, 12042}), 0);
  // The file index is 2041 but the RUN line says 02041, so the width is five. It pads only the
  // number in the data name: 2042 gives data_02042 in a file still called 2042-OneRunFit_h.yfl,
  // and 12042 needs no padding.
  ASSERT_EQ(b.DetermineRunNumberDigits(2041, true), 0);
  ASSERT_EQ(b.GetRunNumberDigits(), 5u);
  EXPECT_TRUE(Capture([&] { return b.PrepareNewInputFile(2041, true) ? 1 : 0; }).rc);
  EXPECT_EQ(Slurp("2042-OneRunFit_h.yfl"), "2042\nRUN data_02042 VUQ KXN KXN-BIN\n");
  b.NextRun();
  EXPECT_TRUE(Capture([&] { return b.PrepareNewInputFile(2041, false) ? 1 : 0; }).rc);
  EXPECT_EQ(Slurp("12042_h.yfl"), "12042\nRUN data_12042 VUQ KXN KXN-BIN\n");
}

TEST(BatchTemplate, NothingWrittenOrRefused)
{
  WorkDir dir("refused");
  Spit("2041_tf.yfl", Template("*** FIT DID NOT CONVERGE ***"));
  Spit("2050_tf.yfl", "title\nRUN data/other_run VUQ KXN KXN-BIN\n");
  {
    // the run's own file is used as it is
    PYfl2Data b("_tf");
    ASSERT_EQ(b.SetRunNumbers(2041u), 0);
    // A copy would have replaced the title by the bare run number, so unchanged text shows that
    // the file was not regenerated.
    const std::string before = Slurp("2041_tf.yfl");
    EXPECT_TRUE(b.PrepareNewInputFile(2041, false));
    EXPECT_EQ(Slurp("2041_tf.yfl"), before);
  }
  {
    // all runs done
    PYfl2Data b("_tf");
    ASSERT_EQ(b.SetRunNumbers(2042u), 0);
    // 2042 is the only run, so one step already moves past the end of the list.
    b.NextRun();
    EXPECT_FALSE(b.PrepareNewInputFile(2041, false));
  }
  {
    PYfl2Data b("_tf");
    ASSERT_EQ(b.SetRunNumbers(2042u), 0);
    const Output o = Capture([&] { return b.PrepareNewInputFile(2040, false) ? 1 : 0; });
    EXPECT_EQ(o.rc, 0);
    EXPECT_EQ(o.err, "\n>> yfl2data: **ERROR** The template yfl-file 2040_tf.yfl cannot be opened! Please check!\n");
  }
  {
    // a run name without the template's number would fit the template's
    // data under the new run number: refused, nothing written
    PYfl2Data b("_tf");
    ASSERT_EQ(b.SetRunNumbers(2051u), 0);
    const Output o = Capture([&] { return b.PrepareNewInputFile(2050, false) ? 1 : 0; });
    EXPECT_EQ(o.rc, 0);
    EXPECT_NE(o.err.find("The template run file number does not match the \"file index\""), std::string::npos);
    EXPECT_FALSE(fs::exists("2051_tf.yfl"));
  }
  {
    // the new file cannot be written
    fs::create_directories("2043_tf.yfl/inside");
    // The output name is now a directory with an entry in it, so it can neither be opened for
    // writing nor replaced by renaming a file over it.
    PYfl2Data b("_tf");
    ASSERT_EQ(b.SetRunNumbers(2043u), 0);
    const Output o = Capture([&] { return b.PrepareNewInputFile(2041, false) ? 1 : 0; });
    EXPECT_EQ(o.rc, 0);
    EXPECT_NE(o.err.find("The new yfl file 2043_tf.yfl cannot be opened! Please check!"), std::string::npos);
  }
}

TEST(BatchTemplate, KeepsModeAndLinks)
{
  WorkDir dir("links");
  Spit("2041_tf.yfl", "x\nRUN a_2041 VUQ KXN KXN-BIN\n");
  Spit("real_2042.yfl", "old\n");
  // Mode 0640 differs from the 0644 that a new file gets under the common umask 022, so a
  // recreated file would show up there.
  fs::permissions("real_2042.yfl", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  fs::create_symlink("real_2042.yfl", "2042_tf.yfl");
  PYfl2Data b("_tf");
  ASSERT_EQ(b.SetRunNumbers(2042u), 0);
  ASSERT_TRUE(Capture([&] { return b.PrepareNewInputFile(2041, false) ? 1 : 0; }).rc);
  // Renaming a temporary file over 2042_tf.yfl would replace the link and leave the old text in
  // its target. Hence the link, the target's text and the target's mode are each checked.
  EXPECT_TRUE(fs::is_symlink("2042_tf.yfl"));
  EXPECT_EQ(Slurp("real_2042.yfl"), "2042\nRUN a_2042 VUQ KXN KXN-BIN\n");
  EXPECT_EQ(fs::status("real_2042.yfl").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}
