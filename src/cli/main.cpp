// velvane-cli: the tile-set generation without a window, for scripts and
// batch work. Writes the same twelve tiles as the window, byte for byte.
#include <getopt.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Version.h"
#include "background/Generation.h"
#include "background/SourcePicture.h"
#include "background/SteamGames.h"

namespace {

constexpr const char* kProgram = "velvane-cli";

void PrintUsage(std::FILE* out) {
  std::fprintf(out,
               "Usage: %s [OPTIONS] SOURCE DEST_DIR\n"
               "   or: %s [OPTIONS] --game=MOD SOURCE\n"
               "   or: %s --list-games\n"
               "Scale SOURCE (BMP, JPEG, PNG, GIF or TGA) to 800x604 and write the top 800x600\n"
               "as the twelve Counter-Strike loading tiles 800_<row>_<col>_loading.tga into DEST_DIR.\n"
               "\n"
               "Options:\n"
               "  -r, --resample=METHOD  nearest, bilinear (default) or bicubic\n"
               "      --game=MOD         write into MOD/resource/background of the Steam game\n"
               "                         folder MOD (cstrike, valve, ...), made if missing,\n"
               "                         instead of DEST_DIR\n"
               "      --list-games       list the GoldSrc game folders of the Steam libraries\n"
               "                         found in the home folder: MOD, a tab, the folder\n"
               "  -h, --help             show this help and exit\n"
               "      --version          show the version and exit\n",
               kProgram, kProgram, kProgram);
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

bool ParseResample(const char* text, TResample& resample) {
  if (std::strcmp(text, "nearest") == 0) resample = rsNearestNeighbor;
  else if (std::strcmp(text, "bilinear") == 0) resample = rsBilinear;
  else if (std::strcmp(text, "bicubic") == 0) resample = rsBicubic;
  else return false;
  return true;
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
  for (const TGameFolder& game : games)
    std::printf("%s\t%s\n", game.Mod.c_str(), game.Path.c_str());
  if (games.empty())
    std::fprintf(stderr, "%s: no GoldSrc game found in the Steam libraries of %s\n", kProgram,
                 SteamRootsText(home).c_str());
  return CloseStandardOutput();
}

}  // namespace

int main(int argc, char** argv) {
  enum { kVersionOption = 256, kListGamesOption, kGameOption };
  static const option kOptions[] = {{"resample", required_argument, nullptr, 'r'},
                                    {"help", no_argument, nullptr, 'h'},
                                    {"version", no_argument, nullptr, kVersionOption},
                                    {"list-games", no_argument, nullptr, kListGamesOption},
                                    {"game", required_argument, nullptr, kGameOption},
                                    {nullptr, 0, nullptr, 0}};
  TResample resample = rsBilinear;
  bool listGames = false;
  const char* game = nullptr;
  opterr = 0;
  for (;;) {
    const int option = getopt_long(argc, argv, ":r:h", kOptions, nullptr);
    if (option == -1) break;
    switch (option) {
      case 'r':
        if (!ParseResample(optarg, resample))
          return UsageError(std::string("invalid resample method '") + optarg +
                            "' (nearest, bilinear or bicubic)");
        break;
      case 'h':
        PrintUsage(stdout);
        return CloseStandardOutput();
      case kVersionOption:
        std::printf("%s %s\n", kProgram, VELVANE_VERSION);
        return CloseStandardOutput();
      case kListGamesOption:
        listGames = true;
        break;
      case kGameOption:
        game = optarg;
        break;
      case ':':
        return UsageError(std::string("option '") + argv[optind - 1] + "' requires an argument");
      default:
        return UsageError(std::string("unrecognized option '") + argv[optind - 1] + "'");
    }
  }
  const int operands = argc - optind;
  if (listGames) {
    if (operands != 0 || game != nullptr)
      return UsageError("--list-games takes no other arguments");
    return ListGames();
  }
  if (game != nullptr && operands == 2) return UsageError("--game and DEST_DIR exclude each other");
  if (operands != (game != nullptr ? 1 : 2))
    return UsageError(operands > 2      ? "too many arguments"
                      : game != nullptr ? "missing SOURCE"
                                        : "missing SOURCE or DEST_DIR");
  const std::string source = argv[optind];
  std::string dest;
  if (game == nullptr) {
    dest = FolderText(argv[optind + 1]);
    if (!DirectoryExists(dest)) return Fail(dest + ": not an existing directory");
  }

  int listError = 0;
  try {
    if (game != nullptr)
      dest =
          GameBackgroundFolder(FindInstalledGame(SteamHomeFromEnvironment(), game, PrintWarning));
    RegisterPictureFormats();
    const std::unique_ptr<TGraphic> picture = LoadSourcePictureFile(source);
    if (game != nullptr && !ForceDirectories(dest))
      return Fail("cannot create the folder " + dest + ": " + SysErrorMessage(errno));
    GenerateBackground(*picture, dest, resample, [&](const std::string& path) {
      if ((std::printf("%s\n", path.c_str()) < 0 || std::fflush(stdout) != 0) && listError == 0)
        listError = errno;
    });
  } catch (const std::exception& error) {
    return Fail(error.what());
  }
  return CloseStandardOutput(listError);
}
