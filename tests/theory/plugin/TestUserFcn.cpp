// User functions of a plug-in library built only for the tests.
#include <memory>
#include <stdexcept>

#include "PUserFcnRegistry.h"

namespace
{
int gPartsCreated = 0;
int gPartsAlive = 0;
} // namespace

extern "C" int TestUserFcnPartsCreated()
{
  return gPartsCreated;
}
extern "C" int TestUserFcnPartsAlive()
{
  return gPartsAlive;
}

// t plus the sum of (i+1) * p[i]; 1000 * the number of parameters on top,
// so a test sees how many values arrived.
class PTestUserFcn : public PUserFcnBase
{
public:
  double operator()(double t, const std::vector<double>& p) const override
  {
    double v = t + 1000.0 * static_cast<double>(p.size());
    for (std::size_t i = 0; i < p.size(); ++i)
      v += static_cast<double>(i + 1) * p[i];
    return v;
  }
};

struct PTestGlobal {
  PTestGlobal()
  {
    ++gPartsCreated;
    ++gPartsAlive;
  }
  ~PTestGlobal() { --gPartsAlive; }
  double fScale = 2.0;
};

// scale of the shared part times p[0]
class PTestGlobalUserFcn : public PUserFcnBase
{
public:
  bool NeedGlobalPart() const override { return true; }
  void SetGlobalPart(std::vector<void*>& globalPart, unsigned int idx) override
  {
    fGlobal = PUserFcnGlobalPart::Acquire<PTestGlobal>(globalPart, idx, [] { return new PTestGlobal(); });
  }
  bool GlobalPartIsValid() const override { return fGlobal != nullptr; }
  double operator()(double, const std::vector<double>& p) const override
  {
    return fGlobal ? fGlobal->fScale * (p.empty() ? 1.0 : p[0]) : 0.0;
  }

private:
  std::shared_ptr<PTestGlobal> fGlobal;
};

// needs a global part it never gets
class PTestBadGlobalUserFcn : public PUserFcnBase
{
public:
  bool NeedGlobalPart() const override { return true; }
  double operator()(double, const std::vector<double>&) const override { return 0.0; }
};

class PTestThrowingUserFcn : public PUserFcnBase
{
public:
  PTestThrowingUserFcn() { throw std::runtime_error("no"); }
  double operator()(double, const std::vector<double>&) const override { return 0.0; }
};

XELO_REGISTER_USER_FCN(PTestUserFcn)
XELO_REGISTER_USER_FCN(PTestGlobalUserFcn)
XELO_REGISTER_USER_FCN(PTestBadGlobalUserFcn)
XELO_REGISTER_USER_FCN(PTestThrowingUserFcn)
