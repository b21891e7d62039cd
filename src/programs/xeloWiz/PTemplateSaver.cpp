/*
 * Turns the wizard's current answers into the text of one theo_template block and splices such a
 * block into the text of a definition file. TemplateBlock writes the block, and InsertTemplate
 * either swaps it for a stored one or adds it behind the last. The search is plain string matching
 * on the indents and tags that TemplateBlock writes, so both must change together.
 */
#include "PTemplateSaver.h"

#include "PYflWriter.h"

namespace xelowiz
{

namespace
{

QString Escaped(const QString& s)
{
  return s.toHtmlEscaped();
}

} // namespace

QString TemplateName(const QString& typed)
{
  return typed.startsWith("T: ") ? typed : "T: " + typed;
}

QString TemplateBlock(const PYflData& data, const QString& name)
{
  QString theory = data.getTheory();
  // Keeps the theory on one line of the file; PTheoPage::getTheoryFunction turns the two
  // characters back into a line break.
  theory.replace("\n", "\\n");
  QString b = "  <theo_template>\n";
  b += "    <pre_def_name>" + Escaped(name) + "</pre_def_name>\n";
  b += "    <theory>" + Escaped(theory) + "</theory>\n";
  for (int i = 0; i < data.getNoOfFunc(); ++i)
    b += "    <theo_fun>" + Escaped(data.getFunc(data.getFuncNo(i))) + "</theo_fun>\n";
  for (int i = 0; i < data.getNoOfMap(); ++i) {
    const PParam m = data.getMap(i);
    b += QString("    <theo_map no=\"%1\" name=\"%2\"/>\n").arg(QString::number(m.getNumber()), Escaped(m.getName()));
  }
  // the parameters as tuned in the wizard, so that the template brings
  // them back
  for (int i = 0; i < data.getNoOfParam(); ++i) {
    const PParam p = data.getParam(i);
    b += QString("    <template_param no=\"%1\" name=\"%2\" value=\"%3\" step=\"%4\"")
             .arg(QString::number(p.getNumber()), Escaped(p.getName()), Num(p.getValue()), Num(p.getStep()));
    // An unset bound becomes an empty string. One set bound is enough to write both attributes, so
    // a lower bound of 0 alone gives boundLow="0" boundHigh="".
    auto bound = [](const QString& s) { return s == "UnDef" ? QString() : s; };
    const QString low = bound(p.getBoundLow());
    const QString high = bound(p.getBoundHigh());
    if (!low.isEmpty() || !high.isEmpty())
      b += QString(" boundLow=\"%1\" boundHigh=\"%2\"").arg(Escaped(low), Escaped(high));
    b += "/>\n";
  }
  b += "  </theo_template>\n";
  return b;
}

bool InsertTemplate(QString& content, const QString& block, const QString& replace, QString& message)
{
  qsizetype at = -1;
  if (!replace.isEmpty()) {
    // Escaped the same way as in TemplateBlock, because the file holds the escaped form of the
    // name.
    const QString tag = "<pre_def_name>" + Escaped(replace) + "</pre_def_name>";
    const qsizetype name = content.indexOf(tag);
    if (name < 0) {
      message = QString("Couldn't find theo_template \"%1\". Something is very wrong.").arg(replace);
      return false;
    }
    at = content.lastIndexOf("  <theo_template>", name);
    if (at < 0) {
      message = "Couldn't find start theo_template. Something is very wrong.";
      return false;
    }
    const QString endTag = "  </theo_template>";
    const qsizetype end = content.indexOf(endTag, at);
    if (end < 0) {
      message = "Couldn't find end theo_template. Something is very wrong.";
      return false;
    }
    // The new block ends with its own line feed, so that of the old block goes too; otherwise each
    // replacement would leave an empty line.
    qsizetype stop = end + endTag.size();
    if (stop < content.size() && content[stop] == '\n')
      ++stop;
    content.remove(at, stop - at);
  } else {
    const qsizetype last = content.lastIndexOf("</theo_template>");
    const qsizetype comment = last < 0 ? -1 : content.indexOf("<!--", last);
    if (comment < 0) {
      message = "Couldn't find last theo_template. Something is very wrong.";
      return false;
    }
    // Without a line feed before the comment lastIndexOf gives -1, and the block goes to position
    // 0.
    at = content.lastIndexOf('\n', comment) + 1; // the start of the comment's line
  }
  content.insert(at, block);
  return true;
}

} // namespace xelowiz
