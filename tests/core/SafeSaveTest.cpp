#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "TestFiles.h"
#include "safesave/SafeSave.h"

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

}  // namespace
