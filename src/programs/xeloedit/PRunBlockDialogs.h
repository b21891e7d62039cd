// The three RUN-block dialogs (asymmetry, single histogram, x/y data). They
// hold no block: after OK the editor tab calls their getters, each of which
// turns one group of fields into one line of the block and, through its
// flag, says whether the entry was given (or, for the map, is valid). The
// lines themselves are built by the functions of PBlockText.h.
#ifndef PRUNBLOCKDIALOGS_H
#define PRUNBLOCKDIALOGS_H

#include <memory>

#include "PDialogBase.h"

class QComboBox;
class QLineEdit;
class Ui_PGetAsymmetryRunBlockDialog;
class Ui_PGetSingleHistoRunBlockDialog;
class Ui_PGetNonXeloRunBlockDialog;

// The getters the three dialogs share.
class PRunBlockDialog : public PDialogBase
{
  Q_OBJECT

public:
  using PDialogBase::PDialogBase;

  QString getRunHeaderInfo() const;
  // valid is only ever cleared (set it beforehand).
  QString getMap(bool& valid) const;
  QString getFitRange(bool& present) const;

protected:
  struct CommonFields {
    QLineEdit* runFileName = nullptr;
    QLineEdit* beamline = nullptr;
    QComboBox* institute = nullptr;
    QComboBox* fileFormat = nullptr;
    QLineEdit* map = nullptr;
    QLineEdit* fitStart = nullptr;
    QLineEdit* fitEnd = nullptr;
  };
  CommonFields fCommon;

  // The shared widgets of a form and its three buttons (defined where the
  // forms are known).
  template <class Ui> void bindCommon(Ui& ui);
};

class PGetAsymmetryRunBlockDialog : public PRunBlockDialog
{
  Q_OBJECT

public:
  explicit PGetAsymmetryRunBlockDialog(const QString& helpUrl = QString());
  ~PGetAsymmetryRunBlockDialog() override;

  QString getAlphaParameter(bool& present) const;
  QString getBetaParameter(bool& present) const;
  QString getForward() const;
  QString getBackward() const;
  QString getBackground(bool& present) const;
  QString getData(bool& present) const;
  QString getT0(bool& present) const;
  QString getPacking(bool& present) const;

private:
  std::unique_ptr<Ui_PGetAsymmetryRunBlockDialog> fUi;
};

class PGetSingleHistoRunBlockDialog : public PRunBlockDialog
{
  Q_OBJECT

public:
  PGetSingleHistoRunBlockDialog(const QString& helpUrl = QString(), const bool lifetimeCorrection = true);
  ~PGetSingleHistoRunBlockDialog() override;

  QString getForward() const;
  QString getNorm() const;
  QString getBackground(bool& present) const;
  QString getData(bool& present) const;
  QString getT0(bool& present) const;
  QString getMuonLifetimeParam(bool& present) const;
  QString getLifetimeCorrection(bool& present) const;
  QString getPacking(bool& present) const;

private:
  std::unique_ptr<Ui_PGetSingleHistoRunBlockDialog> fUi;
};

class PGetNonXeloRunBlockDialog : public PRunBlockDialog
{
  Q_OBJECT

public:
  explicit PGetNonXeloRunBlockDialog(const QString& helpUrl = QString());
  ~PGetNonXeloRunBlockDialog() override;

  QString getXYData(bool& present) const;

private:
  std::unique_ptr<Ui_PGetNonXeloRunBlockDialog> fUi;
};

#endif
