// One or more PLOT blocks, entry by entry: each Add (or Return) checks the
// ranges and appends one block to the text field, whose whole text is the
// result.
#ifndef PGETPLOTBLOCKDIALOG_H
#define PGETPLOTBLOCKDIALOG_H

#include <memory>

#include "PDialogBase.h"

class Ui_PGetPlotBlockDialog;

class PGetPlotBlockDialog : public PDialogBase
{
  Q_OBJECT

public:
  explicit PGetPlotBlockDialog(const QString& helpUrl);
  ~PGetPlotBlockDialog() override;

  // The whole text of the block field.
  QString getPlotBlock() const;

public slots:
  void addPlot();

private:
  std::unique_ptr<Ui_PGetPlotBlockDialog> fUi;
};

#endif
