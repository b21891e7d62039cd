// The pages after the theory: maps, functions, fit parameters and the fit
// information (range, packing, commands). The map and the parameter page
// are one table page over two lists of the answers.
#ifndef XELOWIZ_PPARAMPAGES_H
#define XELOWIZ_PPARAMPAGES_H

#include <QList>
#include <QWizardPage>

#include "PYflData.h"

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace xelowiz
{

// One row of the map or parameter table.
struct PParamGui {
  QLineEdit* name = nullptr;
  QLineEdit* value = nullptr;
  QLineEdit* step = nullptr;
  QLineEdit* boundLow = nullptr;
  QLineEdit* boundHigh = nullptr;
};

// The table page: name, value, step and boundaries of each entry of one
// list of the answers, rebuilt on every entry with Next and stored on Next.
class PParamTablePage : public QWizardPage
{
  Q_OBJECT

public:
  enum class List { maps, params };

  PParamTablePage(PYflData* data, List list, QWidget* parent = nullptr);

  void initializePage() override;
  bool validatePage() override;

  const QList<PParamGui>& rows() const { return fRows; }

public slots:
  void showTheo();

private:
  int count() const;
  PParam entry(int idx) const;
  void store(int idx, const PParam& p);

  PYflData* fData;
  List fList;
  QScrollArea* fScroll;
  QPushButton* fShowTheo;
  QList<PParamGui> fRows;
};

class PMapPage : public PParamTablePage
{
  Q_OBJECT

public:
  explicit PMapPage(PYflData* data, QWidget* parent = nullptr) : PParamTablePage(data, List::maps, parent) {}
  int nextId() const override { return 4; }
};

class PParamPage : public PParamTablePage
{
  Q_OBJECT

public:
  explicit PParamPage(PYflData* data, QWidget* parent = nullptr) : PParamTablePage(data, List::params, parent) {}
  int nextId() const override { return 5; }
};

class PFuncPage : public QWizardPage
{
  Q_OBJECT

public:
  explicit PFuncPage(PYflData* data, QWidget* parent = nullptr);

  void initializePage() override;
  void cleanupPage() override;
  bool validatePage() override;
  int nextId() const override;

  // The n of a line "fun<n> = ..."; -1 for any other line.
  static int getFuncNo(const QString& line);

public slots:
  void showTheo();

private:
  // Stores every function line of the text field.
  void storeFunctions();

  PYflData* fData;
  QPlainTextEdit* fFunc;
  QPushButton* fShowTheo;
};

class PFitInfoPage : public QWizardPage
{
  Q_OBJECT

public:
  explicit PFitInfoPage(PYflData* data, QWidget* parent = nullptr);

  void initializePage() override;
  bool validatePage() override;
  int nextId() const override { return 6; }

private:
  PYflData* fData;
  QLineEdit* fFitRangeStart;
  QLineEdit* fFitRangeEnd;
  QLineEdit* fPacking;
  QPlainTextEdit* fCmd;
};

} // namespace xelowiz

#endif
