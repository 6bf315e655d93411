// velvane-cli: the tile-set generation without a window, for scripts and
// batch work. Writes the same twelve tiles as the window, byte for byte.
#include <getopt.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "Version.h"
#include "background/Generation.h"
#include "background/SourcePicture.h"
#include "background/SteamGames.h"
#include "background/TileSet.h"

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
      "Options:\n"
      "  -r, --resample=METHOD  nearest, bilinear (default), bicubic, or area: the exact\n"
      "                         average of the source area each pixel covers\n"
      "      --aspect=MODE      stretch (default): each axis on its own to 800x604;\n"
      "                         crop: fill the 800x600 with the largest part of the\n"
      "                         picture that has its proportions; pad: the whole\n"
      "                         picture, centred, with bands around it\n"
      "      --focus=X,Y        crop: which part, as fractions 0-1 of the spare width\n"
      "                         and height (default 0.5,0.5: the middle)\n"
      "      --pad-color=#RRGGBB  pad: the colour of the bands (default #000000)\n"
      "      --strict           treat damage in SOURCE (cut short, corrupt data) as an\n"
      "                         error and write nothing, rather than warn\n"
      "      --game=MOD         write into MOD/resource/background of the Steam game\n"
      "                         folder MOD (cstrike, valve, ...), made if missing,\n"
      "                         instead of DEST_DIR\n"
      "      --list-games       list the GoldSrc game folders of the Steam libraries\n"
      "                         found in the home folder: MOD, a tab, the folder\n"
      "      --assemble=DIR     put DIR's twelve tiles back together into OUT.png,\n"
      "                         the 800x600 picture the game shows\n"
      "      --check=DIR        check DIR's twelve tiles, one line each; the status is\n"
      "                         0 only when all are right\n"
      "  -h, --help             show this help and exit\n"
      "      --version          show the version and exit\n",
      kProgram, kProgram, kProgram, kProgram, kProgram);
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

bool ParseResample(const char* text, TScaleFilter& filter) {
  if (std::strcmp(text, "nearest") == 0)
    filter = sfNearest;
  else if (std::strcmp(text, "bilinear") == 0)
    filter = sfBilinear;
  else if (std::strcmp(text, "bicubic") == 0)
    filter = sfBicubic;
  else if (std::strcmp(text, "area") == 0)
    filter = sfArea;
  else
    return false;
  return true;
}

bool ParseAspect(const char* text, TAspect& aspect) {
  if (std::strcmp(text, "stretch") == 0)
    aspect = asStretch;
  else if (std::strcmp(text, "crop") == 0)
    aspect = asCrop;
  else if (std::strcmp(text, "pad") == 0)
    aspect = asPad;
  else
    return false;
  return true;
}

// A fraction from 0 to 1 in decimal digits at the start of text ("0.25",
// "1", ".5"); end receives what follows it.
bool ParseFraction(const char* text, double& value, const char*& end) {
  end = text;
  bool digits = false, point = false;
  for (;; ++end) {
    if (std::isdigit(static_cast<unsigned char>(*end)))
      digits = true;
    else if (*end == '.' && !point)
      point = true;
    else
      break;
  }
  if (!digits) return false;
  value = std::strtod(std::string(text, end).c_str(), nullptr);
  return value <= 1;
}

// "X,Y", each a fraction from 0 to 1.
bool ParseFocus(const char* text, double& x, double& y) {
  const char* end;
  if (!ParseFraction(text, x, end) || *end != ',') return false;
  return ParseFraction(end + 1, y, end) && *end == '\0';
}

// "#RRGGBB" in hexadecimal digits.
bool ParseColor(const char* text, TColor& color) {
  if (std::strlen(text) != 7 || text[0] != '#') return false;
  for (int i = 1; i < 7; ++i)
    if (!std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
  const unsigned long rgb = std::strtoul(text + 1, nullptr, 16);
  color = static_cast<TColor>(((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF));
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

// Reads source and renders the frame of its tiles; false, once said why,
// when the picture cannot be used. Damage its reader works around is a
// warning, each told once and the first few only, or with strict an error.
bool RenderSource(const std::string& source, const TGenerationOptions& options, bool strict,
                  TBitmap& frame) {
  constexpr std::size_t kMaxWarnings = 10;
  std::set<std::string> told;
  const auto onDamage = [&](const std::string& what) {
    if (strict) throw EInvalidGraphic(what);
    if (told.size() > kMaxWarnings || !told.insert(what).second) return;
    PrintWarning(source + ": " + (told.size() <= kMaxWarnings ? what : "more damage, not listed"));
  };
  try {
    RegisterPictureFormats();
    RenderBackgroundFrame(*OpenSourcePictureFile(source, onDamage), options, frame);
    return true;
  } catch (const std::exception& error) {
    Fail(SourcePictureError(source, error));
    return false;
  }
}

// Writes the tiles of source into dest, or into the background folder of the
// Steam game mod when it is given. The picture is read before a tile is written.
int Generate(const std::string& source, std::string dest, const char* game,
             const TGenerationOptions& options, bool strict) {
  if (game == nullptr && !DirectoryExists(dest)) return Fail(dest + ": not an existing directory");
  int outputError = 0;
  try {
    if (game != nullptr)
      dest =
          GameBackgroundFolder(FindInstalledGame(SteamHomeFromEnvironment(), game, PrintWarning));
    TBitmap frame;
    if (!RenderSource(source, options, strict, frame)) return 1;
    if (game != nullptr && !ForceDirectories(dest))
      return Fail("cannot create the folder " + dest + ": " + SysErrorMessage(errno));
    WriteBackgroundTiles(frame, dest,
                         [&](const std::string& path) { PrintLine(path, outputError); });
  } catch (const std::exception& error) {
    return Fail(error.what());
  }
  return CloseStandardOutput(outputError);
}

}  // namespace

int main(int argc, char** argv) {
  enum {
    kVersionOption = 256,
    kAspectOption,
    kFocusOption,
    kPadColorOption,
    kAssembleOption,
    kCheckOption,
    kListGamesOption,
    kGameOption,
    kStrictOption,
  };
  static const option kOptions[] = {{"resample", required_argument, nullptr, 'r'},
                                    {"aspect", required_argument, nullptr, kAspectOption},
                                    {"focus", required_argument, nullptr, kFocusOption},
                                    {"pad-color", required_argument, nullptr, kPadColorOption},
                                    {"assemble", required_argument, nullptr, kAssembleOption},
                                    {"check", required_argument, nullptr, kCheckOption},
                                    {"list-games", no_argument, nullptr, kListGamesOption},
                                    {"game", required_argument, nullptr, kGameOption},
                                    {"strict", no_argument, nullptr, kStrictOption},
                                    {"help", no_argument, nullptr, 'h'},
                                    {"version", no_argument, nullptr, kVersionOption},
                                    {nullptr, 0, nullptr, 0}};
  TGenerationOptions options;
  bool generationOption = false, focusGiven = false, padColorGiven = false, listGames = false;
  bool strict = false;
  const char* assembleDir = nullptr;
  const char* checkDir = nullptr;
  const char* game = nullptr;
  opterr = 0;
  for (;;) {
    const int option = getopt_long(argc, argv, ":r:h", kOptions, nullptr);
    if (option == -1) break;
    switch (option) {
      case 'r':
        if (!ParseResample(optarg, options.Filter))
          return UsageError(std::string("invalid resample method '") + optarg +
                            "' (nearest, bilinear, bicubic or area)");
        generationOption = true;
        break;
      case kAspectOption:
        if (!ParseAspect(optarg, options.Aspect))
          return UsageError(std::string("invalid aspect '") + optarg + "' (stretch, crop or pad)");
        generationOption = true;
        break;
      case kFocusOption:
        if (!ParseFocus(optarg, options.FocusX, options.FocusY))
          return UsageError(std::string("invalid focus '") + optarg +
                            "' (X,Y: two fractions from 0 to 1)");
        generationOption = focusGiven = true;
        break;
      case kPadColorOption:
        if (!ParseColor(optarg, options.PadColor))
          return UsageError(std::string("invalid pad colour '") + optarg + "' (#RRGGBB)");
        generationOption = padColorGiven = true;
        break;
      case kAssembleOption:
        assembleDir = optarg;
        break;
      case kCheckOption:
        checkDir = optarg;
        break;
      case kListGamesOption:
        listGames = true;
        break;
      case kGameOption:
        game = optarg;
        break;
      case kStrictOption:
        strict = true;
        break;
      case 'h':
        PrintUsage(stdout);
        return CloseStandardOutput();
      case kVersionOption:
        std::printf("%s %s\n", kProgram, VELVANE_VERSION);
        return CloseStandardOutput();
      case ':':
        return UsageError(std::string("option '") + argv[optind - 1] + "' requires an argument");
      default:
        return UsageError(std::string("unrecognized option '") + argv[optind - 1] + "'");
    }
  }
  const int operands = argc - optind;
  if (int(listGames) + int(assembleDir != nullptr) + int(checkDir != nullptr) > 1)
    return UsageError("--list-games, --assemble and --check cannot be combined");
  if (listGames || assembleDir != nullptr || checkDir != nullptr) {
    if (generationOption || game != nullptr)
      return UsageError(
          "--resample, --aspect, --focus, --pad-color and --game apply only to generating tiles");
    if (strict) return UsageError("--strict applies only to generating tiles");
    if (listGames) {
      if (operands != 0) return UsageError("--list-games takes no other arguments");
      return ListGames();
    }
    if (checkDir != nullptr) {
      if (operands != 0) return UsageError("--check takes no other operands");
      const std::string dir = FolderText(checkDir);
      if (!DirectoryExists(dir)) return Fail(dir + ": not an existing directory");
      return CheckTiles(dir);
    }
    if (operands != 1) return UsageError(operands == 0 ? "missing OUT.png" : "too many arguments");
    return AssembleTiles(FolderText(assembleDir), argv[optind]);
  }
  if (focusGiven && options.Aspect != asCrop) return UsageError("--focus needs --aspect crop");
  if (padColorGiven && options.Aspect != asPad) return UsageError("--pad-color needs --aspect pad");
  if (game != nullptr && operands == 2) return UsageError("--game and DEST_DIR exclude each other");
  if (operands != (game != nullptr ? 1 : 2))
    return UsageError(operands > 2      ? "too many arguments"
                      : game != nullptr ? "missing SOURCE"
                                        : "missing SOURCE or DEST_DIR");
  return Generate(argv[optind], game != nullptr ? std::string() : FolderText(argv[optind + 1]),
                  game, options, strict);
}
