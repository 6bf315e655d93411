// Velvane's own small file helpers: a self-closing descriptor, a regular
// file opened without ever blocking, a whole file read with a cap on its
// size, and a lock held by one run at a time.
#pragma once

#include <cstddef>
#include <cstdint>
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
  // Gives the descriptor up to the caller.
  int Release();
  // Closes now; the system's error number, or 0.
  int Close();

 private:
  int FFd;
};

// Opens path for reading when it is a regular file (links followed); a
// FIFO or a device in its place is refused at once, never waited on.
// -1 with the reason in error otherwise ("not a regular file", the
// system's text).
int OpenRegularFile(const std::string& path, std::string& error);

// The rest of the open file fd's bytes, at most limit of them; none, with
// the reason in error, when it cannot be read or is larger.
std::optional<std::string> ReadOpenFile(int fd, std::size_t limit, std::string& error);

// The file's bytes, at most limit of them; none, with the reason in error,
// when it cannot be read, is larger or is not a regular file.
std::optional<std::string> ReadSmallFile(const std::string& path, std::size_t limit,
                                         std::string& error);

// What kind of file a status that is no regular file describes ("is a FIFO").
const char* KindOfFile(unsigned mode);

// An exclusive lock on the file at path (made when missing), held until
// destroyed: a second run that asks for it waits until the first is done.
// Raises with the reason when the file cannot be made or locked.
class TFileLock {
 public:
  explicit TFileLock(const std::string& path);
  TFileLock(TFileLock&& other) noexcept;
  TFileLock& operator=(TFileLock&&) = delete;
  TFileLock(const TFileLock&) = delete;
  ~TFileLock();

 private:
  intptr_t FHandle;  // a descriptor on Linux, a HANDLE on Windows; -1 for none
};
