/*
 * Turns velvane-cli's arguments into a TCommandLine, led by one table of options. ParseOptions
 * builds getopt_long's lists from the table, finds the entry for each code that comes back and
 * calls its Apply function, which checks the value and stores it or raises EUsage. The help text
 * and the lists of option names are made from the same table, so a new option needs an entry and
 * an Apply function but no change to the loop. What earlier options stored stays in the command
 * when a later one raises.
 */
#include "cli/Options.h"

#include <getopt.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "layout/BackgroundLayout.h"
#include "platform/core/SysUtils.h"

namespace {

// A fraction from 0 to 1 in decimal digits at the start of text ("0.25",
// "1", ".5"); end receives what follows it.
bool ParseFraction(const char* text, double& value, const char*& end) {
  // Takes digits and at most one point, so ".5" and "1." pass and a lone "." does not. A sign, an
  // exponent letter or a second point stops the scan, and the caller decides whether that
  // character may follow.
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
  // Converts a copy that ends where the scan did. Given the whole text, strtod would also read an
  // exponent: "0.5e1" would become 5 instead of 0.5 with "e1" left over. No lower bound is tested,
  // as a minus sign has already been refused.
  value = std::strtod(std::string(text, end).c_str(), nullptr);
  return value <= 1;
}

// "X,Y", each a fraction from 0 to 1.
bool ParseFocus(const char* text, double& x, double& y) {
  const char* end;
  // For "0.8,0.5" the first call stops at the comma and the second must reach the end of the text.
  // x may already be changed when the second half is refused, so the caller must not use the
  // values after false.
  if (!ParseFraction(text, x, end) || *end != ',') return false;
  return ParseFraction(end + 1, y, end) && *end == '\0';
}

// "WxH", two whole numbers of pixels from 1 to kMaxLayoutSide.
bool ParseScreen(const char* text, int& width, int& height) {
  // Reads one side and leaves the position after its digits. More than five digits are refused
  // before atoi, which keeps the number at 99999 or less, far from overflow; leading zeros count,
  // so "000800" is refused.
  const auto number = [](const char*& at, int& value) {
    const char* start = at;
    while (std::isdigit(static_cast<unsigned char>(*at))) ++at;
    if (at == start || at - start > 5) return false;
    value = std::atoi(std::string(start, at).c_str());
    return value >= 1 && value <= kMaxLayoutSide;
  };
  const char* at = text;
  // The position steps over the "x" in the same test. After the second number the text must end,
  // so "800x600x2" fails.
  if (!number(at, width) || *at++ != 'x') return false;
  return number(at, height) && *at == '\0';
}

// The choices' words in the order of the enumerations they stand for.
constexpr const char* kResampleChoices[] = {"nearest", "bilinear", "bicubic", "area"};
// Indexed by the position of the word in kResampleChoices, so both arrays must keep the same order
// and length: "bicubic" is at 2, and so is sfBicubic.
constexpr TScaleFilter kResampleValues[] = {sfNearest, sfBilinear, sfBicubic, sfArea};
// Paired in the same way with kAspectNames, the choices of the "aspect" entry.
constexpr TAspect kAspectValues[] = {asStretch, asCrop, asPad};

// An unknown word raises inside ChoiceIndex, before the assignment, so the filter keeps its
// earlier value. When the option is repeated, the last one counts.
void ApplyResample(const TCliOption& option, const char* value, TCommandLine& command) {
  command.Generation.Filter = kResampleValues[ChoiceIndex(option, value)];
}

void ApplyAspect(const TCliOption& option, const char* value, TCommandLine& command) {
  command.Generation.Aspect = kAspectValues[ChoiceIndex(option, value)];
}

void ApplyFocus(const TCliOption&, const char* value, TCommandLine& command) {
  if (!ParseFocus(value, command.Generation.FocusX, command.Generation.FocusY))
    throw EUsage(std::string("invalid focus '") + value + "' (X,Y: two fractions from 0 to 1)");
  // The values alone cannot show that the option was used, since 0.5,0.5 is also the default.
  command.FocusGiven = true;
}

void ApplyPadColor(const TCliOption&, const char* value, TCommandLine& command) {
  if (!ParseColorText(value, command.Generation.PadColor))
    throw EUsage(std::string("invalid pad colour '") + value + "' (#RRGGBB)");
  // Kept for the same reason: #000000 may be given or be the default.
  command.PadColorGiven = true;
}

void ApplyStrict(const TCliOption&, const char*, TCommandLine& command) { command.Strict = true; }

void ApplyThreads(const TCliOption&, const char* value, TCommandLine& command) {
  const std::size_t digits = std::strspn(value, "0123456789");
  // Anything but one to four digits becomes 0, which the range test then refuses along with a real
  // 0. "2x" has one digit followed by "x" and gives 0; four digits at most keep atoi within int.
  const int threads = digits >= 1 && digits <= 4 && value[digits] == '\0' ? std::atoi(value) : 0;
  if (threads < 1 || threads > kMaxThreads)
    throw EUsage(std::string("invalid thread count '") + value +
                 Format("' (a whole number from 1 to %d)", kMaxThreads));
  command.Threads = threads;
}

void ApplyScreen(const TCliOption&, const char* value, TCommandLine& command) {
  if (!ParseScreen(value, command.Generation.ScreenWidth, command.Generation.ScreenHeight))
    throw EUsage(std::string("invalid screen '") + value +
                 Format("' (WxH, each from 1 to %d)", kMaxLayoutSide));
  // Set after both sides have passed, so a screen marked as given has sides from 1 to
  // kMaxLayoutSide.
  command.ScreenGiven = true;
}

void ApplyGame(const TCliOption&, const char* value, TCommandLine& command) {
  command.Game = value;
}

void ApplyModDir(const TCliOption&, const char* value, TCommandLine& command) {
  command.ModDir = value;
}

void ApplyListGames(const TCliOption&, const char*, TCommandLine& command) {
  command.ListGames = true;
}

// The value is optional, so getopt_long passes one only for "--assemble=DIR" and null otherwise.
// In "--assemble DIR" the folder is an ordinary operand and does not come through here.
void ApplyAssemble(const TCliOption&, const char* value, TCommandLine& command) {
  command.Assemble = true;
  if (value != nullptr) command.Folders.push_back(value);
}

// Shares Folders with --assemble and --restore, so folders given to several of these options
// collect in one list, in the order given.
void ApplyCheck(const TCliOption&, const char* value, TCommandLine& command) {
  command.Check = true;
  if (value != nullptr) command.Folders.push_back(value);
}

void ApplyRestore(const TCliOption&, const char* value, TCommandLine& command) {
  command.Restore = true;
  if (value != nullptr) command.Folders.push_back(value);
}

// The entry is marked Final, so ParseOptions returns right after this flag is set.
void ApplyHelp(const TCliOption&, const char*, TCommandLine& command) { command.Help = true; }

void ApplyVersion(const TCliOption&, const char*, TCommandLine& command) { command.Version = true; }

// In the order --help lists them.
const TCliOption kOptionTable[] = {
    {.Name = "resample",
     .Short = 'r',
     .Value = "METHOD",
     .Choices = kResampleChoices,
     .ValueNoun = "resample method",
     .GenerationOnly = true,
     .Help = "nearest, bilinear (default), bicubic, or area: the exact\n"
             "average of the source area each pixel covers",
     .Manual = R"roff(How each tile pixel is taken from the picture:
.B nearest
(the nearest pixel, hard edges),
.B bilinear
(the four nearest pixels blended; the default and what the window does) or
.B bicubic
(sixteen pixels, a little sharper) or
.B area
(each tile pixel the exact average of the part of the picture it covers, partly
covered pixels counting by their share: the best choice for shrinking a photo,
which keeps its detail instead of aliasing).
.RS
.PP
.EX
velvane\-cli \-\-resample bicubic dust.png tiles/
.EE
.RE)roff",
     .Apply = ApplyResample},
    {.Name = "aspect",
     .Value = "MODE",
     .Choices = kAspectNames,
     .ValueNoun = "aspect",
     .GenerationOnly = true,
     .Help = "stretch (default): each axis on its own to 800x604;\n"
             "crop: fill the 800x600 with the largest part of the\n"
             "picture that has its proportions; pad: the whole\n"
             "picture, centred, with bands around it",
     .Manual = R"roff(How the picture fills the 800\(mu600 pixels the game shows.
.B stretch
(the default, as the window) scales each direction on its own to 800\(mu604.
.B crop
scales both directions by one factor, the larger of 800\(di\fIwidth\fR and
600\(di\fIheight\fR, and shows the part of the picture that fills the frame
(see
.BR \-\-focus ).
.B pad
scales by the smaller factor and shows the whole picture centred, with bands of
the
.B \-\-pad\-color
around it.
Crop and pad render 800\(mu600 directly, so nothing is distorted.
.RS
.PP
.EX
velvane\-cli \-\-aspect crop \-\-resample area photo.jpg tiles/
.EE
.RE)roff",
     .Apply = ApplyAspect},
    {.Name = "focus",
     .Value = "X,Y",
     .GenerationOnly = true,
     .Help = "crop: which part, as fractions 0-1 of the spare width\n"
             "and height (default 0.5,0.5: the middle)",
     .Manual = R"roff(With
.BR "\-\-aspect crop" :
which part of the picture is shown, as fractions from 0 to 1 of the width and
height that do not fit (default 0.5,0.5, the middle; 0,0 is the top left).
.RS
.PP
.EX
velvane\-cli \-\-aspect crop \-\-focus 0.8,0.5 sunset.jpg tiles/
.EE
.RE)roff",
     .Apply = ApplyFocus},
    {.Name = "pad-color",
     .Value = "#RRGGBB",
     .GenerationOnly = true,
     .Help = "pad: the colour of the bands (default #000000)",
     .Manual = R"roff(With
.BR "\-\-aspect pad" :
the colour of the bands, in hexadecimal (default #000000, black).
.RS
.PP
.EX
velvane\-cli \-\-aspect pad \-\-pad\-color \(aq#202020\(aq tall.png tiles/
.EE
.RE)roff",
     .Apply = ApplyPadColor},
    {.Name = "strict",
     .GenerationOnly = true,
     .Help = "treat damage in SOURCE (cut short, corrupt data) as an\n"
             "error and write nothing, rather than warn",
     .Manual = R"roff(Refuse a damaged picture: a file cut short, or data the reader had to skip or
guess (libjpeg's \(lqPremature end of JPEG file\(rq, a PNG chunk with a wrong
checksum, GIF colours its table lacks).
Without it such a picture is used as well as it can be, and each thing found
(the first ten) is a warning on standard error,
.RB \(lq "velvane\-cli: warning:" " \fISOURCE\fP: \fIwhat\fP\(rq;"
with it, it is an error: nothing is written, the tiles already there stay as
they are, and the status is 1.
.RS
.PP
.EX
velvane\-cli \-\-strict download.jpg tiles/
.EE
.RE)roff",
     .Apply = ApplyStrict},
    {.Name = "threads",
     .Value = "N",
     .Help = "1: decode SOURCE and make the tiles on one thread; 2\n"
             "or more: share the work with a second thread where it\n"
             "pays (the default where two processors are at hand)",
     .Manual = R"roff(How many threads the job may use.
With 2 or more (the default when the process may run on two or more
processors), a second thread takes a share of the work on a JPEG or PNG
picture where the scaling is work enough (bicubic, large frames): it decodes
the picture while the first thread scales the rows already decoded and writes
the tiles.
Set explicitly to 2 or more, it also splits a lighter job on a JPEG of one
scan and 2 megapixels or more: it reads the compressed data into blocks of
coefficients while the first thread turns them into rows.
That can be faster only on detailed photos at high quality on an otherwise
idle machine, and always costs more processor time, so it is not the default.
More than 2 are not used yet.
With 1 everything runs on one thread.
The tiles are the same either way.
.RS
.PP
.EX
velvane\-cli \-\-threads 1 photo.jpg tiles/
.EE
.RE)roff",
     .Apply = ApplyThreads},
    {.Name = "screen",
     .Value = "WxH",
     .Help = "the player\'s screen: crop and pad frame the picture for\n"
             "its proportions where the layout is stretched to the\n"
             "screen; with --assemble, write what that screen shows",
     .Manual = R"roff(The player's screen, such as
.BR 1920x1080 .
The game stretches a layout of
.B scaled
tiles (the classic twelve are such) to the screen, so
.B \-\-aspect crop
and
.B pad
frame the picture for the screen's proportions and that frame is then
stretched into the layout: on that screen the picture shows undistorted.
A layout of
.B fit
tiles keeps its own proportions and the screen does not change it.
With
.BR \-\-assemble ,
write what that screen shows.
.RS
.PP
.EX
velvane\-cli \-\-screen 1920x1080 \-\-aspect crop photo.jpg tiles/
.EE
.RE)roff",
     .Apply = ApplyScreen},
    {.Name = "game",
     .Value = "MOD",
     .Help = "write what the Steam game folder MOD (cstrike, valve,\n"
             "...) reads: the tiles its layouts name, HD ones where\n"
             "liblist.gam asks for them; a game without layouts gets\n"
#ifdef _WIN32
             "the twelve tiles in resource\\background and the classic\n"
#else
             "the twelve tiles in resource/background and the classic\n"
#endif
             "layouts",
     .Manual = R"roff(Write what the game folder
.I MOD
.RB ( cstrike ", " valve ", " czero ", ...)"
that Steam installed reads, instead of into a
.IR DEST_DIR :
every tile its layouts name, at the path they give, folders made where missing
(see
.BR "WHAT THE GAME READS" ).
A game without layouts gets the twelve tiles in its
.I resource/background
folder and the classic
.I BackgroundLayout.txt
and
.IR BackgroundLoadingLayout.txt .
With
.B \-\-check
or
.BR \-\-assemble ,
check or put together the tiles that game reads.
The game is looked for as
.B \-\-list\-games
does.
When
.I MOD
is installed in no library, or in several, nothing is written and the message
names the folders found: give the folder itself with
.B \-\-mod\-dir
then.
.RS
.PP
.EX
velvane\-cli \-\-game cstrike sunset.jpg
.EE
.RE)roff",
     .Apply = ApplyGame},
    {.Name = "mod-dir",
     .Value = "DIR",
     .Completion = TValueCompletion::Directory,
     .Help = "the same for the mod folder DIR",
     .Manual = R"roff(The same as
.B \-\-game
for the mod folder
.I DIR
given by hand (the folder that holds
.I liblist.gam
or
.IR gameinfo.txt ).
A folder without either is refused; when it lies inside a mod folder (its
.IR resource/background ,
say), the message names the mod folder meant.
.RS
.PP
.EX
velvane\-cli \-\-mod\-dir ~/games/mymod sunset.jpg
.EE
.RE)roff",
     .Apply = ApplyModDir},
    {.Name = "list-games",
     .Job = true,
     .Help = "list the GoldSrc game folders of the Steam libraries\n"
#ifdef _WIN32
             "of the Steam folder that the registry names\n"
             "(HKEY_CURRENT_USER\\Software\\Valve\\Steam): MOD, a tab,\n"
             "the folder",
#else
             "found in the home folder: MOD, a tab, the folder",
#endif
     .Manual = R"roff(Print the GoldSrc game folders that Steam installed, one a line: the mod's
folder name, a tab, the folder's absolute path.
It looks in the Steam folders
.IR $XDG_DATA_HOME/Steam " (" ~/.local/share/Steam ),
.IR ~/.steam/steam ,
.IR ~/.steam/root ,
Flatpak's
.I \%~/.var/app/com.valvesoftware.Steam/.local/share/Steam
and
.IR \%~/.var/app/com.valvesoftware.Steam/data/Steam ,
and Snap's
.IR \%~/snap/steam/common/.local/share/Steam ,
in this order, and in every library their
.I steamapps/libraryfolders.vdf
names.
A game folder is a folder of
.I \%steamapps/common/Half\-Life
that holds a
.I liblist.gam
file.
Each folder is listed once, however many links lead to it.
A damaged
.I libraryfolders.vdf
is skipped with a warning on standard error; when nothing is found, standard
error says where it looked and the status is still 0.
.RS
.PP
.EX
velvane\-cli \-\-list\-games
.EE
.RE)roff",
     .Apply = ApplyListGames},
    {.Name = "assemble",
     .Job = true,
     .Value = "DIR",
     .OptionalValue = true,
     .Completion = TValueCompletion::Directory,
     .Help = "put DIR's twelve tiles (or the game's menu tiles)\n"
             "back together into OUT.png, the picture the game shows",
     .Manual = R"roff(Put the twelve tiles of
.I DIR
back together into the 800\(mu600 picture the game shows, and write it as the
PNG file
.IR OUT.png .
With
.B \-\-game
or
.B \-\-mod\-dir
instead of
.IR DIR ,
put together the picture of the game's menu layout (its loading screen's when
it has no menu layout).
Tiles are read as the game reads them: one stored top-down shows upside down.
With
.BR \-\-screen ,
the picture is what that screen shows.
A tile that is missing, unreadable or of the wrong size stops it with a
message naming the tile, and nothing is written.
.RS
.PP
.EX
velvane\-cli \-\-assemble resource/background shown.png
.EE
.RE)roff",
     .Apply = ApplyAssemble},
    {.Name = "check",
     .Job = true,
     .Value = "DIR",
     .OptionalValue = true,
     .Completion = TValueCompletion::Directory,
     .Help = "check DIR's twelve tiles (or every tile the game reads),\n"
             "one line each; the status is 0 only when all are right",
     .Manual = R"roff(Check the twelve tiles of
.IR DIR ,
one line each: its name and
.B ok
with its size and depth, or what is wrong with it (missing, the wrong size for
its place, not 24-bit, stored top-down, unreadable).
Uncompressed and run-length encoded 24-bit tiles are both right; 32-bit tiles
are not, as they let the desktop show through, and nor are tiles stored
top-down, which the game shows upside down.
With
.B \-\-game
or
.B \-\-mod\-dir
instead of
.IR DIR ,
a line for each layout the game reads, then one for each tile they name.
The status is 0 only when all are right, 1 otherwise.
.RS
.PP
.EX
velvane\-cli \-\-check resource/background
.EE
.RE)roff",
     .Apply = ApplyCheck},
    {.Name = "restore",
     .Job = true,
     .Value = "DIR",
     .OptionalValue = true,
     .Completion = TValueCompletion::Directory,
     .Help = "put back the files the first generation into DIR (or\n"
             "the game's folder) replaced, and remove those it added",
     .Manual = R"roff(The first time tiles are written into a folder
.RI ( DEST_DIR ,
or the game's folder of
.B \-\-game
and
.BR \-\-mod\-dir ),
the files they replace are kept in
.I $XDG_DATA_HOME/velvane/kept
.RI ( ~/.local/share/velvane/kept ),
and the files added are noted; later runs keep nothing more.
.B \-\-restore
puts the kept files back, all of them or none, removes the files the
generations added, prints each file restored or removed, and forgets the kept
set; an added file that can now be reached only through a link out of the mod
folder is left, with a warning. A kept set that is cut short, damaged or
another folder's is refused with status 1 and left as it is; so is a folder
without a kept set.
.RS
.PP
.EX
velvane\-cli \-\-restore \-\-game valve
.EE
.RE)roff",
     .Apply = ApplyRestore},
    {.Name = "help",
     .Short = 'h',
     .Final = true,
     .Help = "show this help and exit",
     .Manual = R"roff(Print a short summary of the usage and the options, and exit.
.RS
.PP
.EX
velvane\-cli \-\-help
.EE
.RE)roff",
     .Apply = ApplyHelp},
    {.Name = "version",
     .Final = true,
     .Help = "show the version and exit",
     .Manual = R"roff(Print the program's name and version, and exit.
.RS
.PP
.EX
velvane\-cli \-\-version
.EE
.RE)roff",
     .Apply = ApplyVersion},
};

// "a, b or c"
std::string ListOfChoices(std::span<const char* const> choices) {
  // The separator goes before each word but the first, and the last one gets " or ": three words
  // give "stretch, crop or pad". One word stands alone, and no words give an empty text.
  std::string text;
  for (std::size_t i = 0; i < choices.size(); ++i) {
    if (i > 0) text += i + 1 == choices.size() ? " or " : ", ";
    text += choices[i];
  }
  return text;
}

// The getopt_long code of the option at index: its short letter, or a code
// above every character.
int OptionCode(std::size_t index) {
  // The codes must differ, as ParseOptions finds the entry by its code alone. "aspect", at index 1
  // and without a letter, gets 257, while "resample" gets 'r'. A letter must not be ':' or '?',
  // which getopt_long returns for errors.
  return kOptionTable[index].Short != 0 ? kOptionTable[index].Short : 256 + int(index);
}

}  // namespace

// A view of the table, not a copy. The parser, the help text and the generator of the manual and
// completion all loop over it, so the order of entries shows in each of them.
const std::span<const TCliOption> kCliOptions = kOptionTable;

// Compares whole words and case, so neither "bi" nor "Area" is accepted. An option with Choices
// needs a ValueNoun for the message: "invalid resample method 'cubic' (nearest, bilinear, bicubic
// or area)".
std::size_t ChoiceIndex(const TCliOption& option, const char* value) {
  for (std::size_t i = 0; i < option.Choices.size(); ++i)
    if (std::strcmp(option.Choices[i], value) == 0) return i;
  throw EUsage(std::string("invalid ") + option.ValueNoun + " '" + value + "' (" +
               ListOfChoices(option.Choices) + ")");
}

// Returns getopt's optind, from which the caller reads the operands. That position is a global of
// the library and is not set here, so it must still have its starting value when this is called.
int ParseOptions(int argc, char** argv, TCommandLine& command) {
  std::vector<option> longOptions;
  // The leading colon makes getopt_long return ':' for a missing argument, which would otherwise
  // be reported as '?', the same as an unknown option.
  std::string shortOptions = ":";
  for (std::size_t i = 0; i < kCliOptions.size(); ++i) {
    const TCliOption& entry = kCliOptions[i];
    const int hasValue = entry.Value == nullptr ? no_argument
                         : entry.OptionalValue  ? optional_argument
                                                : required_argument;
    // With a null flag pointer getopt_long returns the code itself. The name is the table's own
    // string, which outlives this list.
    longOptions.push_back({entry.Name, hasValue, nullptr, OptionCode(i)});
    // A letter takes a value only where the value is required; one with an optional value would
    // get none in its short form. The present table gives ":r:h".
    if (entry.Short != 0)
      shortOptions += std::string(1, entry.Short) + (hasValue == required_argument ? ":" : "");
  }
  // getopt_long finds the end of the list by this entry of zeros.
  longOptions.push_back({nullptr, 0, nullptr, 0});
  // Keeps getopt_long from printing messages of its own; errors leave here as EUsage.
  opterr = 0;
  for (;;) {
    // Long names may be shortened while they stay unique: "--resa" means --resample, but "--res"
    // also fits --restore and comes back as '?'.
    const int code = getopt_long(argc, argv, shortOptions.c_str(), longOptions.data(), nullptr);
    if (code == -1) return optind;
    if (code == ':')
      throw EUsage(std::string("option '") + argv[optind - 1] + "' requires an argument");
    // The '?' for an unknown or ambiguous name, or for a value given to an option that takes none,
    // matches no entry's code. The search then runs to the end and the option is refused.
    std::size_t i = 0;
    while (i < kCliOptions.size() && OptionCode(i) != code) ++i;
    if (i == kCliOptions.size())
      throw EUsage(std::string("unrecognized option '") + argv[optind - 1] + "'");
    // The entry is passed along so that a function such as ApplyResample can search its own
    // Choices. optarg is null when there is no value, which the functions with an optional value
    // test for.
    kCliOptions[i].Apply(kCliOptions[i], optarg, command);
    // Stays set once any such option is seen: --strict sets it, --threads does not.
    if (kCliOptions[i].GenerationOnly) command.GenerationOnlyGiven = true;
    // What follows is not looked at, so "--help --bogus" shows the help, while "--bogus --help" is
    // refused at the first option.
    if (kCliOptions[i].Final) return optind;
  }
}

std::string OptionsHelp() {
  constexpr std::size_t kTextColumn = 25;
  std::string help;
  for (const TCliOption& entry : kCliOptions) {
    // Six characters either way, so the long names line up whether or not there is a letter.
    std::string names = entry.Short != 0 ? std::string("  -") + entry.Short + ", " : "      ";
    names += std::string("--") + entry.Name +
             (entry.Value != nullptr ? std::string("=") + entry.Value : "");
    // Pads to 23 characters, and two spaces more bring the text to column 25. The maximum matters
    // for longer names: resize alone would cut "--pad-color=#RRGGBB", 25 characters with its
    // indent, so its text starts two columns further right instead.
    names.resize(std::max(names.size(), kTextColumn - 2), ' ');
    help += names + "  ";
    // Writes the help line by line. Each entry needs a text that is not empty, as the line break
    // after the names comes from this loop.
    for (const char* line = entry.Help; *line != '\0';) {
      const char* end = std::strchr(line, '\n');
      // The last line has no line break and ends at the terminator.
      if (end == nullptr) end = line + std::strlen(line);
      // The first line stands beside the names; those after it are indented to the text column.
      if (line != entry.Help) help += std::string(kTextColumn, ' ');
      help.append(line, end);
      help += '\n';
      // Steps over a line break, or stays on the terminator, which ends the loop.
      line = *end == '\n' ? end + 1 : end;
    }
  }
  return help;
}

// Collects the names first, because the word before the last one depends on how many were picked.
// Picking the GenerationOnly entries gives "--resample, --aspect, --focus, --pad-color and
// --strict"; when nothing is picked the text is empty.
std::string OptionNames(bool (*pick)(const TCliOption&)) {
  std::vector<std::string> names;
  for (const TCliOption& entry : kCliOptions)
    if (pick(entry)) names.push_back(std::string("--") + entry.Name);
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += i + 1 == names.size() ? " and " : ", ";
    text += names[i];
  }
  return text;
}
