// Shared list types, constants and value records of the core library:
// run data as read from data files, processed run data, and the records of
// the blocks of a fit description.
#ifndef PXELO_TYPES_H
#define PXELO_TYPES_H

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

using PIntVector = std::vector<int>;
using PUIntVector = std::vector<unsigned int>;
using PDoubleVector = std::vector<double>;
using PStringVector = std::vector<std::string>;
using PIntPair = std::pair<int, int>;
using PIntPairVector = std::vector<PIntPair>;
using PDoublePair = std::pair<double, double>;
using PDoublePairVector = std::vector<PDoublePair>;

// The value is an ordinary finite double, so unlike NaN it compares equal to itself and a field is
// tested with == against this constant. It must be tested before any arithmetic, since a scaled or
// shifted copy no longer matches.
constexpr double PXELO_UNDEFINED = -9.9e99;      // undefined real
// The integer fields of the records below write their -1 out as a literal, so a new value here
// would not reach them.
constexpr int PXELO_UNDEFINED_INT = -1;          // undefined integer / index
// This marker is positive and finite, so a sign test does not find an unset frequency; compare
// with the constant itself.
constexpr double PXELO_RRF_FREQ_UNDEF = 1.0e10;  // unset RRF frequency
constexpr int PXELO_FUNC_OFFSET = 20000;         // "funN" stored as 20000 + N
// The two offsets share one integer range with plain parameter numbers: 3 is parameter 3, 10003 is
// "map3" and 20003 is "fun3". Test for functions first, or with both limits, because 20003 is also
// above 10000. The ranges stay apart only while parameter and map numbers are below 10000, since
// map 10000 would give 20000, the same as function 0.
constexpr int PXELO_MAP_OFFSET = 10000;          // "mapN" read as 10000 + N
// This is a frequency per field, in cycles per microsecond and gauss, not an angular one. At 100
// gauss it gives 1.355 MHz; a phase in radians needs the further factor PXELO_TWO_PI, which makes
// about 0.0852 rad per microsecond and gauss.
constexpr double GAMMA_BAR_MUON = 0.01355388094; // MHz per gauss
constexpr double PXELO_TWO_PI = 6.283185307179586;
// A chi-square is a sum of squares and cannot be negative, so -1 cannot be taken for a real
// chi-square minimum.
constexpr double PXELO_STAT_UNSET = -1.0; // unset statistic minimum

// Fit and plot types.
constexpr int PXELO_FITTYPE_SINGLE_HISTO = 0;
constexpr int PXELO_FITTYPE_SINGLE_HISTO_RRF = 1;
constexpr int PXELO_FITTYPE_ASYM = 2;
constexpr int PXELO_FITTYPE_ASYM_RRF = 3;
constexpr int PXELO_FITTYPE_MU_MINUS = 4;
constexpr int PXELO_FITTYPE_BNMR = 5;
// The list jumps from 5 to 8, so these numbers cannot serve as indices of a gapless table or as
// the limits of a loop. An unset type is -1 in the blocks below and matches none of them, while 0
// is a real type.
constexpr int PXELO_FITTYPE_NON_MUSR = 8;

// RRF unit tags.
constexpr int RRF_UNIT_UNDEF = -1;
// Zero is a real unit here, so "unit given" has to be tested against RRF_UNIT_UNDEF and not as a
// truth value. The Fourier tags below do it the other way round: there 0 means not given.
constexpr int RRF_UNIT_kHz = 0;
constexpr int RRF_UNIT_MHz = 1;
constexpr int RRF_UNIT_Mcs = 2;
constexpr int RRF_UNIT_G = 3;
// Gauss and tesla state the frequency as a field, which GAMMA_BAR_MUON turns into MHz: 1 T is
// 10000 G and so about 135.5 MHz.
constexpr int RRF_UNIT_T = 4;

// Fourier tags: units.
constexpr int FOURIER_UNIT_NOT_GIVEN = 0;
constexpr int FOURIER_UNIT_GAUSS = 1;
constexpr int FOURIER_UNIT_TESLA = 2;
constexpr int FOURIER_UNIT_FREQ = 3;
constexpr int FOURIER_UNIT_CYCLES = 4;
// Fourier tags: apodization.
constexpr int FOURIER_APOD_NOT_GIVEN = 0;
// An explicit choice of no apodization is kept apart from "not given", so code that fills in
// defaults can leave this one as it is.
constexpr int FOURIER_APOD_NONE = 1;
constexpr int FOURIER_APOD_WEAK = 2;
constexpr int FOURIER_APOD_MEDIUM = 3;
constexpr int FOURIER_APOD_STRONG = 4;
// Fourier tags: what is plotted.
constexpr int FOURIER_PLOT_NOT_GIVEN = 0;
constexpr int FOURIER_PLOT_REAL = 1;
constexpr int FOURIER_PLOT_IMAG = 2;
// The value 3 looks like real (1) combined with imaginary (2), but the tags are not bit flags: 5
// is the phase, not real plus power. Compare them for equality only.
constexpr int FOURIER_PLOT_REAL_AND_IMAG = 3;
constexpr int FOURIER_PLOT_POWER = 4;
constexpr int FOURIER_PLOT_PHASE = 5;
constexpr int FOURIER_PLOT_PHASE_OPT_REAL = 6;

// Purpose of a run model.
enum EPXeloHandleTag { kEmpty = 0, kFit = 1, kView = 2 };

// Values of one run that FUNCTIONS expressions may use: field ("B", gauss),
// energy ("EN", keV; undefined when the run has none) and temperatures
// ("T0", "T1", ...).
struct PMetaData {
  // Zero is a legitimate field, which is why an unset one holds the undefined value instead. Test
  // it before using it in an expression.
  double fField = PXELO_UNDEFINED;
  double fEnergy = PXELO_UNDEFINED;
  // The position in the list is the number in the name, so "T1" is entry 1 and exists only when
  // the list has at least two entries.
  PDoubleVector fTemp;
};

//-----------------------------------------------------------------------------
// Run data
//-----------------------------------------------------------------------------

// Processed data of one run for fitting and plotting, with the theory on its
// own time grid.
class PRunData
{
public:
  PRunData() = default;
  virtual ~PRunData() = default;
  PRunData(const PRunData&) = default;
  PRunData& operator=(const PRunData&) = default;
  // Declaring the virtual destructor keeps the compiler from adding the move operations by itself.
  // Without these defaulted ones a moved run would copy all its columns. The other record classes
  // below list theirs for the same reason.
  PRunData(PRunData&&) = default;
  PRunData& operator=(PRunData&&) = default;

  virtual double GetDataTimeStart() const { return fDataTimeStart; }
  virtual double GetDataTimeStep() const { return fDataTimeStep; }
  virtual double GetTheoryTimeStart() const { return fTheoryTimeStart; }
  virtual double GetTheoryTimeStep() const { return fTheoryTimeStep; }
  // The five list getters return the address of a member, so the result is not null and belongs to
  // the object. It lives as long as the object does, and an append may move the elements, so
  // iterators or element addresses must not be kept across one.
  virtual const PDoubleVector* GetX() const { return &fX; }
  virtual const PDoubleVector* GetValue() const { return &fValue; }
  virtual const PDoubleVector* GetError() const { return &fError; }
  // The theory has its own abscissa, which may be finer or coarser than the data's. Entry i of the
  // theory belongs to entry i of this list, not to entry i of GetX().
  virtual const PDoubleVector* GetXTheory() const { return &fXTheory; }
  virtual const PDoubleVector* GetTheory() const { return &fTheory; }

  virtual void SetDataTimeStart(double dval) { fDataTimeStart = dval; }
  // Start and step are stored beside the x list and not linked to it: setting them neither fills
  // nor checks fX, so the caller keeps the two consistent.
  virtual void SetDataTimeStep(double dval) { fDataTimeStep = dval; }
  virtual void SetTheoryTimeStart(double dval) { fTheoryTimeStart = dval; }
  virtual void SetTheoryTimeStep(double dval) { fTheoryTimeStep = dval; }
  // A data point is made of one call each for x, value and error. The columns grow independently
  // and nothing compares their lengths, so leaving out one call shifts all later points of that
  // column against the others.
  virtual void AppendXValue(double dval) { fX.push_back(dval); }
  virtual void AppendValue(double dval) { fValue.push_back(dval); }
  virtual void AppendErrorValue(double dval) { fError.push_back(dval); }
  virtual void AppendXTheoryValue(double dval) { fXTheory.push_back(dval); }
  virtual void AppendTheoryValue(double dval) { fTheory.push_back(dval); }
  // Replaces entry idx; beyond the end the list grows (new entries 0.0).
  virtual void SetTheoryValue(unsigned int idx, double dval);
  // Only the values are replaced. fXTheory stays as it is, so theo has to have been calculated on
  // the present theory grid and have its length.
  virtual void ReplaceTheory(const PDoubleVector& theo) { fTheory = theo; }
  // Room for n points of x, value and error, taken at once.
  void ReserveData(size_t n)
  {
    // Only capacity is taken and the sizes stay unchanged, so points are still added with the
    // append calls. n is the total number of points, including those already stored, not the
    // number to come. Reserving once avoids regrowth, during which the old and the new array of a
    // column exist side by side.
    fX.reserve(n);
    fValue.reserve(n);
    fError.reserve(n);
  }

private:
  double fDataTimeStart = PXELO_UNDEFINED;
  double fDataTimeStep = PXELO_UNDEFINED;
  PDoubleVector fX;
  PDoubleVector fValue;
  PDoubleVector fError;
  double fTheoryTimeStart = PXELO_UNDEFINED;
  double fTheoryTimeStep = PXELO_UNDEFINED;
  PDoubleVector fXTheory;
  PDoubleVector fTheory;
};

// Bytes one point of x/y data takes once read and prepared for a fit: its
// four columns (x, y and their errors) and the run model's x, y and error of
// y, from which the fit takes its points (they are copied, 24 bytes more,
// only when points outside the fit range lie between them).
constexpr double kXYPointBytes = 56.0;

// Column data of non-histogram data files.
class PNonXeloRawRunData
{
public:
  // Needed because the copy and move constructors declared below suppress the implicit default
  // constructor.
  PNonXeloRawRunData() = default;
  virtual ~PNonXeloRawRunData() = default;
  PNonXeloRawRunData(const PNonXeloRawRunData&) = default;
  PNonXeloRawRunData& operator=(const PNonXeloRawRunData&) = default;
  PNonXeloRawRunData(PNonXeloRawRunData&&) = default;
  PNonXeloRawRunData& operator=(PNonXeloRawRunData&&) = default;

  virtual bool FromAscii() const { return fFromAscii; }
  virtual const PStringVector* GetLabels() const { return &fLabels; }
  virtual const PStringVector* GetDataTags() const { return &fDataTags; }
  // The outer index is the column and the inner one the point, so (*GetData())[1][5] is the sixth
  // point of the second column.
  virtual const std::vector<PDoubleVector>* GetData() const { return &fData; }
  virtual const std::vector<PDoubleVector>* GetErrData() const { return &fErrData; }

  virtual void SetFromAscii(bool bval) { fFromAscii = bval; }
  // Empties the data and error columns; both become size empty columns.
  virtual void SetSize(unsigned int size);
  virtual void AppendLabel(const std::string& str) { fLabels.push_back(str); }
  virtual void SetLabel(unsigned int idx, const std::string& str);
  virtual void AppendDataTag(const std::string& str) { fDataTags.push_back(str); }
  // A named column ends up here and is copied. A temporary or a std::move'd column selects the
  // non-virtual overload below instead, so a derived class that overrides only this one does not
  // see those calls.
  virtual void AppendData(const PDoubleVector& data) { fData.push_back(data); }
  virtual void AppendErrData(const PDoubleVector& data) { fErrData.push_back(data); }
  // The same, taking the column over without a copy.
  void AppendData(PDoubleVector&& data) { fData.push_back(std::move(data)); }
  // Inside the function data is a named variable and thus an lvalue; without std::move the column
  // would be copied after all. The caller's vector must not be relied on for its contents
  // afterwards.
  void AppendErrData(PDoubleVector&& data) { fErrData.push_back(std::move(data)); }
  virtual void AppendSubData(unsigned int idx, double dval);
  virtual void AppendSubErrData(unsigned int idx, double dval);

private:
  bool fFromAscii = true;
  PStringVector fLabels;
  PStringVector fDataTags;
  std::vector<PDoubleVector> fData;
  // Column k here is the error of column k in fData. The two are appended by separate calls and
  // nothing enforces equal numbers of columns or points, so whoever fills them has to keep them in
  // step.
  std::vector<PDoubleVector> fErrData;
};

// One histogram of a data file.
class PRawRunDataSet
{
public:
  // The member initializers below run first and Clear() after them, so where both set a field
  // Clear() decides its starting value. The call is virtual, but during construction it reaches
  // this class's version and not an override of a derived class.
  PRawRunDataSet() { Clear(); }
  virtual ~PRawRunDataSet() = default;
  PRawRunDataSet(const PRawRunDataSet&) = default;
  PRawRunDataSet& operator=(const PRawRunDataSet&) = default;
  PRawRunDataSet(PRawRunDataSet&&) = default;
  PRawRunDataSet& operator=(PRawRunDataSet&&) = default;

  virtual std::string GetName() const { return fName; }
  virtual int GetHistoNo() const { return fHistoNo; }
  // Time zero is a real number and may lie inside a bin, while the good-data and background limits
  // below are whole bins. Converting it to int loses the fraction.
  virtual double GetTimeZeroBin() const { return fTimeZeroBin; }
  virtual double GetTimeZeroBinEstimated() const { return fTimeZeroBinEstimated; }
  virtual int GetFirstGoodBin() const { return fFirstGoodBin; }
  virtual int GetLastGoodBin() const { return fLastGoodBin; }
  virtual int GetFirstBkgBin() const { return fFirstBkgBin; }
  virtual int GetLastBkgBin() const { return fLastBkgBin; }
  // The list can be changed in place through this pointer, and the bin limits and time zero do not
  // follow. Code that shortens or rebins the histogram has to set them anew.
  virtual PDoubleVector* GetData() { return &fData; }
  virtual const PDoubleVector* GetData() const { return &fData; }
  virtual void Clear();

  virtual void SetName(const std::string& str) { fName = str; }
  virtual void SetHistoNo(int no) { fHistoNo = no; }
  virtual void SetTimeZeroBin(double tzb) { fTimeZeroBin = tzb; }
  virtual void SetTimeZeroBinEstimated(double tzb) { fTimeZeroBinEstimated = tzb; }
  virtual void SetFirstGoodBin(int fgb) { fFirstGoodBin = fgb; }
  virtual void SetLastGoodBin(int lgb) { fLastGoodBin = lgb; }
  virtual void SetFirstBkgBin(int fbb) { fFirstBkgBin = fbb; }
  virtual void SetLastBkgBin(int lbb) { fLastBkgBin = lbb; }
  // Copies the histogram in place of the old one and leaves number, time zero and bin limits
  // untouched.
  virtual void SetData(const PDoubleVector& data) { fData = data; }

private:
  std::string fName;
  int fHistoNo = -1;
  double fTimeZeroBin = 0.0;
  double fTimeZeroBinEstimated = 0.0;
  int fFirstGoodBin = 0;
  int fLastGoodBin = 0;
  int fFirstBkgBin = 0;
  int fLastBkgBin = 0;
  PDoubleVector fData;
};

// The histograms of one run, looked up by histogram number (not position).
class PRawRunDataVector
{
public:
  PRawRunDataVector() = default;
  virtual ~PRawRunDataVector() = default;
  PRawRunDataVector(const PRawRunDataVector&) = default;
  PRawRunDataVector& operator=(const PRawRunDataVector&) = default;
  PRawRunDataVector(PRawRunDataVector&&) = default;
  PRawRunDataVector& operator=(PRawRunDataVector&&) = default;

  // This counts the sets and is not the highest histogram number, as numbers may have gaps. Loop
  // over positions with GetSet(), not over numbers up to Size().
  virtual size_t Size() const { return fDataVec.size(); }
  virtual bool IsPresent(int histoNo) const;
  // Set at position idx; null when idx is not below Size().
  virtual PRawRunDataSet* GetSet(unsigned int idx);
  virtual const PRawRunDataSet* GetSet(unsigned int idx) const;
  // First set with histogram number histoNo; null when there is none.
  virtual PRawRunDataSet* Get(int histoNo);
  virtual const PRawRunDataSet* Get(int histoNo) const;
  // The index is a histogram number, and unlike a standard container the result is a pointer that
  // is null when the number is absent. With sets numbered 1, 2, 21 and 22, [21] gives the third
  // set, as GetSet(2) does, while [2] gives the second. If a number occurs twice, only the first
  // set is reached this way.
  virtual PRawRunDataSet* operator[](int histoNo) { return Get(histoNo); }
  virtual PDoubleVector* GetData(int histoNo);
  virtual double GetT0Bin(int histoNo) const;          // -1.0 when absent
  // The marker for an absent histogram differs from the -1.0 of GetT0Bin(), so one common test for
  // both results would miss one of the cases. IsPresent() answers the question for both.
  virtual double GetT0BinEstimated(int histoNo) const; // -9.9e99 when absent
  virtual PIntPair GetBkgBin(int histoNo) const;       // (-1,-1) when absent
  virtual PIntPair GetGoodDataBin(int histoNo) const;  // (-1,-1) when absent

  // idx -1 appends; an index inside replaces; beyond the end the list grows
  // with new sets first. Other negative indices store nothing.
  virtual void Set(PRawRunDataSet dataSet, int idx = -1);

private:
  // Adding a set may make the vector move its elements, so a pointer into it must be fetched again
  // after Set().
  std::vector<PRawRunDataSet> fDataVec;
};

// Everything read from one data file.
class PRawRunData
{
public:
  PRawRunData() = default;
  virtual ~PRawRunData() = default;
  PRawRunData(const PRawRunData&) = default;
  PRawRunData& operator=(const PRawRunData&) = default;
  PRawRunData(PRawRunData&&) = default;
  PRawRunData& operator=(PRawRunData&&) = default;

  // The text getters return the address of a member, so the pointer is not null even when nothing
  // was read. An unset text reads "n/a", and a test for an empty string does not detect it.
  virtual const std::string* GetVersion() const { return &fVersion; }
  virtual const std::string* GetGenericValidatorUrl() const { return &fGenericValidatorURL; }
  virtual const std::string* GetSpecificValidatorUrl() const { return &fSpecificValidatorURL; }
  virtual const std::string* GetGenerator() const { return &fGenerator; }
  virtual const std::string* GetComment() const { return &fComment; }
  virtual const std::string* GetFileName() const { return &fFileName; }
  virtual const std::string* GetLaboratory() const { return &fLaboratory; }
  virtual const std::string* GetBeamline() const { return &fBeamline; }
  virtual const std::string* GetInstrument() const { return &fInstrument; }
  virtual const std::string* GetRunName() const { return &fRunName; }
  virtual const std::string* GetMuonSource() const { return &fMuonSource; }
  virtual const std::string* GetMuonSpecies() const { return &fMuonSpecies; }
  virtual double GetMuonBeamMomentum() const { return fMuonBeamMomentum; }
  virtual double GetMuonSpinAngle() const { return fMuonSpinAngle; }
  // -1: not known; the formats hold numbers beyond the int range (MUD)
  virtual long long GetRunNumber() const { return fRunNumber; }
  virtual const std::string* GetRunTitle() const { return &fRunTitle; }
  virtual const std::string* GetSetup() const { return &fSetup; }
  virtual const std::string* GetStartTime() const { return &fStartTime; }
  virtual const std::string* GetStartDate() const { return &fStartDate; }
  // The value starts at 0 and is stored apart from the time and date texts: setting one form does
  // not update the other, so a reader of a data file has to supply both.
  virtual int64_t GetStartDateTime() const { return fStartDateTimeSec; }
  virtual const std::string* GetStopTime() const { return &fStopTime; }
  virtual const std::string* GetStopDate() const { return &fStopDate; }
  virtual int64_t GetStopDateTime() const { return fStopDateTimeSec; }
  virtual const std::string* GetCryoName() const { return &fCryo; }
  virtual const std::string* GetSample() const { return &fSample; }
  virtual const std::string* GetOrientation() const { return &fOrientation; }
  virtual const std::string* GetMagnetName() const { return &fMagnet; }
  virtual double GetField() const { return fField; }
  virtual unsigned int GetNoOfTemperatures() const { return static_cast<unsigned int>(fTemp.size()); }
  // Without an index the whole list is returned as a pointer, with an index a single temperature
  // by value. Each entry pairs a temperature with its error.
  virtual const PDoublePairVector* GetTemperature() const { return &fTemp; }
  virtual double GetTemperature(unsigned int idx) const;
  virtual double GetTempError(unsigned int idx) const;
  virtual double GetEnergy() const { return fEnergy; }
  virtual double GetTransport() const { return fTransport; }
  // Returns a copy of the whole list, so changing it has no effect on the run; in a loop fetch it
  // once or use the indexed form.
  virtual PDoubleVector GetRingAnode() const { return fRingAnode; }
  virtual double GetRingAnode(unsigned int idx) const;
  virtual double GetTimeResolution() const { return fTimeResolution; }
  // This and the next four getters pass on to the histogram list and take a histogram number, not
  // a position. Their answers for an absent histogram are those given at PRawRunDataVector.
  virtual bool IsPresent(int histoNo) const { return fData.IsPresent(histoNo); }
  virtual double GetT0Bin(int histoNo) const { return fData.GetT0Bin(histoNo); }
  virtual double GetT0BinEstimated(int histoNo) const { return fData.GetT0BinEstimated(histoNo); }
  virtual PIntPair GetBkgBin(int histoNo) const { return fData.GetBkgBin(histoNo); }
  virtual PIntPair GetGoodDataBin(int histoNo) const { return fData.GetGoodDataBin(histoNo); }
  virtual PIntVector GetRedGreenOffset() const { return fRedGreenOffset; }
  virtual size_t GetNoOfHistos() const { return fData.Size(); }
  // With byHistoNo the set with histogram number idx, else the set at
  // position idx; null when there is none.
  virtual PRawRunDataSet* GetDataSet(unsigned int idx, bool byHistoNo = true);
  // The pointer leads into the run's own histogram, so a change made through it is seen by every
  // later user of this raw data.
  virtual PDoubleVector* GetDataBin(int histoNo) { return fData.GetData(histoNo); }
  // The object exists for histogram files too, so the pointer is not null for them. Whether there
  // is column data shows in the columns, not in the pointer.
  virtual PNonXeloRawRunData* GetDataNonXelo() { return &fDataNonXelo; }
  virtual const PNonXeloRawRunData* GetDataNonXelo() const { return &fDataNonXelo; }

  virtual void SetVersion(const std::string& str) { fVersion = str; }
  virtual void SetGenericValidatorUrl(const std::string& str) { fGenericValidatorURL = str; }
  virtual void SetSpecificValidatorUrl(const std::string& str) { fSpecificValidatorURL = str; }
  virtual void SetGenerator(const std::string& str) { fGenerator = str; }
  virtual void SetComment(const std::string& str) { fComment = str; }
  virtual void SetFileName(const std::string& str) { fFileName = str; }
  virtual void SetLaboratory(const std::string& str) { fLaboratory = str; }
  virtual void SetBeamline(const std::string& str) { fBeamline = str; }
  virtual void SetInstrument(const std::string& str) { fInstrument = str; }
  virtual void SetMuonSource(const std::string& str) { fMuonSource = str; }
  virtual void SetMuonSpecies(const std::string& str) { fMuonSpecies = str; }
  virtual void SetMuonBeamMomentum(double dval) { fMuonBeamMomentum = dval; }
  virtual void SetMuonSpinAngle(double dval) { fMuonSpinAngle = dval; }
  virtual void SetRunName(const std::string& str) { fRunName = str; }
  // The wide type has to be kept on the way in and out: 4294967295, the largest unsigned 32-bit
  // number, does not fit into a 32-bit int and could turn into -1, which stands for an unknown
  // number.
  virtual void SetRunNumber(long long ival) { fRunNumber = ival; }
  virtual void SetRunTitle(const std::string& str) { fRunTitle = str; }
  virtual void SetSetup(const std::string& str) { fSetup = str; }
  virtual void SetStartTime(const std::string& str) { fStartTime = str; }
  virtual void SetStartDate(const std::string& str) { fStartDate = str; }
  virtual void SetStartDateTime(int64_t ival) { fStartDateTimeSec = ival; }
  virtual void SetStopTime(const std::string& str) { fStopTime = str; }
  virtual void SetStopDate(const std::string& str) { fStopDate = str; }
  virtual void SetStopDateTime(int64_t ival) { fStopDateTimeSec = ival; }
  virtual void SetMagnetName(const std::string& str) { fMagnet = str; }
  virtual void SetField(double dval) { fField = dval; }
  virtual void SetCryoName(const std::string& str) { fCryo = str; }
  virtual void SetSample(const std::string& str) { fSample = str; }
  virtual void SetOrientation(const std::string& str) { fOrientation = str; }
  // Entries are set by index, so a shorter new list written over a longer old one would leave the
  // old tail in place. Clear first when refilling.
  virtual void ClearTemperature() { fTemp.clear(); }
  virtual void SetTemperature(unsigned int idx, double temp, double errTemp);
  virtual void SetTempError(unsigned int idx, double errTemp);
  virtual void SetEnergy(double dval) { fEnergy = dval; }
  virtual void SetTransport(double dval) { fTransport = dval; }
  virtual void SetRingAnode(unsigned int idx, double dval);
  virtual void SetTimeResolution(double dval) { fTimeResolution = dval; }
  virtual void SetRedGreenOffset(const PIntVector& ivec) { fRedGreenOffset = ivec; }
  // idx is taken as a signed number: the all-ones value (-1) appends.
  virtual void SetDataSet(const PRawRunDataSet& dataSet, unsigned int idx = static_cast<unsigned int>(-1));

private:
  PNonXeloRawRunData fDataNonXelo;
  std::string fVersion{"n/a"};
  std::string fGenericValidatorURL{"n/a"};
  std::string fSpecificValidatorURL{"n/a"};
  std::string fGenerator{"n/a"};
  std::string fComment{"n/a"};
  std::string fFileName{"n/a"};
  std::string fLaboratory{"n/a"};
  std::string fBeamline{"n/a"};
  std::string fInstrument{"n/a"};
  std::string fMuonSource{"n/a"};
  std::string fMuonSpecies{"n/a"};
  double fMuonBeamMomentum = PXELO_UNDEFINED;
  double fMuonSpinAngle = PXELO_UNDEFINED;
  std::string fRunName{"n/a"};
  long long fRunNumber = -1;
  std::string fRunTitle{"n/a"};
  std::string fSetup{"n/a"};
  std::string fStartTime{"n/a"};
  std::string fStartDate{"n/a"};
  int64_t fStartDateTimeSec = 0;
  std::string fStopTime{"n/a"};
  std::string fStopDate{"n/a"};
  int64_t fStopDateTimeSec = 0;
  std::string fCryo{"n/a"};
  std::string fSample{"n/a"};
  std::string fOrientation{"n/a"};
  std::string fMagnet{"n/a"};
  double fField = PXELO_UNDEFINED;
  PDoublePairVector fTemp;
  double fEnergy = PXELO_UNDEFINED;
  double fTransport = PXELO_UNDEFINED;
  PDoubleVector fRingAnode;
  double fTimeResolution = PXELO_UNDEFINED;
  // The braces make a list with one entry of value 0, so a run without offsets of its own still
  // has one to go through. Written with parentheses, the 0 would be a size and the list empty.
  PIntVector fRedGreenOffset{0};
  PRawRunDataVector fData;
};

//-----------------------------------------------------------------------------
// Fit-description records
//-----------------------------------------------------------------------------

// One line of the fit-description file with its 1-based line number.
struct PYflLineStructure {
  int fLineNo = -1;
  std::string fLine;
};
using PYflLines = std::vector<PYflLineStructure>;

// One FITPARAMETER entry.
struct PYflParamStructure {
  // The count tells which fields were written: 4 are number, name, value and step, 5 add the
  // positive error, and 7 add the lower and upper boundary.
  int fNoOfParams = -1; // values on the line: 4, 5 or 7
  int fNo = -1;         // parameter number as written
  std::string fName;
  double fValue = 0.0;
  double fStep = 0.0;
  bool fPosErrorPresent = false;
  double fPosError = 0.0;
  // A boundary or error of 0.0 is a valid entry, so the flag and not the number tells whether it
  // was given. Each side has its own flag, which allows a limit on one side only.
  bool fLowerBoundaryPresent = false;
  double fLowerBoundary = 0.0;
  bool fUpperBoundaryPresent = false;
  double fUpperBoundary = 0.0;
  bool fIsGlobal = false; // common to all runs (batch tool's global mode)
};
using PYflParamList = std::vector<PYflParamStructure>;

// The fields a GLOBAL block and a RUN block share: fit type, data range,
// t0s, fit range, packing and estimated alpha. Getters answer the undefined
// value out of range; the warnings name the block's class.
class PYflRangeFields
{
public:
  virtual ~PYflRangeFields() = default;

  // The type is -1 until it is set. In a RUN block that leaves room for the GLOBAL block's value,
  // since both keep these fields in the same form.
  virtual int GetFitType() const { return fFitType; }
  virtual int GetDataRange(unsigned int idx) const;
  virtual unsigned int GetT0BinSize() const { return static_cast<unsigned int>(fT0.size()); }
  virtual double GetT0Bin(unsigned int idx = 0) const;
  // This is the number of added runs that have time zeros; GetAddT0BinSize() gives the number of
  // histograms for one of them. Both indices count from 0, so GetAddT0Bin(1, 0) is the second
  // added run's first histogram.
  virtual unsigned int GetAddT0BinEntries() const { return static_cast<unsigned int>(fAddT0.size()); }
  virtual int GetAddT0BinSize(unsigned int addRunIdx) const;
  virtual double GetAddT0Bin(unsigned int addRunIdx, unsigned int histoIdx) const;
  // The fit range has two forms, real limits in fFitRange and whole-bin offsets in
  // fFitRangeOffset. This flag tells which of them applies, so look at it before reading either.
  // It is set by a call of its own.
  virtual bool IsFitRangeInBin() const { return fFitRangeInBins; }
  virtual double GetFitRange(unsigned int idx) const;
  virtual int GetFitRangeOffset(unsigned int idx) const;
  virtual int GetPacking() const { return fPacking; }
  virtual double GetEstimatedAlpha() const { return fAlpha; }

  virtual void SetFitType(int ival) { fFitType = ival; }
  virtual void SetDataRange(int ival, int idx);
  virtual void SetT0Bin(double dval, int idx = -1);
  virtual void SetAddT0Bin(double dval, unsigned int addRunIdx, unsigned int histoNoIdx);
  virtual void SetFitRangeInBins(bool bval) { fFitRangeInBins = bval; }
  virtual void SetFitRange(double dval, unsigned int idx);
  virtual void SetFitRangeOffset(int ival, unsigned int idx);
  virtual void SetPacking(int ival) { fPacking = ival; }

protected:
  // blockClass: the class name the warnings give.
  explicit PYflRangeFields(const char* blockClass) : fBlockClass(blockClass) {}
  // Copying and moving are protected, so a block cannot be copied or assigned through a reference
  // to this base, which would transfer only the shared half of it. The derived blocks can still be
  // copied as a whole.
  PYflRangeFields(const PYflRangeFields&) = default;
  PYflRangeFields& operator=(const PYflRangeFields&) = default;
  PYflRangeFields(PYflRangeFields&&) = default;
  PYflRangeFields& operator=(PYflRangeFields&&) = default;
  // Protected so that a derived block decides whether to offer it. PYflRunBlock does, through
  // SetEstimatedAlpha(); PYflGlobalBlock does not, so the alpha read from a plain GLOBAL block is
  // the undefined value.
  void SetAlpha(double dval) { fAlpha = dval; }

private:
  // Only the pointer is kept, not a copy of the text, so the name has to outlive the block and all
  // its copies. The derived classes pass string literals, which do.
  const char* fBlockClass;
  int fFitType = -1;
  // Every entry has to be written out: an initializer with a single -1 would set the other three
  // to 0, which could be read as a real bin.
  std::array<int, 4> fDataRange{{-1, -1, -1, -1}};
  PDoubleVector fT0;
  std::vector<PDoubleVector> fAddT0;
  bool fFitRangeInBins = false;
  std::array<double, 2> fFitRange{{PXELO_UNDEFINED, PXELO_UNDEFINED}};
  std::array<int, 2> fFitRangeOffset{{-1, -1}};
  int fPacking = -1;
  double fAlpha = PXELO_UNDEFINED;
};

// The GLOBAL block.
class PYflGlobalBlock : public PYflRangeFields
{
public:
  PYflGlobalBlock() : PYflRangeFields("PYflGlobalBlock") {}
  virtual ~PYflGlobalBlock() = default;

  // The block object exists even when the description has no GLOBAL block. This flag alone tells,
  // and it is set separately from the fields.
  virtual bool IsPresent() const { return fGlobalPresent; }
  // Frequency converted to unit ("MHz", "Mc", "T"); 1e10 for other units.
  virtual double GetRRFFreq(const char* unit) const;
  virtual std::string GetRRFUnit() const;
  virtual int GetRRFUnitTag() const { return fRRFUnitTag; }
  virtual double GetRRFPhase() const { return fRRFPhase; }
  virtual int GetRRFPacking() const { return fRRFPacking; }

  virtual void SetGlobalPresent(bool bval) { fGlobalPresent = bval; }
  // Frequency and unit come in one call because the number means nothing without its unit: 1 is a
  // different frequency in T than in MHz.
  virtual void SetRRFFreq(double freq, const char* unit);
  virtual void SetRRFPhase(double phase) { fRRFPhase = phase; }
  virtual void SetRRFPacking(int pack);

private:
  bool fGlobalPresent = false;
  double fRRFFreq = PXELO_RRF_FREQ_UNDEF;
  int fRRFUnitTag = RRF_UNIT_UNDEF;
  double fRRFPhase = 0.0;
  int fRRFPacking = -1;
};

// One RUN block with its ADDRUN lines.
class PYflRunBlock : public PYflRangeFields
{
public:
  PYflRunBlock() : PYflRangeFields("PYflRunBlock") {}
  virtual ~PYflRunBlock() = default;

  // Back to the constructor state; the estimated alpha keeps its value.
  virtual void CleanUp();

  // Names, beamlines, institutes and formats are four lists with one entry per run, and the same
  // index means the same run in each. They are filled separately, so each has its own size to
  // check.
  virtual unsigned int GetRunNameSize() const { return static_cast<unsigned int>(fRunName.size()); }
  virtual const std::string* GetRunName(unsigned int idx = 0) const;
  virtual unsigned int GetBeamlineSize() const { return static_cast<unsigned int>(fBeamline.size()); }
  virtual const std::string* GetBeamline(unsigned int idx = 0) const;
  virtual unsigned int GetInstituteSize() const { return static_cast<unsigned int>(fInstitute.size()); }
  virtual const std::string* GetInstitute(unsigned int idx = 0) const;
  virtual unsigned int GetFileFormatSize() const { return static_cast<unsigned int>(fFileFormat.size()); }
  virtual const std::string* GetFileFormat(unsigned int idx = 0) const;
  // The parameter numbers of the block are -1 until a line names one. Test for this before turning
  // a number into an index of the parameter list.
  virtual int GetAlphaParamNo() const { return fAlphaParamNo; }
  virtual int GetBetaParamNo() const { return fBetaParamNo; }
  virtual int GetNormParamNo() const { return fNormParamNo; }
  virtual int GetBkgFitParamNo() const { return fBkgFitParamNo; }
  virtual int GetLifetimeParamNo() const { return fLifetimeParamNo; }
  virtual bool IsLifetimeCorrected() const { return fLifetimeCorrection; }
  virtual const PIntVector* GetMap() const { return &fMap; }
  virtual int GetMap(unsigned int idx) const;
  virtual size_t GetForwardHistoNoSize() const { return fForwardHistoNo.size(); }
  virtual int GetForwardHistoNo(unsigned int idx = 0) const;
  virtual size_t GetBackwardHistoNoSize() const { return fBackwardHistoNo.size(); }
  virtual int GetBackwardHistoNo(unsigned int idx = 0) const;
  virtual double GetBkgEstimated(unsigned int idx) const;
  virtual double GetBkgFix(unsigned int idx) const;
  virtual int GetBkgRange(unsigned int idx) const;
  // A column can be chosen by number or by label. The two are stored independently, and setting
  // one does not clear the other. Unset, the number is -1 and the label empty.
  virtual int GetXDataIndex() const { return fXYDataIndex[0]; }
  virtual int GetYDataIndex() const { return fXYDataIndex[1]; }
  virtual const std::string* GetXDataLabel() const { return &fXYDataLabel[0]; }
  virtual const std::string* GetYDataLabel() const { return &fXYDataLabel[1]; }
  virtual const std::map<std::string, int>* GetParGlobal() const { return &fParGlobal; }
  virtual const PIntVector* GetMapGlobal() const { return &fMapGlobal; }

  virtual void SetRunName(const std::string& str, int idx = -1);
  virtual void SetBeamline(const std::string& str, int idx = -1);
  virtual void SetInstitute(const std::string& str, int idx = -1);
  virtual void SetFileFormat(const std::string& str, int idx = -1);
  virtual void SetAlphaParamNo(int ival) { fAlphaParamNo = ival; }
  virtual void SetBetaParamNo(int ival) { fBetaParamNo = ival; }
  virtual void SetNormParamNo(int ival) { fNormParamNo = ival; }
  virtual void SetBkgFitParamNo(int ival) { fBkgFitParamNo = ival; }
  virtual void SetLifetimeParamNo(int ival) { fLifetimeParamNo = ival; }
  virtual void SetLifetimeCorrection(bool bval) { fLifetimeCorrection = bval; }
  virtual void SetMap(int mapVal, int idx = -1);
  virtual void SetForwardHistoNo(int histoNo, int idx = -1);
  virtual void SetBackwardHistoNo(int histoNo, int idx = -1);
  virtual void SetBkgEstimated(double dval, int idx);
  // Makes the base's protected setter public for RUN blocks. As CleanUp() leaves alpha alone, a
  // block object used again for another run carries the old estimate until this is called, with
  // PXELO_UNDEFINED to remove it.
  virtual void SetEstimatedAlpha(double dval) { SetAlpha(dval); }
  virtual void SetBkgFix(double dval, int idx);
  virtual void SetBkgRange(int ival, int idx);
  virtual void SetXDataIndex(int ival) { fXYDataIndex[0] = ival; }
  virtual void SetYDataIndex(int ival) { fXYDataIndex[1] = ival; }
  virtual void SetXDataLabel(const std::string& str) { fXYDataLabel[0] = str; }
  virtual void SetYDataLabel(const std::string& str) { fXYDataLabel[1] = str; }
  // A name given twice keeps the later value, without a warning.
  virtual void SetParGlobal(const std::string& str, int ival) { fParGlobal[str] = ival; }
  virtual void SetMapGlobal(unsigned int idx, int ival);

private:
  PStringVector fRunName;
  PStringVector fBeamline;
  PStringVector fInstitute;
  PStringVector fFileFormat;
  int fAlphaParamNo = -1;
  int fBetaParamNo = -1;
  int fNormParamNo = -1;
  int fBkgFitParamNo = -1;
  int fLifetimeParamNo = -1;
  bool fLifetimeCorrection = false;
  PIntVector fMap;
  PIntVector fForwardHistoNo;
  PIntVector fBackwardHistoNo;
  std::array<double, 2> fBkgEstimated{{PXELO_UNDEFINED, PXELO_UNDEFINED}};
  std::array<double, 2> fBkgFix{{PXELO_UNDEFINED, PXELO_UNDEFINED}};
  std::array<int, 4> fBkgRange{{-1, -1, -1, -1}};
  std::array<int, 2> fXYDataIndex{{-1, -1}};
  std::array<std::string, 2> fXYDataLabel;
  std::map<std::string, int> fParGlobal;
  PIntVector fMapGlobal;
};
using PYflRunList = std::vector<PYflRunBlock>;

// The FOURIER settings (also the start-up file's Fourier defaults).
struct PYflFourierStructure {
  // The same record also carries the start-up defaults, so filled-in fields do not show that the
  // description has a FOURIER block; this flag does.
  bool fFourierBlockPresent = false;
  int fUnits = FOURIER_UNIT_NOT_GIVEN;
  bool fDCCorrected = false;
  int fFourierPower = -1;
  int fApodization = FOURIER_APOD_NOT_GIVEN;
  int fPlotTag = FOURIER_PLOT_NOT_GIVEN;
  int fPhaseRef = -1;       // parameter number of "parR", -1 none
  PIntVector fPhaseParamNo; // parameter numbers of the phases
  PDoubleVector fPhase;     // phase values
  std::array<double, 2> fRangeForPhaseCorrection{{-1.0, -1.0}};
  std::array<double, 2> fPlotRange{{-1.0, -1.0}};
  // The ranges above use -1.0 for "not given", but a phase step may well be negative, hence the
  // undefined value here.
  double fPhaseIncrement = PXELO_UNDEFINED;
};

// One PLOT block.
struct PYflPlotStructure {
  int fPlotType = -1;
  bool fLifeTimeCorrection = false;
  bool fUseFitRanges = false;
  bool fLogX = false;
  bool fLogY = false;
  int fViewPacking = -1;
  // Subtract 1 before indexing a PYflRunList: run 3 is element 2, and a 0 would wrap or fall
  // outside.
  PIntVector fRuns; // 1-based numbers of the RUN blocks shown
  PDoubleVector fTmin;
  PDoubleVector fTmax;
  PDoubleVector fYmin;
  PDoubleVector fYmax;
  int fRRFPacking = 0;
  // A plot marks its RRF settings differently from the GLOBAL block: here an unset frequency is
  // 0.0 instead of 1e10 and an unset packing 0 instead of -1. A test written for one record does
  // not work on the other.
  double fRRFFreq = 0.0;
  // The unit starts as MHz, so it does not show whether RRF settings were given; the frequency has
  // to be tested for that.
  int fRRFUnit = RRF_UNIT_MHz;
  // Zero means none here, whereas the RUN block's parameter numbers and fPhaseRef use -1.
  int fRRFPhaseParamNo = 0; // 0: none
  double fRRFPhase = 0.0;
};
using PYflPlotList = std::vector<PYflPlotStructure>;

// The STATISTIC block.
struct PYflStatisticStructure {
  bool fValid = false; // holds the result of a converged fit
  PYflLines fStatLines;
  std::string fDate;  // "date, time"
  // This decides how fMin and the lists per histogram are to be read. The flag has to be set
  // together with them, because a chi-square and a likelihood value are not comparable.
  bool fChisq = true; // true chi-square, false max. likelihood
  double fMin = PXELO_STAT_UNSET;
  PDoubleVector fMinPerHisto;
  // Starts at 0, so check it before dividing fMin by it for the reduced value: 210.0 with 200
  // degrees of freedom gives 1.05.
  unsigned int fNdf = 0;
  double fMinExpected = 0.0;
  PDoubleVector fMinExpectedPerHisto;
  // Entry i belongs to the same histogram as entry i of fMinPerHisto and fMinExpectedPerHisto. The
  // lists are separate and may differ in length, so check each one before indexing.
  PUIntVector fNdfPerHisto;
};

// Command-line options of a fitting program for the fit-description handler.
struct PStartupOptions {
  bool perRunBlockChisq = false; // chisq of each RUN block ("-p")
  bool estimateN0 = false;       // estimate N0 of single histograms ("-e")
};

#endif
