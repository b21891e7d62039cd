// How the plotter's classes reach the user when they would show a message
// box or ask a question: the main window hands in a reporter that shows
// dialogs, script mode the one that writes to standard error and answers
// every question with "no" (a process without a widget application must
// never build a dialog).
#ifndef PVESKREPORTER_H
#define PVESKREPORTER_H

#include <QString>

class PveskReporter
{
public:
  enum class Kind { Critical, Warning, Information };

  virtual ~PveskReporter() = default;
  // A message the user must see; title as a message box would carry it.
  virtual void Report(Kind kind, const QString& title, const QString& text) = 0;
  // Asks for a line of text (preset shown). False when cancelled or when
  // nobody can be asked; answer is then unchanged.
  virtual bool GetText(const QString& title, const QString& label, const QString& preset, QString& answer) = 0;
};

// Script mode: every report goes to standard error in a frame of nine
// asterisks, after its severity tag; a question cannot be asked and is
// refused with a message.
class PveskStderrReporter : public PveskReporter
{
public:
  void Report(Kind kind, const QString& title, const QString& text) override;
  bool GetText(const QString& title, const QString& label, const QString& preset, QString& answer) override;
};

// The reporter of this process when nobody installed another one.
PveskReporter& PveskDefaultReporter();

#endif
