// jsroot, the independent reader of our ROOT files (installed from npm by
// tests/rootio/install-jsroot.sh). The test command installs it and sets
// XELO_REQUIRE_JSROOT=1: there a missing jsroot fails the oracle tests. A
// developer without node or jsroot sees them skipped, with the reason.
#ifndef ROOTIO_TEST_JSROOT_ORACLE_H
#define ROOTIO_TEST_JSROOT_ORACLE_H

#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

namespace jsrootoracle
{

inline bool Required()
{
  const char* env = std::getenv("XELO_REQUIRE_JSROOT");
  return env != nullptr && std::strcmp(env, "1") == 0;
}

} // namespace jsrootoracle

// In a test body: ends the test when jsroot is not there (available false),
// as a failure where it is required, else as a skip.
#define XELO_NEED_JSROOT(available, where)                                                                             \
  if (!(available)) {                                                                                                  \
    if (jsrootoracle::Required())                                                                                      \
      FAIL() << "node or jsroot not installed in " << (where)                                                          \
             << ", but XELO_REQUIRE_JSROOT=1: run tests/rootio/install-jsroot.sh";                                     \
    else                                                                                                               \
      GTEST_SKIP() << "node or jsroot not installed in " << (where)                                                    \
                   << " (run tests/rootio/install-jsroot.sh); oracle check skipped";                                   \
  }

#endif
