// The calls that put a set of files in place, for tests that make one of
// them fail (or a file system refuse the exchange of two names).
#pragma once

struct TBurstCalls {
  int (*Exchange)(int fromDir, const char* from, int toDir, const char* to);  // RENAME_EXCHANGE
  int (*Rename)(int fromDir, const char* from, int toDir, const char* to);
  int (*Link)(int fromDir, const char* from, int toDir, const char* to);
};

// The system's calls unless a test replaces them.
extern TBurstCalls gBurstCalls;
TBurstCalls SystemBurstCalls();
