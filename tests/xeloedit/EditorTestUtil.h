// Shared pieces of the editor tests: a fresh HOME and working directory per
// test, the scripted dialog facade, and answering modal dialogs from the
// event loop.
#ifndef EDITOR_TEST_UTIL_H
#define EDITOR_TEST_UTIL_H

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <sys/stat.h>
#include <unistd.h>

#include "PDialogs.h"
#include "PSubTextEdit.h"
#include "PTextEdit.h"

// Readable texts in failed expectations.
inline void PrintTo(const QString& s, std::ostream* os)
{
  *os << '"' << s.toStdString() << '"';
}

namespace edtest
{

inline void WriteText(const QString& path, const QString& text)
{
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
  f.write(text.toUtf8());
}

inline QString ReadText(const QString& path)
{
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly))
    return "<missing>";
  return QString::fromUtf8(f.readAll());
}

// The permission bits of a file.
inline unsigned Mode(const QString& path)
{
  struct stat st {
  };
  if (stat(QFile::encodeName(path).constData(), &st) != 0)
    return 0;
  return st.st_mode & 07777;
}

// Calls fn with the first modal widget of type T that becomes active; a
// dialog that never comes (or is left open for 10 s) fails the test.
template <class T> void WhenModal(std::function<void(T*)> fn)
{
  auto* timer = new QTimer;
  auto ticks = std::make_shared<int>(0);
  QObject::connect(timer, &QTimer::timeout, [timer, fn, ticks]() {
    if (T* w = qobject_cast<T*>(QApplication::activeModalWidget())) {
      timer->stop();
      timer->deleteLater();
      fn(w);
      return;
    }
    if (++*ticks > 1000) {
      timer->stop();
      timer->deleteLater();
      ADD_FAILURE() << "expected dialog " << T::staticMetaObject.className() << " did not come";
      while (QWidget* m = QApplication::activeModalWidget())
        m->close();
    }
  });
  timer->start(10);
}

class EditorTest : public ::testing::Test
{
protected:
  QTemporaryDir home;
  QTemporaryDir work;
  xelo::gui::PScriptedDialogs dialogs;
  QString oldCwd;

  void SetUp() override
  {
    ASSERT_TRUE(home.isValid() && work.isValid());
    qputenv("HOME", home.path().toLocal8Bit());
    oldCwd = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(work.path()));
    xelo::gui::SetDialogs(&dialogs);
  }

  void TearDown() override
  {
    xelo::gui::SetDialogs(nullptr);
    QDir::setCurrent(oldCwd);
  }

  QString Work(const QString& name) const { return work.filePath(name); }

  // A window as if started with these arguments after the program name.
  std::unique_ptr<PTextEdit> Start(const QStringList& files = {})
  {
    return std::make_unique<PTextEdit>(QStringList{"xeloedit"} + files);
  }

  static PSubTextEdit* Tab(PTextEdit& w, int i) { return qobject_cast<PSubTextEdit*>(w.tabWidget()->widget(i)); }
  static QStringList Titles(PTextEdit& w)
  {
    QStringList t;
    for (int i = 0; i < w.tabWidget()->count(); ++i)
      t << w.tabWidget()->tabText(i);
    return t;
  }
  // Types text at the end of the current tab, as the user would.
  static void Type(PTextEdit& w, const QString& text);

  std::vector<xelo::gui::PDialogRequest> Messages() const
  {
    return dialogs.Of(xelo::gui::PDialogRequest::Type::Message);
  }
};

inline void EditorTest::Type(PTextEdit& w, const QString& text)
{
  PSubTextEdit* e = w.currentEditor();
  ASSERT_NE(e, nullptr);
  e->moveCursor(QTextCursor::End);
  for (QChar c : text) {
    if (c == '\n')
      QTest::keyClick(e, Qt::Key_Return);
    else
      QTest::keyClicks(e, QString(c));
  }
}

// The menu of the menu bar with this title (accelerator marks kept).
inline QMenu* MenuOf(QMainWindow& w, const QString& title)
{
  for (QAction* a : w.menuBar()->actions())
    if (a->text() == title)
      return a->menu();
  return nullptr;
}

inline QAction* ActionOf(QMenu* menu, const QString& text)
{
  if (menu == nullptr)
    return nullptr;
  for (QAction* a : menu->actions())
    if (a->text() == text)
      return a;
  return nullptr;
}

} // namespace edtest

#endif
