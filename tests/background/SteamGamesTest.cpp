// The KeyValues reader, the library list of libraryfolders.vdf, the Steam
// roots and the names shown for game folders. The search itself, in made-up
// homes, is run end to end through velvane-cli (CliTest.cpp).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>

#include "TestFiles.h"
#include "steam/KeyValues.h"
#include "steam/SteamGames.h"

namespace fs = std::filesystem;

namespace {

// The pairs as one line: key=value for a pair, key{...} for a block.
std::string Dump(const std::vector<TKeyValue>& pairs) {
  // Blocks recurse, so nesting shows as nested braces. An empty value leaves a bare "d=" and an
  // empty block "k{}", which keeps the two apart in the expected strings.
  std::string text;
  for (const TKeyValue& pair : pairs) {
    if (!text.empty()) text += ' ';
    text += pair.Key + (pair.IsBlock ? "{" + Dump(pair.Children) + "}" : "=" + pair.Value);
  }
  return text;
}

// The pairs, or "error: " and the message.
std::string ParseResult(std::string_view text) {
  // Only the reader's own error type is turned into text; any other exception escapes and fails
  // the test.
  try {
    return Dump(ParseKeyValues(text));
  } catch (const EKeyValuesError& error) {
    return "error: " + error.Message();
  }
}

std::string Nested(int depth) {
  std::string text;
  for (int i = 0; i < depth; ++i) text += "\"k\" {\n";
  for (int i = 0; i < depth; ++i) text += "}\n";
  return text;
}

// Expected holds either the form written by Dump or the text "error: " with the message, so one
// comparison serves both outcomes.
struct ParseCase {
  const char* Name;
  std::string Text;
  std::string Expected;
};
// Makes a failing case print its name instead of the raw bytes of the struct.
void PrintTo(const ParseCase& c, std::ostream* out) { *out << c.Name; }

class KeyValuesParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(KeyValuesParse, GivesThePairsOrTheError) {
  EXPECT_EQ(ParseResult(GetParam().Text), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, KeyValuesParse,
    ::testing::Values(
        ParseCase{"Empty", "", ""}, ParseCase{"OnlyComments", "// one\n  // two", ""},
        ParseCase{"Blocks", "\"a\"\n{\n\t\"b\"\t\t\"1\"\n\t\"c\" { \"d\" \"\" }\n}\n\"e\" \"2\"",
                  "a{b=1 c{d=}} e=2"},
        ParseCase{"Escapes", R"("k" "back\\slash \"quoted\" tab\tnew\nline \q kept")",
                  "k=back\\slash \"quoted\" tab\tnew\nline \\q kept"},
        ParseCase{"BareTokensAndComments", "a{b c// note\n d \"e\"}//end", "a{b=c d=e}"},
        ParseCase{"ByteOrderMark", "\xEF\xBB\xBF\"a\" \"b\"", "a=b"},
        ParseCase{"LineBreakInsideQuotes", "\"a\" \"one\ntwo\"", "a=one\ntwo"},
        ParseCase{"NestedToTheCap", Nested(kKeyValuesMaxDepth),
                  "k{k{k{k{k{k{k{k{k{k{k{k{k{k{k{k{k{k{k{k{k{k{k{k{k{k{k{k{k{k{k{k{}}}}}}}}}}}}}}}}"
                  "}}}}}}}}}}}}}}}}"},
        ParseCase{"NestedPastTheCap", Nested(kKeyValuesMaxDepth + 1),
                  "error: line 33: blocks nested deeper than 32"},
        ParseCase{"CutShortInQuotes", "\"a\"\n\"b",
                  "error: line 2: the text ends inside a quoted string"},
        ParseCase{"CutShortAfterBackslash", "\"a\" \"b\\",
                  "error: line 1: the text ends inside a quoted string"},
        ParseCase{"CutShortInBlock", "\"a\"\n{\n\"b\" \"c\"\n",
                  "error: line 4: the text ends inside the block opened on line 1"},
        ParseCase{"CutShortAfterKey", "\"a\" { \"b\" \"c\" } \"d\"",
                  "error: line 1: the text ends after the key \"d\""},
        ParseCase{"StrayClose", "\"a\" \"b\"\n}", "error: line 2: '}' closes no block"},
        ParseCase{"OpenWithoutKey", "{ \"a\" \"b\" }", "error: line 1: '{' without a key"},
        ParseCase{"CloseInsteadOfValue", "\"a\" {\n \"b\"\n}",
                  "error: line 3: '}' where the key \"b\" needs a value"}),
    [](const ::testing::TestParamInfo<ParseCase>& info) { return info.param.Name; });

// A case with neither paths nor an error, such as NoLibraries, expects success with an empty list.
struct LibraryCase {
  const char* Name;
  std::string Vdf;
  std::vector<std::string> Libraries;  // or, when empty, the error
  std::string Error = {};
};
void PrintTo(const LibraryCase& c, std::ostream* out) { *out << c.Name; }

class LibraryFolders : public ::testing::TestWithParam<LibraryCase> {};

TEST_P(LibraryFolders, AreThePathsOfTheNumberedEntries) {
  const LibraryCase& c = GetParam();
  try {
    EXPECT_EQ(LibraryFoldersOf(c.Vdf), c.Libraries);
    // Reached only when nothing was thrown, so a case that expects an error fails here because its
    // Error is not empty.
    EXPECT_EQ(c.Error, "");
  } catch (const EKeyValuesError& error) {
    // The reverse holds too: a case that expects paths has an empty Error, which no real message
    // equals.
    EXPECT_EQ(error.Message(), c.Error);
  }
}

// Current has a block per library: the key "path" matches in any case, an entry without it is
// dropped, and "contentstatsid" is passed over because it is no number. In Older the numbered pair
// holds the path itself, and its doubled backslash is read as one. The numbered entry inside
// "other" must not be taken for a library.
INSTANTIATE_TEST_SUITE_P(
    Files, LibraryFolders,
    ::testing::Values(
        LibraryCase{"Current",
                    R"("libraryfolders"
{
	"0" { "path" "/home/p/.local/share/Steam" "label" "" "apps" { "10" "1" } }
	"1" { "label" "games" "PATH" "/mnt/games" }
	"2" { "label" "no path" }
	"contentstatsid" "-1"
})",
                    {"/home/p/.local/share/Steam", "/mnt/games"}},
        LibraryCase{"Older",
                    R"("LibraryFolders"
{
	"TimeNextStatsReport" "1612345678"
	"ContentStatsID" "-3361209327016286539"
	"1" "/mnt/SteamLibrary"
	"2" "D:\\Games"
})",
                    {"/mnt/SteamLibrary", "D:\\Games"}},
        LibraryCase{"OtherBlocksFirst",
                    "\"other\" { \"1\" \"/x\" } \"libraryfolders\" { \"1\" \"/y\" }",
                    {"/y"}},
        LibraryCase{"NoLibraries", "\"libraryfolders\" { }", {}},
        LibraryCase{"NoBlock", "\"libraryfolders\" \"/x\"", {}, "no \"libraryfolders\" block"},
        LibraryCase{"CutShort",
                    "\"libraryfolders\" { \"1\" { \"path\" \"/x\"",
                    {},
                    "line 1: the text ends inside the block opened on line 1"}),
    [](const ::testing::TestParamInfo<LibraryCase>& info) { return info.param.Name; });

#ifndef _WIN32
// Sets an environment variable, or unsets it, for the lifetime of the object.
class EnvironmentVariable {
 public:
  EnvironmentVariable(const char* name, const std::optional<std::string>& value) : FName(name) {
    // The old value is copied before Set runs, because setenv may invalidate the pointer that
    // getenv returned.
    if (const char* old = std::getenv(name)) FOld = old;
    Set(value);
  }
  // Puts the old value back, or unsets the variable if it had none, so later tests see the
  // environment as it was.
  ~EnvironmentVariable() { Set(FOld); }
  // A copy would restore the variable a second time, perhaps while the first object still needs
  // its own value.
  EnvironmentVariable(const EnvironmentVariable&) = delete;
  EnvironmentVariable& operator=(const EnvironmentVariable&) = delete;

 private:
  void Set(const std::optional<std::string>& value) {
    if (value)
      setenv(FName, value->c_str(), 1);
    else
      unsetenv(FName);
  }
  // Only the pointer is kept, so the name must outlive the object; the string literals used here
  // do.
  const char* FName;
  std::optional<std::string> FOld;
};

#endif

TEST(SteamRoots, FollowHomeAndTheDataHomeInTheirOrder) {
#ifdef _WIN32
  GTEST_SKIP() << "on Windows the roots come from the registry (scripts/windows-test.sh "
                  "checks them under Wine)";
#else
  // A trailing slash is dropped from both folders. An unset or relative XDG_DATA_HOME falls back
  // to .local/share under the home folder, so "relative/data" leaves no trace in the result.
  const struct {
    std::optional<std::string> Home, DataHome;
    std::string ExpectedHome, ExpectedDataHome;
  } cases[] = {
      {"/home/p", "/data/p/", "/home/p", "/data/p"},
      {"/home/p/", std::nullopt, "/home/p", "/home/p/.local/share"},
      {"/home/p", "relative/data", "/home/p", "/home/p/.local/share"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Home.value_or("-") + " " + c.DataHome.value_or("-"));
    // Both objects live for one pass of the loop, so each case starts from the real environment.
    EnvironmentVariable home("HOME", c.Home), data("XDG_DATA_HOME", c.DataHome);
    const TSteamHome found = SteamHomeFromEnvironment();
    EXPECT_EQ(found.Home, c.ExpectedHome);
    EXPECT_EQ(found.DataHome, c.ExpectedDataHome);
  }
  const std::string h = "/home/p";
  // Comparing whole vectors pins the order as well as the content: the data home comes first, then
  // the links under .steam, then the Flatpak and Snap folders.
  EXPECT_EQ(SteamRoots({h, "/data/p"}),
            (std::vector<std::string>{"/data/p/Steam", h + "/.steam/steam", h + "/.steam/root",
                                      h + "/.var/app/com.valvesoftware.Steam/.local/share/Steam",
                                      h + "/.var/app/com.valvesoftware.Steam/data/Steam",
                                      h + "/snap/steam/common/.local/share/Steam"}));
#endif
}

TEST(GameNames, KnownNameElseLiblistElseFolder) {
  const fs::path dir = MakeScratchDir("velvane-game-names");
  // cstrike has a liblist.gam with another name, which shows that the built-in name wins. The
  // svencoop text puts a comment, a tab, an upper-case key and CRLF line ends in the way of the
  // name. An unquoted value or one with a control character is not used, and the label is then the
  // bare folder name without brackets.
  const struct {
    const char* Mod;
    std::optional<std::string> Liblist;
    std::string Label;
  } cases[] = {
      {"cstrike", "game \"Something Else\"\n", "Counter-Strike (cstrike)"},
      {"valve", std::nullopt, "Half-Life (valve)"},
      {"czero", std::nullopt, "Condition Zero (czero)"},
      {"dod", std::nullopt, "Day of Defeat (dod)"},
      {"tfc", std::nullopt, "Team Fortress Classic (tfc)"},
      {"gearbox", std::nullopt, "Opposing Force (gearbox)"},
      {"bshift", std::nullopt, "Blue Shift (bshift)"},
      {"ricochet", std::nullopt, "Ricochet (ricochet)"},
      {"dmc", std::nullopt, "Deathmatch Classic (dmc)"},
      {"svencoop", "// Sven\r\ngamedll \"dlls/server.so\"\r\n\tGAME\t\"Sven Co-op\"\r\n",
       "Sven Co-op (svencoop)"},
      {"nameless", "gamedll \"dlls/x.so\"\n", "nameless"},
      {"unquoted", "game Unquoted\n", "unquoted"},
      {"control", "game \"Bad\x01Name\"\n", "control"},
      {"nofile", std::nullopt, "nofile"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Mod);
    const fs::path folder = dir / c.Mod;
    fs::create_directories(folder);
    // Binary mode keeps the line ends as they are written in the table. The temporary stream
    // closes at the end of the statement, so the file is complete before GameLabel reads it;
    // without a value no file is made.
    if (c.Liblist) std::ofstream(folder / "liblist.gam", std::ios::binary) << *c.Liblist;
    const TGameFolder game{c.Mod, folder.string()};
    EXPECT_EQ(GameLabel(game), c.Label);
    // The two functions must undo each other: game folder to background folder and back gives the
    // same Mod and Path.
    const TGameFolder back = GameOfBackgroundFolder(GameBackgroundFolder(game));
    EXPECT_EQ(back.Mod, game.Mod);
    EXPECT_EQ(back.Path, game.Path);
  }
  fs::remove_all(dir);
}

#ifdef _WIN32
// path::string() would convert to the narrow code page on Windows. The UTF-8 form is taken instead
// and its char8_t units are copied one by one into a plain string.
std::string Utf8Of(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// Windows ignores the case of names, and Steam records its folder with "/"
// and the libraries with "\\": every spelling of one folder is that folder.
TEST(SteamGamesWindows, AFolderSpelledInAnotherCaseIsFoundOnce) {
  const fs::path dir = MakeScratchDir("velvane-steam-case");
  const std::string steam = Utf8Of(dir / "Steam Files");
  for (const char* mod : {"cstrike", "valve"}) {
    const fs::path game = dir / "Steam Files" / "steamapps" / "common" / "Half-Life" / mod;
    fs::create_directories(game / "resource" / "background");
    std::ofstream(game / "liblist.gam", std::ios::binary) << "game \"Made Up\"\n";
  }
  const auto slashed = [](std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
  };
  // Only ASCII letters change case here, so other letters in the scratch path keep their bytes.
  const std::string lower = LowerCaseAscii(steam), upper = UpperCaseAscii(steam);
  const struct {
    const char* Name;
    std::string Root, SecondRoot, Library;
  } cases[] = {
      {"root in lower case with /, library as made", slashed(lower), "", steam},
      {"root as made, library in upper case", steam, "", upper},
      {"library with / and a trailing separator", upper, "", slashed(lower) + "/"},
      {"both roots, in two cases", slashed(lower), upper, steam},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    std::string escaped;
    // The reader turns a doubled backslash into one, so every backslash is doubled on writing:
    // C:\Games goes into the file as C:\\Games.
    for (char ch : c.Library) escaped += ch == '\\' ? std::string("\\\\") : std::string(1, ch);
    // The file is replaced in each pass, always through the spelling the folder was made with, so
    // only the recorded library path and the roots vary.
    std::ofstream(fs::path(steam) / "steamapps" / "libraryfolders.vdf", std::ios::binary)
        << "\"libraryfolders\" { \"0\" { \"path\" \"" << escaped << "\" } }";
    const TSteamHome home{c.Root, c.SecondRoot};
    // The expected paths start with the first root as SteamRoots spells it. A game must be
    // reported under that spelling even when the library or the second root names the same folder
    // differently.
    const std::string root = SteamRoots(home).front();
    const std::string games = root + "\\steamapps\\common\\Half-Life\\";
    const std::vector<TGameFolder> found = FindSteamGames(home);
    // Two games, each found once. Treating the library's spelling as a second folder would list
    // both games again and give four.
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].Mod, "cstrike");
    EXPECT_EQ(found[0].Path, games + "cstrike");
    EXPECT_EQ(found[1].Mod, "valve");
    EXPECT_EQ(found[1].Path, games + "valve");
    EXPECT_EQ(FindInstalledGame(home, "cstrike").Path, games + "cstrike");
    // The opposite direction: a background path in mixed case and with forward slashes leads to
    // the game, and the Path returned has the spelling of the search, not the one passed in.
    const std::optional<TGameFolder> background = FindGameOfBackgroundFolder(
        home, slashed(lower) + "/steamapps/common/half-life/CSTRIKE/Resource/Background");
    ASSERT_TRUE(background);
    EXPECT_EQ(background->Path, games + "cstrike");
  }
  fs::remove_all(dir);
}

TEST(SteamGamesWindows, FolderIdentityIsTheFolderWhateverItsSpelling) {
  const fs::path dir = MakeScratchDir("velvane-identity");
  // The accented letter makes the name differ between UTF-8 and a narrow code page, so a wrong
  // conversion of the path would fail to find the folder.
  const fs::path made = dir / u8"Caf\u00e9";
  fs::create_directories(made / "Sub");
  const std::string folder = Utf8Of(made), other = Utf8Of(made / "Sub");
  const std::optional<std::string> identity = FolderIdentity(folder);
  ASSERT_TRUE(identity);
  // Covers other letter case, a trailing separator, a detour through a subfolder that exists, and
  // a "." component with forward slashes.
  const std::string spellings[] = {UpperCaseAscii(folder), LowerCaseAscii(folder) + "\\",
                                   folder + "\\Sub\\..", folder + "/./"};
  for (const std::string& spelling : spellings) {
    SCOPED_TRACE(spelling);
    EXPECT_EQ(FolderIdentity(spelling), identity);
  }
  EXPECT_NE(FolderIdentity(other), identity);
  // A missing folder has no identity. Two empty optionals compare equal, so a caller must check
  // for a value before it takes equal results for the same folder.
  EXPECT_EQ(FolderIdentity(folder + "\\missing"), std::nullopt);
  fs::remove_all(dir);
}
#endif

}  // namespace
