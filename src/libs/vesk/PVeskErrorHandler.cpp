/*
 * Turns a parse or check failure into readable text, adds it to the caller's string and appends it
 * to a log file. Both call operators end in Report, which finds the line by scanning from first to
 * the error position. TakeErrorLog later hands the collected log over and deletes it.
 */
#include "PVeskErrorHandler.h"

#include "PveskText.h"

#include <QFile>

#include <filesystem>
#include <sstream>

#include <sys/stat.h>
#include <unistd.h>

#include "fileio/GrowingFile.h"
#include "fileio/OutputCheck.h"

namespace vesk
{

std::string ErrorLogPath()
{
  const QString dir = VeskDir();
  if (dir.isEmpty())
    return {};
  return QFile::encodeName(dir + QStringLiteral("/vesk_err.log")).toStdString();
}

std::string TakeErrorLog()
{
  const std::string path = ErrorLogPath();
  std::string text, why;
  struct stat st;
  // lstat does not follow a symbolic link, so a link at this path is not a regular file and is
  // left alone.
  if (path.empty() || lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
      !fileio::ReadFileWithState(path, text, nullptr, why))
    return {};
  unlink(path.c_str());
  return text;
}

PErrorHandler::PErrorHandler(PIterator f, PIterator l, std::string* report)
    : first(f), last(l), iters(std::make_shared<std::vector<PIterator>>()), fReport(report)
{
}

void PErrorHandler::operator()(const std::string& message, const boost::spirit::info& what, PIterator errPos) const
{
  std::ostringstream s;
  s << what; // <rule> or "c"
  Report(message, s.str(), errPos);
}

void PErrorHandler::operator()(const std::string& message, const std::string& what, PIterator errPos) const
{
  Report(message, what, errPos);
}

void PErrorHandler::Report(const std::string& message, const std::string& what, PIterator errPos) const
{
  // line number: "\r\n", "\n" and "\r" each end one line
  int line = 1;
  PIterator lineStart = first;
  for (PIterator i = first; i != errPos;) {
    if (*i == '\r' || *i == '\n') {
      // The second half of "\r\n" is skipped here, otherwise one line end would count twice.
      if (*i == '\r' && i + 1 != errPos && *(i + 1) == '\n')
        ++i;
      ++i;
      ++line;
      lineStart = i;
    } else {
      ++i;
    }
  }

  std::string text;
  if (errPos == last) {
    text = "**ERROR** Unexpected end of file. " + message + what + " line " + std::to_string(line) + "\n";
  } else {
    PIterator lineEnd = lineStart;
    while (lineEnd != last && *lineEnd != '\n' && *lineEnd != '\r')
      ++lineEnd;
    // The marker is indented by the error's offset in its line: an error at the fifth character
    // gets four spaces.
    text = message + what + ":\n" + std::string(lineStart, lineEnd) + "\n" +
           std::string(static_cast<size_t>(errPos - lineStart), ' ') + "^~~\n";
  }
  if (fReport)
    *fReport += text;

  const std::string path = ErrorLogPath();
  if (path.empty())
    return;
  // With an error code the call does not throw; if the folder is missing, opening the log decides.
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  // under the output rule (no planted link, no pipe); a log that cannot be
  // opened loses the report, which the caller still has
  fileio::GrowingFile log;
  if (log.Open(path))
    log.Write(log.Size(), text);
}

} // namespace vesk
