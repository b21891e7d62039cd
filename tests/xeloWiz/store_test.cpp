// The definitions store and its three file readers: where the files are
// found, the copies from the built-in defaults, every message of a
// malformed file, the lookups and the diagnostic listing.
#include <QFileInfo>

#include <sys/stat.h>

#include "PAdmin.h"
#include "PTheory.h"
#include "PXeloWizXMLParsers.h"
#include "WizTestUtil.h"

using namespace wiztest;
using namespace xelowiz;
using xelo::gui::BoxKind;

namespace
{

// Gives each test a home folder, a working directory and a built-in folder of its own, the three
// places a definition file can come from. Messages go into a recording sink instead of dialogs, so
// tests can compare them in order.
class StoreTest : public WizTest
{
protected:
  // The stores hold only a pointer to this sink. As a member of the fixture it outlives the stores
  // made inside a test.
  PRecordingSink sink;
  QTemporaryDir empty; // a built-in folder without files

  PAdminOptions Builtin(const QString& root) { return PAdminOptions{root, &sink}; }
  PAdminOptions NoBuiltin() { return Builtin(empty.path()); }
  PAdminOptions Fixtures() { return Builtin(Fixture("builtin")); }

  // A store that loaded nothing, for the readers to fill.
  std::unique_ptr<PAdmin> EmptyStore()
  {
    // The constructor already tries to load the definitions and reports each missing file. These
    // messages are cleared so that the sink holds only what the reader under test says.
    auto a = std::make_unique<PAdmin>(NoBuiltin());
    sink.messages.clear();
    return a;
  }

  // Writes the text into the working directory under the given name and returns the full path,
  // ready for a reader's constructor.
  QString Xml(const QString& name, const QString& body)
  {
    const QString path = Work(name);
    WriteText(path, body);
    return path;
  }
};

// Returns the permission bits only, without the file type. A file that can't be examined gives 0,
// which also fails the check for the write bit.
unsigned Mode(const QString& path)
{
  struct stat st {
  };
  if (stat(QFile::encodeName(path).constData(), &st) != 0)
    return 0;
  return st.st_mode & 0777;
}

TEST_F(StoreTest, FreshHomeGetsTheBuiltinDefaultsAsWritableCopies)
{
  // The copies are made only if the per-user files are missing, so the test is meaningful only
  // from an empty start.
  ASSERT_FALSE(QFileInfo::exists(User("")));
  testing::internal::CaptureStdout();
  PAdmin admin(Fixtures());
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(admin.isValid());
  EXPECT_TRUE(sink.messages.empty()) << sink.Texts().join("|").toStdString();
  // The built-in folder sorts its files into subfolders, while the per-user folder holds them side
  // by side.
  const std::vector<std::pair<QString, QString>> copies = {
      {"xeloWiz.xml", "xeloWiz.xml"},
      {"xelofit_funcs.xml", "func_defs/xelofit_funcs.xml"},
      {"instrument_def_kxn.xml", "instrument_defs/instrument_def_kxn.xml"},
      {"instrument_def_jparc.xml", "instrument_defs/instrument_def_jparc.xml"}};
  for (const auto& [name, builtin] : copies) {
    SCOPED_TRACE(name.toStdString());
    EXPECT_EQ(ReadText(User(name)), ReadText(Fixture("builtin/" + builtin)));
    // 0200 is the owner's write bit. Installed defaults may be read-only, but the user has to be
    // able to edit the copy.
    EXPECT_TRUE(Mode(User(name)) & 0200) << std::oct << Mode(User(name));
    EXPECT_NE(out.find("**INFO** '" + User(name).toStdString() + "' did not exist, hence it is created.\n"),
              std::string::npos)
        << out;
  }
  EXPECT_FALSE(QFileInfo::exists(User("instrument_def_triumf.xml"))); // no built-in default: skipped
  EXPECT_EQ(admin.getDefaultInstitute(), "kxn");
  EXPECT_EQ(admin.getDefaultFitType(), "Asymmetry");
  EXPECT_EQ(admin.getInstituteList(), QStringList{"kxn"});
  // two files of one institute: one institute, instruments in file order,
  // a repeated name listed twice and found first
  EXPECT_EQ(admin.getInstrumentList("kxn"), (QStringList{"ALPHA", "BETA", "ALPHA"}));
  ASSERT_NE(admin.getInstrument("kxn", "ALPHA"), nullptr);
  // The name ALPHA occurs twice in the list, and this run name template shows which of the two the
  // lookup picks.
  EXPECT_EQ(admin.getInstrument("kxn", "ALPHA")->getRunNameTemplate(), "dYYYY/alpha_NNNNN");

  // a second start reads the copies and writes nothing
  testing::internal::CaptureStdout();
  // Nothing on standard output means that no copy was made, since each copy announces itself
  // there.
  PAdmin again(Fixtures());
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_TRUE(again.isValid());
}

TEST_F(StoreTest, TheWorkingDirectoryComesFirst)
{
  // A file in the working directory is used directly, so the function definitions aren't copied to
  // the per-user folder, while the defaults file, not present here, still is.
  WriteText(Work("xelofit_funcs.xml"), "<f><func><name>only</name><abbrv>o</abbrv></func></f>");
  PAdmin admin(Fixtures());
  EXPECT_TRUE(admin.isValid());
  EXPECT_FALSE(QFileInfo::exists(User("xelofit_funcs.xml")));
  EXPECT_TRUE(QFileInfo::exists(User("xeloWiz.xml")));
  ASSERT_EQ(admin.getXelofitFuncs().size(), 1u);
  EXPECT_EQ(admin.getXelofitFunc("o").getName(), "only");
  EXPECT_EQ(admin.getXelofitFunc("o").getNoOfParam(), -1); // no no_of_parameters
}

TEST_F(StoreTest, EveryLoaderMakesThePerUserFolder)
{
  // with only the defaults file at hand, the defaults loader never makes
  // the folder; the others must
  WriteText(Work("xeloWiz.xml"), ReadText(Fixture("builtin/xeloWiz.xml")));
  // The order of loading matters here: the defaults come first and are found in the working
  // directory, so the folder doesn't exist yet when the function and instrument loaders want to
  // copy into it.
  PAdmin admin(Fixtures());
  EXPECT_TRUE(admin.isValid()) << sink.Texts().join("|").toStdString();
  EXPECT_TRUE(sink.messages.empty());
  EXPECT_TRUE(QFileInfo::exists(User("xelofit_funcs.xml")));
  EXPECT_TRUE(QFileInfo::exists(User("instrument_def_kxn.xml")));
  EXPECT_FALSE(QFileInfo::exists(User("xeloWiz.xml")));
}

TEST_F(StoreTest, AFolderThatCannotBeMadeIsReported)
{
  // A plain file in the place of the parent folder makes creating the folder fail, whatever rights
  // the test runs with.
  WriteText(home.filePath(".xelofit"), "a file where the folder should be");
  PAdmin admin(Fixtures());
  EXPECT_FALSE(admin.isValid());
  // Each of the two loaders reports the copy it couldn't make and then the definitions it lacks.
  // No message about instrument files follows.
  EXPECT_EQ(sink.Texts(), (QStringList{QString("Couldn't create '%1'. Please check.").arg(User("xeloWiz.xml")),
                                       "Couldn't find xeloWiz.xml file.",
                                       QString("Couldn't create '%1'. Please check.").arg(User("xelofit_funcs.xml")),
                                       "Couldn't find any xelofit function definitions."}));
  EXPECT_EQ(sink.messages[1].kind, BoxKind::Warning);
  EXPECT_EQ(sink.messages[3].title, "FATAL ERROR");
}

TEST_F(StoreTest, WithoutDefinitionsTheStoreIsInvalid)
{
  PAdmin admin(NoBuiltin());
  EXPECT_FALSE(admin.isValid());
  // Three messages for each of the two files: the reader's own, the loader's with the path, and
  // the summary that the definitions are missing.
  ASSERT_EQ(sink.messages.size(), 6u) << sink.Texts().join("|").toStdString();
  EXPECT_TRUE(sink.messages[0].text.endsWith(" Line 1, column 0")) // the missing file, as a malformed one
      << sink.messages[0].text.toStdString();
  EXPECT_EQ(sink.messages[1].text, QString("Error parsing %1 file.").arg(User("xeloWiz.xml")));
  EXPECT_EQ(sink.messages[2].text, "Couldn't find xeloWiz.xml file.");
  EXPECT_EQ(sink.messages[4].text, QString("Error parsing %1 xelofit func file.").arg(User("xelofit_funcs.xml")));
  EXPECT_EQ(sink.messages[5].text, "Couldn't find any xelofit function definitions.");
  EXPECT_EQ(sink.messages[5].kind, BoxKind::Critical);
}

TEST_F(StoreTest, InstitutesWithoutFilesAreSkippedAndABrokenOneStopsTheLoading)
{
  // These two files are enough for a valid store. Having them in the working directory means that
  // whatever goes wrong below comes from the instrument files.
  WriteText(Work("xeloWiz.xml"), ReadText(Fixture("builtin/xeloWiz.xml")));
  WriteText(Work("xelofit_funcs.xml"), ReadText(Fixture("builtin/func_defs/xelofit_funcs.xml")));
  {
    PAdmin admin(NoBuiltin());
    // A missing instrument file is no error: the store is valid, just without institutes, and says
    // nothing.
    EXPECT_TRUE(admin.isValid());
    EXPECT_TRUE(admin.getInstituteList().isEmpty());
    EXPECT_TRUE(sink.messages.empty());
  }
  // triumf breaks off inside its second instrument: the first stays, isis
  // is not loaded
  WriteText(Work("instrument_def_triumf.xml"), "<i><institute>T</institute><instrument name=\"one\"/>"
                                               "<instrument name=\"two\"><beamline>x</beam");
  WriteText(Work("instrument_def_isis.xml"), "<i><institute>I</institute><instrument name=\"three\"/></i>");
  PAdmin admin(NoBuiltin());
  EXPECT_FALSE(admin.isValid());
  EXPECT_EQ(admin.getInstituteList(), QStringList{"T"});
  // An instrument enters the store only when its element is complete, so "two", cut off in the
  // middle, leaves no trace.
  EXPECT_EQ(admin.getInstrumentList("T"), QStringList{"one"});
  // One message comes from the reader and one from the loader. A third would mean that loading
  // went on after the broken file.
  ASSERT_EQ(sink.messages.size(), 2u);
  EXPECT_EQ(sink.messages[1].text, "Error parsing ./instrument_def_triumf.xml instrument def file.");
}

TEST_F(StoreTest, Lookups)
{
  PAdmin admin(Fixtures());
  ASSERT_TRUE(admin.isValid());
  EXPECT_NE(admin.getInstrument("KXN", "ALPHA"), nullptr); // the institute in any case
  EXPECT_EQ(admin.getInstrument("KXN", "alpha"), nullptr); // the instrument exactly
  // The list lookup compares the institute with case, unlike getInstrument just above: "KXN" gives
  // nothing although "kxn" has instruments.
  EXPECT_TRUE(admin.getInstrumentList("KXN").isEmpty());
  EXPECT_EQ(admin.getInstrument("other", "ALPHA"), nullptr);

  // One lookup serves both the full name and the abbreviation. An unknown word gives a definition
  // in its initial state, recognizable by the -1.
  EXPECT_EQ(admin.getXelofitFunc("sg").getName(), "simpleGss");
  EXPECT_EQ(admin.getXelofitFunc("simpleGss").getAbbrv(), "sg");
  EXPECT_EQ(admin.getXelofitFunc("nothing").getNoOfParam(), -1);
  const PXelofitFunc tf = admin.getXelofitFunc("tf");
  ASSERT_EQ(tf.getNoOfFuncParams(), 2);
  EXPECT_TRUE(tf.getFuncParam(0).isMap());  // "y"
  EXPECT_FALSE(tf.getFuncParam(1).isMap()); // "Yes" is no yes
  EXPECT_EQ(tf.getFuncParam(1).getValue(), 1.3555);

  ASSERT_EQ(admin.getTheoTemplates().size(), 1u);
  // A position outside the list gives an empty template, so callers needn't check the range first.
  EXPECT_EQ(admin.getTheoTemplate(-1).getPreDefName(), "");
  EXPECT_EQ(admin.getTheoTemplate(1).getNoOfParam(), 0);
  const PTheoTemplate t = admin.getTheoTemplate(0);
  // The file writes line breaks of a theory as a backslash and an n. The store passes these two
  // characters on as they are, so turning them into line breaks is left to whoever uses the
  // theory.
  EXPECT_EQ(t.getTheory(), "asymmetry 1\\nsimpleGss 2\\nTFieldCos map1 3");
  EXPECT_EQ(t.getMap(0).getName(), "Ph");
  ASSERT_EQ(t.getNoOfParam(), 3);
  // The three parameters cover the bound variants: the one at position 1 has only a lower bound,
  // the one at 2 an upper bound, the one at 0 no lower bound.
  EXPECT_EQ(t.getParam(1).getBoundLow(), "0");
  EXPECT_EQ(t.getParam(1).getBoundHigh(), "UnDef"); // empty boundHigh keeps the initial value
  EXPECT_EQ(t.getParam(2).getBoundHigh(), "2");
  EXPECT_EQ(t.getParam(0).getBoundLow(), "UnDef");

  const PInstrument* alpha = admin.getInstrument("kxn", "ALPHA");
  const PSetup* s = alpha->getTFSetup("Default");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->getBkgStartBin(), 50); // blanks around the two numbers
  EXPECT_EQ(s->getBkgEndBin(), 230);
  EXPECT_EQ(s->getNoOfLogicalDetectors(), 2);
  EXPECT_EQ(s->getAsymDetector(0)->getAlpha(), 1.05);
  EXPECT_NE(alpha->getZFSetup("Cryostat"), nullptr);
}

// Messages of a definition file, through the sink.
struct MessageCase {
  // Names the case in the failure trace; the instrument test also uses it to pick the expected
  // title.
  const char* what;
  // The faulty piece only; the tests put the surrounding elements around it.
  const char* xml;
  // The exact texts in the order they are sent; neither a missing nor an additional message
  // passes.
  QStringList messages;
};

TEST_F(StoreTest, FunctionFileMessages)
{
  // Attribute values equal to the initial ones can't be told from absent ones, which is why number
  // -1 and the name "UnDef" are reported as missing. Bounds come only as a pair, so five
  // attributes are wrong while four and six are accepted.
  const std::vector<MessageCase> cases = {
      {"theo_map with one attribute",
       "<theo_map no=\"1\"/>",
       {"theo_map should have 2 attributes, called 'no', and 'name', found 1"}},
      {"theo_map no text", "<theo_map no=\"x\" name=\"a\"/>", {"theo_map attribute 'no' is not a number (x)"}},
      {"theo_map no -1", "<theo_map no=\"-1\" name=\"a\"/>", {"found theo_map with missing attribute(s)"}},
      {"theo_map UnDef", "<theo_map no=\"2\" name=\"UnDef\"/>", {"found theo_map with missing attribute(s)"}},
      {"template_param with five",
       "<template_param no=\"1\" name=\"a\" value=\"1\" step=\"1\" boundLow=\"0\"/>",
       {"template_param should have 4 or 6 attributes, called\n'no', 'name', 'value', 'step', ['boundLow', "
        "'boundHigh'] found 5"}},
      {"template_param no",
       "<template_param no=\"n\" name=\"a\" value=\"1\" step=\"1\"/>",
       {"template_param attribute 'no' is not a number (n)"}},
      {"template_param value",
       "<template_param no=\"1\" name=\"a\" value=\"v\" step=\"1\"/>",
       {"template_param attribute 'value' is not a number (v)"}},
      {"template_param step",
       "<template_param no=\"1\" name=\"a\" value=\"1\" step=\"s\"/>",
       {"template_param attribute 'step' is not a number (s)"}},
  };
  for (const MessageCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A reader adds to the store it is given, so each case needs a new one, or the counts below
    // would include earlier templates.
    auto admin = EmptyStore();
    // The faulty element comes first and two good maps with the same number 5 follow. That shows
    // two things: reading goes on after the fault, and the first of two equal numbers wins.
    const QString xml = Xml("f.xml", QString("<f><theo_template><pre_def_name>T: x</pre_def_name>%1"
                                             "<theo_map no=\"5\" name=\"kept\"/><theo_map no=\"5\" name=\"dropped\"/>"
                                             "</theo_template></f>")
                                         .arg(c.xml));
    // The constructor reads the whole file, so store and sink are filled once this line is done.
    PFuncXMLParser parser(xml, admin.get(), sink);
    EXPECT_TRUE(parser.isValid()); // the element is dropped, the file read
    EXPECT_EQ(sink.Texts(), c.messages);
    for (const PRecord& m : sink.messages)
      EXPECT_EQ(m.title, "ERROR");
    ASSERT_EQ(admin->getTheoTemplates().size(), 1u);
    const PTheoTemplate t = admin->getTheoTemplate(0);
    EXPECT_EQ(t.getNoOfParam(), 0);
    ASSERT_EQ(t.getNoOfMap(), 1);
    EXPECT_EQ(t.getMap(0).getName(), "kept");
  }
}

TEST_F(StoreTest, InstrumentFileMessagesAndDroppedDetectors)
{
  // The last case gives two messages: the instrument is refused when it ends, and the missing
  // institute is noticed only at the end of the file.
  const std::vector<MessageCase> cases = {
      {"instrument without name",
       "<institute>K</institute><instrument><beamline>b</beamline></instrument>",
       {"instrument should have 1 attribute, called 'name', found 0"}},
      {"instrument before the institute",
       "<instrument name=\"early\"><beamline>b</beamline></instrument><institute>K</institute>",
       {"found instrument without institute set."}},
      {"detectors outside a setup",
       "<institute>K</institute><no_of_detectors>4</no_of_detectors>",
       {"setup object not found."}},
      {"detectors no number",
       "<institute>K</institute><instrument name=\"I\"><tf><no_of_detectors>four"
       "</no_of_detectors></tf></instrument>",
       {"Setup Error: No of Detectors = 'four', which is not an int."}},
      {"background of three",
       "<institute>K</institute><instrument name=\"I\"><tf><asym_bkg_range>1 2 3"
       "</asym_bkg_range></tf></instrument>",
       {"Found wrong Asymmetry background range: '1 2 3'"}},
      {"no institute",
       "<instrument name=\"I\"/>",
       {"found instrument without institute set.", "Didn't find any institute name in the instrument definitions."}},
  };
  for (const MessageCase& c : cases) {
    SCOPED_TRACE(c.what);
    auto admin = EmptyStore();
    PInstrumentDefXMLParser parser(Xml("i.xml", QString("<i>%1</i>").arg(c.xml)), admin.get(), sink);
    // Wrong content is reported and skipped but leaves the reader valid; malformed XML is what
    // makes it invalid.
    EXPECT_TRUE(parser.isValid());
    EXPECT_EQ(sink.Texts(), c.messages);
    EXPECT_EQ(sink.messages.back().title, QString(c.what) == "no institute" ? "FATAL ERROR" : "ERROR");
    // An instrument that came before its institute must not turn up in it later. For the other
    // cases this loop has nothing to object to.
    for (const QString& name : admin->getInstrumentList("K"))
      EXPECT_NE(name, "early");
  }

  // setups without a name or with two attributes are "Default"; bad lists
  // drop the detector silently
  auto admin = EmptyStore();
  // Detector lists need exactly one blank between numbers and none at the ends, so "1  2", " 1"
  // and "1 " drop their detectors. A logic_detector with two attributes is dropped too, but one
  // with four is kept. An asymmetry detector needs its five: the one with six goes, as does the
  // one whose alpha is no number.
  PInstrumentDefXMLParser parser(
      Xml("i.xml", "<i><institute>K</institute><instrument name=\"I\">"
                   "<tf><no_of_detectors> 3 </no_of_detectors>"
                   "<logic_detector name=\"ok\" rel_phase=\"90\" forward=\"1 2\"/>"
                   "<logic_detector name=\"double\" rel_phase=\"0\" forward=\"1  2\"/>"
                   "<logic_detector name=\"lead\" rel_phase=\"0\" forward=\" 1\"/>"
                   "<logic_detector name=\"trail\" rel_phase=\"0\" forward=\"1 \"/>"
                   "<logic_detector name=\"phase\" rel_phase=\"x\" forward=\"1\"/>"
                   "<logic_detector name=\"two\" forward=\"1\"/>"
                   "<logic_detector name=\"more\" rel_phase=\"45\" forward=\"3\" extra=\"y\"/>"
                   "<logic_asym_detector name=\"FB\" rel_phase=\"0\" forward=\"1\" backward=\"2\" alpha=\"0.9\"/>"
                   "<logic_asym_detector name=\"six\" rel_phase=\"0\" forward=\"1\" backward=\"2\" alpha=\"1\" x=\"\"/>"
                   "<logic_asym_detector name=\"alpha\" rel_phase=\"0\" forward=\"1\" backward=\"2\" alpha=\"a\"/>"
                   "</tf><tf name=\"a\" other=\"b\"/><zf name=\"Cryo\"/><lf/></instrument></i>"),
      admin.get(), sink);
  EXPECT_TRUE(sink.messages.empty()) << sink.Texts().join("|").toStdString();
  const PInstrument* in = admin->getInstrument("K", "I");
  ASSERT_NE(in, nullptr);
  // The tf element with two attributes still becomes a setup; only its name is not taken over, as
  // the next check shows.
  ASSERT_EQ(in->getTFSetups().size(), 2u);
  EXPECT_EQ(in->getTFSetups()[1].getName(), "Default");
  EXPECT_EQ(in->getZFSetups()[0].getName(), "Cryo");
  EXPECT_EQ(in->getLFSetups()[0].getName(), "Default");
  const PSetup& tf = in->getTFSetups()[0];
  // Blanks around this number are allowed, unlike those around the detector lists.
  EXPECT_EQ(tf.getNoOfDetectors(), 3);
  ASSERT_EQ(tf.getNoOfLogicalDetectors(), 2);
  EXPECT_EQ(tf.getDetector(0)->getName(), "ok");
  EXPECT_EQ(tf.getDetector(0)->getForwards(), (QList<int>{1, 2}));
  EXPECT_EQ(tf.getDetector(0)->getRelPhase(), 90.0);
  // Dropped detectors leave no gap: "more" is the seventh in the file but stands at position 1.
  EXPECT_EQ(tf.getDetector(1)->getName(), "more");
  ASSERT_EQ(tf.getNoOfLogicalAsymDetectors(), 1);
  EXPECT_EQ(tf.getAsymDetector(0)->getBackwards(), QList<int>{2});
  EXPECT_EQ(tf.getAsymDetector(0)->getAlpha(), 0.9);
}

TEST_F(StoreTest, MalformedXmlNamesTheLineAndKeepsWhatWasComplete)
{
  auto admin = EmptyStore();
  PFuncXMLParser parser(Xml("f.xml", "<f>\n<func><name>first</name></func>\n<func><name>second</name></fun>\n</f>"),
                        admin.get(), sink);
  EXPECT_FALSE(parser.isValid());
  ASSERT_EQ(sink.messages.size(), 1u);
  EXPECT_EQ(sink.messages[0].title, "ERROR");
  // The closing tag fun doesn't match func. The column is the end of that tag: 6 + 6 + 6 + 7 + 6 =
  // 31 characters for the pieces of the third line.
  EXPECT_TRUE(sink.messages[0].text.endsWith(" Line 3, column 31")) << sink.messages[0].text.toStdString();
  // The first function was closed before the fault and is kept; the second was still open and is
  // not.
  ASSERT_EQ(admin->getXelofitFuncs().size(), 1u);
  EXPECT_EQ(admin->getXelofitFuncs()[0].getName(), "first");

  // the defaults of a broken file are not taken
  sink.messages.clear();
  PXeloWizDefaultXMLParser defaults(Xml("d.xml", "<d><institute>kxn</institute><fit_type>x</d>"), admin.get(), sink);
  EXPECT_FALSE(defaults.isValid());
  // The institute element was complete, but the defaults are handed over only when the whole file
  // has been read without error. This differs from the function reader, which keeps complete
  // entries.
  EXPECT_EQ(admin->getDefaultInstitute(), "UnDef");
  EXPECT_EQ(sink.messages.size(), 1u);
}

TEST_F(StoreTest, TextsComeBackUnchangedAlsoWithEntities)
{
  auto admin = EmptyStore();
  // The text has entities at several places, and the parts around them must come back as one
  // string. The double blank and the blank at the end of the theory are there to show that nothing
  // is trimmed.
  PFuncXMLParser parser(Xml("f.xml", "<f><theo_template><pre_def_name>T: a &amp; b &lt;c&gt;</pre_def_name>"
                                     "<theory>asymmetry 1\\n  simpleGss 2 </theory>"
                                     "<theo_fun>fun1 = par1 &lt; 2</theo_fun></theo_template></f>"),
                        admin.get(), sink);
  ASSERT_TRUE(parser.isValid());
  const PTheoTemplate t = admin->getTheoTemplate(0);
  EXPECT_EQ(t.getPreDefName(), "T: a & b <c>");
  EXPECT_EQ(t.getTheory(), "asymmetry 1\\n  simpleGss 2 ");
  EXPECT_EQ(t.getFunc(0), "fun1 = par1 < 2");
  // One element must give one function, even though its text contains an entity.
  EXPECT_EQ(t.getNoOfFunc(), 1);
}

// The listing goes to the toolkit's information messages.
QStringList gDump;
// Qt takes a plain function as message handler, with no object to go with it, so the lines are
// collected in a global list. Messages of other kinds are left out.
void Collect(QtMsgType type, const QMessageLogContext&, const QString& message)
{
  if (type == QtInfoMsg)
    gDump << message;
}

// Returns the lines of one listing. The list is emptied first, so each call gives its own lines
// only.
QStringList Dump(const PAdmin& admin, int level)
{
  gDump.clear();
  QtMessageHandler old = qInstallMessageHandler(Collect);
  admin.dump(level);
  // The handler applies to the whole process. Without putting the old one back, messages of later
  // tests would end up in the list and not be shown.
  qInstallMessageHandler(old);
  return gDump;
}

TEST_F(StoreTest, DumpLevels)
{
  PAdmin admin(Fixtures());
  // The level selects what is listed, not how much: a negative one gives nothing, 1 the functions,
  // while 0 and 2 both give the instruments.
  EXPECT_TRUE(Dump(admin, -1).isEmpty());
  const QStringList instruments = Dump(admin, 0);
  EXPECT_EQ(Dump(admin, 2), instruments);
  EXPECT_TRUE(instruments.contains("debug> Institute:  \"kxn\"")) << instruments.join("\n").toStdString();
  // Whole lines are compared, so quotes, blanks and spelling count. The quotes come from Qt's
  // debug output of strings, and each number of a detector list is followed by a semicolon.
  EXPECT_TRUE(instruments.contains("debug>   detector :  \"Back\" ,  180 °,  \"2;\""));
  EXPECT_TRUE(instruments.contains("debug>   detectorAsym :  \"FB\" ,  0 °,  \"1;\" / \"2;\" , alpha= 1.05"));
  EXPECT_TRUE(instruments.contains("debug> ZF setup, name:  \"Cryostat\""));
  const QStringList funcs = Dump(admin, 1);
  EXPECT_EQ(funcs.first(), "debug> +-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-");
  EXPECT_TRUE(funcs.contains("debug>  2 :  \"TFieldCos\"  /  \"tf\"")) << funcs.join("\n").toStdString();
  EXPECT_TRUE(funcs.contains("deubg>  2 : no of Parameters:  2"));
  // The number after the slash is the parameter's position counted from 0, so 1 is the second
  // parameter of TFieldCos.
  EXPECT_TRUE(funcs.contains("debug>  2 / 1 : param name:  \"Freq\" , val:  1.3555"));
}

// The built-in function definitions name the suite's theory functions as
// the fit reads them: every function of a fixed number of parameters, with
// its abbreviation and that number.
TEST_F(StoreTest, BuiltinFunctionsAreTheFitsTheoryFunctions)
{
  // No sink is passed here, so messages take the default way and are read back from the recorded
  // dialogs.
  PAdmin admin; // the program's own built-in defaults
  ASSERT_TRUE(admin.isValid()) << MessageTexts().join("|").toStdString();
  const std::vector<PXelofitFunc> funcs = admin.getXelofitFuncs();
  // Counts the functions the definitions must contain. Together with the lookups in the loop, the
  // comparison of sizes at the end also rules out additional or repeated definitions.
  size_t fixed = 0;
  for (const PTheoDataBase& e : fgTheoDataBase) {
    if (e.fNoOfParam == 0)
      continue; // polynom and userFcn take any number
    ++fixed;
    const PXelofitFunc f = admin.getXelofitFunc(e.fName);
    EXPECT_EQ(f.getName(), e.fName);
    EXPECT_EQ(f.getAbbrv(), e.fAbbrev) << e.fName;
    EXPECT_EQ(f.getNoOfParam(), static_cast<int>(e.fNoOfParam)) << e.fName;
    // The declared number and the parameters really listed are separate entries in the file and
    // could drift apart when one of them is edited.
    EXPECT_EQ(f.getNoOfFuncParams(), f.getNoOfParam()) << e.fName;
  }
  EXPECT_EQ(funcs.size(), fixed);
  // the built-in instruments are offered by the first page's defaults
  EXPECT_TRUE(admin.getInstrumentList(admin.getDefaultInstitute()).contains(admin.getDefaultInstrument()));
  // This prefix is part of the name shown for a template, and the page tests choose an entry by
  // the full text, such as "T: TF field in Gauss".
  for (const PTheoTemplate& t : admin.getTheoTemplates())
    EXPECT_TRUE(t.getPreDefName().startsWith("T: ")) << t.getPreDefName().toStdString();
}

} // namespace
