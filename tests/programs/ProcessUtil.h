// Child processes for the end-to-end tests: started with an argument
// vector in a given directory (also its HOME), standard output and error
// into a file.
#ifndef PROGRAMS_PROCESS_UTIL_H
#define PROGRAMS_PROCESS_UTIL_H

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace proc
{

namespace fs = std::filesystem;

inline pid_t Start(const std::vector<std::string>& args, const std::string& dir, const std::string& out)
{
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0)
      _exit(127);
    setenv("HOME", dir.c_str(), 1); // a startup file of its own
    const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
      dup2(fd, 1);
      dup2(fd, 2);
      close(fd);
    }
    std::vector<char*> argv;
    for (const auto& a : args)
      argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

// Exit status (0..255), or -signal when killed.
inline int Wait(pid_t pid)
{
  int status = 0;
  if (waitpid(pid, &status, 0) < 0)
    return -1000;
  if (WIFSIGNALED(status))
    return -WTERMSIG(status);
  return WEXITSTATUS(status);
}

inline int Run(const std::vector<std::string>& args, const std::string& dir, std::string* output = nullptr)
{
  const std::string out = dir + "/.run_output.txt";
  const int rc = Wait(Start(args, dir, out));
  if (output != nullptr) {
    std::ifstream in(out);
    std::stringstream s;
    s << in.rdbuf();
    *output = s.str();
  }
  return rc;
}

inline std::string Slurp(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A fresh directory below the test temp directory.
inline std::string TempDir(const std::string& name)
{
  const std::string d = testing::TempDir() + "xelofit_" + std::to_string(::getpid()) + "_" + name;
  fs::remove_all(d);
  fs::create_directories(d);
  return d;
}

#ifdef GEN_BIN
// A synthetic run and its fit description from the example generator
// (GEN_BIN), in dir; the path of the fit description.
inline std::string MakeExample(const std::string& dir, const std::string& name, const std::vector<std::string>& extra)
{
  std::vector<std::string> args = {GEN_BIN, dir, name};
  args.insert(args.end(), extra.begin(), extra.end());
  std::string out;
  EXPECT_EQ(Run(args, dir, &out), 0) << out;
  return dir + "/" + name + ".yfl";
}
#endif

// The STATISTIC block of a fit description's text (empty when it has none).
inline std::string StatisticBlock(const std::string& text)
{
  const size_t pos = text.find("STATISTIC");
  return pos == std::string::npos ? std::string() : text.substr(pos);
}

// One FITPARAMETER line of a fit description.
struct Param {
  int no = 0;
  std::string name;
  double value = 0.0, step = 0.0;
  bool hasPosError = false;
  double posError = 0.0;
};

inline std::vector<Param> ReadParams(const std::string& text)
{
  std::vector<Param> params;
  std::istringstream in(text);
  std::string line;
  bool inBlock = false;
  while (std::getline(in, line)) {
    if (line.rfind("FITPARAMETER", 0) == 0) {
      inBlock = true;
      continue;
    }
    if (!inBlock || line.empty() || line[0] == '#')
      continue;
    if (line.find_first_not_of(' ') == std::string::npos || line[0] != ' ')
      break;
    std::istringstream l(line);
    Param p;
    std::string pos;
    l >> p.no >> p.name >> p.value >> p.step >> pos;
    if (pos != "none" && !pos.empty()) {
      p.hasPosError = true;
      p.posError = std::stod(pos);
    }
    params.push_back(p);
  }
  return params;
}

// The numbers of the list "key": [...] of an oracle's JSON output.
inline std::vector<double> JsonNumbers(const std::string& json, const std::string& key)
{
  std::vector<double> v;
  std::smatch m;
  if (!std::regex_search(json, m, std::regex("\"" + key + R"(": \[([^\]]*)\])")))
    return v;
  const std::string list = m[1];
  const std::regex number(R"([-0-9.e+]+)");
  for (std::sregex_iterator it(list.begin(), list.end(), number), end; it != end; ++it)
    v.push_back(std::stod(it->str()));
  return v;
}

// Name, value and parabolic error of each parameter of a MINUIT2.OUTPUT
// report.
struct ReportParam {
  std::string name;
  double value = 0.0, error = 0.0;
};

inline std::vector<ReportParam> ReportParams(const std::string& report)
{
  std::vector<ReportParam> params;
  const size_t at = report.find(" No   Name");
  if (at == std::string::npos)
    return params;
  std::istringstream in(report.substr(at));
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    std::istringstream l(line);
    int no;
    ReportParam p;
    if (!(l >> no >> p.name >> p.value >> p.error))
      break;
    params.push_back(p);
  }
  return params;
}

} // namespace proc

#endif
