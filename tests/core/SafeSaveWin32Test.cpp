// The replacer on Windows: whole files in place, a set all or nothing with the
// old content taken back, no side file left, and the names Windows allows
// that Linux's tests never meet (non-ASCII, "\" and "/", beyond MAX_PATH);
// moves that another program holds up for a moment, and a take-back that
// fails.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "TestFiles.h"
#include "files/Files.h"
#include "platform/core/SysUtils.h"
#include "platform/core/Win32.h"
#undef ReplaceFile  // Windows' own; Velvane's is the one SafeSave.h declares
#include "safesave/SafeSave.h"
#include "safesave/SafeSaveSeam.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

// Goes through char8_t because Windows would read a path built from a plain std::string in the
// active code page, not as UTF-8.
fs::path PathOf(const std::string& utf8) {
  return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

// The inverse of PathOf, so that names found on disk compare directly with the UTF-8 names the
// tests pass in.
std::string Utf8Of(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// Read through the program's own file calls, which take names beyond MAX_PATH.
Bytes Content(const std::string& path) {
  std::string error;
  // The limit of 1 MiB leaves room for the largest content used here, 100000 bytes. A failed read
  // is recorded and gives empty bytes, so the caller's comparison still runs.
  const auto text = ReadSmallFile(path, 1 << 20, error);
  EXPECT_TRUE(text.has_value()) << path << ": " << error;
  return text ? Bytes(text->begin(), text->end()) : Bytes{};
}

// Gives each test a fresh folder, held as UTF-8 text because the replacer takes its names in that
// form. Names() lets a test compare the folder's whole content, so a side file left behind fails
// it.
class SafeSaveWin32 : public ::testing::Test {
 protected:
  void SetUp() override { Dir = Utf8Of(MakeScratchDir("velvane-safesave")); }
  void TearDown() override {
    std::error_code error;  // the "\\?\" form reaches beyond MAX_PATH
    // The overload with an error code keeps a failed cleanup from throwing out of TearDown.
    fs::remove_all(PathOf("\\\\?\\" + Dir), error);
  }

  // The names in the folder, sorted.
  std::vector<std::string> Names(const std::string& folder) const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(PathOf(folder)))
      names.push_back(Utf8Of(entry.path().filename()));
    // Directory order is unspecified. Sorting also puts names that start with "." before those
    // that start with a letter, which the take-back test relies on.
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string Dir;
};

TEST_F(SafeSaveWin32, ReplacesAndCreatesWholeFilesUnderEveryKindOfName) {
  // The folders alone add 242 characters to Dir, and the file name below 45 more, so the path
  // passes 260 whatever the length of Dir. The two separators are mixed on purpose.
  const std::string longFolder = Dir + "\\" + std::string(120, 'a') + "/" + std::string(120, 'b');
  ASSERT_TRUE(ForceDirectories(longFolder));
  // The non-ASCII name holds UTF-8 sequences of two, three and four bytes; the last becomes a
  // surrogate pair in UTF-16.
  const struct {
    const char* Name;
    std::string Path;
  } cases[] = {
      {"backslashes", Dir + "\\tile.tga"},
      {"slashes", Dir + "/slash.tga"},
      {"non-ASCII", Dir + "\\Bild \xC3\xA4\xE2\x82\xAC \xF0\x9F\x98\x80.tga"},
      {"beyond MAX_PATH", longFolder + "\\" + std::string(40, 'c') + ".tga"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // The first call creates the file, the second replaces it with content of a very different
    // length.
    const Bytes first{1, 2, 3}, second(100000, 9);
    ReplaceFile(c.Path, first.data(), first.size());
    EXPECT_EQ(Content(c.Path), first);
    ReplaceFile(c.Path, second.data(), second.size());
    EXPECT_EQ(Content(c.Path), second);
  }
  EXPECT_EQ(Names(Dir).size(), 4u) << "side files left";  // three files and the long folder
}

TEST_F(SafeSaveWin32, ASetIsReplacedAllOrNothing) {
  const std::string a = Dir + "\\a.tga", b = Dir + "\\b.tga", blocked = Dir + "\\c.tga";
  const Bytes old{7, 7}, fresh{1, 2, 3, 4};
  for (const std::string& path : {a, b}) WriteFileBytes(PathOf(path), old);
  // A folder already holding the name makes Replace itself throw, before any Commit.
  fs::create_directory(PathOf(blocked));
  {
    // The inner scope destroys the replacer uncommitted, so the checks after it see the folder
    // once the staged files are gone.
    TFileReplacer replacer;
    replacer.Replace(a, fresh.data(), fresh.size());
    replacer.Replace(b, fresh.data(), fresh.size());
    EXPECT_THROW(replacer.Replace(blocked, fresh.data(), fresh.size()), EFCreateError);
  }
  for (const std::string& path : {a, b}) EXPECT_EQ(ReadFileBytes(PathOf(path)), old) << path;
  EXPECT_EQ(Names(Dir), (std::vector<std::string>{"a.tga", "b.tga", "c.tga"}));

  // The same two files without the blocked one commit as a set. The "c.tga" still listed
  // afterwards is the folder.
  TFileReplacer replacer;
  replacer.Replace(a, fresh.data(), fresh.size());
  replacer.Replace(b, fresh.data(), fresh.size());
  replacer.Commit();
  for (const std::string& path : {a, b}) EXPECT_EQ(ReadFileBytes(PathOf(path)), fresh) << path;
  EXPECT_EQ(Names(Dir), (std::vector<std::string>{"a.tga", "b.tga", "c.tga"}));
}

TEST_F(SafeSaveWin32, AReadOnlyFileIsNotReplacedAndNamesTheFile) {
  const std::string path = Dir + "\\locked.tga";
  const Bytes old{5};
  WriteFileBytes(PathOf(path), old);
  // On Windows, taking away write permission sets the read-only attribute.
  fs::permissions(PathOf(path),
                  fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  const Bytes fresh{1, 2};
  try {
    ReplaceFile(path, fresh.data(), fresh.size());
    FAIL() << "a read-only file was replaced";
  } catch (const EFCreateError& e) {
    // rfind from position 0 tests for a prefix. The reason that follows it is the system's and is
    // left open.
    EXPECT_EQ(e.Message().rfind("Cannot create file \"" + path + "\". ", 0), 0u) << e.Message();
  }
  EXPECT_EQ(ReadFileBytes(PathOf(path)), old);
  // Windows can refuse to delete a read-only file, so write permission returns before TearDown
  // clears the folder.
  fs::permissions(PathOf(path), fs::perms::owner_write, fs::perm_options::add);
  EXPECT_EQ(Names(Dir), (std::vector<std::string>{"locked.tga"}));
}

TEST_F(SafeSaveWin32, AFileThatCannotBePutInPlaceTakesBackThoseBeforeIt) {
  // The set covers both ways of taking back: a.tga has old content to restore, while new.tga did
  // not exist and has to vanish again.
  const std::string a = Dir + "\\a.tga", fresh = Dir + "\\new.tga", late = Dir + "\\z.tga";
  const Bytes old{7, 7}, content{1, 2, 3};
  WriteFileBytes(PathOf(a), old);
  {
    TFileReplacer replacer;
    replacer.Replace(a, content.data(), content.size());
    replacer.Replace(fresh, content.data(), content.size());
    // Passes its check because nothing has the name yet, unlike in ASetIsReplacedAllOrNothing,
    // where the folder came first.
    replacer.Replace(late, content.data(), content.size());
    // A folder takes the last name after its check: its move fails in the burst.
    fs::create_directory(PathOf(late));
    EXPECT_THROW(replacer.Commit(), EFCreateError);
  }
  EXPECT_EQ(ReadFileBytes(PathOf(a)), old);
  EXPECT_FALSE(fs::exists(PathOf(fresh)));
  EXPECT_EQ(Names(Dir), (std::vector<std::string>{"a.tga", "z.tga"}));
}

TEST_F(SafeSaveWin32, TemporaryFilesAreHiddenUntilPutInPlace) {
  const std::string path = Dir + "\\tile.tga";
  const Bytes content{1, 2, 3};
  TFileReplacer replacer;
  replacer.Replace(path, content.data(), content.size());
  const std::vector<std::string> names = Names(Dir);
  // The target does not exist before Commit, so the only entry is the temporary file.
  ASSERT_EQ(names.size(), 1u);
  // Wine keeps FILE_ATTRIBUTE_HIDDEN but drops FILE_ATTRIBUTE_TEMPORARY.
  const DWORD staged = GetFileAttributesW(WidePath(Dir + "\\" + names[0]).c_str());
  EXPECT_EQ(staged & FILE_ATTRIBUTE_HIDDEN, DWORD{FILE_ATTRIBUTE_HIDDEN}) << names[0];
  replacer.Commit();
  const DWORD placed = GetFileAttributesW(WidePath(path).c_str());
  // INVALID_FILE_ATTRIBUTES has every bit set, so without this check a missing file would look
  // like a hidden one.
  ASSERT_NE(placed, INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(placed & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY), 0u);
  EXPECT_EQ(ReadFileBytes(PathOf(path)), content);
}

// The burst's moves through the seam: the system's, except those that
// gFailMove fails (given the source and the number of the call, from 1).
int gMoves = 0;
// Returning 0 lets the move go on to the system; any other value is handed back as the Windows
// error, and nothing is moved.
std::function<unsigned long(const std::wstring& from, int call)> gFailMove;

// Counts failed moves as well as real ones, so gMoves gives the number of tries.
unsigned long TestMove(const wchar_t* from, const wchar_t* to, unsigned long flags) {
  const int call = ++gMoves;
  if (gFailMove)
    if (const unsigned long error = gFailMove(from, call)) return error;
  return SystemBurstCalls().Move(from, to, flags);
}

class SafeSaveWin32Moves : public SafeSaveWin32 {
 protected:
  void SetUp() override {
    SafeSaveWin32::SetUp();
    gMoves = 0;
    // Installed only for the length of a test; TearDown puts the system's calls back so that later
    // tests move files for real.
    gBurstCalls = {TestMove};
  }
  void TearDown() override {
    gBurstCalls = SystemBurstCalls();
    // A test's function may refer to its local variables, which are gone by now, so it must not
    // outlive the test.
    gFailMove = nullptr;
    SafeSaveWin32::TearDown();
  }
};

TEST_F(SafeSaveWin32Moves, AMoveHeldUpForAMomentIsTriedAgainAFewTimes) {
  // A move that recovers takes Failures + 1 calls, so 2 failures give 3. With 100 failures the
  // replacer gives up first, after kBurstTries calls. The write-protect error ends the burst at
  // its first call.
  const struct {
    const char* Name;
    DWORD Error;
    int Failures;  // of the first calls
    bool Committed;
    int Moves;
  } cases[] = {
      {"sharing violation twice", ERROR_SHARING_VIOLATION, 2, true, 3},
      {"lock violation twice", ERROR_LOCK_VIOLATION, 2, true, 3},
      {"access denied twice", ERROR_ACCESS_DENIED, 2, true, 3},
      {"sharing violation on every try", ERROR_SHARING_VIOLATION, 100, false, kBurstTries},
      {"access denied on every try", ERROR_ACCESS_DENIED, 100, false, kBurstTries},
      {"write-protected: not tried again", ERROR_WRITE_PROTECT, 1, false, 1},
  };
  const std::string path = Dir + "\\tile.tga";
  const Bytes old{7, 7}, fresh{1, 2, 3};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    WriteFileBytes(PathOf(path), old);
    // The numbers passed to gFailMove restart at 1 for each case, which the comparison with
    // Failures needs.
    gMoves = 0;
    gFailMove = [&](const std::wstring&, int call) -> unsigned long {
      return call <= c.Failures ? c.Error : 0;
    };
    {
      TFileReplacer replacer;
      replacer.Replace(path, fresh.data(), fresh.size());
      if (c.Committed) {
        EXPECT_NO_THROW(replacer.Commit());
      } else {
        try {
          replacer.Commit();
          ADD_FAILURE() << "committed";
        } catch (const EFCreateError& e) {
          EXPECT_EQ(e.Message(),
                    "Cannot create file \"" + path + "\". " + WindowsErrorText(c.Error));
        }
      }
    }
    // The exact count also shows that giving up on a lone file causes no further move through the
    // seam.
    EXPECT_EQ(gMoves, c.Moves);
    EXPECT_EQ(ReadFileBytes(PathOf(path)), c.Committed ? fresh : old);
    EXPECT_EQ(Names(Dir), (std::vector<std::string>{"tile.tga"}));
  }
}

TEST_F(SafeSaveWin32Moves, ATakeBackThatFailsKeepsTheOldContentAndSaysWhere) {
  const std::string a = Dir + "\\a.tga", b = Dir + "\\b.tga", late = Dir + "\\z.tga";
  const Bytes oldA{7, 7}, oldB{8}, content{1, 2, 3};
  WriteFileBytes(PathOf(a), oldA);
  WriteFileBytes(PathOf(b), oldB);
  // a's old content cannot be moved back; b's can.
  gFailMove = [](const std::wstring& from, int) -> unsigned long {
    // Only the bare name is compared, and only a side file of a.tga ending in ".old" is refused,
    // so other moves reach the system. The write-protect error is one that is not tried again.
    const std::wstring name = from.substr(from.find_last_of(L'\\') + 1);
    return name.rfind(L".a.tga.", 0) == 0 && name.ends_with(L".old") ? ERROR_WRITE_PROTECT : 0;
  };
  std::string message;
  {
    TFileReplacer replacer;
    replacer.Replace(a, content.data(), content.size());
    replacer.Replace(b, content.data(), content.size());
    replacer.Replace(late, content.data(), content.size());
    fs::create_directory(PathOf(late));  // its move fails in the burst
    try {
      replacer.Commit();
      ADD_FAILURE() << "committed";
    } catch (const EFCreateError& e) {
      message = e.Message();
    }
  }
  EXPECT_EQ(ReadFileBytes(PathOf(b)), oldB);
  // With its take-back refused, a.tga still has the new content, while b.tga is back to its old.
  EXPECT_EQ(ReadFileBytes(PathOf(a)), content);
  const std::vector<std::string> names = Names(Dir);
  // Four entries: the three targets, with z.tga a folder, and the side file that keeps a.tga's old
  // content.
  ASSERT_EQ(names.size(), 4u) << "the old content of a.tga is not kept";
  const std::string kept = names[0];
  EXPECT_EQ(kept.rfind(".a.tga.", 0), 0u) << kept;
  EXPECT_EQ(ReadFileBytes(PathOf(Dir + "\\" + kept)), oldA);
  EXPECT_EQ((std::vector<std::string>(names.begin() + 1, names.end())),
            (std::vector<std::string>{"a.tga", "b.tga", "z.tga"}));
  const std::string start = "Cannot create file \"" + late + "\". ";
  // The message opens with the file that stopped the burst and closes with the failed take-back.
  // The system's reason for the first failure stands between them and is not checked.
  const std::string end = "; the old content of \"" + a + "\" could not be put back (" +
                          WindowsErrorText(ERROR_WRITE_PROTECT) + ") and is kept in \"" + Dir +
                          "\\" + kept + "\"";
  EXPECT_EQ(message.rfind(start, 0), 0u) << message;
  EXPECT_TRUE(message.ends_with(end)) << message << "\nexpected end: " << end;
}

}  // namespace
