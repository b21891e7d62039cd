// The wizard window: seven pages from the intro to the conclusion; on
// Finish it writes the new fit description.
#ifndef XELOWIZ_PXELOWIZ_H
#define XELOWIZ_PXELOWIZ_H

#include <QWizard>

#include "PAdmin.h"
#include "PYflData.h"

namespace xelowiz
{

// Results of the writers.
enum PWriteResult {
  kWritten = 0,
  kNotAccepted = -1,
  kNoRunNumber = -2,
  kCannotWrite = -3,
  kNoInstrument = -4,
  kNoSetup = -5,
  kKeptExisting = -6, // the user kept a file of that name
  kFitTypeNotWritten = -99
};

class PXeloWiz : public QWizard
{
  Q_OBJECT

public:
  PXeloWiz(PAdmin* admin, PYflData* data, QWidget* parent = nullptr);
  explicit PXeloWiz(QWidget* parent = nullptr);
  ~PXeloWiz() override = default;

  virtual int writeYflFileSingleHisto();
  virtual int writeYflFileAsymmetry();
  QString getRunName(const PInstrument* instrument) const;

  // The result of the last writeYflFile (kNotAccepted before any).
  int writeResult() const { return fWriteResult; }
  QString saveDirectory() const { return fSaveDirectory; }

public slots:
  int writeYflFile(int result);
  void help();

private:
  int write(bool asymmetry);

  QString fSaveDirectory;
  PAdmin* fAdmin = nullptr;
  PYflData* fData = nullptr;
  int fWriteResult = kNotAccepted;
};

} // namespace xelowiz

#endif
