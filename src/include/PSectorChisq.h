// PSectorChisq: the statistics of one SECTOR time window of a fit: the
// window end and, in total and per RUN block, chi-square (or maximum
// likelihood), expected chi-square and degrees of freedom.
#ifndef PSECTORCHISQ_H
#define PSECTORCHISQ_H

#include "PXeloTypes.h"

class PSectorChisq
{
public:
  explicit PSectorChisq(unsigned int noOfRuns);

  void SetRunFirstTime(double first, unsigned int idx);
  void SetSectorTime(double last) { fLast = last; }
  void SetChisq(double chisq) { fChisq = chisq; }
  void SetChisq(double chisq, unsigned int idx);
  void SetExpectedChisq(double chisq) { fExpectedChisq = chisq; }
  void SetExpectedChisq(double chisq, unsigned int idx);
  void SetNDF(unsigned int ndf) { fNDF = ndf; }
  void SetNDF(unsigned int ndf, unsigned int idx);

  double GetTimeRangeFirst(unsigned int idx) const;
  double GetSectorTime() const { return fLast; }
  double GetChisq() const { return fChisq; }
  double GetChisq(unsigned int idx) const;
  double GetExpectedChisq() const { return fExpectedChisq; }
  double GetExpectedChisq(unsigned int idx) const;
  unsigned int GetNDF() const { return fNDF; }
  unsigned int GetNDF(unsigned int idx) const;
  unsigned int GetNoRuns() const { return fNoOfRuns; }

private:
  void Warn(const char* setter, const char* what, unsigned int idx) const;

  unsigned int fNoOfRuns;
  double fLast = 0.0;
  double fChisq = 0.0;
  double fExpectedChisq = 0.0;
  unsigned int fNDF = 0;
  PDoubleVector fFirst;
  PDoubleVector fChisqRun;
  PDoubleVector fExpectedChisqRun;
  PUIntVector fNDFRun;
};

#endif
