// Finding a file beneath a folder without leaving it: a path taken from a
// file someone else wrote (a mod's layout) may pass through symbolic links,
// and those that lead out of the folder must not be followed.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <functional>
#include <string>

#include "files/Files.h"

// Why a path cannot be written beneath its folder.
enum class TBeneathRefusal {
  None,
  Outside,     // a link leads out of the folder (or names an absolute path)
  NotFolder,   // a part before the last is neither a folder nor a link to one
  NotRegular,  // the file reached is a folder, a FIFO, a device or a socket
  LinkLoop,    // more links than the kernel would follow
  System,      // the system refused a step (Error says why)
};

// Where a path beneath a folder leads: the folder holding the file reached
// (links followed while they stay beneath) and the file's name in it.
struct TBeneathPlace {
  TBeneathRefusal Refusal = TBeneathRefusal::None;
  std::string Why;       // a short reason when refused ("leads outside ... through the link x")
  int Error = 0;         // the system's error number, for System
  bool Missing = false;  // a folder on the way does not exist and none was made
  bool Exists = false;   // the file exists (a regular file; its status in Status)
  struct stat Status {};
  std::string Name;  // the file's name in Folder
};

// Makes the missing folder name in the open folder parent; its open
// descriptor, or -1 with errno set.
using TMakeFolder = std::function<int(int parent, const std::string& name)>;

// Resolves relative ('/'-separated, not absolute, without "..": the caller
// checked the text) beneath the open folder root: links are followed, the
// last part's too, as long as they stay beneath root; a link that leaves it
// (by "..", or by naming an absolute path) is refused. Missing folders are
// made by makeFolder; without one the walk stops there (Missing). On
// success folder holds the descriptor of the folder the file lies in.
// rootName is root's path as the reasons name it.
// Uses openat2 with RESOLVE_BENEATH where the kernel has it, and walks the
// path part by part with O_NOFOLLOW where it does not or a part is missing.
TBeneathPlace FindBeneath(int root, const std::string& rootName, const std::string& relative,
                          TFileHandle& folder, const TMakeFolder& makeFolder = nullptr);

// Empty when writing root/relative stays beneath root (missing folders and a
// missing file are fine), else a short reason ("leads outside
// /games/mod through the link resource/background", "is a FIFO"). Raises
// nothing; a root that cannot be opened gives no reason (writing will).
std::string WhyNotBeneath(const std::string& root, const std::string& relative);

// What reading or removing a file beneath a folder came to.
struct TBeneathOutcome {
  enum {
    Done,
    Missing,  // a part of the path does not exist
    Refused,  // the path leads outside, through a file, or to no regular file
    Failed,   // the system refused a step
  } Result = Done;
  std::string Why;  // for Refused and Failed: the reason ("leads outside ...", "is a FIFO", the
                    // system's text)
};

// Reads the regular file root/relative (at most limit bytes into bytes), or
// removes it: the file reached as writing it would reach it, links followed
// while they stay beneath root, and used through the folder found, so that a
// folder swapped for a link meanwhile cannot lead the read or the removal
// outside. A FIFO or a device is refused at once, never waited on.
TBeneathOutcome ReadBeneath(const std::string& root, const std::string& relative, std::size_t limit,
                            std::string& bytes);
TBeneathOutcome RemoveBeneath(const std::string& root, const std::string& relative);

// Tests turn this off to exercise the part-by-part walk on kernels with openat2.
extern bool gBeneathUsesOpenat2;
