// The FUNCTIONS block of the fit-description handler: its function handler
// and the queries delegated to it.
#include "PYflHandler.h"

#include <iostream>
#include <new>

#if __has_include("PFunctionHandler.h")
#include "PFunctionHandler.h"
#define PYFL_HAVE_FUNCTION_HANDLER 1
#else
// Function handler not built yet: the block's lines are kept unparsed.
class PFunctionHandler {};
#define PYFL_HAVE_FUNCTION_HANDLER 0
#endif

// The handler object is owned by this class. Deleting a null pointer is harmless when no FUNCTIONS
// block was processed.
PYflHandler::~PYflHandler() { delete fFuncHandler; }

bool PYflHandler::HandleFunctionsEntry(PYflLines& lines)
{
  // In this mode the block counts as handled, but neither the lines nor a function handler are
  // stored.
  if (fFourierOnly)
    return true;

  fFunctions = lines;
#if PYFL_HAVE_FUNCTION_HANDLER
  // Releases the handler of an earlier call before the pointer is overwritten.
  delete fFuncHandler;
  fFuncHandler = new (std::nothrow) PFunctionHandler(fFunctions);
  if (!fFuncHandler) {
    std::cerr << std::endl << ">> PYflHandler::HandleFunctionsEntry: **ERROR** Couldn't invoke PFunctionHandler." << std::endl;
    return false;
  }
  // After a failed parse the handler object stays in place, so the queries below still go to it.
  if (!fFuncHandler->DoParse())
    return false;
  if (!lines.empty() && fFuncHandler->GetNoOfFuncs() == 0) {
    std::cerr << std::endl << ">> PYflHandler::HandleFunctionsEntry: **WARNING** empty FUNCTIONS block found!" << std::endl;
  }
#endif
  return true;
}

unsigned int PYflHandler::GetNoOfFuncs() const
{
#if PYFL_HAVE_FUNCTION_HANDLER
  if (fFuncHandler)
    return fFuncHandler->GetNoOfFuncs();
#endif
  return 0;
}

// Returns -1 without a handler or for a negative idx, which is tested before the cast would turn
// it into a large unsigned number.
int PYflHandler::GetFuncNo(int idx) const
{
#if PYFL_HAVE_FUNCTION_HANDLER
  if (fFuncHandler && idx >= 0)
    return fFuncHandler->GetFuncNo(static_cast<unsigned int>(idx));
#else
  (void)idx;
#endif
  return -1;
}

int PYflHandler::GetFuncIndex(int funNo) const
{
#if PYFL_HAVE_FUNCTION_HANDLER
  if (fFuncHandler)
    return fFuncHandler->GetFuncIndex(funNo);
#else
  (void)funNo;
#endif
  return -1;
}

bool PYflHandler::CheckMapAndParamRange(unsigned int mapSize, unsigned int paramSize) const
{
#if PYFL_HAVE_FUNCTION_HANDLER
  if (fFuncHandler)
    return fFuncHandler->CheckMapAndParamRange(mapSize, paramSize);
#else
  (void)mapSize;
  (void)paramSize;
#endif
  // Without a handler there are no functions that could refer to a map entry or parameter out of
  // range, so the check passes.
  return true;
}

double PYflHandler::EvalFunc(unsigned int i, PIntVector map, PDoubleVector param, PMetaData metaData) const
{
#if PYFL_HAVE_FUNCTION_HANDLER
  if (fFuncHandler)
    return fFuncHandler->Eval(static_cast<int>(i), std::move(map), std::move(param), std::move(metaData));
#else
  (void)i;
  (void)map;
  (void)param;
  (void)metaData;
#endif
  return 0.0;
}
