/*
 * Small helpers for text, paths and folders: formatting, trimming, ASCII case work, and testing or
 * creating directories. Failure is reported in two ways: CheckedMul raises, while the folder
 * functions return false, and callers of ForceDirectories can read the reason from errno. The case
 * functions touch only the letters A to Z, so other bytes, such as those of UTF-8 sequences, pass
 * unchanged and the locale plays no part.
 */
#include "platform/core/SysUtils.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/core/FileSystem.h"
#ifdef _WIN32
#include "platform/core/Win32.h"
#endif

std::string FormatV(const char* format, va_list args) {
  // Measuring uses up a va_list, so it runs on a copy and leaves args fresh for the second pass.
  va_list copy;
  va_copy(copy, args);
  const int needed = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  // A negative count is a formatting error; it gives an empty string, just as empty output does.
  if (needed <= 0) return {};
  std::string text(static_cast<std::size_t>(needed), '\0');
  // The extra byte lets the terminator land on the string's own closing null; without it the last
  // character would be cut off.
  std::vsnprintf(text.data(), text.size() + 1, format, args);
  return text;
}

std::string Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = FormatV(format, args);
  va_end(args);
  return text;
}

#ifndef _WIN32  // Windows: from the system's message table, in Win32.cpp
std::string SysErrorMessage(int error) {
  std::string text = std::strerror(error);
  while (!text.empty() && (text.back() == ' ' || text.back() == '.')) text.pop_back();
  return text;
}
#endif

std::size_t CheckedMul(std::size_t a, std::size_t b) {
  std::size_t product;
  if (__builtin_mul_overflow(a, b, &product)) throw EOutOfMemory(Msg::OutOfMemory);
  return product;
}

bool DirectoryExists(const std::string& path) {
  struct stat info;
  return !path.empty() && StatFile(path, &info) == 0 && S_ISDIR(info.st_mode);
}

bool IsNetworkPath(const std::string& path) {
#ifdef _WIN32
  std::string_view rest = path;
  // "\\?\UNC\server\share" and "\\?\C:\..." name what they name without the prefix.
  if (rest.size() >= 4 && IsPathDelimiter(rest[0]) && IsPathDelimiter(rest[1]) && rest[2] == '?' &&
      IsPathDelimiter(rest[3])) {
    // "\\?\C:\x" goes on as "C:\x" to the drive test below.
    rest.remove_prefix(4);
    if (rest.size() >= 4 && SameTextAscii(rest.substr(0, 3), "UNC") && IsPathDelimiter(rest[3]))
      return true;
  } else if (rest.size() >= 2 && IsPathDelimiter(rest[0]) && IsPathDelimiter(rest[1])) {
    return true;
  }
  if (rest.size() < 2 || rest[1] != ':') return false;
  // Going through unsigned char keeps a byte above 127 from being sign-extended.
  const wchar_t root[] = {static_cast<wchar_t>(static_cast<unsigned char>(rest[0])), L':', L'\\',
                          L'\0'};
  return GetDriveTypeW(root) == DRIVE_REMOTE;
#else
  (void)path;
  return false;
#endif
}

std::string Trim(const std::string& text) {
  // A line feed is not in the set, so it stays and shields any blanks before it.
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

std::string ExtractFileExt(const std::string& fileName) {
  // Delimiters are searched along with the dot, so "a.b/c" stops at the slash and has no
  // extension, while "x.tar.gz" gives ".gz".
  const std::size_t mark = fileName.find_last_of(std::string(".") + kPathDelimiters);
  if (mark == std::string::npos || fileName[mark] != '.') return {};
  return fileName.substr(mark);
}

bool ForceDirectories(const std::string& path) {
  if (path.empty()) {
    errno = ENOENT;
    return false;
  }
  if (DirectoryExists(path)) return true;
  const std::size_t slash = path.find_last_of(kPathDelimiters);
  // Parents are made first: "a/b/c" creates a, then a/b. A slash at index 0 ends the recursion, as
  // the root has no parent.
  if (slash != std::string::npos && slash > 0 && !ForceDirectories(path.substr(0, slash)))
    return false;
  if (MakeDirectory(path) == 0) return true;
  if (errno != EEXIST) return false;
  if (DirectoryExists(path)) return true;  // made meanwhile by someone else
  errno = ENOTDIR;                         // a file of that name is in the way
  return false;
}

char UpCaseAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

char LowCaseAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string UpperCaseAscii(std::string text) {
  for (char& c : text) c = UpCaseAscii(c);
  return text;
}

std::string LowerCaseAscii(std::string text) {
  for (char& c : text) c = LowCaseAscii(c);
  return text;
}

std::string SystemPath(std::string path) {
#ifdef _WIN32
  std::replace(path.begin(), path.end(), '/', '\\');
#endif
  return path;
}

std::string ExcludeTrailingSlashes(std::string path) {
  // The size test keeps a lone "/", so "///" becomes "/" and "a//" becomes "a".
  while (path.size() > 1 && IsPathDelimiter(path.back())) {
#ifdef _WIN32
    if (path.size() == 3 && path[1] == ':') break;  // a drive's root, "C:\"
#endif
    path.pop_back();
  }
  return path;
}

bool SameTextAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (LowCaseAscii(a[i]) != LowCaseAscii(b[i])) return false;
  return true;
}
