// The main window under test: a fresh HOME and working directory, the
// temperature scan copied there, a scripted dialog facade, and helpers that
// type commands and read the boxes shown.
#ifndef VESK_GUI_TEST_UTIL_H
#define VESK_GUI_TEST_UTIL_H

#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QtTest/QTest>

#include <memory>

#include "PDialogs.h"
#include "PveskGui.h"
#include "PveskHandoff.h"
#include "QtToolTestUtil.h"
#include "VeskTestUtil.h"

namespace vesktest
{

inline std::string Scan()
{
  return std::string(XELO_TEST_DATA_DIR) + "/vesk/scan_tf.db";
}

class GuiTest : public ::testing::Test
{
protected:
  WorkDir dir{std::string(::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name()) + "_" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name()};
  xelo::gui::PScriptedDialogs dialogs;
  std::unique_ptr<PveskGui> gui;

  void SetUp() override
  {
    xelo::gui::SetDialogs(&dialogs);
    for (const char* name : {"a.db", "b.db", "c.db"})
      fs::copy_file(Scan(), dir / name);
  }
  void TearDown() override
  {
    gui.reset(); // its claim removes its queue, also after a failed test
    xelo::gui::SetDialogs(nullptr);
  }

  void Open(const QStringList& files)
  {
    gui = std::make_unique<PveskGui>(files);
    gui->resize(800, 500);
  }
  void Cmd(const QString& text)
  {
    gui->cmdLine()->setText(text);
    QTest::keyClick(gui->cmdLine(), Qt::Key_Return);
  }
  // "title|text" of every message box so far; cleared afterwards
  QStringList Boxes()
  {
    QStringList out;
    for (const auto& r : dialogs.Of(xelo::gui::PDialogRequest::Type::Message))
      out << r.title + "|" + r.text;
    dialogs.requests.clear();
    return out;
  }
  static QStringList Texts(const QListWidget* list)
  {
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
      out << list->item(i)->text();
    return out;
  }
};

} // namespace vesktest

#endif
