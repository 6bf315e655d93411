// velvane-cli: the tile-set generation without a window, for scripts and
// batch work. Writes the same twelve tiles as the window, byte for byte, or
// what a game's own layouts name.
#include <getopt.h>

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
#include "layout/ModLayouts.h"

namespace {

constexpr const char* kProgram = "velvane-cli";

void PrintUsage(std::FILE* out) {
  std::fprintf(
      out,
      "Usage: %s [OPTIONS] SOURCE DEST_DIR\n"
      "   or: %s [OPTIONS] --game=MOD SOURCE\n"
      "   or: %s [OPTIONS] --mod-dir=DIR SOURCE\n"
      "   or: %s --list-games\n"
      "   or: %s --assemble DIR OUT.png\n"
      "   or: %s --assemble (--game=MOD | --mod-dir=DIR) OUT.png\n"
      "   or: %s --check DIR\n"
      "   or: %s --check (--game=MOD | --mod-dir=DIR)\n"
      "Scale SOURCE (BMP, JPEG, PNG, GIF or TGA) to 800x604 and write the top 800x600\n"
      "as the twelve Counter-Strike loading tiles 800_<row>_<col>_loading.tga into DEST_DIR;\n"
      "or write every tile that a game's layouts name, framed into their picture.\n"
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
      "      --screen=WxH       the player's screen: crop and pad frame the picture for\n"
      "                         its proportions where the layout is stretched to the\n"
      "                         screen; with --assemble, write what that screen shows\n"
      "      --game=MOD         write what the Steam game folder MOD (cstrike, valve,\n"
      "                         ...) reads: the tiles its layouts name, HD ones where\n"
      "                         liblist.gam asks for them; a game without layouts gets\n"
      "                         the twelve tiles in resource/background and the classic\n"
      "                         layouts\n"
      "      --mod-dir=DIR      the same for the mod folder DIR\n"
      "      --list-games       list the GoldSrc game folders of the Steam libraries\n"
      "                         found in the home folder: MOD, a tab, the folder\n"
      "      --assemble=DIR     put DIR's twelve tiles (or the game's menu tiles)\n"
      "                         back together into OUT.png, the picture the game shows\n"
      "      --check=DIR        check DIR's twelve tiles (or every tile the game reads),\n"
      "                         one line each; the status is 0 only when all are right\n"
      "  -h, --help             show this help and exit\n"
      "      --version          show the version and exit\n",
      kProgram, kProgram, kProgram, kProgram, kProgram, kProgram, kProgram, kProgram);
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

// "WxH", two whole numbers of pixels from 1 to kMaxLayoutSide.
bool ParseScreen(const char* text, int& width, int& height) {
  const auto number = [](const char*& at, int& value) {
    const char* start = at;
    while (std::isdigit(static_cast<unsigned char>(*at))) ++at;
    if (at == start || at - start > 5) return false;
    value = std::atoi(std::string(start, at).c_str());
    return value >= 1 && value <= kMaxLayoutSide;
  };
  const char* at = text;
  if (!number(at, width) || *at++ != 'x') return false;
  return number(at, height) && *at == '\0';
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
    PrintLine(check.Name + ": " + check.Describe(), outputError);
    if (!check.Ok()) ++wrong;
  }
  if (const int status = CloseStandardOutput(outputError)) return status;
  if (wrong == 0) return 0;
  return Fail(Format("%d of %zu tiles are not right", wrong, kTilePieces.size()));
}

// The mod folder: the Steam game mod's, or dir as given.
std::string ModFolder(const char* game, const char* dir) {
  if (game != nullptr)
    return FindInstalledGame(SteamHomeFromEnvironment(), game, PrintWarning).Path;
  const std::string folder = FolderText(dir);
  if (!DirectoryExists(folder)) throw Exception(folder + ": not an existing directory");
  return folder;
}

// One line per layout the game reads, then one per tile they name.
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
      PrintLine(file.FileName + ": " +
                    (file.Present ? Format("%s layout, %dx%d, %zu tiles, %s", uses[i], layout.Width,
                                           layout.Height, layout.Tiles.size(),
                                           layout.Fit() ? "fit" : "scaled")
                                  : std::string("missing: the game shows no tiles of its own")),
                outputError);
    }
    const std::vector<TTileCheck> checks = CheckModTiles(layouts);
    for (const TTileCheck& check : checks) {
      PrintLine(check.Name + ": " + check.Describe(), outputError);
      if (!check.Ok()) ++wrong;
    }
    files = layouts.Files.size() + checks.size();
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
      AssembleLayout(layouts.ModDir, shown.Layout, picture);
      fit = shown.Layout.Fit();
    } else {
      AssembleTileSet(dir, picture);
    }
    SaveShownPicture(picture, fit, screenWidth, screenHeight, out);
  } catch (const std::exception& error) {
    return Fail(error.what());
  }
  int outputError = 0;
  PrintLine(out, outputError);
  return CloseStandardOutput(outputError);
}

// Writes the tiles of source into dest, or what the game of a mod folder
// reads when game or modDir is given.
int Generate(const std::string& source, const std::string& dest, const char* game,
             const char* modDir, const TGenerationOptions& options) {
  const bool mod = game != nullptr || modDir != nullptr;
  if (!mod && !DirectoryExists(dest)) return Fail(dest + ": not an existing directory");
  int outputError = 0;
  const auto print = [&](const std::string& path) { PrintLine(path, outputError); };
  try {
    // The layouts are read and checked before anything else happens.
    std::unique_ptr<TModLayouts> layouts;
    if (mod) layouts = std::make_unique<TModLayouts>(ReadModLayouts(ModFolder(game, modDir)));
    RegisterPictureFormats();
    const std::unique_ptr<TGraphic> picture = OpenSourcePictureFile(source);
    if (mod)
      GenerateModBackground(*picture, *layouts, options, print);
    else
      GenerateBackground(*picture, dest, options, print);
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
    kScreenOption,
    kAssembleOption,
    kCheckOption,
    kListGamesOption,
    kGameOption,
    kModDirOption,
  };
  // --assemble and --check take their folder as an operand when it does not
  // follow an "=": with --game or --mod-dir they take none.
  static const option kOptions[] = {{"resample", required_argument, nullptr, 'r'},
                                    {"aspect", required_argument, nullptr, kAspectOption},
                                    {"focus", required_argument, nullptr, kFocusOption},
                                    {"pad-color", required_argument, nullptr, kPadColorOption},
                                    {"screen", required_argument, nullptr, kScreenOption},
                                    {"assemble", optional_argument, nullptr, kAssembleOption},
                                    {"check", optional_argument, nullptr, kCheckOption},
                                    {"list-games", no_argument, nullptr, kListGamesOption},
                                    {"game", required_argument, nullptr, kGameOption},
                                    {"mod-dir", required_argument, nullptr, kModDirOption},
                                    {"help", no_argument, nullptr, 'h'},
                                    {"version", no_argument, nullptr, kVersionOption},
                                    {nullptr, 0, nullptr, 0}};
  TGenerationOptions options;
  bool generationOption = false, focusGiven = false, padColorGiven = false, listGames = false;
  bool assemble = false, check = false, screenGiven = false;
  std::vector<std::string> folders;  // the folders given to --assemble= and --check=
  const char* game = nullptr;
  const char* modDir = nullptr;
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
      case kScreenOption:
        if (!ParseScreen(optarg, options.ScreenWidth, options.ScreenHeight))
          return UsageError(std::string("invalid screen '") + optarg +
                            Format("' (WxH, each from 1 to %d)", kMaxLayoutSide));
        screenGiven = true;
        break;
      case kAssembleOption:
      case kCheckOption:
        (option == kAssembleOption ? assemble : check) = true;
        if (optarg != nullptr) folders.push_back(optarg);
        break;
      case kListGamesOption:
        listGames = true;
        break;
      case kGameOption:
        game = optarg;
        break;
      case kModDirOption:
        modDir = optarg;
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
  const bool mod = game != nullptr || modDir != nullptr;
  if (game != nullptr && modDir != nullptr)
    return UsageError("--game and --mod-dir exclude each other");
  if (int(listGames) + int(assemble) + int(check) > 1)
    return UsageError("--list-games, --assemble and --check cannot be combined");
  if (listGames) {
    if (generationOption || mod || screenGiven || operands != 0)
      return UsageError("--list-games takes no other arguments");
    return ListGames();
  }
  if (assemble || check) {
    if (generationOption)
      return UsageError(
          "--resample, --aspect, --focus and --pad-color apply only to generating tiles");
    for (int i = optind; i < argc; ++i) folders.push_back(argv[i]);
    if (check) {
      if (screenGiven)
        return UsageError("--screen applies only to generating tiles and --assemble");
      if (mod && !folders.empty())
        return UsageError("--check takes no DIR with --game or --mod-dir");
      if (mod) return CheckGameTiles(game, modDir);
      if (folders.empty()) return UsageError("--check needs DIR, --game or --mod-dir");
      if (folders.size() > 1) return UsageError("--check takes no other operands");
      const std::string dir = FolderText(folders[0]);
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
    return AssembleTiles(mod ? std::string() : FolderText(folders[0]), game, modDir, folders.back(),
                         options.ScreenWidth, options.ScreenHeight);
  }
  if (focusGiven && options.Aspect != asCrop) return UsageError("--focus needs --aspect crop");
  if (padColorGiven && options.Aspect != asPad) return UsageError("--pad-color needs --aspect pad");
  if (mod && operands == 2)
    return UsageError(std::string(game != nullptr ? "--game" : "--mod-dir") +
                      " and DEST_DIR exclude each other");
  if (operands != (mod ? 1 : 2))
    return UsageError(operands > 2 ? "too many arguments"
                      : mod        ? "missing SOURCE"
                                   : "missing SOURCE or DEST_DIR");
  return Generate(argv[optind], mod ? std::string() : FolderText(argv[optind + 1]), game, modDir,
                  options);
}
