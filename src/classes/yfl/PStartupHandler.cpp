// Finding, writing and reading the startup file "xelofit_startup.xml".
#include "PStartupHandler.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iostream>

#include <sys/stat.h>

#include "PColorRegistry.h"
#include "PFileUtil.h"
#include "StrUtil.h"

namespace
{

const char* const kStartupFileName = "xelofit_startup.xml";

// The data directories of the default file and of CheckLists.
const char* const kDefaultDataPaths[] = {"/data/xelo/psi/bin",  "/data/xelo/psi/mdu",    "/data/xelo/psi/lem",
                                         "/data/xelo/psi/gps",  "/data/xelo/psi/dolly",  "/data/xelo/psi/gpd",
                                         "/data/xelo/psi/hifi", "/data/xelo/triumf/mud", "/data/xelo/isis/nexus"};

// The same numbers in the same order as the marker_list in kDefaultFileTail. Change both together,
// or a startup file without markers will give other markers than the written default file.
const int kDefaultMarkers[] = {24, 25, 26, 27, 28, 29, 30, 20, 21, 22, 23, 2, 3, 5};

// The built-in colours of CheckLists (not quite those of the default file).
const int kDefaultColors[][3] = {{0, 0, 0},     {255, 0, 0},   {0, 255, 0},   {0, 0, 255},   {255, 0, 255},
                                 {0, 255, 255}, {156, 0, 255}, {99, 101, 49}, {49, 101, 49}, {156, 48, 0}};

// WriteDefaultStartupFile puts one data_path element per entry of kDefaultDataPaths between this
// head and the tail, so the paths exist in one place only.
const char* const kDefaultFileHead[] = {
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
    "<xelofit xmlns=\"https://xelofit.example/docs/xelofit_startup.html\">",
    "    <comment>",
    "        Defines default settings for the xelofit package",
    "    </comment>",
};

const char* const kDefaultFileTail[] = {
    "    <fourier_settings>",
    "        <units>Gauss</units>",
    "        <fourier_power>0</fourier_power>",
    "        <apodization>none</apodization>",
    "        <plot>real_and_imag</plot>",
    "        <phase>0.0</phase>",
    "        <phase_increment>1.0</phase_increment>",
    "    </fourier_settings>",
    "    <root_settings>",
    "        <marker_list>",
    "            <!-- Root marker numbers -->",
    "            <marker>24</marker> <!-- open circle -->",
    "            <marker>25</marker> <!-- open square -->",
    "            <marker>26</marker> <!-- open triangle -->",
    "            <marker>27</marker> <!-- open diamond -->",
    "            <marker>28</marker> <!-- open cross -->",
    "            <marker>29</marker> <!-- full star -->",
    "            <marker>30</marker> <!-- open star -->",
    "            <marker>20</marker> <!-- full circle -->",
    "            <marker>21</marker> <!-- full square -->",
    "            <marker>22</marker> <!-- full triangle -->",
    "            <marker>23</marker> <!-- full triangle down -->",
    "            <marker>2</marker>  <!-- thin cross -->",
    "            <marker>3</marker>  <!-- thin star -->",
    "            <marker>5</marker>  <!-- thin x -->",
    "        </marker_list>",
    "        <color_list>",
    "            <!-- Color as RGB coded string -->",
    "            <color>0,0,0</color>      <!-- kBlack -->",
    "            <color>255,0,0</color>    <!-- kRed -->",
    "            <color>0,255,0</color>    <!-- kGreen -->",
    "            <color>0,0,255</color>    <!-- kBlue -->",
    "            <color>255,0,255</color>  <!-- kMagenta -->",
    "            <color>0,255,255</color>  <!-- kCyan -->",
    "            <color>153,0,255</color>  <!-- kViolet-3 -->",
    "            <color>102,102,51</color> <!-- kYellow-1 -->",
    "            <color>51,102,51</color>  <!-- kGreen-1 -->",
    "            <color>153,0,0</color>    <!-- kRed+2 -->",
    "        </color_list>",
    "    </root_settings>",
    "</xelofit>",
};

// An environment variable; false when it is unset or empty, so that its
// location is skipped.
bool GetEnv(const char* name, std::string& value)
{
  const char* v = std::getenv(name);
  if (v == nullptr || *v == '\0')
    return false;
  value = v;
  return true;
}

void Warn(const std::string& text)
{
  std::cerr << std::endl << "PStartupHandler **WARNING** " << text << std::endl;
}

} // namespace

// Gives back the result of ParseFile when there is a parser. Without one, the result is 1 if the
// file cannot be opened and -1 if it can.
int parseXmlFile(xml::SaxParser* parser, const std::string& path)
{
  if (parser == nullptr) // an unreadable file is reported first
    return std::ifstream(path, std::ios::binary).is_open() ? -1 : 1;
  return parser->ParseFile(path);
}

// Only locates the startup file; reading it takes a separate parse with this object as handler.
// The first hit wins, in the order current directory, $HOME/.xelofit, $XELOFITPATH, $ROOTSYS/bin.
// When none has the file, a default one is written below $HOME and then looked up like the others.
PStartupHandler::PStartupHandler() : xml::ReportingSaxHandler("PStartupHandler", std::cerr)
{
  std::string home, xelofitPath, rootSys;
  const bool homeSet = GetEnv("HOME", home);
  const bool xelofitPathSet = GetEnv("XELOFITPATH", xelofitPath);
  const bool rootSysSet = GetEnv("ROOTSYS", rootSys);

  // Sets the found flag and the path together, and only for a file that can be opened, so a failed
  // try leaves both as they were.
  auto take = [this](const std::string& path) {
    if (!StartupFileExists(path))
      return false;
    fStartupFileFound = true;
    fStartupFilePath = path;
    return true;
  };

  if (take(std::string("./") + kStartupFileName))
    return;
  if (homeSet && take(home + "/.xelofit/" + kStartupFileName))
    return;
  if (xelofitPathSet && take(xelofitPath + "/" + kStartupFileName))
    return;
  if (rootSysSet) {
    std::cerr << std::endl
              << "**WARNING** XELOFITPATH environment variable not set will try " << rootSys << "/bin" << std::endl;
    if (take(rootSys + "/bin/" + kStartupFileName))
      return;
  }

  std::cout << std::endl << "**INFO** no xelofit_startup.xml file found, will write a default one." << std::endl;
  if (WriteDefaultStartupFile()) {
    // The file just written is checked again through take, which is also what records its path.
    if (homeSet)
      take(home + "/.xelofit/" + kStartupFileName);
  } else {
    std::cerr << std::endl << "**ERROR** couldn't write default xelofit_startup.xml." << std::endl;
  }
}

PStartupHandler::~PStartupHandler()
{
  fDataPathList.clear();
  fMarkerList.clear();
  fColorList.clear();
}

// The directory test comes first because opening a directory for reading can succeed on some
// platforms. Opening the stream then makes sure that the file is not just present but readable for
// this user.
bool PStartupHandler::StartupFileExists(const std::string& path) const
{
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode))
    return false;
  std::ifstream in(path);
  return in.is_open();
}

// Returns true only once the whole file is written. The text is put together in memory first, so
// the file is handed over in a single call.
bool PStartupHandler::WriteDefaultStartupFile()
{
  std::string home;
  if (!GetEnv("HOME", home)) {
    std::cerr << std::endl << "**ERROR** couldn't obtain $HOME." << std::endl;
    return false;
  }

  const std::string dir = home + "/.xelofit";
  struct stat st;
  if (stat(dir.c_str(), &st) != 0) {
    // mkdir makes one level only, so $HOME itself must exist already. The mode 0777 is cut down by
    // the umask of the process.
    if (mkdir(dir.c_str(), 0777) != 0) {
      std::cerr << std::endl << "**ERROR** couldn't create '" << dir << "'" << std::endl;
      return false;
    }
  } else if (!S_ISDIR(st.st_mode)) {
    // Something other than a directory already has this name. The constructor reports the failure.
    return false;
  }

  std::string text;
  for (const char* line : kDefaultFileHead)
    text += std::string(line) + "\n";
  for (const char* path : kDefaultDataPaths)
    text += std::string("    <data_path>") + path + "</data_path>\n";
  for (const char* line : kDefaultFileTail)
    text += std::string(line) + "\n";

  const std::string path = dir + "/" + kStartupFileName;
  // the default where none is: never over a file made meanwhile
  std::string why;
  if (!pxelo::WriteFileAtomic(path, text, &why, pxelo::OutputMode::New())) {
    std::cerr << std::endl << "**ERROR** couldn't open '" << path << "' for writing." << std::endl << why << std::endl;
    return false;
  }
  return true;
}

// Sets the Fourier values to the defaults before any element is read, so that a missing or
// rejected entry keeps its default. The lists for data paths, markers and colors are not touched
// here; CheckLists deals with them at the end.
void PStartupHandler::OnStartDocument()
{
  fKey = eEmpty;
  fFourierDefaults = PYflFourierStructure();
  fFourierDefaults.fFourierBlockPresent = false;
  fFourierDefaults.fUnits = FOURIER_UNIT_GAUSS;
  fFourierDefaults.fFourierPower = 0;
  fFourierDefaults.fApodization = FOURIER_APOD_NONE;
  fFourierDefaults.fPlotTag = FOURIER_PLOT_REAL_AND_IMAG;
  fFourierDefaults.fRangeForPhaseCorrection = {{-1.0, -1.0}};
  fFourierDefaults.fPlotRange = {{-1.0, -1.0}};
  fFourierDefaults.fPhaseIncrement = 1.0;
  fFourierDefaults.fDCCorrected = false;
  fFourierDefaults.fPhaseRef = -1;
}

// The lists can be checked only now, since until the last element has been read an empty list may
// still get entries.
void PStartupHandler::OnEndDocument()
{
  CheckLists();
}

// Remembers in fKey which element is open, so that OnCharacters knows what its text means. Names
// are compared with exact case. Containers such as root_settings or marker_list are not in the
// table and leave fKey unchanged; the nesting is not checked, so a marker element counts wherever
// it stands.
void PStartupHandler::OnStartElement(const char* name, const xml::AttributeList&)
{
  if (name == nullptr)
    return;
  static const struct {
    const char* name;
    EKeyWords key;
  } elements[] = {{"data_path", eDataPath},
                  {"marker", eMarker},
                  {"color", eColor},
                  {"units", eUnits},
                  {"fourier_power", eFourierPower},
                  {"apodization", eApodization},
                  {"plot", ePlot},
                  {"phase", ePhase},
                  {"phase_increment", ePhaseIncrement}};
  for (const auto& e : elements) {
    if (std::string(name) == e.name) {
      fKey = e.key;
      return;
    }
  }
}

void PStartupHandler::OnEndElement(const char*)
{
  // Without this reset, the line breaks and blanks between two elements would be taken as another
  // value of the element just closed.
  fKey = eEmpty;
}

// Takes the text of each call as one complete value of the element in fKey. A value that does not
// pass its check gives a warning and is dropped, and parsing goes on.
void PStartupHandler::OnCharacters(const char* text)
{
  if (text == nullptr)
    return;
  const std::string str(text);

  // Gives the position of the word counted from 1, or 0 when it is not in the list. The position
  // is stored directly as the tag, so the order of each word list must follow the numbers of the
  // matching constants. For example, "Tesla" matches units[1] and gives 2.
  auto pick = [&str](const char* const* words, int n) {
    for (int i = 0; i < n; ++i)
      if (strutil::EqualsNoCase(str, words[i]))
        return i + 1;
    return 0;
  };

  switch (fKey) {
  case eDataPath:
    fDataPathList.push_back(str);
    break;
  case eUnits: {
    static const char* const units[] = {"gauss", "tesla", "mhz", "mc/s"};
    if (const int tag = pick(units, 4))
      fFourierDefaults.fUnits = tag;
    else
      Warn("'" + str + "' is not a valid unit, will ignore it.");
    break;
  }
  case eFourierPower:
    // IsDigit is asked before Atoi, so text that is no number never reaches the range test. "20"
    // is accepted, while "21" gives the warning and leaves the power as it was.
    if (strutil::IsDigit(str) && strutil::Atoi(str) >= 0 && strutil::Atoi(str) <= 20)
      fFourierDefaults.fFourierPower = strutil::Atoi(str);
    else
      Warn("fourier power '" + str + "' is not a valid number (0..20), will ignore it.");
    break;
  case eApodization: {
    static const char* const apod[] = {"none", "weak", "medium", "strong"};
    if (const int tag = pick(apod, 4))
      fFourierDefaults.fApodization = tag;
    else
      Warn("'" + str + "' is not a valid apodization, will ignore it.");
    break;
  }
  case ePlot: {
    static const char* const plot[] = {"real", "imag", "real_and_imag", "power", "phase"};
    if (const int tag = pick(plot, 5))
      fFourierDefaults.fPlotTag = tag;
    else
      Warn("'" + str + "' is not a valid plot option, will ignore it.");
    break;
  }
  // Phases are collected, one entry per phase element, whereas a repeated phase_increment replaces
  // the one before.
  case ePhase:
    if (strutil::IsFloat(str))
      fFourierDefaults.fPhase.push_back(strutil::Atof(str));
    else
      Warn("'" + str + "' is not a valid phase, will ignore it.");
    break;
  case ePhaseIncrement:
    if (strutil::IsFloat(str))
      fFourierDefaults.fPhaseIncrement = strutil::Atof(str);
    else
      Warn("'" + str + "' is not a valid phase increment, will ignore it.");
    break;
  case eMarker:
    if (strutil::IsDigit(str))
      fMarkerList.push_back(strutil::Atoi(str));
    else
      Warn("'" + str + "' is not a number, will ignore it");
    break;
  case eColor: {
    // The text must have exactly three parts: "255,0,0" passes, "255,0" is refused as a whole.
    const PStringVector rgb = strutil::Tokenize(str, ",");
    if (rgb.size() != 3) {
      Warn("'" + str + "' is not a rbg code, will ignore it");
      break;
    }
    static const char* const part[] = {"r", "g", "b"};
    bool ok = true;
    // Stops at the first part that is not a number, so a bad color gives one warning and no entry
    // in fColorList.
    for (int i = 0; i < 3 && ok; ++i) {
      if (!strutil::IsDigit(rgb[static_cast<size_t>(i)])) {
        Warn(std::string(part[i]) + " within the rgb code is not a number, will ignore it");
        ok = false;
      }
    }
    if (ok)
      fColorList.push_back(
          PColorRegistry::Instance().GetColor(strutil::Atoi(rgb[0]), strutil::Atoi(rgb[1]), strutil::Atoi(rgb[2])));
    break;
  }
  // Text outside the known elements, mostly white space, ends here without a warning.
  default:
    break;
  }
}

void PStartupHandler::OnComment(const char*) {}

void PStartupHandler::OnCdataBlock(const char*, int) {}

// Fills each empty list from the built-in values, independently of the other two. A file with a
// single valid color and no markers keeps just that color and gets all default markers. Rejected
// entries were never stored, so a list with nothing but bad entries counts as empty too.
void PStartupHandler::CheckLists()
{
  if (fDataPathList.empty())
    for (const char* path : kDefaultDataPaths)
      fDataPathList.push_back(path);
  if (fMarkerList.empty())
    for (int m : kDefaultMarkers)
      fMarkerList.push_back(m);
  if (fColorList.empty())
    for (const auto& c : kDefaultColors)
      fColorList.push_back(PColorRegistry::Instance().GetColor(c[0], c[1], c[2]));
}
