/*
 * Finds the startup file and collects marker styles, sizes and colours from the callbacks of an
 * XML parser. The constructor only picks the path; the owner must connect the handler to a parser
 * and run it on that file. During parsing fKey carries the current element from OnStartElement to
 * OnCharacters, which converts the text and appends it to the lists. The end of the document fills
 * lists that are still empty.
 */
#include "PVeskStartupHandler.h"

#include "PCanvasStyle.h"
#include "PveskText.h"
#include "StrUtil.h"

#include <QFile>

#include <fstream>
#include <iostream>

PVeskStartupHandler::PVeskStartupHandler()
{
  std::vector<std::string> candidates{"./vesk_startup.xml"};
  if (const QString dir = vesk::VeskDir(); !dir.isEmpty())
    candidates.push_back(QFile::encodeName(dir + QStringLiteral("/vesk_startup.xml")).toStdString());
  // The first file that opens wins and the files are not merged. When none opens, the path stays
  // empty.
  for (const std::string& c : candidates) {
    if (StartupFileExists(c)) {
      fStartupFileFound = true;
      fStartupFilePath = c;
      break;
    }
  }
}

bool PVeskStartupHandler::StartupFileExists(const std::string& fileName)
{
  // Tests by opening for reading, so a file without read permission counts as absent.
  std::ifstream f(fileName);
  return f.good();
}

void PVeskStartupHandler::OnStartDocument()
{
  fKey = eEmpty;
}

void PVeskStartupHandler::OnEndDocument()
{
  CheckLists();
}

void PVeskStartupHandler::OnStartElement(const char* name, const xml::AttributeList&)
{
  const std::string n(name);
  // Other element names leave fKey as it is, whereas any end tag clears it.
  if (n == "marker")
    fKey = eMarker;
  else if (n == "color")
    fKey = eColor;
}

void PVeskStartupHandler::OnEndElement(const char*)
{
  fKey = eEmpty;
}

void PVeskStartupHandler::OnCharacters(const char* text)
{
  const std::string str(text);
  if (fKey == eMarker) {
    // "24,1.3" appends style 24 and size 1.3. Each half is checked on its own.
    const std::vector<std::string> tok = strutil::Tokenize(str, ",");
    if (tok.size() != 2) {
      std::cerr << "\nPVeskStartupHandler **WARNING** '" << str << "' is not a marker code, will ignore it\n";
      return;
    }
    if (strutil::IsDigit(tok[0]))
      fMarkerStyleList.push_back(strutil::Atoi(tok[0]));
    else
      std::cerr << "\nPVeskStartupHandler **WARNING** marker style '" << str << "' is not a number, will ignore it\n";
    if (strutil::IsFloat(tok[1]))
      fMarkerSizeList.push_back(strutil::Atof(tok[1]));
    else
      std::cerr << "\nPVeskStartupHandler **WARNING** marker size '" << str << "' is not a float, will ignore it\n";
  } else if (fKey == eColor) {
    const std::vector<std::string> tok = strutil::Tokenize(str, ",");
    // Tokens after the third are ignored.
    if (tok.size() < 3) {
      std::cerr << "\nPVeskStartupHandler **WARNING** '" << str << "' is not a rbg code, will ignore it\n";
      return;
    }
    const char* names = "rgb";
    int rgb[3];
    for (int i = 0; i < 3; ++i) {
      if (!strutil::IsDigit(tok[size_t(i)])) {
        std::cerr << "\nPVeskStartupHandler **WARNING** " << names[i]
                  << " within the rgb code is not a number, will ignore it\n";
        return;
      }
      rgb[i] = strutil::Atoi(tok[size_t(i)]);
    }
    // Reached only when all three parts converted, so a bad component drops the whole colour.
    fColorList.push_back(xcanvas::GetColor(rgb[0], rgb[1], rgb[2]));
  }
}

void PVeskStartupHandler::OnWarning(const char* text)
{
  std::cerr << "\nPVeskStartupHandler **WARNING** " << text << '\n';
}

void PVeskStartupHandler::OnError(const char* text)
{
  std::cerr << "\nPVeskStartupHandler **ERROR** " << text << '\n';
}

void PVeskStartupHandler::OnFatalError(const char* text)
{
  std::cerr << "\nPVeskStartupHandler **FATAL ERROR** " << text << '\n';
}

void PVeskStartupHandler::CheckLists()
{
  // Each list is tested separately, so a file that gives only colours still gets the default
  // markers. A second call changes nothing, as the lists are then filled.
  if (fMarkerStyleList.empty())
    fMarkerStyleList = {24, 25, 26, 27, 28, 29, 30, 20, 21, 22, 23, 2, 3, 5};
  if (fMarkerSizeList.empty())
    fMarkerSizeList = {1.3, 1.3, 1.5, 1.5, 1.5, 1.5, 1.3, 1.3, 1.5, 1.5, 1.5, 1.5, 1.5, 1.5};
  // There are 14 default markers but 10 colours. Graph number 10 therefore gets style 23 with size
  // 1.5, and its colour from PveskRandomColor if it has points.
  if (fColorList.empty()) {
    const int rgb[10][3] = {{0, 0, 0},     {255, 0, 0},   {0, 255, 0},   {0, 0, 255},   {255, 0, 255},
                            {0, 255, 255}, {156, 0, 255}, {99, 101, 49}, {49, 101, 49}, {156, 48, 0}};
    for (const auto& c : rgb)
      fColorList.push_back(xcanvas::GetColor(c[0], c[1], c[2]));
  }
}
