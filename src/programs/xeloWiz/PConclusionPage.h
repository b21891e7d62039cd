// The wizard's last page: the folder the new fit description goes to, and
// saving the theory built in the wizard as a theory template.
#ifndef XELOWIZ_PCONCLUSIONPAGE_H
#define XELOWIZ_PCONCLUSIONPAGE_H

#include <QWizardPage>

#include "PAdmin.h"
#include "PYflData.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace xelowiz
{

class PConclusionPage : public QWizardPage
{
  Q_OBJECT

public:
  PConclusionPage(PAdmin* admin, PYflData* data, QString* saveDirectory, QWidget* parent = nullptr);

public slots:
  void saveAsYflFile();
  void saveAsTemplate();

private:
  void error(const QString& text);

  QString* fSaveDirectory;
  PAdmin* fAdmin;
  PYflData* fData;
  QLabel* fLabel;
  QLineEdit* fPath;
  QPushButton* fSaveAsYflFile;
  QPushButton* fSaveAsTemplate;
};

} // namespace xelowiz

#endif
