// The calls that put a set of files in place, for tests that make one of
// them fail (or a file system refuse the exchange of two names).
#pragma once

#ifdef _WIN32
struct TBurstCalls {
  // MoveFileExW: 0, or the system's error code.
  unsigned long (*Move)(const wchar_t* from, const wchar_t* to, unsigned long flags);
};
// How often a call that meets a file held open by another program is made.
constexpr int kBurstTries = 5;
#else
struct TBurstCalls {
  int (*Exchange)(int fromDir, const char* from, int toDir, const char* to);  // RENAME_EXCHANGE
  int (*Rename)(int fromDir, const char* from, int toDir, const char* to);
  int (*Link)(int fromDir, const char* from, int toDir, const char* to);
};
#endif

// The system's calls unless a test replaces them.
extern TBurstCalls gBurstCalls;
TBurstCalls SystemBurstCalls();
