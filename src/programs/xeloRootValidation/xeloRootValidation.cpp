// xeloRootValidation: validates a XeloRoot file against an XML Schema (see datatools/PXeloRoot2Xml.h).
#include "PXeloRoot2Xml.h"

int main(int argc, char* argv[])
{
  return xeloRootValidation_main(argc, argv);
}
