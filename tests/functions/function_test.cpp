// Evaluation trees and canonical text of single definitions.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "PFunction.h"
#include "PFunctionHandler.h"

namespace {

bool Parse(const std::string& text, PFunctionParseInfo& info)
{
  PFunctionGrammar g;
  info = boost::spirit::classic::ast_parse(text.c_str(), text.c_str() + text.size(), g,
                                           boost::spirit::classic::space_p);
  return info.full;
}

} // namespace

TEST(PFunction, Smoke)
{
  PFunctionParseInfo info;
  ASSERT_TRUE(Parse("FUN1 = (PAR1+PAR2)*COS(PAR3) - 2*-PAR4", info));
  PFunction f(info);
  EXPECT_EQ(f.GetFuncNo(), 1);
  EXPECT_EQ(*f.GetFuncString(), "FUN1 = (PAR1 + PAR2) * COS(PAR3) - 2 * -PAR4");
  f.SetMap({});
  PMetaData m;
  EXPECT_DOUBLE_EQ(f.Eval({1, 2, 0, 3}, m), 3.0 + 6.0);
}
