// The theory check (parameters, maps and functions derived from a THEORY
// text, and its messages) and the template block saved from the answers.
#include "PAdmin.h"
#include "PTemplateSaver.h"
#include "PTheoryCheck.h"
#include "WizTestUtil.h"

using namespace wiztest;
using namespace xelowiz;

namespace
{

// Four definitions are enough for the cases below: one or two parameters each, an abbreviation
// each, and one parameter flagged as a map (Ph of TFieldCos). The values matter too:
// StartValuesAndSteps expects steps worked out from Ph 15, Freq 1.3555, Lambda 0.5 and Beta 0, so
// a changed value here changes the numbers expected there.
const char* kFuncs = R"(<f>
<func><name>asymmetry</name><abbrv>a</abbrv><no_of_parameters>1</no_of_parameters>
  <parameter><param_name>Asym</param_name><param_value>0.2</param_value></parameter></func>
<func><name>simpleGss</name><abbrv>sg</abbrv><no_of_parameters>1</no_of_parameters>
  <parameter><param_name>Sigma</param_name><param_value>0.3</param_value></parameter></func>
<func><name>TFieldCos</name><abbrv>tf</abbrv><no_of_parameters>2</no_of_parameters>
  <parameter><param_name>Ph</param_name><param_value>15</param_value><param_is_map>yes</param_is_map></parameter>
  <parameter><param_name>Freq</param_name><param_value>1.3555</param_value></parameter></func>
<func><name>generExpo</name><abbrv>ge</abbrv><no_of_parameters>2</no_of_parameters>
  <parameter><param_name>Lambda</param_name><param_value>0.5</param_value></parameter>
  <parameter><param_name>Beta</param_name><param_value>0</param_value></parameter></func>
</f>)";

class TheoryTest : public WizTest
{
protected:
  // Declared before admin because admin is given its address: members are destroyed in reverse
  // order, so the sink outlives it.
  PRecordingSink sink;
  std::unique_ptr<PAdmin> admin;

  void SetUp() override
  {
    WizTest::SetUp();
    // The definitions have to be in place before PAdmin is built, since the tests expect its
    // functions to be the four from kFuncs.
    WriteText(Work("xelofit_funcs.xml"), kFuncs);
    // An empty folder that is removed again when SetUp returns, so no definitions can come from
    // it.
    QTemporaryDir none;
    admin = std::make_unique<PAdmin>(PAdminOptions{none.path(), &sink});
    // Whatever was reported while the definitions were loaded is dropped, so the tests see only
    // the messages of the checks.
    sink.messages.clear();
  }

  // Joins number and name, as in "3:Freq_0", so that one comparison of lists covers order,
  // numbering and naming together.
  QStringList Names(const std::vector<PParam>& list)
  {
    QStringList n;
    for (const PParam& p : list)
      n << QString("%1:%2").arg(p.getNumber()).arg(p.getName());
    return n;
  }
};

TEST_F(TheoryTest, MessagesOfABadLine)
{
  struct Case {
    QString theory;
    QStringList messages;
  };
  const std::vector<Case> cases = {
      {"fun1 2", {"**ERROR** in line 1.\n funX takes no parameter."}},
      {"funx",
       {"Found fun of the form 'funx'.\nThis is NOT a legal function!", "**ERROR** in line 1.\n funX takes no "
                                                                        "parameter."}},
      {"map2 1", {"**ERROR** in line 1.\n mapX takes no parameter."}},
      {"asymmetry 1\n\nsimpleGss 2 3", {"**ERROR** in line 3.\n simpleGss takes 1 parameter."}},
      {"sg x",
       {"Found parameter of the form 'x'.\nThis is NOT a legal parameter!", "**ERROR** in line 1.\n simpleGss "
                                                                            "takes 1 parameter."}},
      {"tf mapx 2",
       {"Found map of the form 'mapx'.\nThis is NOT a legal map!", "**ERROR** in line 1.\n TFieldCos "
                                                                   "takes 2 parameter."}},
      {"ge 1 funy",
       {"Found function of the form 'funy'.\nThis is NOT a legal function!", "**ERROR** in line 1.\n "
                                                                             "generExpo takes 2 "
                                                                             "parameter."}},
      {"# c\nstatGss 1 %1", {"**ERROR** in line 2, 'statGss 1 %1' is not a recognized xelofit function."}},
      {"\tasymmetry 1", {"**ERROR** in line 1, '\tasymmetry 1' is not a recognized xelofit function."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.theory.toStdString());
    // The sink is shared by the cases, so the texts of the case before must go.
    sink.messages.clear();
    PTheoryCheck check(admin.get(), sink);
    EXPECT_FALSE(check.checkTheory(c.theory));
    EXPECT_FALSE(check.isValid());
    // The whole list is compared, so the order counts: first what is wrong with the single word,
    // then the line it stands in.
    EXPECT_EQ(sink.Texts(), c.messages);
    EXPECT_EQ(sink.messages.back().title, "Check Theory");
    EXPECT_EQ(sink.messages.back().kind, xelo::gui::BoxKind::Critical);
  }
}

TEST_F(TheoryTest, WhatATheoryUses)
{
  struct Case {
    QString theory;
    QStringList params, maps;
    QList<int> funcs;
    bool hasMap, hasFunc;
  };
  // The suffix of a parameter is its block, counted from 0, while that of a map is the map's own
  // number: "TFieldCos map1 3" gives Ph_1 and Freq_0. A map standing alone keeps its plain name,
  // map4. Functions are listed in order of first use, hence {2, 1}. A parameter flagged as a map
  // may also get a plain number: "tf 1 2" puts Ph_0 among the parameters and leaves hasMap false.
  const std::vector<Case> cases = {
      {"# comment\n%also\n\n   ", {}, {}, {}, false, false},
      {"asymmetry 1\nsimpleGss 2\nTFieldCos map1 3",
       {"1:Asym_0", "2:Sigma_0", "3:Freq_0"},
       {"1:Ph_1"},
       {},
       true,
       false},
      // blocks after "+" are numbered on; the first use names a parameter
      {"a 1\nsg 2\n+\na 3\nsg 2\nge 4 5",
       {"1:Asym_0", "2:Sigma_0", "3:Asym_1", "4:Lambda_1", "5:Beta_1"},
       {},
       {},
       false,
       false},
      {"a fun2\ntf map3 fun1\nfun2\nmap3\nmap4", {}, {"3:Ph_3", "4:map4"}, {2, 1}, true, true},
      {"tf 1 2", {"1:Ph_0", "2:Freq_0"}, {}, {}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.theory.toStdString());
    PTheoryCheck check(admin.get(), sink);
    // The second pass runs on the same object, so lists that grow from call to call instead of
    // being built anew would show up as doubled entries.
    for (int pass = 0; pass < 2; ++pass) { // the same every time
      ASSERT_TRUE(check.checkTheory(c.theory)) << sink.Texts().join("|").toStdString();
      EXPECT_EQ(Names(check.params()), c.params);
      EXPECT_EQ(Names(check.maps()), c.maps);
      EXPECT_EQ(check.funcNos(), c.funcs);
      EXPECT_EQ(check.hasMap(), c.hasMap);
      EXPECT_EQ(check.hasFunc(), c.hasFunc);
    }
  }
  // Nothing clears the sink during this test, so one look at the end covers the cases together.
  EXPECT_TRUE(sink.messages.empty());
}

TEST_F(TheoryTest, StartValuesAndSteps)
{
  PTheoryCheck check(admin.get(), sink);
  ASSERT_TRUE(check.checkTheory("tf 1 2\nge 3 4"));
  const auto& p = check.params();
  // Stops here if the list is shorter, because the lines below index up to p[3].
  ASSERT_EQ(p.size(), 4u);
  EXPECT_EQ(p[0].getValue(), 15.0); // Ph_0: a phase gets 10 whatever its value
  EXPECT_EQ(p[0].getStep(), 10.0);
  // A step is a tenth of the start value: 1.3555 gives 0.13555 and 0.5 gives 0.05. These are
  // computed, so they are compared with a tolerance of a few last digits.
  EXPECT_DOUBLE_EQ(p[1].getStep(), 0.13555);
  EXPECT_DOUBLE_EQ(p[2].getStep(), 0.05);
  EXPECT_EQ(p[3].getStep(), 0.0); // value 0
  EXPECT_EQ(p[0].getPosErr(), "UnDef");

  // a failed check keeps what the earlier check found of maps and functions
  ASSERT_TRUE(check.checkTheory("tf map1 fun2"));
  // The first line is good and the second is not, so the parameters already come from this text
  // while map and function are still those of "tf map1 fun2". After a false result the lists can
  // therefore be a mixture, and callers have to look at the result first.
  EXPECT_FALSE(check.checkTheory("a 1\nbad 2"));
  EXPECT_TRUE(check.hasMap());
  EXPECT_TRUE(check.hasFunc());
  EXPECT_EQ(Names(check.params()), QStringList{"1:Asym_0"});
}

TEST(TemplateSaving, Names)
{
  // The prefix is added unless the name already starts with exactly "T: ". The comparison is
  // case-sensitive, so "t: X" gets a second one.
  EXPECT_EQ(TemplateName("My Theory"), "T: My Theory");
  EXPECT_EQ(TemplateName("T: X"), "T: X");
  EXPECT_EQ(TemplateName("t: X"), "T: t: X");
  EXPECT_EQ(TemplateName(""), "T: ");
}

TEST(TemplateSaving, Block)
{
  PYflData d;
  // The line break must come out as a backslash and an "n", which keeps the theory element on one
  // line of the file.
  d.setTheory("asymmetry 1\nTFieldCos map1 fun1");
  d.setFunc(1, "fun1 = gamma_mu * par2");
  d.setFunc(2, "fun2 = par1 < 3 & 1");
  PParam m;
  m.setNumber(1);
  m.setName("Ph\"x");
  d.setMaps({m});
  PParam a, b;
  a.setNumber(1);
  a.setName("Asym");
  a.setValue(0.215);
  a.setStep(0.01);
  // b takes over the step 0.01 from a, which is why both lines expected below show it.
  b = a;
  b.setNumber(2);
  b.setName("Field");
  b.setValue(100.25);
  // One bound that is set brings out both attributes, so b is written with an empty boundHigh,
  // while a, with no bounds, gets neither.
  b.setBoundLow("0");
  b.setBoundHigh("");
  d.setParams({a, b});
  EXPECT_EQ(TemplateBlock(d, "T: a & b").toStdString(),
            "  <theo_template>\n"
            "    <pre_def_name>T: a &amp; b</pre_def_name>\n"
            "    <theory>asymmetry 1\\nTFieldCos map1 fun1</theory>\n"
            "    <theo_fun>fun1 = gamma_mu * par2</theo_fun>\n"
            "    <theo_fun>fun2 = par1 &lt; 3 &amp; 1</theo_fun>\n"
            "    <theo_map no=\"1\" name=\"Ph&quot;x\"/>\n"
            "    <template_param no=\"1\" name=\"Asym\" value=\"0.215\" step=\"0.01\"/>\n"
            "    <template_param no=\"2\" name=\"Field\" value=\"100.25\" step=\"0.01\" boundLow=\"0\" "
            "boundHigh=\"\"/>\n"
            "  </theo_template>\n");
  // Without functions, maps and parameters their elements are left out altogether, not written
  // empty.
  PYflData bare;
  bare.setTheory("a 1");
  EXPECT_EQ(TemplateBlock(bare, "T: x"),
            "  <theo_template>\n    <pre_def_name>T: x</pre_def_name>\n    <theory>a 1</theory>\n"
            "  </theo_template>\n");
}

// Laid out to mislead a loose search for "T: A": a longer name starting the same way comes first,
// then a comment that contains it. The last template has a name with an escaped character, and a
// comment follows it directly, which is the place where new templates go.
const QString kFile = "<f>\n"
                      "  <theo_template>\n    <pre_def_name>T: AB</pre_def_name>\n  </theo_template>\n"
                      "  <!-- the next one is T: A -->\n"
                      "  <theo_template>\n    <pre_def_name>T: A</pre_def_name>\n    <theory>old</theory>\n"
                      "  </theo_template>\n"
                      "  <theo_template>\n    <pre_def_name>T: x &amp; y</pre_def_name>\n  </theo_template>\n"
                      "  <!-- functions -->\n"
                      "  <func/>\n</f>\n";

TEST(TemplateSaving, InsertNewBeforeTheCommentAfterTheLastTemplate)
{
  QString content = kFile;
  QString message;
  // An empty name to replace means "insert as new"; content is changed in place.
  ASSERT_TRUE(InsertTemplate(content, "  <theo_template>NEW</theo_template>\n", "", message));
  EXPECT_EQ(content, QString(kFile).replace("  <!-- functions -->",
                                            "  <theo_template>NEW</theo_template>\n  <!-- functions -->"));
  // a name already there is added once more
  ASSERT_TRUE(InsertTemplate(content, "  <theo_template>NEW</theo_template>\n", "", message));
  EXPECT_EQ(content.count("NEW"), 2);
}

TEST(TemplateSaving, ReplaceFindsTheTemplateByItsExactName)
{
  const QString block = "  <theo_template>\n    <pre_def_name>T: A</pre_def_name>\n  </theo_template>\n";
  QString content = kFile;
  QString message;
  ASSERT_TRUE(InsertTemplate(content, block, "T: A", message));
  // The expected text is the original with one block exchanged, so damage to "T: AB" or to the
  // comment would show.
  QString expected = kFile;
  expected.replace("  <theo_template>\n    <pre_def_name>T: A</pre_def_name>\n    <theory>old</theory>\n"
                   "  </theo_template>\n",
                   block);
  EXPECT_EQ(content, expected);

  // a name with characters XML escapes
  content = kFile;
  // The caller passes the plain name and the search has to match its escaped form, "T: x &amp; y".
  ASSERT_TRUE(InsertTemplate(content, "  <theo_template>R</theo_template>\n", "T: x & y", message));
  EXPECT_FALSE(content.contains("x &amp; y"));
  EXPECT_TRUE(content.contains("  <theo_template>R</theo_template>\n  <!-- functions -->"));
}

TEST(TemplateSaving, PlacesThatAreNotFound)
{
  struct Case {
    QString content, replace, message;
  };
  // The first three cases replace: the name is missing, then the opening tag before it, then the
  // closing tag after it. The last two insert: a self-closed element has no closing tag to go by,
  // and a closed template without a comment after it offers no place either.
  const std::vector<Case> cases = {
      {kFile, "T: B", "Couldn't find theo_template \"T: B\". Something is very wrong."},
      {"<pre_def_name>T: A</pre_def_name>\n  </theo_template>", "T: A",
       "Couldn't find start theo_template. Something is very wrong."},
      {"  <theo_template>\n<pre_def_name>T: A</pre_def_name>\n", "T: A",
       "Couldn't find end theo_template. Something is very wrong."},
      {"<f>\n  <theo_template/>\n</f>", "", "Couldn't find last theo_template. Something is very wrong."},
      {"<f>\n  <theo_template>\n  </theo_template>\n</f>", "",
       "Couldn't find last theo_template. Something is very wrong."},
  };
  for (const Case& c : cases) {
    QString content = c.content;
    QString message;
    EXPECT_FALSE(InsertTemplate(content, "X", c.replace, message));
    EXPECT_EQ(message, c.message);
    // A failed call must leave the text as it was, so a caller cannot end up with half an edit.
    EXPECT_EQ(content, c.content);
  }
}

} // namespace
