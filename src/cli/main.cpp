// velvane-cli: the tile-set generation without a window, for scripts and
// batch work. Writes the same twelve tiles as the window, byte for byte.
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Version.h"
#include "background/Generation.h"
#include "background/SourcePicture.h"
#include "background/SteamGames.h"
#include "background/TileSet.h"
#include "cli/Options.h"

namespace {

constexpr const char* kProgram = "velvane-cli";

void PrintUsage(std::FILE* out) {
  std::fprintf(
      out,
      "Usage: %s [OPTIONS] SOURCE DEST_DIR\n"
      "   or: %s [OPTIONS] --game=MOD SOURCE\n"
      "   or: %s --list-games\n"
      "   or: %s --assemble DIR OUT.png\n"
      "   or: %s --check DIR\n"
      "Scale SOURCE (BMP, JPEG, PNG, GIF or TGA) to 800x604 and write the top 800x600\n"
      "as the twelve Counter-Strike loading tiles 800_<row>_<col>_loading.tga into DEST_DIR.\n"
      "\n"
      "Options:\n%s",
      kProgram, kProgram, kProgram, kProgram, kProgram, OptionsHelp().c_str());
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", kProgram, message.c_str());
  return 1;
}

int UsageError(const std::string& message) {
  std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", kProgram,
               message.c_str(), kProgram);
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
  if ((std::printf("%s\n", line.c_str()) < 0 || std::fflush(stdout) != 0) && error == 0)
    error = errno;
}

// The folder text as the window would hold it: no trailing "/" except for "/".
std::string FolderText(std::string dir) {
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir;
}

void PrintWarning(const std::string& message) {
  std::fprintf(stderr, "%s: warning: %s\n", kProgram, message.c_str());
}

int ListGames() {
  const TSteamHome home = SteamHomeFromEnvironment();
  const std::vector<TGameFolder> games = FindSteamGames(home, PrintWarning);
  int outputError = 0;
  for (const TGameFolder& game : games) PrintLine(game.Mod + "\t" + game.Path, outputError);
  if (games.empty())
    std::fprintf(stderr, "%s: no GoldSrc game found in the Steam libraries of %s\n", kProgram,
                 SteamRootsText(home).c_str());
  return CloseStandardOutput(outputError);
}

// One line per tile; the status tells whether all twelve are right.
int CheckTiles(const std::string& dir) {
  int wrong = 0, outputError = 0;
  for (const TTileCheck& check : CheckTileSet(dir)) {
    PrintLine(std::string(check.Piece->FileName()) + ": " + check.Describe(), outputError);
    if (!check.Ok()) ++wrong;
  }
  if (const int status = CloseStandardOutput(outputError)) return status;
  if (wrong == 0) return 0;
  return Fail(Format("%d of %zu tiles are not right", wrong, kTilePieces.size()));
}

int AssembleTiles(const std::string& dir, const std::string& out) {
  if (!DirectoryExists(dir)) return Fail(dir + ": not an existing directory");
  try {
    RegisterPictureFormats();
    SaveAssembledTileSet(dir, out);
  } catch (const std::exception& error) {
    return Fail(error.what());
  }
  int outputError = 0;
  PrintLine(out, outputError);
  return CloseStandardOutput(outputError);
}

// Writes the tiles of source into dest, or into the background folder of the
// Steam game mod when it is given.
int Generate(const std::string& source, std::string dest, const char* game,
             const TGenerationOptions& options) {
  if (game == nullptr && !DirectoryExists(dest)) return Fail(dest + ": not an existing directory");
  int outputError = 0;
  try {
    if (game != nullptr)
      dest =
          GameBackgroundFolder(FindInstalledGame(SteamHomeFromEnvironment(), game, PrintWarning));
    RegisterPictureFormats();
    const std::unique_ptr<TGraphic> picture = OpenSourcePictureFile(source);
    if (game != nullptr && !ForceDirectories(dest))
      return Fail("cannot create the folder " + dest + ": " + SysErrorMessage(errno));
    GenerateBackground(*picture, dest, options,
                       [&](const std::string& path) { PrintLine(path, outputError); });
  } catch (const std::exception& error) {
    return Fail(error.what());
  }
  return CloseStandardOutput(outputError);
}

// Checks what the options and operands ask for and runs it.
int RunCommand(const TCommandLine& command, int operands, char** operand) {
  if (int(command.ListGames) + int(command.AssembleDir != nullptr) +
          int(command.CheckDir != nullptr) > 1)
    return UsageError(OptionNames([](const TCliOption& o) { return o.Job; }) +
                      " cannot be combined");
  if (command.ListGames || command.AssembleDir != nullptr || command.CheckDir != nullptr) {
    if (command.GenerationOnlyGiven)
      return UsageError(OptionNames([](const TCliOption& o) { return o.GenerationOnly; }) +
                        " apply only to generating tiles");
    if (command.ListGames) {
      if (operands != 0) return UsageError("--list-games takes no other arguments");
      return ListGames();
    }
    if (command.CheckDir != nullptr) {
      if (operands != 0) return UsageError("--check takes no other operands");
      const std::string dir = FolderText(command.CheckDir);
      if (!DirectoryExists(dir)) return Fail(dir + ": not an existing directory");
      return CheckTiles(dir);
    }
    if (operands != 1) return UsageError(operands == 0 ? "missing OUT.png" : "too many arguments");
    return AssembleTiles(FolderText(command.AssembleDir), operand[0]);
  }
  const TGenerationOptions& options = command.Generation;
  if (command.FocusGiven && options.Aspect != asCrop)
    return UsageError("--focus needs --aspect crop");
  if (command.PadColorGiven && options.Aspect != asPad)
    return UsageError("--pad-color needs --aspect pad");
  const char* game = command.Game;
  if (game != nullptr && operands == 2) return UsageError("--game and DEST_DIR exclude each other");
  if (operands != (game != nullptr ? 1 : 2))
    return UsageError(operands > 2      ? "too many arguments"
                      : game != nullptr ? "missing SOURCE"
                                        : "missing SOURCE or DEST_DIR");
  return Generate(operand[0], game != nullptr ? std::string() : FolderText(operand[1]), game,
                  options);
}

}  // namespace

int main(int argc, char** argv) {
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
    std::printf("%s %s\n", kProgram, VELVANE_VERSION);
    return CloseStandardOutput();
  }
  return RunCommand(command, argc - first, argv + first);
}
