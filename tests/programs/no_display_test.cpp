// The Qt programs without a display: each ends with its message and its
// status instead of Qt's abort; a platform named on the command line counts.
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "../common/BoundedRun.h"
#include "ProcessUtil.h"

namespace
{

// The display variables unset while the object lives.
class NoDisplayEnvironment
{
public:
  NoDisplayEnvironment()
  {
    for (const char* v : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
      if (const char* value = std::getenv(v))
        fSaved.emplace_back(v, value);
      unsetenv(v);
    }
  }
  ~NoDisplayEnvironment()
  {
    for (const auto& [name, value] : fSaved)
      setenv(name.c_str(), value.c_str(), 1);
  }
  NoDisplayEnvironment(const NoDisplayEnvironment&) = delete;
  NoDisplayEnvironment& operator=(const NoDisplayEnvironment&) = delete;

private:
  std::vector<std::pair<std::string, std::string>> fSaved;
};

TEST(NoDisplay, EveryWindowProgramEndsWithItsMessageAndStatus)
{
  struct Case {
    std::vector<std::string> args;
    int status;       // as the shell shows it
    const char* says; // on standard error
  };
  const Case cases[] = {
      {{XELOEDIT_BIN}, 2, ">> xeloedit **ERROR** no display found"},
      {{XELOEDIT_BIN, "fit.yfl"}, 2, ">> xeloedit **ERROR** no display found"},
      {{XELOWIZ_BIN}, 4, ">> xeloWiz **ERROR** no display found"},
      {{XELOWIZ_BIN, "--log"}, 4, ">> xeloWiz **ERROR** no display found"},
      {{XELOSTEP_BIN, "fit.yfl"}, 2, ">> xeloStep **ERROR** no display found"},
      {{VESK_BIN}, 254, ">> vesk **ERROR** no display found"},
      // Qt's own option names a platform: the editor goes on (and refuses the unknown option)
      {{XELOEDIT_BIN, "-platform", "offscreen", "--no-such-option"}, 1, "--no-such-option"},
  };
  const std::string dir = proc::TempDir("no_display");
  std::ofstream(dir + "/fit.yfl") << "a fit\n";
  NoDisplayEnvironment noDisplay;
  for (const Case& c : cases) {
    std::string joined;
    for (const auto& a : c.args)
      joined += a + " ";
    SCOPED_TRACE(joined);
    const bounded::Outcome o = bounded::RunProgram(c.args, dir, 2048 * bounded::kMiB, 60);
    EXPECT_TRUE(o.Normal()) << "signal " << o.signal << "\n" << o.output;
    EXPECT_EQ(o.exitCode, c.status) << o.output;
    EXPECT_NE(o.output.find(c.says), std::string::npos) << o.output;
  }
  EXPECT_EQ(proc::Slurp(dir + "/fit.yfl"), "a fit\n");
}

} // namespace
