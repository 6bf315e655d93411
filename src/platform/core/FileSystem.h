// The few file-system calls the core makes below the streams, with UTF-8
// names on every system: POSIX's own on Linux; on Windows the UTF-16 ("...W")
// calls, behind a C runtime descriptor in binary mode.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <string>

#ifdef _WIN32
#include <io.h>
#ifndef O_CLOEXEC
#define O_CLOEXEC O_NOINHERIT
#endif

// open(2) as far as the core uses it: O_RDONLY, O_WRONLY, O_RDWR, O_CREAT,
// O_EXCL, O_TRUNC. Others may read, write, rename or delete the file while it
// is open, as on Linux. -1 with errno set on failure.
int OpenFile(const std::string& path, int flags, int mode = 0666);
// stat(2)'s type bits and size; 0, or -1 with errno set.
int StatFile(const std::string& path, struct stat* status);
// mkdir(2); 0, or -1 with errno set.
int MakeDirectory(const std::string& path);
#else
#include <unistd.h>

inline int OpenFile(const std::string& path, int flags, int mode = 0666) {
  return ::open(path.c_str(), flags, mode);
}
inline int StatFile(const std::string& path, struct stat* status) {
  return ::stat(path.c_str(), status);
}
inline int MakeDirectory(const std::string& path) { return ::mkdir(path.c_str(), 0777); }
#endif
