// Run-list parser. Numbers are unsigned 32-bit; digit strings beyond that
// range are refused rather than wrapped, and the list is bounded.
#include "PStringNumberList.h"

#include <cstdint>
#include <iostream>
#include <limits>

namespace
{

// The loop runs one step past the last character so that the final piece is stored as well. With
// keepEmpty a leading separator gives an empty first piece; without it "1--3" split at '-' gives
// just "1" and "3".
std::vector<std::string> SplitAt(const std::string& str, char sep, bool keepEmpty)
{
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t i = 0; i <= str.size(); ++i) {
    if (i == str.size() || str[i] == sep) {
      if (keepEmpty || i > start)
        out.push_back(str.substr(start, i - start));
      start = i + 1;
    }
  }
  return out;
}

// Digits-only text to an unsigned 32-bit number; false when it does not fit.
bool ToUInt(const std::string& digits, unsigned int& value)
{
  uint64_t v = 0;
  for (char c : digits) {
    v = v * 10 + static_cast<uint64_t>(c - '0');
    // Testing after every digit keeps v small enough that the 64-bit product cannot overflow,
    // however long the text is.
    if (v > std::numeric_limits<unsigned int>::max())
      return false;
  }
  value = static_cast<unsigned int>(v);
  return true;
}

std::string TooLong(const std::string& token)
{
  return "**ERROR** the list would hold more than " + std::to_string(PStringNumberList::kMaxExpansion) +
         " numbers: " + token;
}

void SwapWarning(unsigned int start, unsigned int end)
{
  std::cerr << "**WARNING** start=" << start << " > end=" << end << ", hence I will swap them" << std::endl;
}

} // namespace

// An empty string passes as a number; Parse hands over only non-empty pieces.
bool PStringNumberList::IsNumber(std::string& str) const
{
  for (char c : str)
    if (c < '0' || c > '9')
      return false;
  return true;
}

// Removes the blanks around '-' and ':' so that a range stays one token when Parse splits at
// blanks: "1 - 5" becomes "1-5". Other blanks stay, as they separate the tokens.
void PStringNumberList::StripSpaces()
{
  std::string out;
  out.reserve(fString.size());
  for (size_t i = 0; i < fString.size(); ++i) {
    const char c = fString[i];
    if (c == '-' || c == ':') {
      while (!out.empty() && out.back() == ' ')
        out.pop_back();
      out.push_back(c);
      while (i + 1 < fString.size() && fString[i + 1] == ' ')
        ++i;
      continue;
    }
    out.push_back(c);
  }
  fString = out;
}

// Appends the numbers to fList in the order of the text. An error does not end the loop: the
// result becomes false, errorMsg holds the last message set, and fList may already have numbers in
// it. Callers must look at the result before using the list.
bool PStringNumberList::Parse(std::string& errorMsg, bool ignoreFirstToken)
{
  StripSpaces();
  const std::vector<std::string> tokens = SplitAt(fString, ' ', true);

  bool result = true;
  for (size_t t = ignoreFirstToken ? 1 : 0; t < tokens.size(); ++t) {
    std::string tok = tokens[t];
    if (tok.empty())
      continue;

    // '-' has priority over ':'. "1-5:2" is split at '-', and its part "5:2" then fails as a
    // number.
    const bool isRange = tok.find('-') != std::string::npos;
    const bool isSeq = !isRange && tok.find(':') != std::string::npos;
    if (isRange || isSeq) {
      const size_t wanted = isRange ? 2 : 3;
      unsigned int val[3] = {0, 0, 0};
      size_t found = 0;
      bool bad = false;
      for (std::string part : SplitAt(tok, isRange ? '-' : ':', false)) {
        unsigned int v = 0;
        // The test on found also protects val: "1:2:3:4" has a fourth part, which must not be
        // stored.
        if (!IsNumber(part) || !ToUInt(part, v) || found == wanted) {
          bad = true;
          result = false;
          continue;
        }
        val[found++] = v;
      }
      // A step of 0 must be refused here, since the count below divides by it.
      if (found < wanted || (isSeq && val[2] == 0)) {
        errorMsg = isRange ? "**ERROR** start or end of a range is not valid"
                           : "**ERROR** start, end, or step of a sequence is not valid";
        result = false;
        continue;
      }
      if (bad) {
        errorMsg = std::string(isRange ? "**ERROR** invalid range: " : "**ERROR** invalid sequence: ") + tok;
        continue;
      }
      // After an error in an earlier token, ranges and sequences are still checked up to here but
      // no longer expanded.
      if (!result)
        continue;
      unsigned int lo = val[0], hi = val[1];
      if (lo > hi) {
        SwapWarning(lo, hi);
        std::swap(lo, hi);
      }
      const uint64_t step = isRange ? 1 : val[2];
      // For 1:10:3 this is (10 - 1) / 3 + 1 = 4, the numbers 1, 4, 7 and 10. In 64 bits even
      // 0-4294967295 gives its true count of 2^32.
      const uint64_t count = (static_cast<uint64_t>(hi) - lo) / step + 1;
      if (count > kMaxExpansion) {
        errorMsg = "**ERROR** range or sequence gives more than " + std::to_string(kMaxExpansion) + " numbers: " + tok;
        result = false;
        continue;
      }
      // Compares with the room left, before anything is added, so a token is stored completely or
      // not at all.
      if (count > kMaxExpansion - fList.size()) {
        errorMsg = TooLong(tok);
        result = false;
        continue;
      }
      // 64-bit counter: a bound near 2^32 cannot wrap around.
      for (uint64_t v = lo; v <= hi; v += step)
        fList.push_back(static_cast<unsigned int>(v));
      continue;
    }

    unsigned int v = 0;
    if (!IsNumber(tok)) {
      errorMsg = "**ERROR** invalid token: " + tok;
      result = false;
    } else if (!ToUInt(tok, v)) {
      errorMsg = "**ERROR** number out of range: " + tok;
      result = false;
    } else if (fList.size() >= kMaxExpansion) {
      errorMsg = TooLong(tok);
      result = false;
    } else {
      fList.push_back(v);
    }
  }
  return result;
}
