/*
 * Feeds short XML texts and files to the SAX parser and checks which callbacks arrive, in what
 * order and with what status. Recorder turns the content callbacks into lines of text in order of
 * arrival and merely counts the diagnostics, so a whole parse can be compared with one list. Most
 * tests go through Parse, which joins a new parser to the caller's recorder; the test of files and
 * of a missing handler drives one parser directly through several calls.
 */
#include "XmlSax.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace
{

// Records every event as one text line.
class Recorder : public xml::SaxHandler
{
public:
  std::vector<std::string> events;
  // Warnings, errors and fatal errors share this count, so 0 means that the parse reported nothing
  // at all.
  int errors = 0;
  void OnStartDocument() override { events.push_back("startdoc"); }
  void OnEndDocument() override { events.push_back("enddoc"); }
  void OnStartElement(const char* name, const xml::AttributeList& attrs) override
  {
    std::string e = std::string("start ") + name;
    for (const auto& a : attrs)
      e += " " + a.first + "=" + a.second;
    events.push_back(e);
  }
  void OnEndElement(const char* name) override { events.push_back(std::string("end ") + name); }
  void OnCharacters(const char* text) override { events.push_back(std::string("text ") + text); }
  void OnComment(const char* text) override { events.push_back(std::string("comment ") + text); }
  void OnCdataBlock(const char* text, int len) override
  {
    // The block is taken by its length, so the text need not end in a null byte.
    events.push_back("cdata " + std::string(text, static_cast<std::size_t>(len)));
  }
  void OnWarning(const char*) override { ++errors; }
  void OnError(const char*) override { ++errors; }
  void OnFatalError(const char*) override { ++errors; }
};

int Parse(const std::string& text, Recorder& rec)
{
  xml::SaxParser parser;
  parser.ConnectToHandler(&rec);
  return parser.ParseBuffer(text.data(), text.size());
}

} // namespace

TEST(XmlSax, EventsInDocumentOrder)
{
  Recorder rec;
  const std::string doc =
      "<?xml version=\"1.0\"?>\n<root xmlns=\"http://x\" a=\"1\" b=\"x y\"><!-- note --><p>A &amp; B</p>"
      "<q><![CDATA[<raw>]]></q></root>";
  ASSERT_EQ(Parse(doc, rec), 0);
  const std::vector<std::string> expected = {"startdoc",       "start root xmlns=http://x a=1 b=x y",
                                             "comment  note ", "start p",
                                             "text A & B",     "end p",
                                             "start q",        "cdata <raw>",
                                             "end q",          "end root",
                                             "enddoc"};
  EXPECT_EQ(rec.events, expected);
  EXPECT_EQ(rec.errors, 0);
}

TEST(XmlSax, LongTextArrivesInOneCall)
{
  // Five events are startdoc, start, text, end and enddoc, which puts the text at index 2; text
  // delivered in pieces would raise the count.
  const std::string path(5000, 'p');
  Recorder rec;
  ASSERT_EQ(Parse("<d>" + path + "</d>", rec), 0);
  ASSERT_EQ(rec.events.size(), 5u);
  EXPECT_EQ(rec.events[2], "text " + path);
}

TEST(XmlSax, FailuresGiveStatusAndMessage)
{
  struct Case {
    const char* name;
    std::string text;
  } cases[] = {
      {"mismatched tags", "<a><b></a>"},     {"unterminated", "<a>"}, {"empty", ""}, {"garbage", "\x01\x02 not xml"},
      {"undeclared entity", "<a>&foo;</a>"},
  };
  for (const auto& c : cases) {
    Recorder rec;
    EXPECT_NE(Parse(c.text, rec), 0) << c.name;
    EXPECT_GT(rec.errors, 0) << c.name;
  }
}

TEST(XmlSax, ExternalEntitiesAreNotLoaded)
{
  // The file really exists, so a parser that followed the entity would show its content. The
  // status is left unchecked, because refusing the document and leaving the entity out are both
  // acceptable.
  const std::string secret = "xml_test_secret.txt";
  {
    std::ofstream out(secret);
    out << "SECRET";
  }
  Recorder rec;
  Parse("<?xml version=\"1.0\"?><!DOCTYPE a [<!ENTITY e SYSTEM \"" + secret + "\">]><a>&e;</a>", rec);
  for (const auto& e : rec.events)
    EXPECT_EQ(e.find("SECRET"), std::string::npos) << e;
  std::remove(secret.c_str());
}

TEST(XmlSax, FileAndHandlerErrors)
{
  xml::SaxParser parser;
  EXPECT_EQ(parser.ParseBuffer("<a/>", 4), -1); // no handler
  Recorder rec;
  parser.ConnectToHandler(&rec);
  EXPECT_EQ(parser.ParseFile("no/such/file.xml"), 1);
  EXPECT_TRUE(rec.events.empty());

  const std::string path = "xml_test_file.xml";
  {
    std::ofstream out(path);
    out << "<x>1</x>\n";
  }
  // The same parser works on after the failed calls, and the line end behind the root element adds
  // no event.
  EXPECT_EQ(parser.ParseFile(path), 0);
  EXPECT_EQ(rec.events.size(), 5u);
  std::remove(path.c_str());
}

TEST(XmlSax, ThrowingHandlerStopsTheParse)
{
  // An int is thrown, not a std::exception, so the parser has to stop any type at its boundary and
  // turn it into a status.
  struct Thrower : Recorder {
    void OnStartElement(const char*, const xml::AttributeList&) override { throw 1; }
  } rec;
  EXPECT_NE(Parse("<a><b/></a>", rec), 0);
}
