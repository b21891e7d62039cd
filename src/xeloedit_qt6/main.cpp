// xeloedit: the editor of the suite's fit descriptions. Every argument
// names a file to open.
#include <QApplication>

#include "PTextEdit.h"

int main(int argc, char* argv[])
{
  Q_INIT_RESOURCE(xeloedit);
  QApplication app(argc, argv);
  app.setApplicationName("xeloedit");

  PTextEdit* editor = new PTextEdit(app.arguments());
  QObject::connect(&app, &QApplication::aboutToQuit, editor, &PTextEdit::aboutToQuit);
  editor->resize(1100, 800);
  editor->show();
  const int rc = app.exec();
  delete editor;
  return rc;
}
