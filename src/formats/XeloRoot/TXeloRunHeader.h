// Run header of the XeloRoot data format: typed entries addressed by
// "/"-separated path names, kept in creation order, and their text form
// inside a folder (one array per path component, one text line per entry).
#ifndef TXELO_RUN_HEADER_H
#define TXELO_RUN_HEADER_H

#include <string>
#include <vector>

namespace rootio
{
class TObject;
class TFolder;
class TObjArray;
class TObjString;
} // namespace rootio

constexpr double MRH_UNDEFINED = -9.99e99;
// MRH_UNDEFINED as a quantity's line writes it.
constexpr const char* MRH_UNDEFINED_TEXT = "-9.99e99";
constexpr int MRH_DOUBLE_PREC = 6;

constexpr int MRH_TSTRING = 0;
constexpr int MRH_INT = 1;
constexpr int MRH_DOUBLE = 2;
constexpr int MRH_TXELO_RUN_PHYSICAL_QUANTITY = 3;
constexpr int MRH_TSTRING_VECTOR = 4;
constexpr int MRH_INT_VECTOR = 5;
constexpr int MRH_DOUBLE_VECTOR = 6;

// Web address of the generic XML Schema of the format.
extern const char* const MRH_GENERIC_VALIDATOR_URL;

using TStringVector = std::vector<std::string>;
using TIntVector = std::vector<int>;
using TDoubleVector = std::vector<double>;

// A measured quantity with its set point. Unset numbers are MRH_UNDEFINED,
// an empty description is "n/a".
class TXeloRunPhysicalQuantity
{
public:
  TXeloRunPhysicalQuantity();
  TXeloRunPhysicalQuantity(std::string label, double demand, double value, double error, std::string unit,
                           std::string description = "n/a");
  TXeloRunPhysicalQuantity(std::string label, double demand, double value, std::string unit,
                           std::string description = "n/a");
  TXeloRunPhysicalQuantity(std::string label, double value, std::string unit, std::string description = "n/a");
  virtual ~TXeloRunPhysicalQuantity() = default;

  virtual std::string GetLabel() const { return fLabel; }
  virtual double GetDemand() const { return fDemand; }
  virtual double GetValue() const { return fValue; }
  virtual double GetError() const { return fError; }
  virtual std::string GetUnit() const { return fUnit; }
  virtual std::string GetDescription() const { return fDescription; }

  virtual void Set(std::string label, double demand, double value, double error, std::string unit,
                   std::string description = "n/a");
  virtual void Set(std::string label, double demand, double value, std::string unit, std::string description = "n/a");
  virtual void Set(std::string label, double value, std::string unit, std::string description = "n/a");

  virtual void SetLabel(const std::string& label) { fLabel = label; }
  virtual void SetLabel(const char* label) { fLabel = label ? label : ""; }
  virtual void SetDemand(double val) { fDemand = val; }
  virtual void SetValue(double val) { fValue = val; }
  virtual void SetError(double err) { fError = err; }
  virtual void SetUnit(const std::string& unit) { fUnit = unit; }
  virtual void SetUnit(const char* unit) { fUnit = unit ? unit : ""; }
  virtual void SetDescription(const std::string& str) { fDescription = str; }
  virtual void SetDescription(const char* str) { fDescription = str ? str : ""; }

private:
  std::string fLabel;
  double fDemand;
  double fValue;
  double fError;
  std::string fUnit;
  std::string fDescription;
};

// One header entry: its full path, its type name and its value.
template <class T> class TXeloRunObject
{
public:
  TXeloRunObject() : fPathName("n/a"), fType("n/a"), fValue() {}
  TXeloRunObject(const std::string& pathName, const std::string& type, const T& value)
      : fPathName(pathName), fType(type), fValue(value)
  {
  }
  virtual ~TXeloRunObject() = default;

  virtual std::string GetPathName() const { return fPathName; }
  virtual std::string GetType() const { return fType; }
  virtual T GetValue() const { return fValue; }

  virtual void SetPathName(const std::string& pathName) { fPathName = pathName; }
  virtual void SetType(const std::string& type) { fType = type; }
  virtual void SetValue(const T& value) { fValue = value; }

private:
  std::string fPathName;
  std::string fType;
  T fValue;
};

class TXeloRunHeader
{
public:
  explicit TXeloRunHeader(bool quiet = false);
  TXeloRunHeader(const char* fileName, bool quiet = false);
  virtual ~TXeloRunHeader();

  virtual std::string GetFileName() const { return fFileName; }

  // Folder form. FillFolder writes every entry as a line; a second fill of the
  // same folder updates the lines. ExtractAll replaces all entries by those
  // of the folder.
  virtual bool FillFolder(rootio::TFolder* folder);
  virtual bool ExtractAll(rootio::TFolder* folder);
  virtual bool ExtractHeaderInformation(rootio::TObjArray* headerInfo, std::string requestedPath);

  // Type name of the entry with exactly this path, or "undef".
  virtual std::string GetTypeOfPath(std::string pathName) const;

  // Copies the value of the entry with exactly this path (letter case
  // counts); ok tells whether there was one. A missing path leaves value.
  virtual void Get(std::string pathName, std::string& value, bool& ok) const;
  virtual void Get(std::string pathName, int& value, bool& ok) const;
  virtual void Get(std::string pathName, double& value, bool& ok) const;
  virtual void Get(std::string pathName, TXeloRunPhysicalQuantity& value, bool& ok) const;
  virtual void Get(std::string pathName, TStringVector& value, bool& ok) const;
  virtual void Get(std::string pathName, TIntVector& value, bool& ok) const;
  virtual void Get(std::string pathName, TDoubleVector& value, bool& ok) const;

  virtual void SetFileName(std::string fileName) { fFileName = fileName; }

  // Adds an entry, or replaces the value of the entry of the same type whose
  // path equals this one without regard to letter case.
  virtual void Set(std::string pathName, std::string value);
  virtual void Set(std::string pathName, const char* value) { Set(pathName, std::string(value ? value : "")); }
  virtual void Set(std::string pathName, int value);
  virtual void Set(std::string pathName, double value);
  virtual void Set(std::string pathName, TXeloRunPhysicalQuantity value);
  virtual void Set(std::string pathName, TStringVector value);
  virtual void Set(std::string pathName, TIntVector value);
  virtual void Set(std::string pathName, TDoubleVector value);

  virtual void DumpHeader() const;
  // Without a canvas layer this prints what the canvas would show.
  virtual void DrawHeader() const;

  // Creation order of the paths and the text line of position idx
  // ("%03d - name: value -@code"), "n/a" when there is none.
  const std::vector<std::string>& GetPathNameOrder() const { return fPathNameOrder; }
  std::string GetHeaderLine(unsigned int idx) const;
  std::string GetVersion() const { return fVersion; }

protected:
  virtual void Init(std::string fileName = "n/a");
  virtual void CleanUp();

  virtual unsigned int GetDecimalPlace(double val);
  virtual unsigned int GetLeastSignificantDigit(double val) const;
  virtual void SplitPathName(std::string pathName, std::string& path, std::string& name) const;

  virtual std::string GetLabel(std::string str) const;
  virtual std::string GetStrValue(std::string str) const;
  virtual std::string GetType(std::string str) const;

  virtual bool UpdateFolder(rootio::TObject* treeObj, std::string path);
  virtual rootio::TObject* FindObject(rootio::TObject* treeObj, std::string path) const;
  virtual rootio::TObjString GetHeaderString(unsigned int idx);

  virtual bool RemoveFirst(std::string& str, const char splitter) const;
  virtual std::string GetFirst(std::string& str, const char splitter) const;

  // Text of a quantity as it stands in its line; empty when the quantity
  // has no unit or no value.
  std::string GetQuantityText(const TXeloRunPhysicalQuantity& pq) const;
  // Parses the value text of a quantity line.
  TXeloRunPhysicalQuantity ParseQuantity(const std::string& label, std::string value) const;

private:
  bool fQuiet = false;
  std::string fFileName;
  std::string fVersion;

  std::vector<TXeloRunObject<std::string>> fStringObj;
  std::vector<TXeloRunObject<int>> fIntObj;
  std::vector<TXeloRunObject<double>> fDoubleObj;
  std::vector<TXeloRunObject<TXeloRunPhysicalQuantity>> fXeloRunPhysQuantityObj;
  std::vector<TXeloRunObject<TStringVector>> fStringVectorObj;
  std::vector<TXeloRunObject<TIntVector>> fIntVectorObj;
  std::vector<TXeloRunObject<TDoubleVector>> fDoubleVectorObj;

  std::vector<std::string> fPathNameOrder;

  template <class T>
  void SetEntry(std::vector<TXeloRunObject<T>>& list, const char* typeName, const std::string& pathName,
                const T& value);
  template <class T>
  static void GetEntry(const std::vector<TXeloRunObject<T>>& list, const std::string& pathName, T& value, bool& ok);
};

#endif
