// The theory page: the THEORY block typed or put together from theory
// templates and single functions, checked line by line; the check derives
// the parameters, maps and functions the later pages work on. PShowTheo is
// the small window in which the later pages show the theory.
#ifndef XELOWIZ_PTHEOPAGE_H
#define XELOWIZ_PTHEOPAGE_H

#include <QDialog>
#include <QWizardPage>

#include "PAdmin.h"
#include "PTheoryCheck.h"
#include "PYflData.h"

class QCheckBox;
class QComboBox;
class QPlainTextEdit;
class QPushButton;

namespace xelowiz
{

class PShowTheo : public QDialog
{
  Q_OBJECT

public:
  PShowTheo(const QString& theory, const QString& functions, QWidget* parent = nullptr,
            Qt::WindowFlags flags = Qt::WindowFlags());
};

// Message sink of the pages: message boxes with the page as parent.
class PPageSink : public PMessageSink
{
public:
  explicit PPageSink(QWidget* parent) : fParent(parent) {}
  void Message(BoxKind kind, const QString& title, const QString& text) override;

private:
  QWidget* fParent;
};

class PTheoPage : public QWizardPage
{
  Q_OBJECT

public:
  PTheoPage(PAdmin* admin, PYflData* data, QWidget* parent = nullptr);

  void initializePage() override;
  int nextId() const override;
  bool validatePage() override;

  // The snippet that item index of the combo box adds; "??" for none.
  QString getTheoryFunction(int index);
  // The theory field's text, line separators read as line feeds.
  QString theoryText() const;

public slots:
  void checkTheory();
  void addTheory();
  void templateState(int state);
  void clearAll();

private:
  bool check(bool fromButton);

  PAdmin* fAdmin;
  PYflData* fData;
  PPageSink fSink;
  PTheoryCheck fCheck;
  QPlainTextEdit* fTheo;
  QCheckBox* fEditTemplate;
  QPushButton* fClearAll;
  QComboBox* fTheoSelect;
  QPushButton* fAdd;
  QPushButton* fCheckButton;
  // Numbers the maps of the snippets added in this run of the program
  // (one page per run), from 1.
  int fMapCount = 1;
};

} // namespace xelowiz

#endif
