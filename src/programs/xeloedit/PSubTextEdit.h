// One editor tab: a plain-text edit holding one fit description. It knows
// the editor's settings (not owned; the pointer clears itself when the
// settings object goes) for help addresses and the theory table.
//
// The insert operations are the slots of the "Add Block" menu; each inserts
// its block at the text cursor (replacing a selection). COMMANDS and
// STATISTIC come from fixed templates, every other block from its dialog,
// run modally; a cancelled dialog inserts nothing.
#ifndef PSUBTEXTEDIT_H
#define PSUBTEXTEDIT_H

#include <QPlainTextEdit>
#include <QPointer>

#include "PAdmin.h"
#include "PDocumentBytes.h"

class PRunBlockDialog;

class PSubTextEdit : public QPlainTextEdit
{
  Q_OBJECT

public:
  explicit PSubTextEdit(PAdmin* admin = nullptr, QWidget* parent = nullptr);

  PAdmin* admin() const { return fAdmin; }
  // The digit after the first "fittype" of the text (blanks skipped), -1
  // when there is none.
  int getFitType() const;

  // The bytes of the tab's file as last read or written (a new tab: none,
  // UTF-8); a save writes the text back in their form.
  const PDocumentBytes& fileBytes() const { return fFileBytes; }
  void setFileBytes(const PDocumentBytes& bytes) { fFileBytes = bytes; }

public slots:
  void insertTitle();
  void insertParameterBlock();
  void insertTheoryBlock();
  // One THEORY line for the theory item with this label; nothing when no
  // item has it.
  void insertTheoryFunction(QString label);
  // One THEORY line for theory item index; nothing outside the table.
  void insertTheoryItem(unsigned int index);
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
  PDocumentBytes fFileBytes;

  QString helpUrl(const char* key) const;
  template <class D, class F> void insertFrom(D& dlg, F text);
  // RUN-block assembly: line joins block when present, else the message
  // (if any) is shown.
  void addIfPresent(QString& block, const QString& line, bool present, const char* message = nullptr,
                    bool warning = false);
  // line joins block in any case (it is the dialog's default when not
  // present); the message tells the user so.
  void addAlways(QString& block, const QString& line, bool present, const char* message);
  void addMap(QString& block, const PRunBlockDialog& dlg);
  void runError(const QString& text, bool warning = false);
};

#endif
