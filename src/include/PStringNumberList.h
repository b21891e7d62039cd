// Parser of run lists: single numbers, ranges a-b and sequences a:b:step,
// separated by blanks.
#ifndef PSTRING_NUMBER_LIST_H
#define PSTRING_NUMBER_LIST_H

#include <string>
#include <vector>

class PStringNumberList
{
public:
  // Largest count of numbers the list may hold (so also one range or
  // sequence); a token that would make it longer is refused.
  static constexpr unsigned int kMaxExpansion = 1000000;

  explicit PStringNumberList(std::string str) : fString(std::move(str)) {}
  virtual ~PStringNumberList() = default;

  // Appends the numbers of the text to the list; true when every token was
  // valid. On failure errorMsg holds the last error met.
  virtual bool Parse(std::string& errorMsg, bool ignoreFirstToken = false);
  virtual std::vector<unsigned int> GetList() const { return fList; }
  // True when every character is a decimal digit (also for an empty token).
  virtual bool IsNumber(std::string& str) const;
  // Removes the blanks directly before and after each '-' and ':'.
  virtual void StripSpaces();

private:
  std::string fString;
  std::vector<unsigned int> fList;
};

#endif
