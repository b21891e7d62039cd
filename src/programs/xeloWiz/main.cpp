// xeloWiz: leads through seven pages to a new fit description.
#include "PXeloWizMain.h"

int main(int argc, char* argv[])
{
  return xelowiz::XeloWizMain(argc, argv);
}
