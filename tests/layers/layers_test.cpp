// scripts/check-layers.sh on small trees that keep or leave the layers, and
// on the repository itself; the build's bin folder holds the suite only.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../programs/ProcessUtil.h"

namespace
{

namespace fs = std::filesystem;

// One file of a test tree: its path below the root of the tree, and the text to write or, if the
// file is already there, to add.
struct File {
  std::string path, text;
};

// A tree that keeps its layers: a core header and a private one, a platform
// layer with its developer tool, a format library, a plug-in, a library of
// several programs and programs (two with a header of the same name), each
// using only what lies below it; includes in comments do not count.
const std::vector<File> kClean = {
    {"src/include/PTheory.h", "#pragma once\n"},
    {"src/classes/yfl/PYflReadUtil.h", "#pragma once\n"},
    {"src/classes/yfl/PYflHandler.cpp", "#include \"PTheory.h\"\n#include \"PYflReadUtil.h\"\n"},
    {"src/platform/canvas/PCanvas.h", "#pragma once\n#include <QWidget>\n"},
    {"src/platform/canvas/PCanvas.cpp", "#include \"PCanvas.h\"\n#include \"fileio/AtomicFile.h\"\n"},
    {"src/platform/canvas/CMakeLists.txt", "# drawn without the core\nadd_library(xelo_canvas SHARED PCanvas.cpp)\n"
                                           "target_link_libraries(xelo_canvas PRIVATE xelo_fileio)\n"},
    {"src/platform/rootio/tools/rootdump.cpp", "int main() { return 0; }\n"},
    {"src/platform/rootio/CMakeLists.txt",
     "add_executable(xelo_rootdump tools/rootdump.cpp)\n"
     "set_target_properties(xelo_rootdump PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${XELO_TOOL_BIN_DIR})\n"},
    {"src/formats/kxn_bin/CMakeLists.txt", "add_library(Class_XeLO_KXN SHARED k.cpp)\n"},
    {"src/programs/xelofit/xelofit.cpp", "#include \"PTheory.h\"\nint main(int, char**) { return 0; }\n"},
    {"src/programs/xelofit/CMakeLists.txt", "add_executable(xelofit xelofit.cpp)\n"},
    {"src/libs/datatools/PRunPeek.cpp", "#include \"PTheory.h\"\n"},
    {"src/include/PXeloTypes.h", "#pragma once\n"},
    {"src/classes/yfl/PYflHandlerChecks.cpp",
     "// #include \"PXeloCanvas.h\"\n/* #include \"PveskGui.h\"\n#include \"PveskAdmin.h\" */\n"},
    {"src/platform/rootio/TFile.h", "#pragma once\n"},
    {"src/formats/XeloRoot/TXeloRunHeader.h", "#pragma once\n#include \"rootio/TFile.h\"\n"},
    {"src/formats/XeloRoot/TXeloRunHeader.cpp", "#include \"TXeloRunHeader.h\"\n"},
    {"src/plugins/libtorvane/PSkewedLorentzian.h", "#pragma once\n#include \"PTheory.h\"\n"},
    {"src/libs/vesk/PveskAdmin.h", "#pragma once\n#include \"PXeloTypes.h\"\n#include \"TXeloRunHeader.h\"\n"},
    {"src/libs/vesk/PveskAdmin.cpp", "#include \"PveskAdmin.h\"\n"},
    {"src/libs/vesk/CMakeLists.txt", "add_library(vesk_core STATIC PveskAdmin.cpp)\n"
                                     "target_link_libraries(vesk_core PUBLIC PXelo xelo_canvas)\n"},
    {"src/programs/xeloview/PXeloCanvas.h", "#pragma once\n#include \"PCanvas.h\"\n"},
    {"src/programs/vesk/PveskGui.h", "#pragma once\n#include \"PveskAdmin.h\"\n#include <PSkewedLorentzian.h>\n"},
    {"src/programs/xeloWiz/PXeloWiz.h", "#pragma once\n#include \"PAdmin.h\"\n"},
    {"src/programs/xeloWiz/PAdmin.h", "#pragma once\n"},
    {"src/programs/xeloedit/PAdmin.h", "#pragma once\n"},
    {"src/programs/xeloedit/PAdmin.cpp", "#include \"PAdmin.h\"\n#include \"PveskAdmin.h\"\n"},
    {"src/programs/xeloedit/CMakeLists.txt",
     "add_library(xeloedit_core STATIC PAdmin.cpp)\ntarget_link_libraries(xeloedit_core PUBLIC vesk_core\n  PXelo)\n"},
};

// Builds a tree in a temporary folder from kClean and the extra files and returns its root. The
// caller removes it. As the files are opened for appending, a folder that still held an earlier
// tree would get each text twice.
std::string MakeTree(const std::string& name, const std::vector<File>& extra)
{
  const std::string root = proc::TempDir("layers_" + name);
  // an extra file is appended to the clean one of its name
  for (const auto& list : {kClean, extra})
    for (const auto& f : list) {
      const fs::path p = fs::path(root) / f.path;
      // An ofstream does not create folders, and without this the file would silently not be
      // written.
      fs::create_directories(p.parent_path());
      // Appending keeps the allowed lines of a clean file next to the added one, so the script has
      // to find the one bad include among good ones. This relies on the clean texts ending in a
      // newline; otherwise the added text would join their last line. The temporary stream is
      // closed at the end of the statement, so the text is on disk before the script runs.
      std::ofstream(p, std::ios::app) << f.text;
    }
  return root;
}

TEST(CheckLayers, TreesThatKeepOrLeaveTheLayers)
{
  // One run of the script: the files added to the clean tree, the exit code and a part of the
  // output. The first case adds nothing and shows that the clean tree passes, so a failure in a
  // later case comes from its extra files.
  struct Case {
    const char* name;
    std::vector<File> extra;
    int rc;
    // Searched for anywhere in the output, so it may be the start of a line, as "src/external: "
    // is. That case adds an empty file: the folder alone is enough to be refused.
    const char* message; // the line that names the fault
  };
  // Several cases test how the script reads, not just which layer is used. Blanks around the # and
  // angle brackets still make an include, as does one behind a closed comment, while includes
  // inside comments in kClean do not count. Other.h does not exist in the tree, so the relative
  // path alone decides. PAdmin.h belongs to two programs: xeloedit may include its own, but
  // xeloStep has none and is told about the one in xeloWiz. A link command may run over two lines,
  // and a library such as xeloedit_core stands for the program whose folder defines it.
  const Case cases[] = {
      {"clean", {}, 0, "every program in src/programs/<program>"},
      {"core header",
       {{"src/platform/canvas/PCanvasStyle.cpp", "#include <vector>\n#include \"PTheory.h\"\n"}},
       1,
       "src/platform/canvas/PCanvasStyle.cpp: includes the core header PTheory.h"},
      {"private core header",
       {{"src/platform/xml/Sax.h", "  #  include <PYflReadUtil.h>\n"}},
       1,
       "src/platform/xml/Sax.h: includes the core header PYflReadUtil.h"},
      {"core header by a relative path",
       {{"src/platform/mud/Mud.cpp", "#include \"../../classes/yfl/Other.h\"\n"}},
       1,
       "src/platform/mud/Mud.cpp: includes the core header ../../classes/yfl/Other.h"},
      {"a platform layer links the core",
       {{"src/platform/drawseam/CMakeLists.txt", "add_library(xelo_drawseam SHARED a.cpp)\n"
                                                 "target_link_libraries(xelo_drawseam PRIVATE PXelo)\n"}},
       1,
       "src/platform/drawseam/CMakeLists.txt: links or names the core"},
      {"a program outside src/programs",
       {{"src/xeloview/CMakeLists.txt", "add_executable(xeloview xeloview.cpp)\n"}},
       1,
       "src/xeloview/CMakeLists.txt: the program xeloview is not in src/programs/xeloview/"},
      {"a program in another program's folder",
       {{"src/programs/xeloedit/CMakeLists.txt", "add_executable(xeloedit main.cpp)\nadd_executable(vesk v.cpp)\n"}},
       1,
       "src/programs/xeloedit/CMakeLists.txt: the program vesk is not in src/programs/vesk/"},
      {"a tool of a layer without the tools folder",
       {{"src/platform/minuit2/CMakeLists.txt", "add_executable(mn2_driver tools/d.cxx)\n"}},
       1,
       "src/platform/minuit2/CMakeLists.txt: the program mn2_driver is not in src/programs/mn2_driver/"},
      {"a main in a library",
       {{"src/libs/datatools/peek.cpp", "int main()\n{\n}\n"}},
       1,
       "src/libs/datatools/peek.cpp: a main() outside a program folder"},
      {"src/external again", {{"src/external/libtorvane/CMakeLists.txt", ""}}, 1, "src/external: "},
      // each folder uses only the layers below it
      {"core uses a program",
       {{"src/classes/yfl/PYflHandler.cpp", "#include \"PXeloCanvas.h\"\n"}},
       1,
       "src/classes/yfl/PYflHandler.cpp: includes the program xeloview header PXeloCanvas.h"},
      {"core uses a library of programs",
       {{"src/classes/yfl/PYflHandler.cpp", "#include \"PveskAdmin.h\"\n"}},
       1,
       "src/classes/yfl/PYflHandler.cpp: includes the library vesk header PveskAdmin.h"},
      {"core uses a plug-in",
       {{"src/classes/yfl/PYflHandler.cpp", "#include \"PSkewedLorentzian.h\"\n"}},
       1,
       "src/classes/yfl/PYflHandler.cpp: includes the plug-in libtorvane header PSkewedLorentzian.h"},
      {"a format library uses the core",
       {{"src/formats/XeloRoot/TXeloRunHeader.cpp", "#include \"PXeloTypes.h\"\n"}},
       1,
       "src/formats/XeloRoot/TXeloRunHeader.cpp: includes the core header PXeloTypes.h"},
      {"a library of programs uses a program",
       {{"src/libs/vesk/PveskAdmin.cpp", "#include \"PveskGui.h\"\n"}},
       1,
       "src/libs/vesk/PveskAdmin.cpp: includes the program vesk header PveskGui.h"},
      {"a program uses another by a relative path",
       {{"src/programs/xeloedit/PAdmin.cpp", "#include \"../xeloWiz/PXeloWiz.h\"\n"}},
       1,
       "src/programs/xeloedit/PAdmin.cpp: includes the program xeloWiz header ../xeloWiz/PXeloWiz.h"},
      {"a program uses another by name, behind a comment",
       {{"src/programs/xeloedit/PAdmin.cpp", "/* the wizard */ #include <PXeloWiz.h>\n"}},
       1,
       "src/programs/xeloedit/PAdmin.cpp: includes the program xeloWiz header PXeloWiz.h"},
      {"a header that two other programs have",
       {{"src/programs/xeloStep/PXeloStep.cpp", "#include \"PAdmin.h\"\n"}},
       1,
       "src/programs/xeloStep/PXeloStep.cpp: includes the program xeloWiz header PAdmin.h"},
      {"a library of programs uses another",
       {{"src/libs/datatools/PRunPeek.cpp", "#include \"PveskAdmin.h\"\n"}},
       1,
       "src/libs/datatools/PRunPeek.cpp: includes the library vesk header PveskAdmin.h"},
      {"a platform layer uses a program",
       {{"src/platform/canvas/PCanvas.cpp", "#include \"PXeloCanvas.h\"\n"}},
       1,
       "src/platform/canvas/PCanvas.cpp: includes the program xeloview header PXeloCanvas.h"},
      {"a platform layer uses a library of programs",
       {{"src/platform/canvas/PCanvas.cpp", "#include \"PveskAdmin.h\"\n"}},
       1,
       "src/platform/canvas/PCanvas.cpp: includes the library vesk header PveskAdmin.h"},
      {"a platform layer uses a format library",
       {{"src/platform/canvas/PCanvas.cpp", "#include \"TXeloRunHeader.h\"\n"}},
       1,
       "src/platform/canvas/PCanvas.cpp: includes the format library XeloRoot header TXeloRunHeader.h"},
      {"a platform layer links a library of programs",
       {{"src/platform/canvas/CMakeLists.txt", "target_link_libraries(xelo_canvas PRIVATE vesk_core)\n"}},
       1,
       "src/platform/canvas/CMakeLists.txt: links or names the library vesk"},
      {"a library of programs links a program's library over two lines",
       {{"src/libs/vesk/CMakeLists.txt", "target_link_libraries(vesk_core\n  PRIVATE xeloedit_core)\n"}},
       1,
       "src/libs/vesk/CMakeLists.txt: links or names the program xeloedit"},
      {"a format library names a program's folder",
       {{"src/formats/XeloRoot/CMakeLists.txt",
         "target_include_directories(TXeloRunHeader PRIVATE ${PROJECT_SOURCE_DIR}/src/programs/xeloview)\n"}},
       1,
       "src/formats/XeloRoot/CMakeLists.txt: links or names the program xeloview"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string root = MakeTree(c.name, c.extra);
    std::string out;
    // The script gets the tree as its argument and also runs inside it. The output is collected
    // for the checks below and printed if one of them fails.
    EXPECT_EQ(proc::Run({"/bin/bash", CHECK_LAYERS_SH, root}, root, &out), c.rc) << out;
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
    // A refusal prints two lines: the one that names the fault and one more. A third would mean
    // that the added file breaks another rule too, or that one fault is reported twice, so a new
    // case should break one rule only.
    if (c.rc != 0) { // only the fault is named
      EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 2) << out;
    }
    // Trees are removed one by one, so they do not pile up over the cases and the next run starts
    // from an empty place.
    fs::remove_all(root);
  }
}

// Runs the same script on the real sources, from an unrelated working folder, so the result
// depends on the argument and not on where the test is started. If this fails, the output names
// the file to look at.
TEST(CheckLayers, TheRepositoryKeepsItsLayers)
{
  std::string out;
  EXPECT_EQ(proc::Run({"/bin/bash", CHECK_LAYERS_SH, XELO_SOURCE_DIR}, testing::TempDir(), &out), 0) << out;
}

// Compares the bin folder of the build with the folders in src/programs by name: whatever lies in
// bin must have a program folder called the same. Developer tools and test programs have none, so
// they must be written elsewhere.
TEST(BuildTree, BinHoldsTheProgramsOfTheSuiteOnly)
{
  std::vector<std::string> strangers;
  bool xelofit = false;
  // Looks at the top level of the folder and does not go down into subfolders. If the folder is
  // missing, the iterator throws and gtest reports that as a failure.
  for (const auto& e : fs::directory_iterator(SUITE_BIN_DIR)) {
    const std::string name = e.path().filename().string();
    // Notes that one known program was seen. An empty bin folder has no strangers and would
    // otherwise pass.
    xelofit = xelofit || name == "xelofit";
    if (!fs::is_directory(fs::path(XELO_SOURCE_DIR) / "src/programs" / name))
      strangers.push_back(name);
  }
  EXPECT_TRUE(xelofit);
  // gtest evaluates the streamed message only when the check fails, so front() is not called on an
  // empty vector.
  EXPECT_TRUE(strangers.empty()) << strangers.size() << " not of the suite, e.g. " << strangers.front();
  // The running test must not lie in bin itself. /proc/self/exe is the Linux link to the running
  // program; canonical() resolves links and relative parts on both sides, so two spellings of one
  // folder compare as equal.
  EXPECT_NE(fs::canonical("/proc/self/exe").parent_path(), fs::canonical(SUITE_BIN_DIR));
}

} // namespace
