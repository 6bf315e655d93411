// velvane-cli stopped by a signal at many moments of a run over an old tile
// set. When the signal lands depends on the machine; what it leaves must not.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "background/Generation.h"
#include "background/TileSet.h"
#include "formats/TGA.h"

// POSIX leaves the declaration of environ to the program. Start() hands it to posix_spawn so that
// the child gets the test's own environment.
extern char** environ;

#include "TestFiles.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

// Moments() divides by kMoments - 1, so this must stay at 2 or more.
constexpr int kMoments = 8;  // per signal, spread over a whole run

// The child writes into out, while new holds the set it should end with, made in this process by
// GenerateBackground. State() tells the two apart by bytes alone.
class InterruptedRun : public ::testing::Test {
 protected:
  void SetUp() override {
    Dir = MakeScratchDir("velvane-interrupted");
    fs::create_directories(Dir / "out");
    fs::create_directories(Dir / "new");
    TTGAImage source;
    source.SetPixelFormat(pf24bit);
    source.SetSize(8, 6);
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 8; ++x)
        source.SetPixelQuad(x, y, {uint8_t(x * 30), uint8_t(y * 40), 9, 0});
    // Both sides start from the same picture: the child reads it from this file, the call below
    // takes it from memory. Their tiles must be byte for byte equal, or State() would never say
    // "new".
    source.SaveToFile((Dir / "source.tga").string());
    GenerateBackground(source, (Dir / "new").string());
  }
  void TearDown() override { fs::remove_all(Dir); }

  void WriteOldSet() {
    for (const TTilePiece& piece : kTilePieces)
      WriteFileBytes(Dir / "out" / piece.FileName(), Old(piece));
  }
  static Bytes Old(const TTilePiece& piece) {
    // Seven bytes of the name, "800_1_a" for 800_1_a_loading.tga, are shorter than a TGA header,
    // so an old tile can't pass for a generated one. Each name must have at least seven
    // characters.
    return Bytes(piece.FileName(), piece.FileName() + 7);
  }

  // "old" or "new" when the folder holds exactly one whole set, else what is wrong.
  std::string State() const {
    std::set<std::string> tiles, extra;
    for (const TTilePiece& piece : kTilePieces) tiles.insert(piece.FileName());
    for (const auto& entry : fs::directory_iterator(Dir / "out"))
      if (!tiles.count(entry.path().filename())) extra.insert(entry.path().filename());
    // A leftover is reported before the tiles are looked at, so a whole set with a temporary file
    // beside it still fails.
    if (!extra.empty()) return "left behind: " + *extra.begin();
    int old = 0, fresh = 0;
    for (const TTilePiece& piece : kTilePieces) {
      const Bytes bytes = ReadFileBytes(Dir / "out" / piece.FileName());
      // A tile that equals neither version adds to neither count: five old, six new and one cut
      // short give "mixed: 5 old, 6 new".
      old += bytes == Old(piece);
      fresh += bytes == ReadFileBytes(Dir / "new" / piece.FileName());
    }
    if (old == 12) return "old";
    if (fresh == 12) return "new";
    return "mixed: " + std::to_string(old) + " old, " + std::to_string(fresh) + " new";
  }

  // Starts velvane-cli on the source into out, with the signals' default actions.
  pid_t Start() const {
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults, none;
    sigfillset(&defaults);
    sigemptyset(&none);
    // Ignored and blocked signals are inherited through exec, so a test started with SIGINT
    // ignored would have a child that doesn't stop. Both settings count only with the flags set
    // below.
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    const std::string source = (Dir / "source.tga").string(), out = (Dir / "out").string();
    // argv points into source and out, which must live until posix_spawn has returned.
    char* const argv[] = {const_cast<char*>(VELVANE_CLI), const_cast<char*>(source.c_str()),
                          const_cast<char*>(out.c_str()), nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, VELVANE_CLI, &files, &attributes, argv, environ) != 0) pid = -1;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&files);
    return pid;
  }

  // The run's wait status, sig sent after delay (0: not sent).
  int Run(int sig = 0, Clock::duration delay = {}) const {
    const pid_t pid = Start();
    // Going on would be harmful: kill() with pid -1 signals every process it may reach.
    if (pid < 0) return -1;
    if (sig != 0) {
      // A child that has ended by now stays a zombie until waitpid, so its pid can't have passed
      // to another process and the signal does nothing.
      std::this_thread::sleep_for(delay);
      ::kill(pid, sig);
    }
    int status = -1;
    ::waitpid(pid, &status, 0);
    return status;
  }

  // The moments to stop runs at: from the start to a little past a run's length.
  std::vector<Clock::duration> Moments() const {
    const Clock::time_point start = Clock::now();
    Run();
    const Clock::duration length = Clock::now() - start;
    std::vector<Clock::duration> moments;
    // With a run of 100 ms the last moment is 120 ms and the steps are about 17 ms: 0, 17, 34 and
    // so on. Multiplying before dividing keeps the rounding small.
    for (int i = 0; i < kMoments; ++i) moments.push_back(length * 6 / 5 * i / (kMoments - 1));
    return moments;
  }

  fs::path Dir;
};

TEST_F(InterruptedRun, AtAnyMomentASignalLeavesTheOldSetOrTheNewOneAndNoTemporaryFile) {
  const std::vector<Clock::duration> moments = Moments();
  for (const int sig : {SIGINT, SIGTERM}) {
    for (const Clock::duration moment : moments) {
      SCOPED_TRACE(
          std::string(sigabbrev_np(sig)) + " after " +
          std::to_string(std::chrono::duration_cast<std::chrono::microseconds>(moment).count()) +
          " us");
      WriteOldSet();
      const int status = Run(sig, moment);
      const std::string state = State();
      // The signal came too late to stop this run, so it counts as an ordinary one and only the
      // new set will do. A run that was stopped may leave either set.
      if (WIFEXITED(status)) {
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_EQ(state, "new");
      } else {
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << "status " << status;
        EXPECT_TRUE(state == "old" || state == "new") << state;
      }
    }
  }
}

// SIGKILL can't be caught, so a killed run has no chance to tidy up; the next full run has to do
// it.
TEST_F(InterruptedRun, RunsKilledOutrightLeaveNoTemporaryFileAfterTheNextRun) {
  WriteOldSet();
  for (const Clock::duration moment : Moments()) Run(SIGKILL, moment);
  const int status = Run();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  EXPECT_EQ(State(), "new");
}

}  // namespace
