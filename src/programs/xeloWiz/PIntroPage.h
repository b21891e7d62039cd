// The wizard's first page: file name, year, run, institute, instrument,
// fit type, type of measurement with the instrument's setup, and where t0
// comes from.
#ifndef XELOWIZ_PINTROPAGE_H
#define XELOWIZ_PINTROPAGE_H

#include <QWizardPage>

#include "PAdmin.h"
#include "PYflData.h"

class QComboBox;
class QLineEdit;

namespace xelowiz
{

class PIntroPage : public QWizardPage
{
  Q_OBJECT

public:
  PIntroPage(PAdmin* admin, PYflData* data, QWidget* parent = nullptr);

  int nextId() const override { return 1; }
  bool validatePage() override;

public slots:
  void handleInstituteChanged(int index);
  void handleFitType(int index);
  void checkSetup(int type);
  void handleT0(int index);

private:
  PAdmin* fAdmin;
  PYflData* fData;
  QLineEdit* fYflFileName;
  QLineEdit* fYear;
  QLineEdit* fRunNumber;
  QComboBox* fInstitute;
  QComboBox* fInstrument;
  QComboBox* fFitType;
  QComboBox* fTypeOfMeasure;
  QComboBox* fT0;
};

} // namespace xelowiz

#endif
