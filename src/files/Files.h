// Velvane's own small file helpers: a self-closing descriptor and a whole
// file read with a cap on its size.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

// Owns a file descriptor (negative for none) and closes it when done.
class TFileHandle {
 public:
  explicit TFileHandle(int fd = -1) : FFd(fd) {}
  TFileHandle(const TFileHandle&) = delete;
  TFileHandle& operator=(const TFileHandle&) = delete;
  ~TFileHandle() { Reset(-1); }
  int Get() const { return FFd; }
  void Reset(int fd);
  // Closes now; the system's error number, or 0.
  int Close();

 private:
  int FFd;
};

// The file's bytes, at most limit of them; none, with the reason in error,
// when it cannot be read, is larger or is not a regular file (a FIFO is
// refused at once, never waited on).
std::optional<std::string> ReadSmallFile(const std::string& path, std::size_t limit,
                                         std::string& error);
