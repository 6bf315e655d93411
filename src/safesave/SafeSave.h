// Replacing files whole, one or a set at once: no file is ever left empty or
// half-written, and a set is replaced all together or not at all, whatever
// goes wrong on the way (a full disk, a file that may not be written, an
// interrupting signal, a power cut).
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

// Replaces a set of files with new content, all or none.
//
// Replace checks that a file may be replaced and writes its new content into
// a temporary file beside it (".<name>.<pid>.<n>.tmp"), starting its flush to
// disk. Commit waits for all those flushes, puts every temporary file in its
// file's place in one short burst with SIGINT, SIGTERM, SIGHUP and SIGQUIT
// held back (swapping the two names where the file system can, so that the
// old content is freed only after the burst), and then flushes each folder
// once. Destroying the replacer without Commit, a failure before the burst,
// or one of those signals before it removes every temporary file and
// replaces nothing; the signal then ends the process as its default action
// would (a signal the program ignores or handles itself keeps doing so, and
// is only held back during the burst). A file that cannot be put in place
// during the burst takes back those before it where the file system swaps.
//
// The file replaced is the one that writing through the name would reach: a
// symbolic link keeps pointing at its target, which gets the new content. A
// file that may not be opened for writing, or not renamed over, is not
// replaced ("Cannot create file ..."); a replaced file keeps its permission
// bits. A failed write names the file and the system's reason ("Cannot write
// file ..."). A target that is not a regular file (a device) cannot be
// swapped: it is written through its name during Commit, before the burst.
//
// Temporary files of that pattern beside a file replaced, left by a process
// that no longer exists (one killed outright), are removed on the way.
class TFileReplacer {
 public:
  TFileReplacer();
  TFileReplacer(const TFileReplacer&) = delete;
  TFileReplacer& operator=(const TFileReplacer&) = delete;
  ~TFileReplacer();  // without Commit, removes every temporary file; never raises

  void Replace(const std::string& path, const void* data, std::size_t size);
  void Commit();

 private:
  struct TStaged;
  struct TFolder;

  TFolder& Visit(const std::string& folder);
  void RenameAll();
  void FlushFolders();
  void Finish() noexcept;

  std::vector<std::unique_ptr<TStaged>> FStaged;
  std::vector<std::unique_ptr<TFolder>> FFolders;
  bool FGuarded = false;
};

// One file replaced whole, its folder flushed.
void ReplaceFile(const std::string& path, const void* data, std::size_t size);
