// Outcome of a rootio operation: ok, or a message saying what went wrong.
#ifndef ROOTIO_STATUS_H
#define ROOTIO_STATUS_H

#include <string>
#include <utility>

namespace rootio
{

class [[nodiscard]] Status
{
public:
  Status() = default;
  static Status Ok() { return Status(); }
  static Status Error(std::string message) { return Status(std::move(message)); }

  bool ok() const { return fOk; }
  explicit operator bool() const { return fOk; }
  const std::string& message() const { return fMessage; }

private:
  explicit Status(std::string message) : fOk(false), fMessage(std::move(message)) {}
  bool fOk = true;
  std::string fMessage;
};

} // namespace rootio

#endif
