#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "TestFiles.h"
#include "safesave/SafeSave.h"
#include "safesave/SafeSaveSeam.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

const char* const kNames[] = {"a.tga", "b.tga", "c.tga"};
constexpr int kHeldSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

std::set<std::string> Entries(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename());
  return names;
}

// Runs body in a child process with the held signals at their default
// action, unblocked and without core files; its wait status.
int InChild(const std::function<int()>& body) {
  const pid_t child = ::fork();
  if (child == 0) {
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    sigset_t held;
    sigemptyset(&held);
    for (const int sig : kHeldSignals) {
      ::signal(sig, SIG_DFL);
      sigaddset(&held, sig);
    }
    ::sigprocmask(SIG_UNBLOCK, &held, nullptr);
    ::_exit(body());
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return status;
}

// The id of a process that has ended and been reaped.
pid_t EndedProcess() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  return child;
}

class Replacer : public ::testing::Test {
 protected:
  void SetUp() override {
    Dir = MakeScratchDir("velvane-replace");
    for (const char* name : kNames) WriteFileBytes(Dir / name, Old);
  }
  void TearDown() override { fs::remove_all(Dir); }

  void Stage(TFileReplacer& replacer, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
      replacer.Replace((Dir / kNames[i]).string(), New.data(), New.size());
  }
  // Every file holds content, and the folder holds nothing else.
  void ExpectAll(const Bytes& content) {
    for (const char* name : kNames) EXPECT_EQ(ReadFileBytes(Dir / name), content) << name;
    EXPECT_EQ(Entries(Dir), std::set<std::string>(std::begin(kNames), std::end(kNames)));
  }

  fs::path Dir;
  const Bytes Old{1, 2, 3}, New{4, 5, 6, 7};
};

TEST_F(Replacer, ReplacesTheFilesOnlyAtCommit) {
  TFileReplacer replacer;
  Stage(replacer, 3);
  for (const char* name : kNames) EXPECT_EQ(ReadFileBytes(Dir / name), Old) << name;
  EXPECT_EQ(Entries(Dir).size(), 6u) << "a temporary file beside each";
  replacer.Commit();
  ExpectAll(New);
}

TEST_F(Replacer, WithoutCommitReplacesNothingAndRemovesItsTemporaryFiles) {
  {
    TFileReplacer replacer;
    Stage(replacer, 3);
  }
  ExpectAll(Old);
}

TEST_F(Replacer, RemovesTemporaryFilesOfEndedProcessesForTheFilesItReplaces) {
  const pid_t ended = EndedProcess();
  const pid_t running = ::fork();
  if (running == 0) {
    ::pause();
    ::_exit(0);
  }
  struct Case {
    std::string Name;
    bool Removed;
  };
  const std::string endedId = std::to_string(ended), runningId = std::to_string(running);
  const Case cases[] = {
      {".a.tga." + endedId + ".7.tmp", true},
      {".a.tga." + runningId + ".0.tmp", false},    // its process still runs
      {".other.tga." + endedId + ".0.tmp", false},  // not a file this run replaces
      {".a.tga." + endedId + ".tmp", false},        // not the pattern
      {"a.tga." + endedId + ".0.tmp", false},
  };
  for (const Case& c : cases) WriteFileBytes(Dir / c.Name, Old);
  ReplaceFile((Dir / "a.tga").string(), New.data(), New.size());
  ::kill(running, SIGKILL);
  ::waitpid(running, nullptr, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_NE(fs::exists(Dir / c.Name), c.Removed);
  }
  EXPECT_EQ(ReadFileBytes(Dir / "a.tga"), New);
}

// A pipe behind a name (as /dev/stdout can be) cannot be swapped: it gets
// the content through its name.
TEST_F(Replacer, WritesThroughAPipesName) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  ReplaceFile("/proc/self/fd/" + std::to_string(ends[1]), New.data(), New.size());
  ::close(ends[1]);
  Bytes got(16);
  got.resize(
      static_cast<std::size_t>(std::max<ssize_t>(0, ::read(ends[0], got.data(), got.size()))));
  ::close(ends[0]);
  EXPECT_EQ(got, New);
}

class ReplacerSignals : public Replacer, public ::testing::WithParamInterface<int> {};

// A held signal that comes before the burst ends the process as its default
// action would, after the temporary files are removed.
TEST_P(ReplacerSignals, BeforeTheBurstEndTheProcessWithNothingReplaced) {
  const int sig = GetParam();
  for (const std::size_t staged : {std::size_t{1}, std::size_t{3}}) {
    SCOPED_TRACE(staged);
    const int status = InChild([&] {
      TFileReplacer replacer;
      Stage(replacer, staged);
      ::raise(sig);
      replacer.Commit();
      return 0;
    });
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << "status " << status;
    ExpectAll(Old);
  }
}

INSTANTIATE_TEST_SUITE_P(Held, ReplacerSignals, ::testing::ValuesIn(kHeldSignals),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(sigabbrev_np(info.param));
                         });

// A signal the program ignores stays ignored, and the actions are restored.
TEST_F(Replacer, LeavesIgnoredSignalsIgnoredAndRestoresTheActions) {
  const int status = InChild([&] {
    ::signal(SIGHUP, SIG_IGN);
    TFileReplacer replacer;
    Stage(replacer, 3);
    ::raise(SIGHUP);
    replacer.Commit();
    struct sigaction hangUp {
    }, interrupt{};
    ::sigaction(SIGHUP, nullptr, &hangUp);
    ::sigaction(SIGINT, nullptr, &interrupt);
    return hangUp.sa_handler == SIG_IGN && interrupt.sa_handler == SIG_DFL ? 0 : 1;
  });
  EXPECT_EQ(status, 0);
  ExpectAll(New);
}

// A set may hold more files than the process may open at once, and more
// than a fixed table of names would.
TEST_F(Replacer, StagesTwoThousandFilesUnderALowOpenFileLimit) {
  constexpr int kFiles = 2000;
  const auto content = [](int i) { return Bytes{uint8_t(i), uint8_t(i >> 8), 9}; };
  // Even ones replace old files beside the others, odd ones are new in a new folder.
  const auto path = [&](int i) {
    return i % 2 == 0 ? "t" + std::to_string(i) : "tiles/t" + std::to_string(i);
  };
  for (int i = 0; i < kFiles; i += 2) WriteFileBytes(Dir / path(i), Old);
  const int status = InChild([&] {
    const rlimit few{64, 64};
    ::setrlimit(RLIMIT_NOFILE, &few);
    try {
      TFileReplacer replacer;
      for (int i = 0; i < kFiles; ++i) {
        const Bytes bytes = content(i);
        if (i % 2 == 0)
          replacer.Replace((Dir / path(i)).string(), bytes.data(), bytes.size());
        else
          replacer.ReplaceBeneath(Dir.string(), path(i), bytes.data(), bytes.size());
      }
      replacer.Commit();
    } catch (const Exception& e) {
      std::fprintf(stderr, "%s\n", e.what());
      return 1;
    }
    return 0;
  });
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  for (int i = 0; i < kFiles; ++i) ASSERT_EQ(ReadFileBytes(Dir / path(i)), content(i)) << i;
  EXPECT_EQ(Entries(Dir).size(), 3u + kFiles / 2 + 1);
  EXPECT_EQ(Entries(Dir / "tiles").size(), std::size_t{kFiles / 2});
}

// What is written through a name (a pipe, a device) cannot be put back:
// such a target is replaced alone, never in a set.
TEST_F(Replacer, RefusesATargetThatIsNotARegularFileInASet) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  const std::string pipe = "/proc/self/fd/" + std::to_string(ends[1]);
  for (const bool pipeFirst : {true, false}) {
    SCOPED_TRACE(pipeFirst ? "pipe first" : "pipe second");
    try {
      TFileReplacer replacer;
      if (pipeFirst) replacer.Replace(pipe, New.data(), New.size());
      Stage(replacer, 1);
      if (!pipeFirst) replacer.Replace(pipe, New.data(), New.size());
      replacer.Commit();
      ADD_FAILURE() << "no error";
    } catch (const EFCreateError& e) {
      EXPECT_EQ(e.Message(), "Cannot create file \"" + pipe +
                                 "\". It is not a regular file, which is replaced only alone, "
                                 "not in a set");
    }
    ExpectAll(Old);
  }
  ::fcntl(ends[0], F_SETFL, O_NONBLOCK);
  char got[8];
  EXPECT_EQ(::read(ends[0], got, sizeof got), -1) << "nothing written through";
  ::close(ends[0]);
  ::close(ends[1]);
}

// An old file kept under its second name by a run killed during the burst
// goes back in place when its file is missing.
TEST_F(Replacer, PutsBackAnOldFileAKilledRunKeptWhereItsFileIsMissing) {
  const std::string ended = std::to_string(EndedProcess());
  fs::rename(Dir / "a.tga", Dir / (".a.tga." + ended + ".3.old"));
  WriteFileBytes(Dir / (".b.tga." + ended + ".4.old"), New);
  {
    TFileReplacer replacer;
    Stage(replacer, 3);
  }
  ExpectAll(Old);
}

// The burst's calls, counted; one of them fails, or raises SIGTERM first.
struct TInjection {
  int Calls = 0;
  int FailAt = -1;
  int SignalAt = -1;
  bool RefuseExchange = false;
  bool RefuseLink = false;
};
TInjection gInjection;

int Counted(int (*call)(int, const char*, int, const char*), int fromDir, const char* from,
            int toDir, const char* to) {
  const int step = gInjection.Calls++;
  if (step == gInjection.SignalAt) ::raise(SIGTERM);
  if (step == gInjection.FailAt) {
    errno = EIO;
    return -1;
  }
  return call(fromDir, from, toDir, to);
}

int CountedExchange(int fromDir, const char* from, int toDir, const char* to) {
  if (gInjection.RefuseExchange) {
    errno = EINVAL;  // as vfat, exFAT and NTFS answer
    return -1;
  }
  return Counted(SystemBurstCalls().Exchange, fromDir, from, toDir, to);
}
int CountedRename(int fromDir, const char* from, int toDir, const char* to) {
  return Counted(SystemBurstCalls().Rename, fromDir, from, toDir, to);
}
int CountedLink(int fromDir, const char* from, int toDir, const char* to) {
  if (gInjection.RefuseLink) {
    errno = EPERM;  // as vfat answers
    return -1;
  }
  return Counted(SystemBurstCalls().Link, fromDir, from, toDir, to);
}

enum class TRoad { Exchange, Link, Rename };

struct TBurstCase {
  TRoad Road;
  const char* Name;
};

const TBurstCase kBurstCases[] = {
    {TRoad::Exchange, "Exchange"},
    {TRoad::Link, "HardLinkWithoutExchange"},
    {TRoad::Rename, "RenameWithoutExchangeOrLinks"},
};

void PrintTo(const TBurstCase& c, std::ostream* out) { *out << c.Name; }

// A set of three old files, a new one and one in folders the set makes, put
// in place through each road: a failure at any call of the burst leaves the
// old files byte for byte and nothing else; a held signal at any call leaves
// the new set whole and nothing else.
class ReplacerBurst : public Replacer, public ::testing::WithParamInterface<TBurstCase> {
 protected:
  void SetUp() override {
    Replacer::SetUp();
    gInjection = {};
    gInjection.RefuseExchange = GetParam().Road != TRoad::Exchange;
    gInjection.RefuseLink = GetParam().Road == TRoad::Rename;
    gBurstCalls = {CountedExchange, CountedRename, CountedLink};
  }
  void TearDown() override {
    gBurstCalls = SystemBurstCalls();
    Replacer::TearDown();
  }

  void StageSet(TFileReplacer& replacer) {
    Stage(replacer, 3);
    replacer.Replace((Dir / "new.tga").string(), New.data(), New.size());
    replacer.ReplaceBeneath(Dir.string(), "made/deeper/m.tga", New.data(), New.size());
  }
  // The calls of a whole burst.
  int CountCalls() {
    {
      TFileReplacer replacer;
      StageSet(replacer);
      replacer.Commit();
    }
    const int calls = gInjection.Calls;
    fs::remove_all(Dir);
    fs::create_directory(Dir);
    for (const char* name : kNames) WriteFileBytes(Dir / name, Old);
    return calls;
  }
  void ExpectNewSet() {
    for (const char* name : kNames) EXPECT_EQ(ReadFileBytes(Dir / name), New) << name;
    EXPECT_EQ(ReadFileBytes(Dir / "new.tga"), New);
    EXPECT_EQ(ReadFileBytes(Dir / "made/deeper/m.tga"), New);
    EXPECT_EQ(Entries(Dir), (std::set<std::string>{"a.tga", "b.tga", "c.tga", "new.tga", "made"}));
    EXPECT_EQ(Entries(Dir / "made/deeper"), std::set<std::string>{"m.tga"});
  }
};

TEST_P(ReplacerBurst, AFailureAtAnyStepLeavesTheOldFilesExactly) {
  const int calls = CountCalls();
  EXPECT_GE(calls, GetParam().Road == TRoad::Exchange ? 5 : 8);
  for (int step = 0; step < calls; ++step) {
    SCOPED_TRACE("failing call " + std::to_string(step));
    gInjection.Calls = 0;
    gInjection.FailAt = step;
    try {
      TFileReplacer replacer;
      StageSet(replacer);
      replacer.Commit();
      ADD_FAILURE() << "no error";
    } catch (const EFCreateError& e) {
      EXPECT_NE(e.Message().find("Input/output error"), std::string::npos) << e.Message();
    }
    ExpectAll(Old);
  }
}

TEST_P(ReplacerBurst, AHeldSignalAtAnyStepEndsTheProcessAfterTheBurst) {
  const int calls = CountCalls();
  for (int step = 0; step < calls; ++step) {
    for (const bool fails : {false, true}) {
      SCOPED_TRACE("signal at call " + std::to_string(step) + (fails ? ", which fails" : ""));
      gInjection.Calls = 0;
      gInjection.SignalAt = step;
      gInjection.FailAt = fails ? step : -1;
      const int status = InChild([&] {
        TFileReplacer replacer;
        StageSet(replacer);
        try {
          replacer.Commit();
        } catch (const EFCreateError&) {
          return 2;
        }
        return 0;
      });
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "status " << status;
      if (fails) {
        ExpectAll(Old);
      } else {
        ExpectNewSet();
        fs::remove_all(Dir);
        fs::create_directory(Dir);
        for (const char* name : kNames) WriteFileBytes(Dir / name, Old);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Roads, ReplacerBurst, ::testing::ValuesIn(kBurstCases),
                         [](const ::testing::TestParamInfo<TBurstCase>& info) {
                           return std::string(info.param.Name);
                         });

}  // namespace
