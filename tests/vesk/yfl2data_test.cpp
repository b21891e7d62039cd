// A list of fit descriptions through the real yfl2data: a synthetic scan of
// four runs is generated and fitted (by yfl2data's own fit mode), then the
// store hands the fitted list to yfl2data, found through XELOFITPATH or
// beside the running program, and loads the table it writes.
#include <cmath>

#include "PParamDataHandler.h"
#include "PProcess.h"
#include "PveskReporter.h"
#include "VeskTestUtil.h"

using namespace vesktest;

namespace
{

constexpr int kFirst = 2041, kRuns = 4;

// Gives 2, 9, 16 and 23 for the four runs. These have no more than three decimals, so Number
// passes them on without rounding and the test can ask for them back to 1e-9.
double Temp(int k)
{
  return 2.0 + 7.0 * k;
}

// Falls from 1.0 through 0.8 and 0.6 to 0.4. It would reach zero at k = 5, so kRuns can't go above
// 5 if the rate is to stay positive.
double Sigma(int k)
{
  return 1.0 - 0.2 * k;
}

std::string Number(double v)
{
  char text[32];
  std::snprintf(text, sizeof(text), "%.3f", v);
  return text;
}

// Fails only when the program cannot be started or runs past 120 s; the exit code is left to the
// caller's later checks. A failed ASSERT leaves this function alone, and the caller carries on.
void Start(const std::vector<std::string>& argv, const std::string& dir)
{
  pxelo::PProcessOptions o;
  o.workingDir = dir;
  std::string out;
  o.captureStdout = &out;
  o.stderrToStdout = true;
  o.timeoutSeconds = 120;
  const pxelo::PProcessResult r = pxelo::RunProcess(argv, o);
  ASSERT_TRUE(r.started) << r.error;
  ASSERT_FALSE(r.timedOut) << out;
}

// runs kFirst .. kFirst + kRuns - 1, fitted into <run>_tf.yfl
void MakeFittedScan(const std::string& dir)
{
  // Each run gets its own seed, 200 to 203, so that the runs don't share their noise.
  for (int k = 0; k < kRuns; ++k)
    Start({GEN_BIN, dir, "scan_" + std::to_string(kFirst + k), "--histos", "2", "--bins", "2000", "--seed",
           std::to_string(200 + k), "--sigma", Number(Sigma(k)), "--temp", Number(Temp(k)), "--commands",
           "MIGRAD\nHESSE\nSAVE\n"},
          dir);
  // The first run's description becomes the fit template, so it must be copied before the loop
  // below deletes the generated ones.
  fs::copy_file(dir + "/scan_" + std::to_string(kFirst) + ".yfl", dir + "/" + std::to_string(kFirst) + "_tf.yfl");
  for (int k = 0; k < kRuns; ++k)
    fs::remove(dir + "/scan_" + std::to_string(kFirst + k) + ".yfl");
  Start({YFL2DATA_BIN, std::to_string(kFirst), std::to_string(kFirst + kRuns - 1), "_tf",
         "fit-" + std::to_string(kFirst)},
        dir);
  fs::remove(dir + "/out.db");
}

// Stands in for the user: any text prompt gets "tf_scan", which then names both the collection and
// its .db file.
class Answer : public PveskReporter
{
public:
  void Report(Kind, const QString&, const QString&) override {}
  bool GetText(const QString&, const QString&, const QString&, QString& answer) override
  {
    answer = "tf_scan";
    return true;
  }
};

} // namespace

TEST(VeskYfl2Data, FittedListBecomesACollection)
{
  WorkDir dir("yfl2data");
  fs::create_directories(dir / "scan");
  MakeFittedScan(dir / "scan");
  QStringList list;
  for (int k = 0; k < kRuns; ++k)
    list << QString::fromStdString(dir / "scan/" + std::to_string(kFirst + k) + "_tf.yfl");

  // Kept outside the loop because the list below holds a pointer into this string.
  const std::string bin = fs::path(YFL2DATA_BIN).parent_path().string();
  for (const char* xelofitpath : {bin.c_str(), static_cast<const char*>(nullptr)}) {
    SCOPED_TRACE(xelofitpath ? "XELOFITPATH" : "beside the program");
    EnvVar env("XELOFITPATH", xelofitpath);
    PParamDataHandler store;
    Answer answer;
    store.SetReporter(&answer);
    QString error;
    const Output o = Capture([&] { return store.ReadParamFile(list, error); });
    ASSERT_EQ(o.rc, 1) << error.toStdString() << o.err;
    EXPECT_NE(o.err.find("have been appended to tf_scan.db"), std::string::npos) << o.err;
    ASSERT_EQ(store.GetNoOfCollections(), 1);
    EXPECT_EQ(store.GetCollectionName(0).toStdString(), "tf_scan");
    EXPECT_EQ(store.GetCollection(0)->GetPathName().toStdString(), dir / "scan/tf_scan.db");
    // Both passes share one folder and table name, yet each must see four runs, not eight.
    ASSERT_EQ(store.GetCollection(0)->GetNoOfRuns(), kRuns);
    const QList<double> temp = store.GetValues(0, "dataT");
    const QList<double> sigma = store.GetValues(0, "Sigma");
    const QList<double> sigmaErr = store.GetPosErr(0, "Sigma");
    ASSERT_EQ(sigma.size(), kRuns);
    for (int k = 0; k < kRuns; ++k) {
      SCOPED_TRACE(k);
      EXPECT_EQ(store.GetCollection(0)->GetRun(static_cast<unsigned>(k)).GetNumber(), kFirst + k);
      EXPECT_NEAR(temp[k], Temp(k), 1e-9);
      EXPECT_GT(sigmaErr[k], 0.0);
      // The fit is statistical, so the bound scales with its own error: at k = 1 an error of 0.01
      // allows 0.76 to 0.84.
      EXPECT_LT(std::fabs(sigma[k] - Sigma(k)), 4.0 * sigmaErr[k]) << sigma[k] << " +- " << sigmaErr[k];
    }
  }
}
