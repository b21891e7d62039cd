// Shared pieces of the wizard tests: a fresh HOME and working directory per
// test, a recording message sink, the scripted dialog facade, files.
#ifndef WIZ_TEST_UTIL_H
#define WIZ_TEST_UTIL_H

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

#include "PDialogs.h"
#include "PMessageSink.h"
#include "QtToolTestUtil.h"

namespace wiztest
{

struct PRecord {
  xelo::gui::BoxKind kind;
  QString title;
  QString text;
};

class PRecordingSink : public xelowiz::PMessageSink
{
public:
  std::vector<PRecord> messages;
  void Message(xelo::gui::BoxKind kind, const QString& title, const QString& text) override
  {
    messages.push_back({kind, title, text});
  }
  QStringList Texts() const
  {
    QStringList t;
    for (const PRecord& m : messages)
      t << m.text;
    return t;
  }
};

using qttool::ReadText;
using qttool::WriteText;

inline QString Fixture(const QString& name)
{
  return QString(XELO_TEST_DATA_DIR) + "/xeloWiz/" + name;
}

// A fresh HOME and working directory, and the scripted dialogs, while a
// test runs.
class WizTest : public ::testing::Test
{
protected:
  QTemporaryDir home;
  QTemporaryDir work;
  xelo::gui::PScriptedDialogs dialogs;
  QString oldCwd;
  QByteArray oldHome;

  void SetUp() override
  {
    ASSERT_TRUE(home.isValid() && work.isValid());
    oldHome = qgetenv("HOME");
    qputenv("HOME", home.path().toLocal8Bit());
    oldCwd = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(work.path()));
    xelo::gui::SetDialogs(&dialogs);
  }

  void TearDown() override
  {
    xelo::gui::SetDialogs(nullptr);
    QDir::setCurrent(oldCwd);
    qputenv("HOME", oldHome);
  }

  QString Work(const QString& name) const { return work.filePath(name); }
  QString User(const QString& name) const { return home.filePath(".xelofit/xeloWiz/" + name); }

  std::vector<xelo::gui::PDialogRequest> Messages() const
  {
    return dialogs.Of(xelo::gui::PDialogRequest::Type::Message);
  }
  QStringList MessageTexts() const
  {
    QStringList t;
    for (const auto& m : Messages())
      t << m.title + ": " + m.text;
    return t;
  }
};

} // namespace wiztest

#endif
