// Replacing files whole, one or a set at once: no file is ever left empty or
// half-written (not even by a power cut), and a set is replaced all together
// or not at all, whatever goes wrong on the way (a full disk, a file that may
// not be written, an interrupting signal).
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/SysUtils.h"

// Replaces a set of files with new content, all or none.
//
// Replace checks that a file may be replaced and writes its new content into
// a temporary file beside it (".<name>.<pid>.<n>.tmp"), starting its flush to
// disk; no descriptor stays open per file, so a set may hold any number of
// them. Commit waits for all those flushes, puts every temporary file in its
// file's place in one short burst with SIGINT, SIGTERM, SIGHUP and SIGQUIT
// held back, and then flushes each folder written into, and the folder of
// each folder it made. During the burst every old file stays on the disk
// under a second name until all are in place: the temporary name, where the
// file system swaps two names (RENAME_EXCHANGE), else ".<name>.<pid>.<n>.old"
// (a hard link, or the old file renamed where links are refused: vfat,
// exFAT). A file that cannot be put in place takes back those before it, so
// that every old file is back, byte for byte. Destroying the replacer
// without Commit, a failure, or one of those signals before or after the
// burst removes every temporary file and every folder it made, and replaces
// nothing (after the burst: leaves the new set); the signal then ends the
// process as its default action would (a signal the program ignores or
// handles itself keeps doing so, and is only held back during the burst).
// A second held signal while the first one's clean-up runs waits for it.
//
// The file replaced is the one that writing through the name would reach: a
// symbolic link keeps pointing at its target, which gets the new content. A
// file that may not be opened for writing, or not renamed over, is not
// replaced ("Cannot create file ..."); a replaced file keeps its permission
// bits. A failed write names the file and the system's reason ("Cannot write
// file ..."). A target that is not a regular file (a device, a pipe behind
// /dev/stdout) cannot be put back once written, so it is replaced only
// alone: written through its name during Commit; in a set with other files
// it is refused before anything is written.
//
// Temporary files of that pattern beside a file replaced, left by a process
// that no longer exists (one killed outright), are removed on the way; an
// old file kept under its second name whose file is missing is put back.
class TFileReplacer {
 public:
  TFileReplacer();
  TFileReplacer(const TFileReplacer&) = delete;
  TFileReplacer& operator=(const TFileReplacer&) = delete;
  ~TFileReplacer();  // without Commit, removes every temporary file; never raises

  void Replace(const std::string& path, const void* data, std::size_t size);
  // Replaces root + "/" + relative without leaving root: root is opened
  // following links (the user named it); relative ('/'-separated, not
  // absolute, without "..") is resolved beneath it, links that stay beneath
  // followed, the last part's too. Missing folders are made (removed again
  // unless the set is committed). A link that leads outside root raises
  // EOutsideFolder; a part that is not a folder, or a file reached that is
  // not a regular one (a FIFO, a device), raises EFCreateError; both before
  // anything is written. Temporary files, renames and flushes all go
  // through descriptors of the folders found.
  void ReplaceBeneath(const std::string& root, const std::string& relative, const void* data,
                      std::size_t size);
  void Commit();

 private:
  struct TStaged;
  struct TFolder;
#ifdef _WIN32
  TFolder& Visit(const std::string& folder);
  void RenameAll();
  void Finish() noexcept;

  std::vector<std::unique_ptr<TStaged>> FStaged;
  std::vector<std::unique_ptr<TFolder>> FFolders;
  bool FGuarded = false;
};
#else
  struct TMadeFolder;
  struct TRoot;

  TFolder& Visit(int dir, const std::string& path);
  void Stage(std::unique_ptr<TStaged> staged, TFolder& folder, const void* data, std::size_t size);
  void RefuseMixedThrough(const std::string& path) const;
  int MakeFolder(int parent, const std::string& name);
  void RenameAll();
  void FlushFolders();
  void Finish() noexcept;

  std::vector<std::unique_ptr<TStaged>> FStaged;
  std::vector<std::unique_ptr<TFolder>> FFolders;
  std::vector<std::unique_ptr<TMadeFolder>> FMade;
  std::vector<std::unique_ptr<TRoot>> FRoots;
  bool FGuarded = false;
  bool FCommitted = false;
};
#endif

// A path from a layout that leads out of the folder it must stay beneath.
class EOutsideFolder : public EFCreateError {
 public:
  using EFCreateError::EFCreateError;
};

// One file replaced whole, its folder flushed.
void ReplaceFile(const std::string& path, const void* data, std::size_t size);
