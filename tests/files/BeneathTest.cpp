// Writing beneath a folder: links that stay inside are followed, those that
// leave are refused before anything is written, on both roads (the kernel's
// openat2 and the walk part by part).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "TestFiles.h"
#include "files/Beneath.h"
#include "safesave/SafeSave.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

// The two differ in length as well as in bytes, so a file that was only partly replaced matches
// neither.
const Bytes kOld{1, 2, 3}, kNew{4, 5, 6, 7};

// Everything under dir, links not followed: a file's bytes, a link's text.
void AddTree(const fs::path& dir, const fs::path& base, std::map<std::string, std::string>& tree) {
  // Only dir changes on the way down; base stays the top folder, so the keys are paths such as
  // mod/resource/file.
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().lexically_relative(base).string();
    // The status of the entry itself, not of a link's target. Following links would never end
    // here, as mod/resource/up leads back to mod.
    const fs::file_status status = entry.symlink_status();
    if (fs::is_symlink(status)) {
      tree[name] = "link to " + fs::read_symlink(entry.path()).string();
    } else if (fs::is_directory(status)) {
      tree[name] = "folder";
      AddTree(entry.path(), base, tree);
    } else if (fs::is_regular_file(status)) {
      const Bytes bytes = ReadFileBytes(entry.path());
      tree[name] = std::string(bytes.begin(), bytes.end());
    } else {
      // The FIFO lands here and is not opened, because opening one for reading waits for a writer.
      tree[name] = "other";
    }
  }
}

std::map<std::string, std::string> Tree(const fs::path& dir) {
  std::map<std::string, std::string> tree;
  AddTree(dir, dir, tree);
  return tree;
}

// Outside is raised as EOutsideFolder, Refused as an EFCreateError that is not an EOutsideFolder.
enum class TOutcome { Written, Outside, Refused };

// One path to write and what must come of it. Reason is empty and Written is set exactly when the
// outcome is Written; otherwise Written is null.
struct TBeneathCase {
  const char* Name;
  const char* Relative;
  TOutcome Outcome;
  const char* Reason;             // the reason, "%s" standing for the mod folder
  const char* Written;            // the file that gets the content, from the scratch folder
  std::vector<const char*> Made;  // folders made, from the scratch folder
};

// Relative starts at the mod folder, Written and Made at the scratch folder above it. For
// FolderLinkUpInside, resource/up is a link to "..", which is mod again, so the rest of the path,
// resource/background/a.tga, ends at mod/resource/background/a.tga.
const TBeneathCase kCases[] = {
    {"PlainFile",
     "resource/background/a.tga",
     TOutcome::Written,
     "",
     "mod/resource/background/a.tga",
     {}},
    {"TileLinkInside",
     "resource/background/inside.tga",
     TOutcome::Written,
     "",
     "mod/resource/other/x.tga",
     {}},
    {"FolderLinkInside",
     "resource/bg/a.tga",
     TOutcome::Written,
     "",
     "mod/resource/background/a.tga",
     {}},
    {"FolderLinkUpInside",
     "resource/up/resource/background/a.tga",
     TOutcome::Written,
     "",
     "mod/resource/background/a.tga",
     {}},
    {"DanglingLinkInside",
     "resource/background/dangling-in.tga",
     TOutcome::Written,
     "",
     "mod/resource/background/fresh.tga",
     {}},
    {"MissingFolders",
     "new/deeper/n.tga",
     TOutcome::Written,
     "",
     "mod/new/deeper/n.tga",
     {"mod/new", "mod/new/deeper"}},
    {"TileLinkOut",
     "resource/background/evil.tga",
     TOutcome::Outside,
     "leads outside %s through the link resource/background/evil.tga",
     nullptr,
     {}},
    {"FolderLinkOut",
     "resource/out/secret.tga",
     TOutcome::Outside,
     "leads outside %s through the link resource/out",
     nullptr,
     {}},
    {"FolderLinkOutToMissingFolders",
     "resource/out/newer/x.tga",
     TOutcome::Outside,
     "leads outside %s through the link resource/out",
     nullptr,
     {}},
    {"DanglingLinkOut",
     "resource/background/dangling-out.tga",
     TOutcome::Outside,
     "leads outside %s through the link resource/background/dangling-out.tga",
     nullptr,
     {}},
    {"AbsoluteLink",
     "resource/background/absolute.tga",
     TOutcome::Outside,
     "goes through the link resource/background/absolute.tga to an absolute path (/etc/hostname)",
     nullptr,
     {}},
    {"Fifo", "resource/background/fifo.tga", TOutcome::Refused, "is a FIFO", nullptr, {}},
    {"Folder", "resource/background/dir.tga", TOutcome::Refused, "is a folder", nullptr, {}},
    {"FileOnTheWay",
     "resource/file/x.tga",
     TOutcome::Refused,
     "passes through resource/file, which is not a folder",
     nullptr,
     {}},
    {"LinkLoop",
     "resource/loop.tga",
     TOutcome::Refused,
     "passes through more than 40 links (a loop)",
     nullptr,
     {}},
};

void PrintTo(const TBeneathCase& c, std::ostream* out) { *out << c.Name; }

// The parameter pairs a case with the road to take: true for openat2, false for the walk part by
// part.
class Beneath : public ::testing::TestWithParam<std::tuple<TBeneathCase, bool>> {
 protected:
  void SetUp() override {
    Dir = MakeScratchDir("velvane-beneath");
    Mod = (Dir / "mod").string();
    // A sibling of mod within the scratch folder, so a write that escapes shows up in Tree(Dir).
    fs::create_directories(Dir / "outside");
    fs::create_directories(Dir / "mod/resource/background/dir.tga");
    fs::create_directories(Dir / "mod/resource/other");
    WriteFileBytes(Dir / "outside/secret.tga", kOld);
    WriteFileBytes(Dir / "mod/resource/background/a.tga", kOld);
    WriteFileBytes(Dir / "mod/resource/other/x.tga", kOld);
    WriteFileBytes(Dir / "mod/resource/file", kOld);
    const fs::path background = Dir / "mod/resource/background";
    fs::create_symlink("../other/x.tga", background / "inside.tga");
    // A link's text counts from the folder that holds it: from mod/resource/background, three
    // steps up reach the scratch folder, one above mod.
    fs::create_symlink("../../../outside/secret.tga", background / "evil.tga");
    // The target does not exist, so the link has to be judged by where it leads, not by opening
    // what it points to.
    fs::create_symlink("../../../outside/new.tga", background / "dangling-out.tga");
    fs::create_symlink("fresh.tga", background / "dangling-in.tga");
    fs::create_symlink("/etc/hostname", background / "absolute.tga");
    ASSERT_EQ(::mkfifo((background / "fifo.tga").c_str(), 0644), 0);
    fs::create_symlink("../../outside", Dir / "mod/resource/out");
    fs::create_symlink("background", Dir / "mod/resource/bg");
    // Goes up, yet only from mod/resource to mod, so it stays inside; "out" above climbs one step
    // more and leaves.
    fs::create_symlink("..", Dir / "mod/resource/up");
    // A link to itself, which runs into the limit of 40 links.
    fs::create_symlink("loop.tga", Dir / "mod/resource/loop.tga");
    gBeneathUsesOpenat2 = std::get<1>(GetParam());
  }
  void TearDown() override {
    // The switch is a global, so it must not stay at the last case's value for the tests that
    // follow.
    gBeneathUsesOpenat2 = true;
    fs::remove_all(Dir);
  }

  fs::path Dir;
  std::string Mod;
};

TEST_P(Beneath, FollowsLinksThatStayInsideAndRefusesTheOthersBeforeWriting) {
  const TBeneathCase& c = std::get<0>(GetParam());
  // Puts the mod folder in place of %s; a reason without %s comes out as it is.
  const std::string reason = Format(c.Reason, Mod.c_str());
  // The question alone gives the same reason that the exception below carries, and an empty text
  // where writing is allowed.
  EXPECT_EQ(WhyNotBeneath(Mod, c.Relative), reason);
  const auto before = Tree(Dir);
  {
    // The block ends the replacer's life without a Commit, so the comparison after it also covers
    // what its destructor takes back.
    TFileReplacer replacer;
    try {
      replacer.ReplaceBeneath(Mod, c.Relative, kNew.data(), kNew.size());
      // Reached only if nothing was raised, which is right for the Written cases alone.
      EXPECT_EQ(c.Outcome, TOutcome::Written);
    } catch (const EFCreateError& e) {
      EXPECT_EQ(e.Message(), "Cannot create file \"" + Mod + "/" + c.Relative + "\". It " + reason);
      EXPECT_EQ(dynamic_cast<const EOutsideFolder*>(&e) != nullptr, c.Outcome == TOutcome::Outside);
    }
  }
  EXPECT_EQ(Tree(Dir), before) << "without Commit nothing changes, no folder made stays";
  if (c.Outcome != TOutcome::Written) return;
  TFileReplacer replacer;
  replacer.ReplaceBeneath(Mod, c.Relative, kNew.data(), kNew.size());
  replacer.Commit();
  // The expected tree is the old one plus the new content and folders. For TileLinkInside,
  // mod/resource/other/x.tga changes while inside.tga must still read as a link to ../other/x.tga;
  // a leftover temporary file would show as an extra entry.
  auto expected = before;
  expected[c.Written] = std::string(kNew.begin(), kNew.end());
  for (const char* folder : c.Made) expected[folder] = "folder";
  EXPECT_EQ(Tree(Dir), expected);
}

// Each of the 15 cases runs on both roads, which makes 30 tests.
INSTANTIATE_TEST_SUITE_P(Cases, Beneath,
                         ::testing::Combine(::testing::ValuesIn(kCases), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<TBeneathCase, bool>>& info) {
                           // The suffix keeps the two runs of a case apart, since test names must
                           // be unique.
                           return std::string(std::get<0>(info.param).Name) +
                                  (std::get<1>(info.param) ? "_Openat2" : "_PartByPart");
                         });

}  // namespace
