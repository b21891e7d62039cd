// Fuzz target: any bytes as the fit description the step tool opens. Its
// FITPARAMETER lines are read as the tool reads them (ReadParams on the
// file opened as text), every free step is set by the automatic rule, and
// the file is rewritten (Rewrite on its bytes). The rewritten file, read
// the same way, must give the same parameters with the new steps.
#include <QFile>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "FuzzScratch.h"
#include "PStepRewrite.h"

namespace
{

bool Same(const xelostep::PParam& a, const xelostep::PParam& b)
{
  return a.number == b.number && a.name == b.name && a.value == b.value && a.step == b.step && a.posErr == b.posErr &&
         a.boundLow == b.boundLow && a.boundHigh == b.boundHigh;
}

// The file as the tool reads it: opened as text.
QString AsTheToolReads(const std::string& path)
{
  QFile f(QString::fromStdString(path));
  if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
    std::abort();
  return xelostep::FileText(f.readAll());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  const std::string path = fuzz::FreshInput("step.yfl", data, size) + "/step.yfl";
  QList<xelostep::PParam> params;
  if (xelostep::ReadParams(AsTheToolReads(path), params) != 1)
    return 0;
  for (xelostep::PParam& p : params) {
    if (xelostep::IsFixed(p.step))
      continue;
    bool absolute = false;
    const double factor = xelostep::lookupTable(p.name, absolute);
    p.step = xelostep::adoptStep(p.value, factor, absolute);
  }
  const QByteArray content(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const QByteArray out = xelostep::Rewrite(content, params);

  fuzz::WriteBytes(path, reinterpret_cast<const uint8_t*>(out.constData()), static_cast<size_t>(out.size()));
  QList<xelostep::PParam> back;
  const int rc = xelostep::ReadParams(AsTheToolReads(path), back);
  bool same = rc == 1 && back.size() == params.size();
  for (qsizetype i = 0; same && i < params.size(); ++i)
    same = Same(back[i], params[i]);
  if (!same) {
    std::fprintf(stderr, "step_fuzz: the rewritten file does not read back (%d, %lld of %lld parameters):\n%s\n", rc,
                 static_cast<long long>(back.size()), static_cast<long long>(params.size()), out.constData());
    std::abort();
  }
  return 0;
}
