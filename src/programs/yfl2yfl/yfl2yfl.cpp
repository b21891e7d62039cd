// yfl2yfl: converts a fit description of the pre-2008 syntax.
#include "PYfl2Yfl.h"

int main(int argc, char* argv[])
{
  return pxelo::Yfl2YflMain(argc, argv);
}
