// One measurement of a KXN-BIN ("1N") or RQV ("M3", "T4", "T5") histogram
// file: header texts and numbers, up to 32 histograms of one length with
// their t0, good-bin ranges, names and event counts, up to 32 scalers and up
// to 4 temperatures.
//
// Reads answer 0 on success or a positive code 1..6; the text of the last
// read, write and consistency check is kept for the caller to print.
// Arrays returned by the get_*_array operations are allocated with new[] and
// belong to the caller (release them with delete[]).
#ifndef XELO_TD_KXN_BIN_H
#define XELO_TD_KXN_BIN_H

#include <cstdint>
#include <string>
#include <vector>

// Holds one measurement in plain fields shared by reading, setters, writing and evaluation. The
// header getters answer from whatever these fields hold, while bin contents, series and
// asymmetries also need fReadingOK, which readbin sets last. The evaluation is layered: Asymmetry
// combines two FromT0MinusBckgrd series, each of which takes a mean from Background and binned
// sums from Series. A refused series request shows as null in the _array forms and as an empty
// vector in the _vector forms.
class XeLO_td_KXN_bin
{
public:
  XeLO_td_KXN_bin();
  ~XeLO_td_KXN_bin();

  // Brings the object back to its state after construction and answers 0; any histogram data is
  // gone.
  int Clear();

  // reading
  int read(const char* fileName);
  // Can be called without read: it clears the object and checks the first byte itself.
  int readbin(const char* fileName);
  // read comes here for files that start with "M3", "T4" or "T5".
  int readrqv(const char* fileName);

  // writing
  // newFileOnly: an existing file of that name is never replaced (also
  // one made meanwhile by another program): status 1
  int write(const char* fileName, bool newFileOnly = false);
  int writebin(const char* fileName, bool newFileOnly = false);
  int writerqv(const char* fileName);
  bool CheckDataConsistency(int tag = 0);

  // setters
  int put_runNumber_int(int number);
  int put_sample(const std::string& text);
  int put_temp(const std::string& text);
  int put_field(const std::string& text);
  int put_orient(const std::string& text);
  int put_setup(const std::string& text);
  int put_comment(const std::string& text);
  int put_timeStart_vector(const std::vector<std::string>& timeStart);
  int put_timeStop_vector(const std::vector<std::string>& timeStop);
  int put_nameHisto(const std::string& name, int histoNo);
  int put_histoNames_vector(const std::vector<std::string>& names);
  int put_scalersNames_vector(const std::vector<std::string>& names);
  int put_numberScaler_int(int number);
  int put_scalers_vector(const std::vector<int>& values);
  int put_t0_int(int histoNo, int t0);
  int put_t0_vector(const std::vector<int>& t0);
  int put_firstGood_int(int histoNo, int firstGood);
  int put_lastGood_int(int histoNo, int lastGood);
  int put_numberTemperature_int(int number);
  int put_temperatures_vector(const std::vector<double>& values);
  int put_devTemperatures_vector(const std::vector<double>& values);
  void put_binWidth_us(double width);
  void put_binWidth_ns(double width);
  void put_binWidth_ps(double width);
  int put_histo_array_int(const std::vector<std::vector<int>>& histos, int tag = 0);

  // status and header
  bool readingOK() const { return fReadingOK; }
  bool writingOK() const { return fWritingOK; }
  // "SUCCESS" after a good readbin, a text starting with "ERROR" after a failed one, and empty
  // after Clear.
  std::string ReadStatus() const { return fReadStatus; }
  std::string WriteStatus() const { return fWriteStatus; }
  std::string ConsistencyStatus() const { return fConsistencyStatus; }
  // "?" after Clear, and also after a readbin that failed with code 3 or 6, since those clear the
  // fields. The status text still names the file in the code 6 case.
  std::string Filename() const { return fFileName; }

  int get_runNumber_int() const { return fRunNumber; }
  // After Clear this is ten blanks, so a test for an empty string does not detect an unset text.
  // The same holds for the next four getters.
  std::string get_sample() const { return fSample; }
  std::string get_temp() const { return fTemp; }
  std::string get_field() const { return fField; }
  std::string get_orient() const { return fOrient; }
  std::string get_setup() const { return fSetup; }
  std::string get_comment() const { return fComment; }
  // Two elements, the date first and then the time.
  std::vector<std::string> get_timeStart_vector() const;
  std::vector<std::string> get_timeStop_vector() const;
  double get_binWidth_us() const { return fBinWidth; }
  // The field is in microseconds: 0.00125 gives 1.25 here and 1250 in picoseconds below.
  double get_binWidth_ns() const { return fBinWidth * 1000.0; }
  double get_binWidth_ps() const { return fBinWidth * 1000000.0; }
  int get_numberHisto_int() const { return fNumberHisto; }
  // One length for all histograms, and also the number of elements in the array from
  // get_histo_array_int.
  int get_histoLength_bin() const { return fLengthHisto; }
  long get_totalEvents_long() const { return fTotalEvents; }
  // -1 for a histogram number outside the slots in use; the t0 and good-bin getters for a single
  // histogram do the same.
  long get_eventsHisto_long(int histoNo) const;
  std::vector<long> get_eventsHisto_vector() const;
  // At least 1, whatever the field holds, so the answer can be used as a divisor or as a binning
  // argument.
  int get_default_binning() const { return fDefaultBinning < 1 ? 1 : fDefaultBinning; }

  int get_t0_int(int histoNo) const;
  // Comes from a field of its own and is not computed from the integer t0.
  double get_t0_double(int histoNo) const;
  int get_firstGood_int(int histoNo) const;
  int get_lastGood_int(int histoNo) const;
  std::vector<int> get_t0_vector() const;
  std::vector<int> get_firstGood_vector() const;
  std::vector<int> get_lastGood_vector() const;
  int get_max_t0_int() const;
  int get_max_lastGood_int() const;
  int get_min_t0_int() const;
  int get_min_lastGood_int() const;
  // The four operations on a pair give -1 if either histogram number is invalid.
  int get_max_2_t0_int(int h1, int h2) const;
  int get_min_2_t0_int(int h1, int h2) const;
  int get_max_2_lastGood_int(int h1, int h2) const;
  int get_min_2_lastGood_int(int h1, int h2) const;
  static int tmax(int a, int b) { return a > b ? a : b; }
  static int tmin(int a, int b) { return a < b ? a : b; }

  std::string get_nameHisto(int histoNo) const;
  std::vector<std::string> get_histoNames_vector() const;
  // The count as stored; the vectors of values and names stop at 32 entries even if it is larger.
  int get_numberScaler_int() const { return fNumberScaler; }
  std::vector<long> get_scalers_vector() const;
  std::vector<std::string> get_scalersNames_vector() const;
  int get_numberTemperature_int() const { return fNumberTemper; }
  std::vector<double> get_temperatures_vector() const;
  std::vector<double> get_devTemperatures_vector() const;

  // histogram contents (need a successful read)
  int get_histo_int(int histoNo, int binNo) const;
  double get_histo(int histoNo, int binNo) const;
  // A copy of the raw bins, or null if the histogram cannot be read.
  int* get_histo_array_int(int histoNo) const;

  // binned series
  double* get_histo_array(int histoNo, int binning) const;
  // The vector form cannot tell a refused request from one that has no values: both are empty. The
  // array form answers null for the first and a zero-length array for the second.
  std::vector<double> get_histo_vector(int histoNo, int binning) const;
  std::vector<double> get_histo_vector_no0(int histoNo, int binning) const;
  // The array does not carry its length; that equals the size of the vector form called with the
  // same arguments.
  double* get_histo_fromt0_array(int histoNo, int binning, int offset = 0) const;
  std::vector<double> get_histo_fromt0_vector(int histoNo, int binning, int offset = 0) const;
  double* get_histo_goodBins_array(int histoNo, int binning) const;
  std::vector<double> get_histo_goodBins_vector(int histoNo, int binning) const;
  double* get_histo_fromt0_minus_bckgrd_array(int histoNo, int lower_bckgrd, int upper_bckgrd, int binning,
                                              int offset = 0) const;
  // lower_bckgrd and upper_bckgrd are bin numbers counted from bin 0 of the histogram, both
  // included in the mean.
  std::vector<double> get_histo_fromt0_minus_bckgrd_vector(int histoNo, int lower_bckgrd, int upper_bckgrd, int binning,
                                                           int offset = 0) const;
  double* get_histo_goodBins_minus_bckgrd_array(int histoNo, int lower_bckgrd, int upper_bckgrd, int binning) const;
  std::vector<double> get_histo_goodBins_minus_bckgrd_vector(int histoNo, int lower_bckgrd, int upper_bckgrd,
                                                             int binning) const;

  // forward/backward asymmetries
  double* get_asymmetry_array(int histoNo_F, int histoNo_B, double alpha_param, int binning, int lower_bckgrd_F,
                              int upper_bckgrd_F, int lower_bckgrd_B, int upper_bckgrd_B, int offset = 0,
                              double y_offset = 0.0) const;
  // alpha_param weights the B series, offset moves the start of both series away from their t0,
  // and y_offset is added to every value.
  std::vector<double> get_asymmetry_vector(int histoNo_F, int histoNo_B, double alpha_param, int binning,
                                           int lower_bckgrd_F, int upper_bckgrd_F, int lower_bckgrd_B,
                                           int upper_bckgrd_B, int offset = 0, double y_offset = 0.0) const;
  // Takes no y_offset, because adding a constant does not change the error.
  double* get_error_asymmetry_array(int histoNo_F, int histoNo_B, double alpha_param, int binning, int lower_bckgrd_F,
                                    int upper_bckgrd_F, int lower_bckgrd_B, int upper_bckgrd_B, int offset = 0) const;
  std::vector<double> get_error_asymmetry_vector(int histoNo_F, int histoNo_B, double alpha_param, int binning,
                                                 int lower_bckgrd_F, int upper_bckgrd_F, int lower_bckgrd_B,
                                                 int upper_bckgrd_B, int offset = 0) const;
  // The good-bin forms take neither offset nor y_offset; the range follows from t0 and the
  // good-bin fields.
  double* get_asymmetry_goodBins_array(int histoNo_F, int histoNo_B, double alpha_param, int binning,
                                       int lower_bckgrd_F, int upper_bckgrd_F, int lower_bckgrd_B,
                                       int upper_bckgrd_B) const;
  std::vector<double> get_asymmetry_goodBins_vector(int histoNo_F, int histoNo_B, double alpha_param, int binning,
                                                    int lower_bckgrd_F, int upper_bckgrd_F, int lower_bckgrd_B,
                                                    int upper_bckgrd_B) const;
  double* get_error_asymmetry_goodBins_array(int histoNo_F, int histoNo_B, double alpha_param, int binning,
                                             int lower_bckgrd_F, int upper_bckgrd_F, int lower_bckgrd_B,
                                             int upper_bckgrd_B) const;
  std::vector<double> get_error_asymmetry_goodBins_vector(int histoNo_F, int histoNo_B, double alpha_param, int binning,
                                                          int lower_bckgrd_F, int upper_bckgrd_F, int lower_bckgrd_B,
                                                          int upper_bckgrd_B) const;

  int Show() const;

  // Slots of the per-histogram, scaler and temperature tables.
  static constexpr int kMaxHisto = 32;
  static constexpr int kMaxScaler = 32;
  static constexpr int kMaxTemper = 4;

private:
  std::string fFileName;
  std::string fReadStatus;
  std::string fWriteStatus;
  std::string fConsistencyStatus;
  // Gate to the histogram contents: HistoReadable and Asymmetry refuse while it is false, even if
  // header fields are filled.
  bool fReadingOK;
  bool fWritingOK;
  bool fConsistencyOK;

  // Two characters and the terminating zero.
  char fFormatId[3];
  int32_t fRunNumber;
  // Ten characters and a terminating zero. Blank and CopyText write up to width + 1 bytes, so the
  // sizes of these text fields and the widths used in Clear and readbin must change together.
  char fSample[11];
  char fTemp[11];
  char fField[11];
  char fOrient[11];
  char fSetup[11];
  char fComment[63];
  char fDateStart[10];
  char fDateStop[10];
  char fTimeStart[9];
  char fTimeStop[9];
  double fBinWidth; // microseconds
  int32_t fNumberHisto;
  int32_t fLengthHisto;
  // Room for 11 characters and a zero; readbin fills at most 4 of them.
  char fNameHisto[kMaxHisto][12];
  int32_t fTotalEvents;
  int32_t fEventsPerHisto[kMaxHisto];
  int32_t fDefaultBinning;
  // The series and asymmetries take their start from fIntegerT0, not from here.
  float fRealT0[kMaxHisto];
  int32_t fIntegerT0[kMaxHisto];
  // Good bins are counted from bin 0 of the histogram, not from t0; Asymmetry subtracts t0 before
  // comparing two histograms.
  int32_t fFirstGood[kMaxHisto];
  int32_t fLastGood[kMaxHisto];
  int32_t fNumberScaler;
  int32_t fScalers[kMaxScaler];
  char fNameScalers[kMaxScaler][12];
  int32_t fNumberTemper;
  float fTemper[kMaxTemper];
  float fTempDeviation[kMaxTemper];
  std::vector<std::vector<int32_t>> fHisto; // one buffer per histogram, or none

  // Slots in use: the number of histograms, within the 32 slots (a refused
  // header may leave a larger count behind).
  int Slots() const { return fNumberHisto < 0 ? 0 : (fNumberHisto > kMaxHisto ? kMaxHisto : fNumberHisto); }
  // Says only that the header tables have this entry, not that its bins are loaded; HistoReadable
  // tests that as well.
  bool ValidHisto(int histoNo) const { return histoNo >= 0 && histoNo < Slots(); }
  bool HistoReadable(int histoNo) const;
  void ClearKeepStatus();
  // The histogram buffers (zeros); false, with the read status set and the
  // fields cleared, when they cannot be allocated.
  bool AllocateHistos(long long count, long long length);
  // The steps of readrqv over the open file (defined with it): each sets the
  // fields it reads and returns 0, or sets fReadStatus and returns the code.
  struct RqvFile;
  int RqvFileHeader(RqvFile& f);
  int RqvRecords(RqvFile& f);
  int RqvAnnouncedHistos(RqvFile& f);
  int RqvHistoData(RqvFile& f);
  // start and count are long long so that t0 plus an offset, and count times binning, cannot
  // overflow an int.
  bool Series(std::vector<double>& out, int histoNo, int binning, long long start, long long count,
              double subtract) const;
  // Sets bckgrd only when it returns true.
  bool Background(int histoNo, int lower, int upper, double& bckgrd) const;
  // Leaves out empty when it returns false, which the vector forms rely on.
  bool FromT0MinusBckgrd(std::vector<double>& out, int histoNo, int lower, int upper, int binning, int offset) const;
  // error selects the error instead of the asymmetry, goodBins the good-bin range instead of
  // everything from t0 on. The eight public operations differ only in these two flags and in how
  // they answer a refusal.
  bool Asymmetry(std::vector<double>& out, bool error, bool goodBins, int histoNo_F, int histoNo_B, double alpha,
                 int binning, int lowerF, int upperF, int lowerB, int upperB, int offset, double y_offset) const;
};

#endif
