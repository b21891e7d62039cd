// A stand-in for the suite's programs in the editor's tests. Linked under a
// program's name (xelofit, xeloview, ...) into a temporary programs folder,
// it writes "<name>.record" beside itself: its arguments, working directory,
// process id, environment and the text of the file named by its first
// argument. Then it follows "<name>.control" there, one directive a line:
//
//   print N           N lines "line 1" ... to standard output
//   printerr N        N lines "err 1" ... to standard error
//   say TEXT          one line to standard output (\n in TEXT: a line break)
//   split TEXT        TEXT byte by byte, 50 ms apart, to standard output
//   sleep MS
//   ignore-term       SIGTERM is ignored from here on
//   rewrite FILE TEXT FILE (relative to the working directory) gets TEXT,
//                     written beside it and renamed over it
//   exit N            ends with exit code N
//   crash             ends by SIGKILL
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

extern char** environ;

namespace
{

std::string Escape(const std::string& s)
{
  std::string out;
  for (char c : s) {
    if (c == '\\')
      out += "\\\\";
    else if (c == '\n')
      out += "\\n";
    else
      out += c;
  }
  return out;
}

std::string Unescape(const std::string& s)
{
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] == 'n') {
      out += '\n';
      ++i;
    } else {
      out += s[i];
    }
  }
  return out;
}

std::string ReadFile(const std::string& path, bool& ok)
{
  std::ifstream in(path, std::ios::binary);
  ok = static_cast<bool>(in);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool WriteByRename(const std::string& path, const std::string& text)
{
  const std::string tmp = path + ".stub-tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush())
      return false;
  }
  return std::rename(tmp.c_str(), path.c_str()) == 0;
}

} // namespace

int main(int argc, char** argv)
{
  const std::string self = argv[0];
  const size_t slash = self.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : self.substr(0, slash);
  const std::string name = slash == std::string::npos ? self : self.substr(slash + 1);

  std::ostringstream rec;
  for (int i = 1; i < argc; ++i)
    rec << "arg=" << Escape(argv[i]) << "\n";
  char cwd[4096] = {0};
  if (getcwd(cwd, sizeof cwd))
    rec << "cwd=" << Escape(cwd) << "\n";
  rec << "pid=" << getpid() << "\n";
  for (char** e = environ; *e; ++e)
    rec << "env=" << Escape(*e) << "\n";
  if (argc > 1) {
    bool ok = false;
    const std::string text = ReadFile(argv[1], ok);
    if (ok)
      rec << "filetext=" << Escape(text) << "\n";
  }
  if (!WriteByRename(dir + "/" + name + ".record", rec.str()))
    return 99;

  std::ifstream control(dir + "/" + name + ".control");
  std::string line;
  while (std::getline(control, line)) {
    std::istringstream words(line);
    std::string cmd;
    words >> cmd;
    std::string rest;
    std::getline(words, rest);
    if (!rest.empty() && rest[0] == ' ')
      rest.erase(0, 1);
    if (cmd == "print" || cmd == "printerr") {
      std::ostream& os = cmd == "print" ? std::cout : std::cerr;
      const long n = std::atol(rest.c_str());
      for (long i = 1; i <= n; ++i)
        os << (cmd == "print" ? "line " : "err ") << i << "\n";
      os.flush();
    } else if (cmd == "say") {
      std::cout << Unescape(rest) << std::endl;
    } else if (cmd == "split") {
      for (char c : rest) {
        std::cout << c << std::flush;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      std::cout << std::endl;
    } else if (cmd == "sleep") {
      // Slept in pieces: an ignored signal must not end the sleep early.
      const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::atol(rest.c_str()));
      while (std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } else if (cmd == "ignore-term") {
      signal(SIGTERM, SIG_IGN);
    } else if (cmd == "rewrite") {
      const size_t sp = rest.find(' ');
      const std::string file = rest.substr(0, sp);
      const std::string text = sp == std::string::npos ? "" : Unescape(rest.substr(sp + 1));
      if (!WriteByRename(file, text))
        return 98;
    } else if (cmd == "exit") {
      return std::atoi(rest.c_str());
    } else if (cmd == "crash") {
      raise(SIGKILL);
    }
  }
  return 0;
}
