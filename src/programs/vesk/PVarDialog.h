// The variable dialogs of the main window: the editor for variable
// definitions with its quick checks, the list of a collection's names, and
// the view of the variable language's error log.
#ifndef PVARDIALOG_H
#define PVARDIALOG_H

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

class QListWidget;
class QPlainTextEdit;
class QPushButton;

struct PCollInfo {
  QString fCollName;
  QStringList fVarName;
};

class PVarDialog : public QDialog
{
  Q_OBJECT

public:
  PVarDialog(QList<PCollInfo>& collInfo, bool isDarkTheme = false, QWidget* parent = nullptr);

  QPlainTextEdit* editor() const { return fVarEdit; }
  QListWidget* collList() const { return fCollList; }

signals:
  void check_request(QString varStr, QList<int> idx);
  void add_request(QString varStr, QList<int> idx);

private slots:
  void check();
  void add();
  void help();
  void showVarNames();

private:
  bool basic_check();
  bool var_consistency_check();
  QStringList collectVarNames(const QStringList& tokens, bool& ok) const;
  bool hasErrorDef(const QStringList& names, QString& offending) const;
  QList<int> selectedRows() const;
  void error(const QString& text);

  QPlainTextEdit* fVarEdit;
  QListWidget* fCollList;
  QPushButton *fCancel, *fAdd, *fCheck, *fHelp, *fShowVarName;
  QList<PCollInfo> fCollInfo;
};

class PShowVarNameDialog : public QDialog
{
  Q_OBJECT

public:
  explicit PShowVarNameDialog(PCollInfo& info);
};

class PVarErrorDialog : public QDialog
{
  Q_OBJECT

public:
  explicit PVarErrorDialog(QString errMsg);
  QString message() const;

private:
  QPlainTextEdit* fErrMsg;
  QPushButton* fDone;
};

#endif
