// What replacing a tile set costs on a disk: the set replaced all at once
// with its flushes issued together, against each tile flushed and renamed in
// turn, and against no flush at all; and how long the burst that puts the
// files in place lasts. The files go into $VELVANE_BENCH_DIR (default: the
// current folder), so that one run measures one file system.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "safesave/SafeSave.h"

namespace {

// 256 x 256 tiles of 24-bit TGA, the size of most tiles.
constexpr std::size_t kTileBytes = 18 + 256 * 256 * 3;

class TTileFolder {
 public:
  explicit TTileFolder(int count) : FBytes(kTileBytes) {
    const char* base = std::getenv("VELVANE_BENCH_DIR");
    FDir = std::string(base != nullptr ? base : ".") + "/velvane-replace-bench." +
           std::to_string(::getpid());
    ::mkdir(FDir.c_str(), 0777);
    for (int i = 0; i < count; ++i) FPaths.push_back(FDir + "/tile_" + std::to_string(i) + ".tga");
    for (std::size_t i = 0; i < FBytes.size(); ++i) FBytes[i] = static_cast<uint8_t>(i * 31);
    Next();
    ReplaceEach(true);
  }
  ~TTileFolder() {
    for (const std::string& path : FPaths) ::unlink(path.c_str());
    ::rmdir(FDir.c_str());
  }
  // New content for the next round, so that every round writes real data.
  void Next() { ++FBytes[100]; }

  void ReplaceAtOnce() {
    TFileReplacer replacer;
    for (const std::string& path : FPaths) replacer.Replace(path, FBytes.data(), FBytes.size());
    replacer.Commit();
  }

  // Each file written, flushed when asked, and renamed in turn.
  void ReplaceEach(bool flush) {
    for (const std::string& path : FPaths) {
      const std::string temporary = Temporary(path);
      Write(temporary, flush);
      ::rename(temporary.c_str(), path.c_str());
    }
    if (flush) FlushFolder();
  }

  // All files written unflushed, then swapped into place and the old ones
  // removed: the replacer's steps without its flushes.
  void ReplaceAtOnceUnflushed() {
    for (const std::string& path : FPaths) Write(Temporary(path), false);
    for (const std::string& path : FPaths)
      ::renameat2(AT_FDCWD, Temporary(path).c_str(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE);
    for (const std::string& path : FPaths) ::unlink(Temporary(path).c_str());
  }

  // Everything written so far on its way to the disk and there.
  void Settle() {
    const int fd = ::open(FDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::syncfs(fd);
    ::close(fd);
  }

  // The replacer's steps, only the swap of the names timed.
  double TimedBurst() {
    for (const std::string& path : FPaths) Write(Temporary(path), true);
    const auto start = std::chrono::steady_clock::now();
    for (const std::string& path : FPaths)
      ::renameat2(AT_FDCWD, Temporary(path).c_str(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE);
    const std::chrono::duration<double> burst = std::chrono::steady_clock::now() - start;
    for (const std::string& path : FPaths) ::unlink(Temporary(path).c_str());
    FlushFolder();
    return burst.count();
  }

 private:
  static std::string Temporary(const std::string& path) { return path + ".tmp"; }
  void Write(const std::string& path, bool flush) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0 || ::write(fd, FBytes.data(), FBytes.size()) != static_cast<ssize_t>(FBytes.size()))
      std::perror(path.c_str());
    if (flush) ::fsync(fd);
    ::close(fd);
  }
  void FlushFolder() {
    const int fd = ::open(FDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::fsync(fd);
    ::close(fd);
  }

  std::string FDir;
  std::vector<std::string> FPaths;
  std::vector<uint8_t> FBytes;
};

void BM_ReplaceAtOnce(benchmark::State& state) {
  TTileFolder folder(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    folder.Next();
    folder.ReplaceAtOnce();
  }
}

void BM_ReplaceEachFlushed(benchmark::State& state) {
  TTileFolder folder(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    folder.Next();
    folder.ReplaceEach(true);
  }
}

// The old files are on the disk before each round, as they are before a run:
// removing them then costs what it costs the replacer.
void BM_ReplaceAtOnceUnflushed(benchmark::State& state) {
  TTileFolder folder(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    folder.Next();
    folder.Settle();
    state.ResumeTiming();
    folder.ReplaceAtOnceUnflushed();
  }
}

void BM_Burst(benchmark::State& state) {
  TTileFolder folder(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    folder.Next();
    state.SetIterationTime(folder.TimedBurst());
  }
}

// A fixed number of rounds: each writes the whole set to the disk.
void TileCounts(benchmark::internal::Benchmark* b) {
  b->Arg(12)->Arg(105)->ArgName("tiles")->Unit(benchmark::kMillisecond)->Iterations(10);
}

BENCHMARK(BM_ReplaceAtOnce)->Apply(TileCounts);
BENCHMARK(BM_ReplaceEachFlushed)->Apply(TileCounts);
BENCHMARK(BM_ReplaceAtOnceUnflushed)->Apply(TileCounts);
BENCHMARK(BM_Burst)->Apply(TileCounts)->UseManualTime();

}  // namespace
