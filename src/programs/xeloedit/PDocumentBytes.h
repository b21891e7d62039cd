// The bytes of a fit description in an editor tab: the text they read as,
// and the edited text written back in the same form. A file that is UTF-8
// throughout reads as UTF-8, any other as Latin-1, the encoding of old fit
// descriptions (each byte one character, so none is lost). Written back,
// every line the user did not edit keeps its bytes and its line end (CR LF,
// a lone CR), and the edited lines are encoded as the file was read, with
// the file's line end.
#ifndef PDOCUMENTBYTES_H
#define PDOCUMENTBYTES_H

#include <QByteArray>
#include <QList>
#include <QString>

class PDocumentBytes
{
public:
  // A new document: UTF-8, line feeds.
  PDocumentBytes() = default;
  explicit PDocumentBytes(const QByteArray& bytes);

  // The text as a tab shows it: the line ends as "\n".
  const QString& Text() const { return fText; }
  bool IsLatin1() const { return fLatin1; }
  // The bytes of text (a tab's plain text); false, with the reason in
  // error, when an edited line holds a character the file's encoding has
  // no byte for.
  bool Encode(const QString& text, QByteArray& bytes, QString* error = nullptr) const;

private:
  struct Line {
    QString text;
    QByteArray bytes; // without the line end
    QByteArray end;   // empty for the last line
  };
  QList<Line> fLines;
  bool fLatin1 = false;
  QByteArray fLineEnd = "\n";
  QString fText;
};

#endif
