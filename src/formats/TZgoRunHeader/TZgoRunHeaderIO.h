// Streaming of the ZGO run header: its StreamerInfo descriptions
// (TZgoRunHeader class version 5 on TZgoStats class version 2, members in
// declaration order) and the conversion to and from the member-wise records
// the ROOT-file library writes and reads.
#ifndef TZGO_RUN_HEADER_IO_H
#define TZGO_RUN_HEADER_IO_H

#include <memory>
#include <string>

#include "TZgoRunHeader.h"
#include "rootio/TGenericObject.h"
#include "rootio/TStreamerInfo.h"

namespace rootio
{
class TFile;
class TFolder;
} // namespace rootio

class TZgoRunHeaderIO
{
public:
  static rootio::TStreamerInfo StatsStreamerInfo();
  static rootio::TStreamerInfo HeaderStreamerInfo();

  // The header as a record of class TZgoRunHeader, version 5.
  static std::unique_ptr<rootio::TGenericObject> ToRecord(const TZgoRunHeader& header);

  // Fills header from a record read with the file's own StreamerInfo. Members
  // are taken by name, so other class versions read too; members the record
  // lacks keep their initial values. A record of another class, or a member
  // of an unexpected kind, is refused: false, with the reason in message.
  static bool FromRecord(const rootio::TObject* record, TZgoRunHeader& header, std::string& message);

  // Lets the file reader hand back TZgoRunHeader objects instead of records
  // (done when the library is loaded; calling it again does no harm).
  static void Register();
  // Describes both classes to a file being written.
  static void AddStreamerInfos(rootio::TFile& file);
  // Takes the object "TZgoRunHeader" of a folder read from a file (the
  // file's folder "RunInfo"), converted or as a record; anywhereBelow also
  // searches the folders inside it.
  static bool ReadFromFolder(const rootio::TFolder& folder, TZgoRunHeader& header, std::string& message,
                             bool anywhereBelow = false);

private:
  friend class TZgoStats;
  friend class TZgoRunHeader;
  // The members of each class in stream order (StreamerInfo, records).
  template <class Stats, class Visit> static void StatsMembers(Stats& s, Visit&& visit);
  template <class Header, class Visit> static void HeaderMembers(Header& h, Visit&& visit);
};

#endif
