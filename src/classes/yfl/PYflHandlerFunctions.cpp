// The FUNCTIONS block of the fit-description handler: its function handler
// and the queries delegated to it.
#include "PYflHandler.h"

#include <iostream>
#include <new>

#include "PFunctionHandler.h"

PYflHandler::~PYflHandler()
{
  delete fFuncHandler;
}

bool PYflHandler::HandleFunctionsEntry(PYflLines& lines)
{
  // In Fourier-only mode the functions are parsed as for a fit (a syntax
  // error is one for every program), but no function handler is kept.
  if (fFourierOnly) {
    PFunctionHandler check(lines);
    return check.DoParse();
  }

  fFunctions = lines;
  delete fFuncHandler;
  fFuncHandler = new (std::nothrow) PFunctionHandler(fFunctions);
  if (!fFuncHandler) {
    std::cerr << std::endl
              << ">> PYflHandler::HandleFunctionsEntry: **ERROR** Couldn't invoke PFunctionHandler." << std::endl;
    return false;
  }
  if (!fFuncHandler->DoParse())
    return false;
  if (!lines.empty() && fFuncHandler->GetNoOfFuncs() == 0)
    std::cerr << std::endl
              << ">> PYflHandler::HandleFunctionsEntry: **WARNING** empty FUNCTIONS block found!" << std::endl;
  return true;
}

unsigned int PYflHandler::GetNoOfFuncs() const
{
  if (fFuncHandler)
    return fFuncHandler->GetNoOfFuncs();
  return 0;
}

int PYflHandler::GetFuncNo(int idx) const
{
  if (fFuncHandler && idx >= 0)
    return fFuncHandler->GetFuncNo(static_cast<unsigned int>(idx));
  return -1;
}

int PYflHandler::GetFuncIndex(int funNo) const
{
  if (fFuncHandler)
    return fFuncHandler->GetFuncIndex(funNo);
  return -1;
}

bool PYflHandler::CheckMapAndParamRange(unsigned int mapSize, unsigned int paramSize) const
{
  if (fFuncHandler)
    return fFuncHandler->CheckMapAndParamRange(mapSize, paramSize);
  return true;
}

double PYflHandler::EvalFunc(unsigned int i, PIntVector map, PDoubleVector param, PMetaData metaData) const
{
  if (fFuncHandler)
    return fFuncHandler->Eval(static_cast<int>(i), std::move(map), std::move(param), std::move(metaData));
  return 0.0;
}
