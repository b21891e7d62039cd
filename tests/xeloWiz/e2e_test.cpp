// Each file the wizard writes reads with the suite's fit-description
// reader and fits with xelofit: a synthetic TF run of the example
// generator, laid out as the built-in VUQ instrument names its runs, fitted
// from the wizard's single-histogram and asymmetry files.
#include <QProcess>

#include "PAdmin.h"
#include "PProcess.h"
#include "PTheoryCheck.h"
#include "PXeloWiz.h"
#include "PYflHandler.h"
#include "WizTestUtil.h"

using namespace wiztest;
using namespace xelowiz;

namespace
{

// truth of the generator
constexpr double kAsym = 0.22, kSigma = 0.35, kFreq = 1.3555;

// Stands in for the wizard's pages: MakeRun has the generator write the data file, Answers fills
// the model as the pages would, and the test writes, reads and fits what comes out.
class EndToEnd : public WizTest
{
protected:
  void MakeRun()
  {
    QProcess gen;
    // Year and run number in this name have to agree with what Answers sets (2024 and 42), because
    // the wizard builds the run name in its file from those.
    gen.start(GEN_BIN, {Work("d2024"), "vuq_24_00042"});
    ASSERT_TRUE(gen.waitForFinished(60000));
    ASSERT_EQ(gen.exitCode(), 0) << gen.readAllStandardError().toStdString();
    ASSERT_TRUE(QFileInfo::exists(Work("d2024/vuq_24_00042.bin")));
  }

  // The answers as the pages leave them for the VUQ TF setup.
  void Answers(PYflData& d, const PAdmin& admin, int fitType, int t0Tag)
  {
    PRecordingSink sink;
    PTheoryCheck check(&admin, sink);
    // The parameter and map lists are taken from the theory check and not typed in here, so they
    // have the numbers and names the wizard itself derives from these three theory lines.
    ASSERT_TRUE(check.checkTheory("asymmetry 1\nsimpleGss 2\nTFieldCos map1 3"));
    std::vector<PParam> params = check.params();
    for (PParam& p : params) {
      p.setPosErr("none");
      p.setBoundLow("");
      p.setBoundHigh("");
    }
    // Index 1 is parameter 2, the one simpleGss uses. It alone gets a limit: zero below and none
    // above.
    params[1].setBoundLow("0");
    std::vector<PParam> maps = check.maps();
    for (PParam& m : maps) {
      m.setValue(3.45);
      m.setStep(0.01);
      m.setPosErr("none");
      m.setBoundLow("");
      m.setBoundHigh("");
    }
    d.setTheory("asymmetry 1\nsimpleGss 2\nTFieldCos map1 3");
    d.setParams(params);
    d.setMaps(maps);
    d.setRunNumber(42);
    d.setYear("2024");
    d.setInstitute("KXN");
    d.setInstrument("VUQ");
    d.setSetup("Default");
    d.setTypeOfMeasure(2);
    d.setFitType(fitType);
    d.setT0Tag(t0Tag);
    d.setT0(250);
    d.setFitStart(0.0);
    d.setFitEnd(9.0);
    d.setCmd("MINIMIZE\nSAVE");
    // Fit type and t0 mode both go into the name, so each case writes a file of its own, for
    // example run42_histo_t02 for fit type 1 with mode 2.
    d.setYflFileName(QString("run42_%1_t0%2").arg(fitType == 1 ? "histo" : "asym").arg(t0Tag));
  }
};

// Looks a parameter up by name, as its position depends on the fit type. A missing name is a
// failure that doesn't stop the test; the 0.0 returned then lies outside the tolerances used below
// as well.
double Value(PYflHandler& h, const std::string& name)
{
  for (const auto& p : *h.GetYflParamList())
    if (p.fName == name)
      return p.fValue;
  ADD_FAILURE() << "no parameter " << name;
  return 0.0;
}

TEST_F(EndToEnd, EveryFileReadsAndFits)
{
  MakeRun();
  PAdmin admin;
  ASSERT_TRUE(admin.isValid());
  struct Case {
    int fitType, t0Tag;
    bool fit;
  };
  // t0 mode 1 holds placeholders for xelot0 to set: read, not fitted
  const std::vector<Case> cases = {{1, 0, true}, {1, 2, true}, {1, 1, false},
                                   {3, 0, true}, {3, 2, true}, {3, 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "fit type " << c.fitType << ", t0 mode " << c.t0Tag);
    PYflData data;
    Answers(data, admin, c.fitType, c.t0Tag);
    PXeloWiz wiz(&admin, &data);
    ASSERT_EQ(wiz.writeYflFile(1), kWritten) << MessageTexts().join("|").toStdString();
    const std::string name = data.getYflFileName().toStdString();

    // What the reader prints on stderr is caught, so that it appears in the failure message of the
    // return code check.
    testing::internal::CaptureStderr();
    PYflHandler reader(Work(data.getYflFileName()).toUtf8().constData());
    const int read = reader.ReadYflFile();
    const std::string errors = testing::internal::GetCapturedStderr();
    ASSERT_EQ(read, 0) << errors;
    EXPECT_EQ(reader.GetNoOfRuns(), c.fitType == 1 ? 4u : 2u);
    // Three theory parameters are shared by all runs, the others belong to single runs: 3 + 4 * 3
    // = 15 for the histograms, 3 + 2 * 2 = 7 for the asymmetries.
    EXPECT_EQ(reader.GetNoOfParams(), c.fitType == 1 ? 3u + 4u * 3u : 3u + 2u * 2u);
    // The wizard counts fit types from 1 and the reader from 0: single histogram is 1 here and 0
    // there, asymmetry 3 and 2.
    EXPECT_EQ(reader.GetYflGlobal()->GetFitType(), c.fitType - 1);
    if (!c.fit)
      continue;

    pxelo::PProcessOptions o;
    o.workingDir = work.path().toStdString();
    // The fit gets the fixture's home folder, so settings in the real one can't change the result.
    o.setEnv = {{"HOME", home.path().toStdString()}};
    std::string out;
    o.captureStdout = &out;
    o.stderrToStdout = true;
    o.timeoutSeconds = 300;
    const pxelo::PProcessResult r = pxelo::RunProcess({XELOFIT_BIN, name, "--estimateN0"}, o);
    ASSERT_TRUE(r.Succeeded()) << r.Describe() << "\n" << out;

    // The fit leaves its results under the same file name, so the file is read again with a new
    // handler.
    PYflHandler fitted(Work(data.getYflFileName()).toUtf8().constData());
    testing::internal::CaptureStderr();
    ASSERT_EQ(fitted.ReadYflFile(), 0) << testing::internal::GetCapturedStderr();
    // Ends the capture when reading went well. On failure the message above has already ended it,
    // and a capture left open would abort the next one.
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(fitted.GetYflStatistic()->fValid) << out;
    EXPECT_NEAR(Value(fitted, "Asym_0"), kAsym, 0.01);
    EXPECT_NEAR(Value(fitted, "Sigma_0"), kSigma, 0.02);
    EXPECT_NEAR(Value(fitted, "Freq_0"), kFreq, 0.002);
  }
}

} // namespace
