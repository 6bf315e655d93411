#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <thread>

#include "background/KeptSets.h"

#ifndef _WIN32
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "TestFiles.h"
#include "files/Beneath.h"
#include "safesave/SafeSave.h"

namespace fs = std::filesystem;

namespace {

using TTree = std::map<std::string, std::string>;

std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void Put(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Every regular file beneath path with its bytes (links not followed).
TTree Tree(const fs::path& path) {
  TTree files;
  if (!fs::exists(path)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(path))
    if (entry.is_regular_file() && !entry.is_symlink())
      files[fs::relative(entry.path(), path).generic_string()] = Slurp(entry.path());
  return files;
}

class KeptSets : public ::testing::Test {
 protected:
  void SetUp() override {
    Dir = MakeScratchDir("velvane-kept");
    Put(Dir / "mod/resource/BackgroundLayout.txt", "original layout");
    Put(Dir / "mod/resource/background/a.tga", "original a");
  }
  void TearDown() override { fs::remove_all(Dir); }

  std::string Mod() const { return (Dir / "mod").string(); }
  std::string Keep() const { return (Dir / "data").string(); }
  fs::path Store() const { return KeptSetFolder(Keep(), Mod()); }

  // One generation as the program runs it: keep, write every file, done.
  void Generate(const std::string& content, TKeptWrites writes = TKeptWrites::Beneath) {
    TKeeping keeping = KeepBeforeReplacing(Keep(), Mod(), kFiles, writes);
    TFileReplacer replacer;
    for (const std::string& file : kFiles)
      replacer.ReplaceBeneath(Mod(), file, content.data(), content.size());
    replacer.Commit();
    keeping.Written();
  }

  const std::vector<std::string> kFiles = {
      "resource/BackgroundLayout.txt", "resource/background/a.tga", "resource/background/b.tga"};
  fs::path Dir;
};

TEST_F(KeptSets, RestorePutsBackTheFirstRunsOriginalsAndRemovesWhatRunsAdded) {
  const TTree before = Tree(Dir / "mod");
  Generate("first run");
  Generate("second run");
  EXPECT_EQ(Slurp(Dir / "mod/resource/background/b.tga"), "second run");
  const TRestored restored = RestoreKeptSet(Keep(), Mod(), TKeptWrites::Beneath);
  EXPECT_EQ(Tree(Dir / "mod"), before);
  EXPECT_EQ(restored.Restored, (std::vector<std::string>{Mod() + "/resource/BackgroundLayout.txt",
                                                         Mod() + "/resource/background/a.tga"}));
  EXPECT_EQ(restored.Removed, std::vector<std::string>{Mod() + "/resource/background/b.tga"});
  EXPECT_FALSE(fs::exists(Store()));
  EXPECT_THROW(RestoreKeptSet(Keep(), Mod(), TKeptWrites::Beneath), Exception);
}

TEST_F(KeptSets, AGenerationThatWritesNothingKeepsNothing) {
  { const TKeeping failed = KeepBeforeReplacing(Keep(), Mod(), kFiles, TKeptWrites::Beneath); }
  EXPECT_FALSE(fs::exists(Store()));
  // A set kept before stays when a later run fails.
  Generate("first run");
  const TTree kept = Tree(Store());
  { const TKeeping failed = KeepBeforeReplacing(Keep(), Mod(), kFiles, TKeptWrites::Beneath); }
  EXPECT_EQ(Tree(Store()), kept);
}

struct TDamage {
  const char* Name;
  // Changes the kept set in store (holding the manifest text in manifest).
  std::function<void(const fs::path& store, std::string& manifest)> Apply;
  const char* Why;  // the reason the error gives
};

void PrintTo(const TDamage& damage, std::ostream* out) { *out << damage.Name; }

class DamagedSet : public KeptSets, public ::testing::WithParamInterface<TDamage> {};

// A set that is not whole, or another folder's, is refused: nothing in the
// folder is touched and the set stays byte for byte.
TEST_P(DamagedSet, IsRefusedAndLeftAsItIs) {
  Generate("new");
  std::string manifest = Slurp(Store() / "manifest");
  GetParam().Apply(Store(), manifest);
  Put(Store() / "manifest", manifest);
  const TTree folder = Tree(Dir / "mod"), kept = Tree(Store());
  try {
    RestoreKeptSet(Keep(), Mod(), TKeptWrites::Beneath);
    ADD_FAILURE() << "restored";
  } catch (const Exception& error) {
    EXPECT_NE(error.Message().find(GetParam().Why), std::string::npos) << error.Message();
    EXPECT_NE(error.Message().find("left as it is"), std::string::npos) << error.Message();
  }
  EXPECT_EQ(Tree(Dir / "mod"), folder);
  EXPECT_EQ(Tree(Store()), kept);
  // Nor does a generation add to it.
  EXPECT_THROW(Generate("newer"), Exception);
  EXPECT_EQ(Tree(Store()), kept);
}

std::string CutAfter(const std::string& text, const std::string& mark) {
  return text.substr(0, text.find(mark) + mark.size());
}

const TDamage kDamages[] = {
    {"Empty", [](const fs::path&, std::string& m) { m.clear(); }, "its manifest is empty"},
    {"HeadOnly", [](const fs::path&, std::string& m) { m = CutAfter(m, "set 2\n"); },
     "its manifest is cut short"},
    {"CutInTheFolderLine",
     [](const fs::path&, std::string& m) { m = CutAfter(m, "folder\t") + "/"; },
     "its manifest is cut short"},
    {"CutAtALine",
     [](const fs::path&, std::string& m) { m = CutAfter(m, "BackgroundLayout.txt\n"); },
     "its manifest is cut short"},
    {"UnknownLine", [](const fs::path&, std::string& m) { m.insert(m.find("end\n"), "gone\tx\n"); },
     "line 6 of its manifest"},
    {"WayOut", [](const fs::path&, std::string& m) { m.insert(m.find("end\n"), "added\t../x\n"); },
     "line 6 of its manifest"},
    {"FileChanged",
     [](const fs::path& store, std::string&) {
       Put(store / "files/resource/background/a.tga", "other");
     },
     "resource/background/a.tga is not the file that was kept"},
    {"FileMissing",
     [](const fs::path& store, std::string&) {
       fs::remove(store / "files/resource/background/a.tga");
     },
     "resource/background/a.tga is missing"},
    {"FileNotListed", [](const fs::path& store, std::string&) { Put(store / "files/extra", "x"); },
     "files/extra is not in its manifest"},
    {"AnotherFolders",
     [](const fs::path&, std::string& m) {
       const std::size_t at = m.find("folder\t") + 7;
       m.replace(at, m.find('\n', at) - at, "/elsewhere/mod");
     },
     "the kept set is that of /elsewhere/mod"},
};

INSTANTIATE_TEST_SUITE_P(Manifests, DamagedSet, ::testing::ValuesIn(kDamages),
                         [](const auto& info) { return std::string(info.param.Name); });

// Sets kept by the first format (no sizes, no end line) are still put back;
// one whose kept lines were cut off shows it in files/.
TEST_F(KeptSets, SetsOfTheFirstFormatAreRestoredWhenWhole) {
  const TTree before = Tree(Dir / "mod");
  const std::string head =
      "velvane kept set 1\nfolder\t" + fs::canonical(Dir / "mod").string() + "\n";
  Put(Store() / "files/resource/BackgroundLayout.txt", "original layout");
  Put(Store() / "files/resource/background/a.tga", "original a");
  Put(Store() / "manifest", head + "kept\tresource/BackgroundLayout.txt\n");
  Put(Dir / "mod/resource/background/a.tga", "new");
  EXPECT_THROW(RestoreKeptSet(Keep(), Mod(), TKeptWrites::Beneath), Exception);
  EXPECT_EQ(Slurp(Dir / "mod/resource/background/a.tga"), "new");

  Put(Store() / "manifest",
      head +
          "kept\tresource/BackgroundLayout.txt\nkept\tresource/background/a.tga\n"
          "added\tresource/background/b.tga\n");
  Put(Dir / "mod/resource/background/b.tga", "new");
  RestoreKeptSet(Keep(), Mod(), TKeptWrites::Beneath);
  EXPECT_EQ(Tree(Dir / "mod"), before);
}

#ifndef _WIN32
// A FIFO where a file was is refused at once, never waited on; a
// generation leaves it to the write to refuse.
TEST_F(KeptSets, AFifoIsRefusedWithoutWaiting) {
  ASSERT_EQ(::mkfifo((Dir / "mod/resource/background/b.tga").c_str(), 0600), 0);
  std::string bytes;
  const TBeneathOutcome read = ReadBeneath(Mod(), "resource/background/b.tga", 100, bytes);
  EXPECT_EQ(read.Result, TBeneathOutcome::Refused);
  EXPECT_EQ(read.Why, "is a FIFO");
  const TKeeping keeping = KeepBeforeReplacing(Keep(), Mod(), kFiles, TKeptWrites::Beneath);
  EXPECT_EQ(Slurp(Store() / "manifest").find("b.tga"), std::string::npos);
}

// A tile in a folder of tiles that is a link is written through it, and put
// back through it.
TEST_F(KeptSets, ALinkedTileOfATileFolderIsRestoredThroughItsLink) {
  Put(Dir / "elsewhere/real.tga", "original real");
  fs::create_symlink("../../../elsewhere/real.tga", Dir / "mod/resource/background/b.tga");
  const std::string tiles = (Dir / "mod/resource/background").string();
  {
    TKeeping keeping = KeepBeforeReplacing(Keep(), tiles, {"b.tga"}, TKeptWrites::ThroughLinks);
    ReplaceFile(tiles + "/b.tga", "new", 3);
    keeping.Written();
  }
  EXPECT_EQ(Slurp(Dir / "elsewhere/real.tga"), "new");
  RestoreKeptSet(Keep(), tiles, TKeptWrites::ThroughLinks);
  EXPECT_TRUE(fs::is_symlink(Dir / "mod/resource/background/b.tga"));
  EXPECT_EQ(Slurp(Dir / "elsewhere/real.tga"), "original real");
}

// Swaps a folder of the mod with a link out of it, again and again, until stopped.
class TSwapper {
 public:
  TSwapper(const fs::path& folder, const fs::path& link) {
    FThread = std::thread([=, this] {
      while (!FStop.load())
        ::renameat2(AT_FDCWD, folder.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE);
    });
  }
  ~TSwapper() {
    FStop.store(true);
    FThread.join();
  }

 private:
  std::atomic<bool> FStop{false};
  std::thread FThread;
};

// Neither keeping nor restoring reads or removes a file outside the mod,
// whatever a link swapped in on the way says.
TEST_F(KeptSets, NoReadOrRemovalLeavesTheModUnderALinkSwap) {
  const TTree outside = {{"a.tga", "outside a"}, {"b.tga", "outside b"}};
  for (const auto& [name, bytes] : outside) Put(Dir / "outside" / name, bytes);
  fs::create_symlink("../../outside", Dir / "mod/resource/swap");
  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE(round);
    {
      const TSwapper swapper(Dir / "mod/resource/background", Dir / "mod/resource/swap");
      try {
        Generate("new");
      } catch (const Exception&) {
        // A write that meets the link is refused; that is fine here.
      }
      try {
        RestoreKeptSet(Keep(), Mod(), TKeptWrites::Beneath);
      } catch (const Exception&) {
      }
    }
    ASSERT_EQ(Tree(Dir / "outside"), outside);
    // No kept set holds an outside file's bytes.
    for (const auto& [name, bytes] : Tree(Store()))
      ASSERT_EQ(bytes.find("outside"), std::string::npos);
    if (fs::is_symlink(Dir / "mod/resource/background"))
      ::renameat2(AT_FDCWD, (Dir / "mod/resource/background").c_str(), AT_FDCWD,
                  (Dir / "mod/resource/swap").c_str(), RENAME_EXCHANGE);
    fs::remove_all(Store());
  }
}

// Two first runs into one folder at once: one keeps the originals, the other
// waits and adds nothing over them.
TEST_F(KeptSets, TwoFirstRunsAtOnceKeepTheTrueOriginals) {
  const TTree before = Tree(Dir / "mod");
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    // Two processes, as two runs of the program are.
    const pid_t other = ::fork();
    ASSERT_GE(other, 0);
    if (other == 0) {
      try {
        Generate("run one");
      } catch (...) {
        ::_exit(1);
      }
      ::_exit(0);
    }
    Generate("run two");
    int status = 0;
    ASSERT_EQ(::waitpid(other, &status, 0), other);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    RestoreKeptSet(Keep(), Mod(), TKeptWrites::Beneath);
    ASSERT_EQ(Tree(Dir / "mod"), before);
  }
}
#endif

}  // namespace
