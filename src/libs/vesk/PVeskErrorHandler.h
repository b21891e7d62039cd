// Error reporter and source-position annotation of one parse of the
// variable language.
//
// Every report goes into the in-memory report of the parse (which the
// caller shows) and is appended to "$HOME/.xelofit/vesk/vesk_err.log" under
// the output rule (fileio/GrowingFile.h); the folder is created when
// needed, and without HOME no log is written.
#ifndef PVESKERRORHANDLER_H
#define PVESKERRORHANDLER_H

#include <boost/spirit/home/support/info.hpp>
#include <boost/variant/get.hpp>

#include <memory>
#include <string>
#include <vector>

#include "PVeskAst.h"

namespace vesk
{

using PIterator = std::string::const_iterator;

// The log path, "" when HOME is unset or empty.
std::string ErrorLogPath();

// The text of the log, which is then removed; "" when there is none. Only a
// regular file is read (never waiting on a pipe) and removed.
std::string TakeErrorLog();

class PErrorHandler
{
public:
  using result_type = void;

  // report: where the reports of this parse are collected (may be null).
  PErrorHandler(PIterator first, PIterator last, std::string* report);

  // Grammar form: message and the description of the expected item.
  void operator()(const std::string& message, const boost::spirit::info& what, PIterator errPos) const;
  // Checker form: message and a message text.
  void operator()(const std::string& message, const std::string& what, PIterator errPos) const;

  PIterator first, last;
  // Recorded positions, shared by every copy of this reporter.
  std::shared_ptr<std::vector<PIterator>> iters;

private:
  void Report(const std::string& message, const std::string& what, PIterator errPos) const;
  std::string* fReport;
};

class PAnnotation
{
public:
  using result_type = void;

  explicit PAnnotation(std::shared_ptr<std::vector<PIterator>> iters) : fIters(std::move(iters)) {}

  void operator()(ast::operand& node, PIterator pos) const
  {
    const int id = Record(pos);
    if (auto* v = boost::get<ast::variable>(&node))
      v->tag = id;
  }
  void operator()(ast::assignment& node, PIterator pos) const { node.lhs.tag = Record(pos); }

private:
  int Record(PIterator pos) const
  {
    fIters->push_back(pos);
    return static_cast<int>(fIters->size()) - 1;
  }
  std::shared_ptr<std::vector<PIterator>> fIters;
};

} // namespace vesk

#endif
