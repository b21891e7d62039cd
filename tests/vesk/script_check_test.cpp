// Script reading (comments, white space) and the pre-check of every command
// with its message, frame and code.
#include "PveskScriptCheck.h"
#include "VeskTestUtil.h"

using namespace vesktest;

namespace
{

// The lines passed in must end with a newline, because the closing row of stars follows them
// directly. The leading empty line belongs to this frame. The messages for an unknown command and
// for missing data have none, so the table below writes those out in full.
std::string FrameA(const std::string& lines)
{
  return "\n****************\n" + lines + "****************\n";
}

// Takes the help text from the code under test instead of a copy, so the command table only checks
// that help was printed. Its wording is checked in the HelpText test. The lambda returns 0 just to
// give Capture a value.
std::string Help()
{
  return Capture([] {
           vesk_script_syntax();
           return 0;
         })
      .out;
}

} // namespace

TEST(VeskScriptRead, CommentsAndWhiteSpace)
{
  WorkDir dir("read");
  // Several rules are packed into this text. A comment mark ends a line wherever it stands, even
  // inside a path, so "savePath $HOME//plots" is read as "savePath $HOME". Runs of blanks shrink
  // to one and outer blanks go. Lines left empty are dropped.
  Spit(dir / "s.vsk", "   \n   # note\nload a.db # the best\nsavePath $HOME//plots\nload   my    file.db\n"
                      "\t% comment\n// c\nselectAll \nx dataT % trailing\nvar v = 1 // two\n");
  // The list starts with an entry to show that reading appends to it and does not clear it first.
  QStringList lines{"kept"};
  EXPECT_EQ(vesk_script_read((dir / "s.vsk").c_str(), lines), 0);
  EXPECT_EQ(lines, (QStringList{"kept", "load a.db", "savePath $HOME", "load my file.db", "selectAll", "x dataT",
                                "var v = 1"}));
  // A file that cannot be opened gives -1, and the message on the error stream names the full
  // path.
  const Output o = Capture([&] { return vesk_script_read((dir / "none.vsk").c_str(), lines); });
  EXPECT_EQ(o.rc, -1);
  EXPECT_EQ(o.err, "\n*********\n**ERROR** couldn't open '" + dir / "none.vsk" + "'.\n*********\n");
}

TEST(VeskScriptCheck, CommandTable)
{
  // A null value stands for a variable that is not set, in contrast to the next one, which is set
  // but empty. The check reports both with the same message and code -2.
  EnvVar unset("VESK_NOT_SET", nullptr);
  EnvVar empty("VESK_EMPTY", "");
  EnvVar set("VESK_SET", "/data");
  // Shared by the col cases. The check prints this syntax line for a wrong word count (-1), for a
  // wrong separator (-2) and for an index that is not a number (-2).
  const std::string colSyntax = "   col <nn> : <var_name>. Where <nn> is the collection index, and <var_name> the "
                                "variable name to be linked.\n";
  struct Case {
    QStringList lines;
    int code;
    std::string err;
    bool help; // the help text on standard output
  };
  // A code has a meaning only together with its command: -3 is an unknown command, but also a
  // collection index out of range. Order inside a script counts too. "col 0 : x" before the load
  // fails because no collection is present at that point, and before "var x" it fails with -5.
  // Extensions are compared without regard to case, so fig.PDF and m.c pass. A plot name without a
  // dot is reported with the whole command in place of the extension.
  const Case cases[] = {
      {{"loadPath"}, -1, FrameA("**SYNTAX ERROR** found 'loadPath'. <path> is missing.\n"), false},
      {{"loadPath $VESK_NOT_SET/data", "load a.db"},
       -2,
       FrameA("**SYNTAX ERROR** found in command 'loadPath $VESK_NOT_SET/data' an empty bash variable "
              "'$VESK_NOT_SET'.\n"),
       false},
      {{"loadPath /x/$VESK_EMPTY", "load a.db"},
       -2,
       FrameA("**SYNTAX ERROR** found in command 'loadPath /x/$VESK_EMPTY' an empty bash variable '$VESK_EMPTY'.\n"),
       false},
      // plots and macros land below the save path: its variables must be set too
      {{"load a.db", "savePath $VESK_NOT_SET/data"},
       -2,
       FrameA("**SYNTAX ERROR** found in command 'savePath $VESK_NOT_SET/data' an empty bash variable "
              "'$VESK_NOT_SET'.\n"),
       false},
      {{"load"}, -1, FrameA("**SYNTAX ERROR** found 'load'. At least one collection file name is expected.\n"), false},
      {{"load a.db", "x"}, -1, FrameA("**SYNTAX ERROR** found 'x'. Only one variable name is accepted.\n"), false},
      {{"load a.db", "x a b"},
       -1,
       FrameA("**SYNTAX ERROR** found 'x a b'. Only one variable name is accepted.\n"),
       false},
      {{"load a.db", "y"}, -1, FrameA("**SYNTAX ERROR** found 'y'. At least one variable name is needed.\n"), false},
      {{"load a.db", "select a b"},
       -1,
       FrameA("**SYNTAX ERROR** found 'select a b'. Only one row-number of collection name is accepted.\n"),
       false},
      {{"load a.db", "select"},
       -3,
       "*********\n**ERROR** found unrecognized script command: 'select'.\n*********\n",
       true},
      {{"load a.db", "selectAll 1"},
       -1,
       FrameA("**SYNTAX ERROR** found 'selectAll 1'. selectAll doesn't accept any options.\n"),
       false},
      {{"load a.db", "savePath a b"},
       -1,
       FrameA("**SYNTAX ERROR** found 'savePath a b'. Only one save path is accepted.\n"),
       false},
      {{"load a.db", "plot a b.pdf"},
       -1,
       FrameA("**SYNTAX ERROR** found 'plot a b.pdf'. Only one file name is accepted.\n"),
       false},
      {{"load a.db", "plot fig"},
       -2,
       FrameA("**SYNTAX ERROR** found extension plot fig in 'plot fig' which is not supported.\n"
              "   Currently only: pdf, jpg, png, svg, and gif are supported.\n"),
       false},
      {{"load a.db", "plot fig.eps"},
       -2,
       FrameA("**SYNTAX ERROR** found extension eps in 'plot fig.eps' which is not supported.\n"
              "   Currently only: pdf, jpg, png, svg, and gif are supported.\n"),
       false},
      {{"load a.db", "macro"}, -1, FrameA("**SYNTAX ERROR** found 'macro'. Only one file name is accepted.\n"), false},
      {{"load a.db", "macro m.cpp"},
       -2,
       FrameA("**SYNTAX ERROR** found extension cpp in 'macro m.cpp' which is not supported.\n"
              "   Currently only: C are supported.\n"),
       false},
      {{"load a.db", "var"}, -1, FrameA("**SYNTAX ERROR** found 'var'.\n   Illegal variable definition.\n"), false},
      {{"load a.db", "var x = 1", "col 0 x"},
       -1,
       FrameA("**SYNTAX ERROR** found 'col 0 x'. Syntax for variable "
              "collection linking is:\n" +
              colSyntax),
       false},
      {{"load a.db", "var x = 1", "col 0 = x"},
       -2,
       FrameA("**SYNTAX ERROR** found 'col 0 = x'. Syntax for variable collection linking is:\n" + colSyntax),
       false},
      {{"load a.db", "var x = 1", "col a : x"},
       -2,
       FrameA("**SYNTAX ERROR** found 'col a : x'. Syntax for variable collection linking is:\n" + colSyntax +
              "   collection index is not a number here!\n"),
       false},
      {{"var x = 1", "col 0 : x", "load a.db"},
       -3,
       FrameA("**SYNTAX ERROR** in 'col 0 : x'.\n   Requested collection '0' is out-of-range.\n   Only 0 or present.\n"
              "   Collection indexing starts at 0, not 1.\n"),
       false},
      {{"load a.db", "var x = 1", "col -1 : x"},
       -3,
       FrameA("**SYNTAX ERROR** in 'col -1 : x'.\n   Requested collection '-1' is out-of-range.\n"
              "   Only 1 or present.\n   Collection indexing starts at 0, not 1.\n"),
       false},
      {{"load a.db", "var x = 1", "var xErr = 0.1", "col 0 : xErr"},
       -4,
       FrameA("**SYNTAX ERROR** in 'col 0 : xErr'.\n  Only variables can be linked, NOT error variables.\n"
              "  Error variables are linked implicitly.\n"),
       false},
      {{"load a.db", "col 0 : x", "var x = 1"},
       -5,
       FrameA("**SYNTAX ERROR** in 'col 0 : x'.\n  Variable to be linked not defined yet.\n"),
       false},
      {{"x dataT"}, -4, "****************\n**SYNTAX ERROR** no data loaded.\n****************\n", true},
      {{"load a.db", "frobnicate"},
       -3,
       "*********\n**ERROR** found unrecognized script command: 'frobnicate'.\n*********\n",
       true},
      // passing scripts
      {{}, 0, "", false},
      {{"loadPath $VESK_SET/x", "load a.db", "savePath $VESK_SET", "selectAll", "select 1", "x dataT", "y a b",
        "plot fig.PDF", "plot f.jpg", "macro m.C", "macro m.c", "norm extra words", "var x = 1", "col 0 : x"},
       0,
       "",
       false},
      {{"load a.db", "var x = 1", "var xErr = 0.1", "var y = 2", "col 0 : y"},
       0,
       "****************\n**  WARNING   **\n****************\n  Found unlinked variable : x\n****************\n",
       false},
  };
  // Captured once before the loop, since the same text is compared for each case that prints help.
  const std::string help = Help();
  for (const Case& c : cases) {
    // Names the script in a failure report, as the loop body is the same for all cases.
    SCOPED_TRACE(c.lines.join(" | ").toStdString());
    const Output o = Capture([&] { return vesk_script_syntax_check(c.lines); });
    EXPECT_EQ(o.rc, c.code);
    // The error text is compared for passing scripts as well. In the last case x is never linked,
    // which gives a warning but code 0. The warning names x alone, not xErr, because error
    // variables are linked implicitly.
    EXPECT_EQ(o.err, c.err);
    // A case without help must leave standard output empty.
    EXPECT_EQ(o.out, c.help ? help : std::string());
  }
}

TEST(VeskScriptCheck, HelpText)
{
  const std::string help = Help();
  // Searching backwards from position 0 can match only at the start, so a result of 0 means that
  // the text begins with these lines.
  EXPECT_EQ(help.rfind("\nSCRIPT COMMANDS:\n   Lines starting with '#', '%', or '//' are comments and will be "
                       "ignored.\n",
                       0),
            0u);
  EXPECT_NE(help.find("   col <nn> : <var_name>   : links <var_name> to the collection <nn>, where\n"),
            std::string::npos);
  // Pins the length of the text: a command line added to the help or removed from it has to be
  // matched here.
  EXPECT_EQ(std::count(help.begin(), help.end(), '\n'), 32);
  // The text closes with a full stop, the end of that line and one empty line.
  EXPECT_EQ(help.substr(help.size() - 3), ".\n\n");
}
