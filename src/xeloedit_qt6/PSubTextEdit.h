// One editor tab: a plain-text edit holding one fit description. It knows
// the editor's settings (not owned; the pointer clears itself when the
// settings object goes) for help addresses and the theory table.
//
// The insert operations are the slots of the block dialogs; each inserts its
// block at the text cursor.
#ifndef PSUBTEXTEDIT_H
#define PSUBTEXTEDIT_H

#include <QPlainTextEdit>
#include <QPointer>

#include "PAdmin.h"

class PSubTextEdit : public QPlainTextEdit
{
  Q_OBJECT

public:
  explicit PSubTextEdit(PAdmin* admin = nullptr, QWidget* parent = nullptr);

  PAdmin* admin() const { return fAdmin; }
  // The digit after the first "fittype" of the text (blanks skipped), -1
  // when there is none.
  int getFitType() const;

public slots:
  void insertTitle();
  void insertParameterBlock();
  void insertTheoryBlock();
  void insertTheoryFunction(QString label);
  void insertFunctionBlock();
  void insertAsymRunBlock();
  void insertSingleHistRunBlock();
  void insertNonXeloRunBlock();
  void insertCommandBlock();
  void insertFourierBlock();
  void insertPlotBlock();
  void insertStatisticBlock();

private:
  QPointer<PAdmin> fAdmin;
};

#endif
