// Replacing files whole: a file is never left empty or half-written, whatever
// goes wrong on the way (a full disk, a power cut, a file that may not be
// written).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Replaces files with new content. Each file is written into a temporary file
// beside the one it replaces, flushed to disk and renamed over it; the folders
// renamed into are flushed once when the replacer is done.
//
// The file replaced is the one that writing through the name would reach: a
// symbolic link keeps pointing at its target, which gets the new content. A
// file that may not be opened for writing is not replaced ("Cannot create
// file ..."); a replaced file keeps its permission bits. A failed write names
// the file and the system's reason ("Cannot write file ..."), and the file
// keeps its former content (or stays absent).
class TFileReplacer {
 public:
  TFileReplacer() = default;
  TFileReplacer(const TFileReplacer&) = delete;
  TFileReplacer& operator=(const TFileReplacer&) = delete;
  ~TFileReplacer();  // flushes the folders; never raises

  void Replace(const std::string& path, const void* data, std::size_t size);

 private:
  std::vector<std::string> FFolders;
};

// One file replaced whole, its folder flushed.
void ReplaceFile(const std::string& path, const void* data, std::size_t size);
