// Each plug-in loads by name through the THEORY "userFcn" line of a real
// fit: xelofit fits a synthetic run made with the function and recovers
// the true parameters within their errors.
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../programs/ProcessUtil.h"
#include "PProcess.h"

namespace
{

const std::string kXelofit = XELOFIT_BIN;
const std::string kGen = GEN_BIN;

struct Output {
  pxelo::PProcessResult result;
  std::string text;
};

// Runs a program in dir with HOME set to it and both output streams in one text. The time limit
// turns a fit that hangs into a failed result.
Output RunChild(const std::vector<std::string>& args, const std::string& dir)
{
  pxelo::PProcessOptions o;
  o.workingDir = dir;
  o.setEnv = {{"HOME", dir}};
  Output out;
  o.captureStdout = &out.text;
  o.stderrToStdout = true;
  o.timeoutSeconds = 120.0;
  out.result = pxelo::RunProcess(args, o);
  return out;
}

// function names the generated files and the test itself; cls is the class name that the fit must
// report.
struct Case {
  const char* function;
  const char* cls;
};

class PluginFit : public testing::TestWithParam<Case>
{
};

} // namespace

TEST_P(PluginFit, RecoversTheParameters)
{
  const Case c = GetParam();
  const std::string dir = proc::TempDir(std::string("plugfit_") + c.function);
  // The generator has to run first: the fit description and the true values read below come from
  // this directory.
  const Output gen = RunChild({kGen, dir, c.function}, dir);
  ASSERT_TRUE(gen.result.Succeeded()) << gen.result.Describe() << "\n" << gen.text;

  const std::string yfl = std::string(c.function) + ".yfl";
  const Output fit = RunChild({kXelofit, yfl}, dir);
  ASSERT_TRUE(fit.result.Succeeded()) << fit.result.Describe() << "\n" << fit.text;
  // Shows that the fit really used the class of this plug-in.
  EXPECT_NE(fit.text.find(">> user function class name: " + std::string(c.cls)), std::string::npos) << fit.text;

  // The fit writes its results back into the description, so the file is read only after the run.
  const std::string after = proc::Slurp(dir + "/" + yfl);
  EXPECT_EQ(after.find("DID NOT CONVERGE"), std::string::npos) << after;
  const std::vector<proc::Param> params = proc::ReadParams(after);
  std::ifstream truth(dir + "/" + c.function + ".truth");
  int no = 0, fitted = 0;
  std::string name;
  double value = 0.0;
  while (truth >> no >> name >> value) {
    ++fitted;
    // Parameter numbers start at 1, the vector at 0. A number past the end stops the test before
    // the access.
    ASSERT_LE(static_cast<std::size_t>(no), params.size());
    const proc::Param& p = params[static_cast<std::size_t>(no - 1)];
    SCOPED_TRACE(name);
    EXPECT_EQ(p.name, name);
    EXPECT_GT(p.step, 0.0); // the HESSE error
    // With an error of 0.05 the value may be off by less than 0.2.
    EXPECT_LT(std::fabs(p.value - value), 4.0 * p.step) << p.value << " +- " << p.step << " vs " << value;
  }
  // A missing or unreadable truth file would end the loop at once and pass without this check.
  EXPECT_GE(fitted, 2);
}

// The function name becomes the end of the test name, so a single plug-in can be picked with a
// filter.
INSTANTIATE_TEST_SUITE_P(Plugins, PluginFit,
                         testing::Values(Case{"skewed", "PSkewedLorentzian"}, Case{"gbglf", "PGbGLF"},
                                         Case{"photomeissner", "PPhotoMeissner"}, Case{"nonlocal", "PNL_PippardFitter"},
                                         Case{"magprox", "PMagProximityFitter"}, Case{"depthprofile", "PDepthProfile"}),
                         [](const testing::TestParamInfo<Case>& i) { return std::string(i.param.function); });
