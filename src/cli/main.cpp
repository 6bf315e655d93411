// velvane-cli: the tile-set generation without a window, for scripts and
// batch work. Writes the same twelve tiles as the window, byte for byte, or
// what a game's own layouts name.
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Version.h"
#include "background/Generation.h"
#include "background/GenerationPlan.h"
#include "background/KeptSets.h"
#include "background/SourcePicture.h"
#include "background/TileSet.h"
#include "cli/Options.h"
#include "cli/Output.h"
#include "imaging/iwRows.h"
#include "layout/GameFolders.h"
#include "layout/ModLayouts.h"
#include "platform/core/CommandLine.h"
#ifdef _WIN32
#include "platform/core/Win32Running.h"
#endif
#include "steam/SteamGames.h"

namespace {

constexpr const char* kProgram = "velvane-cli";

void PrintUsage(std::FILE* out) {
  WriteText(
      out,
      Format(
          "Usage: %s [OPTIONS] SOURCE DEST_DIR\n"
          "   or: %s [OPTIONS] --game=MOD SOURCE\n"
          "   or: %s [OPTIONS] --mod-dir=DIR SOURCE\n"
          "   or: %s --list-games\n"
          "   or: %s --assemble DIR OUT.png\n"
          "   or: %s --assemble (--game=MOD | --mod-dir=DIR) OUT.png\n"
          "   or: %s --check DIR\n"
          "   or: %s --check (--game=MOD | --mod-dir=DIR)\n"
          "   or: %s --restore (DIR | --game=MOD | --mod-dir=DIR)\n"
          "Scale SOURCE (BMP, JPEG, PNG, GIF or TGA) to 800x604 and write the top 800x600\n"
          "as the twelve Counter-Strike loading tiles 800_<row>_<col>_loading.tga into DEST_DIR;\n"
          "or write every tile that a game's layouts name, framed into their picture.\n"
          "\n"
          "Options:\n%s",
          kProgram, kProgram, kProgram, kProgram, kProgram, kProgram, kProgram, kProgram, kProgram,
          OptionsHelp().c_str()));
}

int Fail(const std::string& message) {
  WriteText(stderr, Format("%s: %s\n", kProgram, message.c_str()));
  return 1;
}

int UsageError(const std::string& message) {
  WriteText(stderr, Format("%s: %s\nTry '%s --help' for more information.\n", kProgram,
                           message.c_str(), kProgram));
  return 2;
}

// Standard output is output like any other: failing to write it is a failure,
// reported once at the end as GNU tools do. error is the first failure seen
// on the way, or 0.
int CloseStandardOutput(int error = 0) {
  errno = 0;
  if (std::fclose(stdout) != 0 && error == 0) error = errno != 0 ? errno : EIO;
  return error == 0 ? 0 : Fail("write error: " + SysErrorMessage(error));
}

// Prints one line on standard output; the first failure is kept in error.
void PrintLine(const std::string& line, int& error) {
  if ((!WriteText(stdout, line + "\n") || std::fflush(stdout) != 0) && error == 0) error = errno;
}

void PrintWarning(const std::string& message) {
  WriteText(stderr, Format("%s: warning: %s\n", kProgram, message.c_str()));
}

int ListGames() {
  const TSteamHome home = SteamHomeFromEnvironment();
  const std::vector<TGameFolder> games = FindSteamGames(home, PrintWarning);
  int outputError = 0;
  for (const TGameFolder& game : games)
    PrintLine(game.Mod + "\t" + SystemPath(game.Path), outputError);
  if (games.empty())
    WriteText(stderr, Format("%s: no GoldSrc game found in the Steam libraries of %s\n", kProgram,
                             SteamRootsText(home).c_str()));
  return CloseStandardOutput(outputError);
}

// One line per tile; the status tells whether all twelve are right.
int CheckTiles(const std::string& dir) {
  int wrong = 0, outputError = 0;
  for (const TTileCheck& check : CheckTileSet(dir)) {
    PrintLine(check.Name + ": " + check.Describe(), outputError);
    if (!check.Ok()) ++wrong;
  }
  if (const int status = CloseStandardOutput(outputError)) return status;
  if (wrong == 0) return 0;
  return Fail(Format("%d of %zu tiles are not right", wrong, kTilePieces.size()));
}

// The mod folder: the Steam game mod's, or dir as given when it is one.
std::string ModFolder(const char* game, const char* dir) {
  if (game != nullptr)
    return FindInstalledGame(SteamHomeFromEnvironment(), game, PrintWarning).Path;
  return CheckedModFolder(dir);
}

// The game of --game, or the mod folder of --mod-dir.
TGameFolder ModGame(const char* game, const char* dir) {
  const std::string folder = ModFolder(game, dir);
  const std::size_t slash = folder.find_last_of(kPathDelimiters);
  return {slash == std::string::npos ? folder : folder.substr(slash + 1), folder};
}

// Puts back what the first generation into dir, or the game's folder, replaced.
int RestoreKept(const std::string& dir, const char* game, const char* modDir) {
  int outputError = 0;
  try {
    const bool mod = game != nullptr || modDir != nullptr;
    const std::string folder = mod ? ModFolder(game, modDir) : dir;
    if (!mod && !DirectoryExists(folder)) return Fail(folder + ": not an existing directory");
    const TRestored restored = RestoreKeptSet(
        UserKeepFolder(), folder, mod ? TKeptWrites::Beneath : TKeptWrites::ThroughLinks);
    for (const std::string& path : restored.Restored)
      PrintLine("restored " + SystemPath(path), outputError);
    for (const std::string& path : restored.Removed)
      PrintLine("removed " + SystemPath(path), outputError);
    for (const std::string& left : restored.Left) PrintWarning("left " + SystemPath(left));
  } catch (const std::exception& error) {
    CloseStandardOutput(outputError);
    return Fail(error.what());
  }
  return CloseStandardOutput(outputError);
}

// Where a layout or tile was found, when not in the mod folder.
std::string FoundElsewhere(const std::string& folder, const std::string& modDir) {
  return folder.empty() || folder == modDir ? std::string()
                                            : " (found in " + SystemPath(folder) + ")";
}

// One line per layout the game reads, one per tile they name, one per
// picture the tiles leave holes in, then what the game reads differently
// from what was likely meant.
int CheckGameTiles(const char* game, const char* dir) {
  int wrong = 0, outputError = 0;
  std::size_t files = 0;
  try {
    const TModLayouts layouts = ReadModLayouts(ModFolder(game, dir));
    const char* const uses[] = {"menu", "loading screen"};
    for (std::size_t i = 0; i < layouts.Files.size(); ++i) {
      const TModLayout& file = layouts.Files[i];
      const TBackgroundLayout& layout = file.Layout;
      if (!file.Present) ++wrong;
      PrintLine(SystemPath(file.FileName) + ": " +
                    (file.Present ? Format("%s layout, %dx%d, %zu tiles, %s", uses[i], layout.Width,
                                           layout.Height, layout.Tiles.size(),
                                           layout.Fit() ? "fit" : "scaled") +
                                        FoundElsewhere(file.Folder, layouts.ModDir)
                                  : std::string("missing: the game shows no tiles of its own")),
                outputError);
    }
    const std::vector<TTileCheck> checks = CheckModTiles(layouts);
    for (const TTileCheck& check : checks) {
      PrintLine(SystemPath(check.Name) + ": " + check.Describe() +
                    FoundElsewhere(check.FoundIn, layouts.ModDir),
                outputError);
      if (!check.Ok()) ++wrong;
    }
    files = layouts.Files.size() + checks.size();
    for (std::size_t i = 0; i < layouts.Files.size(); ++i) {
      const TModLayout& file = layouts.Files[i];
      if (!file.Present || (i == 1 && file.Text == layouts.Files[0].Text)) continue;
      const TUncovered holes = UncoveredOnScreen(layouts, file.Layout);
      if (holes.Pixels == 0) continue;
      ++wrong;
      PrintLine(Format("%s: %lld of %lld pixels of the %s are uncovered, within %d,%d-%d,%d",
                       SystemPath(file.FileName).c_str(), static_cast<long long>(holes.Pixels),
                       static_cast<long long>(file.Layout.Width) * file.Layout.Height, uses[i],
                       holes.Left, holes.Top, holes.Right, holes.Bottom),
                outputError);
    }
    for (const std::string& warning : layouts.Warnings) PrintLine("note: " + warning, outputError);
  } catch (const std::exception& error) {
    CloseStandardOutput(outputError);
    return Fail(error.what());
  }
  if (const int status = CloseStandardOutput(outputError)) return status;
  if (wrong == 0) return 0;
  return Fail(Format("%d of %zu files are not right", wrong, files));
}

// The picture of dir's twelve tiles, or of the game's menu (its loading
// screen when it has no menu layout), as the screen shows it.
int AssembleTiles(const std::string& dir, const char* game, const char* modDir,
                  const std::string& out, int screenWidth, int screenHeight) {
  const bool mod = game != nullptr || modDir != nullptr;
  if (!mod && !DirectoryExists(dir)) return Fail(dir + ": not an existing directory");
  try {
    RegisterPictureFormats();
    TBitmap picture;
    bool fit = false;
    if (mod) {
      const TModLayouts layouts = ReadModLayouts(ModFolder(game, modDir));
      const TModLayout& menu = layouts.Files[0];
      const TModLayout& shown = menu.Present ? menu : layouts.Files[1];
      if (!shown.Present)
        return Fail(layouts.ModDir + ": the game reads no layout (" + menu.FileName + " and " +
                    layouts.Files[1].FileName + " are missing)");
      AssembleLayout(layouts, shown.Layout, picture);
      fit = shown.Layout.Fit();
    } else {
      AssembleTileSet(dir, picture);
    }
    SaveShownPicture(picture, fit, screenWidth, screenHeight, out);
  } catch (const std::exception& error) {
    return Fail(error.what());
  }
  int outputError = 0;
  PrintLine(SystemPath(out), outputError);
  return CloseStandardOutput(outputError);
}

// What the picture's reader tells of damage it works around: a warning, each
// told once and the first few only, or with strict an error.
TDamageEvent DamageHandler(const std::string& source, bool strict, std::set<std::string>& told) {
  constexpr std::size_t kMaxWarnings = 10;
  return [&source, strict, &told](const std::string& what) {
    if (strict) throw EInvalidGraphic(what);
    if (told.size() > kMaxWarnings || !told.insert(what).second) return;
    PrintWarning(source + ": " + (told.size() <= kMaxWarnings ? what : "more damage, not listed"));
  };
}

// Writes the tiles of source into dest, or what the game of a mod folder
// reads when game or modDir is given. The layouts are read and checked first;
// an error about the picture names its file.
int Generate(const std::string& source, const std::string& dest, const char* game,
             const char* modDir, const TGenerationOptions& options, bool strict) {
  const bool mod = game != nullptr || modDir != nullptr;
  if (!mod && !DirectoryExists(dest)) return Fail(dest + ": not an existing directory");
  int outputError = 0;
  const auto print = [&](const std::string& path) { PrintLine(SystemPath(path), outputError); };
  std::optional<TGenerationPlan> plan;
  std::unique_ptr<TGraphic> picture;
  std::set<std::string> told;
  try {
    // The window's plan for a game's folder, the classic twelve for DEST_DIR.
    plan = mod ? TGenerationPlan::ForGame(ModGame(game, modDir)) : TGenerationPlan::ForFolder(dest);
    for (const std::string& warning : plan->Layouts().Warnings) PrintWarning(warning);
    for (const std::string& warning : HoleWarnings(plan->Layouts())) PrintWarning(warning);
  } catch (const std::exception& error) {
    return Fail(error.what());
  }
  try {
    RegisterPictureFormats();
    picture = OpenSourcePictureFile(source, DamageHandler(source, strict, told));
  } catch (const std::exception& error) {
    return Fail(SourcePictureError(source, error));
  }
  // Streamed pictures are decoded while the frame is rendered, before any
  // tile is written: their damage stops the run with nothing written.
  try {
    plan->Run(*picture, options, print);
  } catch (const EInvalidGraphic& error) {
    return Fail(SourcePictureError(source, error));
  } catch (const std::exception& error) {
    return Fail(error.what());
  }
  return CloseStandardOutput(outputError);
}

// The jobs of --list-games, --assemble and --check.
int RunJob(const TCommandLine& command, int operands, char** operand) {
  const bool mod = command.Game != nullptr || command.ModDir != nullptr;
  if (command.ListGames) {
    if (command.GenerationOnlyGiven || mod || command.ScreenGiven || operands != 0)
      return UsageError("--list-games takes no other arguments");
    return ListGames();
  }
  if (command.GenerationOnlyGiven)
    return UsageError(OptionNames([](const TCliOption& o) { return o.GenerationOnly; }) +
                      " apply only to generating tiles");
  std::vector<std::string> folders = command.Folders;
  folders.insert(folders.end(), operand, operand + operands);
  if (command.Restore) {
    if (command.ScreenGiven)
      return UsageError("--screen applies only to generating tiles and --assemble");
    if (mod && !folders.empty())
      return UsageError("--restore takes no DIR with --game or --mod-dir");
    if (!mod && folders.size() != 1)
      return UsageError(folders.empty() ? "--restore needs DIR, --game or --mod-dir"
                                        : "--restore takes no other operands");
    return RestoreKept(mod ? std::string() : ExcludeTrailingSlashes(folders[0]), command.Game,
                       command.ModDir);
  }
  if (command.Check) {
    if (command.ScreenGiven)
      return UsageError("--screen applies only to generating tiles and --assemble");
    if (mod && !folders.empty()) return UsageError("--check takes no DIR with --game or --mod-dir");
    if (mod) return CheckGameTiles(command.Game, command.ModDir);
    if (folders.empty()) return UsageError("--check needs DIR, --game or --mod-dir");
    if (folders.size() > 1) return UsageError("--check takes no other operands");
    const std::string dir = ExcludeTrailingSlashes(folders[0]);
    if (!DirectoryExists(dir)) return Fail(dir + ": not an existing directory");
    return CheckTiles(dir);
  }
  // DIR and OUT.png, or OUT.png alone for a game's tiles.
  const std::size_t wanted = mod ? 1 : 2;
  if (mod && folders.size() == 2)
    return UsageError("--assemble takes no DIR with --game or --mod-dir");
  if (folders.empty() && !mod) return UsageError("--assemble needs DIR, --game or --mod-dir");
  if (folders.size() != wanted)
    return UsageError(folders.size() < wanted ? "missing OUT.png" : "too many arguments");
  return AssembleTiles(mod ? std::string() : ExcludeTrailingSlashes(folders[0]), command.Game,
                       command.ModDir, folders.back(), command.Generation.ScreenWidth,
                       command.Generation.ScreenHeight);
}

// Checks what the options and operands ask for and runs it.
int RunCommand(const TCommandLine& command, int operands, char** operand) {
  if (command.Threads != 0) SetRowThreads(command.Threads);
  if (command.Game != nullptr && command.ModDir != nullptr)
    return UsageError("--game and --mod-dir exclude each other");
  if (int(command.ListGames) + int(command.Assemble) + int(command.Check) + int(command.Restore) >
      1)
    return UsageError(OptionNames([](const TCliOption& o) { return o.Job; }) +
                      " cannot be combined");
  if (command.ListGames || command.Assemble || command.Check || command.Restore)
    return RunJob(command, operands, operand);
  const TGenerationOptions& options = command.Generation;
  if (command.FocusGiven && options.Aspect != asCrop)
    return UsageError("--focus needs --aspect crop");
  if (command.PadColorGiven && options.Aspect != asPad)
    return UsageError("--pad-color needs --aspect pad");
  const bool mod = command.Game != nullptr || command.ModDir != nullptr;
  if (mod && operands == 2)
    return UsageError(std::string(command.Game != nullptr ? "--game" : "--mod-dir") +
                      " and DEST_DIR exclude each other");
  if (operands != (mod ? 1 : 2))
    return UsageError(operands > 2 ? "too many arguments"
                      : mod        ? "missing SOURCE"
                                   : "missing SOURCE or DEST_DIR");
  return Generate(operand[0], mod ? std::string() : ExcludeTrailingSlashes(operand[1]),
                  command.Game, command.ModDir, options, command.Strict);
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
  MarkVelvaneRunning();  // the installer waits until velvane-cli has ended
  const std::vector<std::string> arguments = Utf8CommandLine();
  std::vector<char*> pointers;
  for (const std::string& argument : arguments)
    pointers.push_back(const_cast<char*>(argument.c_str()));
  pointers.push_back(nullptr);
  if (!arguments.empty()) {
    argc = static_cast<int>(arguments.size());
    argv = pointers.data();
  }
#endif
  TCommandLine command;
  int first;
  try {
    first = ParseOptions(argc, argv, command);
  } catch (const EUsage& error) {
    return UsageError(error.what());
  }
  if (command.Help) {
    PrintUsage(stdout);
    return CloseStandardOutput();
  }
  if (command.Version) {
    WriteText(stdout, Format("%s %s\n", kProgram, VELVANE_VERSION));
    return CloseStandardOutput();
  }
  return RunCommand(command, argc - first, argv + first);
}
