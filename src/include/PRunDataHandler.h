// PRunDataHandler: finds the data files of a fit description (or of a
// single file name) on the search paths and reads them into PRawRunData.
//
// Three modes, fixed at construction:
//   plain mode             one file name with a format name,
//   fit-description mode   every RUN and ADDRUN name of a PYflHandler,
//   conversion mode        the request of the converter (PConvallInfo).
//
// The handler owns the runs it has read. They are kept in a container with
// stable addresses, so a pointer from GetRunData stays valid as long as the
// handler lives, also across a second ReadData.
//
// Every diagnostic goes to standard error, framed by line breaks; the NeXus
// notices go to standard output.
#ifndef PRUNDATAHANDLER_H
#define PRUNDATAHANDLER_H

#include <deque>
#include <string>

#include "PXeloTypes.h"

class PYflHandler;

// What a field or temperature of a run header is.
enum class EHeaderQuantity { kField, kTemperature };

namespace pxelo_detail
{
class ScopedRemove;
}

// The converter's request, filled by convall. The handler reads it in
// conversion mode and writes only outFileList.
struct PConvallInfo {
  bool writeToStdout = false; // send the result to standard output
  std::string inFormat;       // input format keyword
  std::string outFormat;      // output format keyword
  std::string inTemplate;     // input file-name template for run numbers
  std::string outTemplate;    // output file-name template for run numbers
  std::string yearString;     // year of the templates; empty: current year
  PIntVector runNumbers;
  PIntVector histoGroups;    // histogram groups to convert
  PStringVector inFileName;  // input file names
  std::string outFileName;   // output file name used with input file names
  PStringVector outFileList; // every output file written so far
  std::string outDirectory;  // empty, or ending with "/"
  unsigned int rebinFactor = 1;
  int archiveKind = 0;     // 0 none, 1 tar.gz, other tar.bz2
  std::string archiveName; // archive name without extension
};

class PRunDataHandler
{
public:
  PRunDataHandler();
  PRunDataHandler(const std::string& fileName, const std::string& fileFormat);
  PRunDataHandler(const std::string& fileName, const std::string& fileFormat, const PStringVector& dataPath);
  explicit PRunDataHandler(PConvallInfo* convallInfo);
  PRunDataHandler(PConvallInfo* convallInfo, const PStringVector& dataPath);
  explicit PRunDataHandler(PYflHandler* yflHandler);
  PRunDataHandler(PYflHandler* yflHandler, const PStringVector& dataPath);
  virtual ~PRunDataHandler() = default;

  PRunDataHandler(const PRunDataHandler&) = delete;
  PRunDataHandler& operator=(const PRunDataHandler&) = delete;

  virtual void ReadData();
  virtual void ConvertData();
  virtual void WriteData() {}

  virtual bool IsAllDataAvailable() const { return fAllDataRead; }
  // Conversion mode: false when a converted file (or the archive) could not
  // be written, although its input was read.
  virtual bool IsAllDataWritten() const { return fAllDataWritten; }
  // First run read with exactly this run name (case-sensitive); null if none.
  virtual PRawRunData* GetRunData(const std::string& runName);
  // Run at position idx in the order of reading; null if idx is too large.
  virtual PRawRunData* GetRunData(unsigned int idx = 0);
  virtual unsigned int GetNoOfRunData() const { return static_cast<unsigned int>(fRunDataList.size()); }
  // The paths of the data files read, in the order of reading (programs
  // make sure that no output of theirs replaces one of them).
  virtual const PStringVector& GetReadFilePaths() const { return fReadFilePaths; }

  // Text and date helpers; they use no state of the handler.
  virtual bool StripWhitespace(std::string& str);
  virtual bool IsWhitespace(const char* str);
  virtual double ToDouble(const std::string& str, bool& ok);
  virtual int ToInt(const std::string& str, bool& ok);
  virtual bool DateToISO8601(std::string inDate, std::string& iso8601Date);
  virtual void SplitTimeDate(std::string timeDate, std::string& time, std::string& date, bool& ok);
  virtual std::string GetMonth(int month);
  virtual std::string GetYear(int year);

  // The one unit rule of the readers for the field (G) and temperature (K)
  // of a run header; the warning names the run and file being read. From a text: a number, perhaps its error ("(2.2)",
  // "+-0.1", "+/-0.1") and a unit, perhaps in brackets; a text without a
  // unit keeps its number. From a number and its unit: the unit must be
  // known. PXELO_UNDEFINED for a text that gives nothing ("", "??", "n/a")
  // and, after a warning naming the file, for a number that is not complete
  // or not finite, or a unit that is not known.
  double HeaderQuantity(const std::string& text, EHeaderQuantity kind) const;
  double HeaderQuantity(double value, const std::string& unit, EHeaderQuantity kind) const;

  // Position of tag in tags, compared without regard to case; -1 if absent.
  virtual int GetDataTagIndex(const std::string& tag, const PStringVector* tags);

  // File name from a template with [yy], [yyyy] and [rr...] tags.
  virtual std::string FileNameFromTemplate(const std::string& fileNameTemplate, int run, const std::string& year,
                                           bool& ok);

protected:
  virtual void Init(int tag = 0);

  virtual bool ReadFilesYfl();
  virtual bool ReadWriteFilesList();
  // The archive of every file written (tar, gzip, bzip2 as child processes),
  // streamed to standard output when asked; the files are removed after.
  virtual bool PackArchive();
  virtual bool FileAlreadyRead(const std::string& runName);

  // Search: case variants of name + "." + ext; name becomes "" if none exists.
  virtual void TestFileName(std::string& fileName, const std::string& ext);
  virtual bool FileExistsCheck(PYflRunBlock& runInfo, unsigned int idx);
  virtual bool FileExistsCheck(bool fileName, int idx);
  virtual bool FileExistsCheck(const std::string& fileName);

  // Readers: each reads fCurrentRunPath and, on success, appends one run
  // named fCurrentRunName to fRunDataList; on failure it appends nothing.
  virtual bool ReadRootFile();
  virtual bool ReadNexusFile();
  virtual bool ReadQhtFile();
  virtual bool ReadKxnBinFile();
  virtual bool ReadMudFile();
  virtual bool ReadRqvAsciiFile();
  virtual bool ReadAsciiFile();
  virtual bool ReadDBFile();
  virtual bool ReadDatFile();

  virtual bool WriteNexusFile(std::string fileName);
  // Writers of the conversion loop: each writes entry 0 of fRunDataList to
  // the name GenerateOutputFileName makes from fileName (possibly empty),
  // packed by the request's rebin factor. False, with a message, when the
  // run cannot be written; an output is never left half written.
  virtual bool WriteXeloRootFile(std::string fileName);
  virtual bool WriteRootFile(std::string fileName);
  virtual bool WriteQhtFile(std::string fileName);
  virtual bool WriteKxnBinFile(std::string fileName);
  virtual bool WriteMudFile(std::string fileName);
  virtual bool WriteAsciiFile(std::string fileName);

  // Output file names of the conversion loop (extension with its leading
  // "."): an existing file is never overwritten, the name is numbered
  // instead; in stream mode without an archive a unique temporary file.
  virtual std::string GenerateOutputFileName(const std::string& fileName, const std::string& extension, bool& ok);
  virtual std::string GetFileName(const std::string& extension, bool& ok);
  // The writers' common start: fileName becomes the final name (through
  // GenerateOutputFileName), announced on standard output as kind ("a qht
  // data file") unless streaming; when streaming without an archive it is a
  // temporary file that streamed removes. False when no name can be made.
  virtual bool OutputFileName(const char* writer, const char* kind, const std::string& extension, std::string& fileName,
                              pxelo_detail::ScopedRemove& streamed);

  // The run a writer writes (entry 0), after the checks every writer needs:
  // a conversion request with a rebin factor of at least 1, a run with
  // histograms and, with equalLengths, histograms of one length. Null, with
  // a message naming the writer, otherwise.
  virtual PRawRunData* RunToWrite(const char* writer, bool equalLengths);
  // Stream mode without an archive: the writers send their output to
  // standard output and keep no file.
  virtual bool StreamsWithoutArchive() const;
  // The writers' outputs are new files that never replace an existing one,
  // also one another conversion made meanwhile (all but the temporary
  // files of streaming, which the name step made).
  virtual bool NewFilesOnly() const { return !StreamsWithoutArchive(); }
  // Runs the writer on name; when its file was taken meanwhile by another
  // conversion it runs again, and so the next free name is taken.
  virtual bool WriteConverted(bool (PRunDataHandler::*writer)(std::string), const std::string& name);

  // The readers' common refusal of a time resolution that cannot be used
  // (not a finite number above 0).
  virtual bool CheckTimeResolution(const char* reader, double timeResolution);

  PYflHandler* fYflHandler = nullptr;
  PConvallInfo* fConvallInfo = nullptr;
  PStringVector fSearchPaths;
  bool fAllDataRead = false;
  bool fAllDataWritten = true;
  std::string fFormatName;
  std::string fCurrentRunName;
  std::string fCurrentRunPath;
  std::deque<PRawRunData> fRunDataList;
  PStringVector fReadFilePaths;
};

// Accelerator period in microseconds of the institute of a RUN block, for
// the background estimates of the run models. The institute is matched
// without regard to case, since the file search may store it upper-cased.
double PAcceleratorPeriod(const std::string& institute);

#endif
