// Exceptions with the platform's messages, message formatting, and small
// helpers for sizes, paths and text.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <exception>
#include <string>
#include <string_view>

class Exception : public std::exception {
 public:
  explicit Exception(std::string message) : FMessage(std::move(message)) {}
  const std::string& Message() const { return FMessage; }
  const char* what() const noexcept override { return FMessage.c_str(); }

 private:
  std::string FMessage;
};

#define VELVANE_EXCEPTION(Name, Base)     \
  class Name : public Base {              \
   public:                                \
    using Base::Base;                     \
  }

VELVANE_EXCEPTION(EConvertError, Exception);
VELVANE_EXCEPTION(EOutOfMemory, Exception);
VELVANE_EXCEPTION(EStreamError, Exception);
VELVANE_EXCEPTION(EFOpenError, EStreamError);
VELVANE_EXCEPTION(EFCreateError, EStreamError);
VELVANE_EXCEPTION(EReadError, EStreamError);
VELVANE_EXCEPTION(EWriteError, EStreamError);
VELVANE_EXCEPTION(EInvalidGraphic, Exception);
VELVANE_EXCEPTION(EInvalidGraphicOperation, Exception);
VELVANE_EXCEPTION(EMathError, Exception);
VELVANE_EXCEPTION(EZeroDivide, EMathError);
VELVANE_EXCEPTION(EInvalidOp, EMathError);
VELVANE_EXCEPTION(EOverflow, EMathError);
VELVANE_EXCEPTION(EOSError, Exception);

#undef VELVANE_EXCEPTION

// The platform's message texts.
namespace Msg {
inline constexpr const char* FOpenError = "Cannot open file \"%s\". %s";
inline constexpr const char* FCreateError = "Cannot create file \"%s\". %s";
inline constexpr const char* ReadError = "Stream read error";
inline constexpr const char* WriteError = "Stream write error";
inline constexpr const char* FWriteError = "Cannot write file \"%s\". %s";
inline constexpr const char* InvalidBitmap = "Bitmap image is not valid";
inline constexpr const char* AssignError = "Cannot assign a %s to a %s";
inline constexpr const char* OutOfMemory = "Out of memory";
inline constexpr const char* ZeroDivide = "Floating point division by zero";
inline constexpr const char* InvalidOp = "Invalid floating point operation";
inline constexpr const char* Overflow = "Floating point overflow";
inline constexpr const char* ScanLineRange = "Scan line index out of range";
inline constexpr const char* JPEGError = "JPEG error #%d";
}  // namespace Msg

// printf-style formatting into a std::string (GNU's printf on MinGW too,
// which GCC checks as gnu_printf; clang knows only printf).
#if defined(__clang__)
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
#else
std::string Format(const char* format, ...) __attribute__((format(gnu_printf, 1, 2)));
#endif
std::string FormatV(const char* format, va_list args);

// The system's text for an errno value, without trailing blanks and full stops.
std::string SysErrorMessage(int error);

// Size arithmetic for allocations: raises EOutOfMemory on overflow.
std::size_t CheckedMul(std::size_t a, std::size_t b);

// Directory test as the enabling rule needs it: the path exists and is a directory.
bool DirectoryExists(const std::string& path);

// Whether the path lies on a network share, where looking at it stalls while the
// share is offline: on Windows a UNC path or a drive the system maps to a share;
// never on Linux.
bool IsNetworkPath(const std::string& path);

// The text without leading and trailing blanks, tabs and carriage returns.
std::string Trim(const std::string& text);

// What separates a path's folders: "/" on Linux, "\\" and "/" on Windows.
#ifdef _WIN32
inline constexpr const char* kPathDelimiters = "\\/";
#else
inline constexpr const char* kPathDelimiters = "/";
#endif
// The separator paths are written with: "\\" on Windows, which reads "/"
// too but shows paths with "\\" alone.
#ifdef _WIN32
inline constexpr char kPathDelimiter = '\\';
#else
inline constexpr char kPathDelimiter = '/';
#endif
inline bool IsPathDelimiter(char c) {
#ifdef _WIN32
  return c == '/' || c == '\\';
#else
  return c == '/';
#endif
}

// The file name's extension, dot included: the text from its last "." to the
// end when no separator follows that dot; empty otherwise ("a.b/c" has none).
std::string ExtractFileExt(const std::string& fileName);

// Makes the directory and any missing parents; true when it exists afterwards.
// On failure errno tells why.
bool ForceDirectories(const std::string& path);

// ASCII letters in the other case; every other byte unchanged, whatever the
// locale says.
char UpCaseAscii(char c);
char LowCaseAscii(char c);
std::string UpperCaseAscii(std::string text);
std::string LowerCaseAscii(std::string text);

// The path as the system writes it: on Windows every "/" turned into "\\".
std::string SystemPath(std::string path);

// The folder path without trailing separators, except for a root ("/", "C:\\").
std::string ExcludeTrailingSlashes(std::string path);

// Whether a and b are equal, ignoring the case of ASCII letters.
bool SameTextAscii(std::string_view a, std::string_view b);
