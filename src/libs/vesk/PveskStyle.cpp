/*
 * Builds two ordered lists of graph styles: marker numbers with sizes, and RGB values with names.
 * The order matters wherever a style is picked by graph index, as in buildMacro.
 */
#include "PveskStyle.h"

QList<PveskMarker> PveskDefaultMarkers()
{
  return {{20, 1.3}, {21, 1.3}, {22, 1.5}, {23, 1.5}, {34, 1.3}, {47, 1.3}, {24, 1.3}, {25, 1.3},
          {26, 1.5}, {27, 1.5}, {28, 1.5}, {29, 1.5}, {30, 1.5}, {2, 1.5},  {3, 1.5},  {5, 1.5}};
}

QList<PveskColor> PveskDefaultColors()
{
  return {{0, 0, 0, "kBlack"},       {255, 0, 0, "kRed"},    {0, 0, 255, "kBlue"},       {0, 255, 0, "kGreen"},
          {255, 0, 255, "kMagenta"}, {0, 255, 255, "kCyan"}, {153, 0, 255, "kViolet-3"}, {102, 102, 51, "kYellow-1"},
          {51, 102, 51, "kGreen-1"}, {153, 0, 0, "kRed+2"}};
}
