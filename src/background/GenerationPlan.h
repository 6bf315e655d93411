// What a generation into a destination folder writes, decided in one place
// for the window and velvane-cli: the background folder of a found game gets
// what that game reads (its own layouts' tiles, and the classic layout files
// it lacks); any other folder the twelve classic tiles.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "background/Generation.h"
#include "layout/ModLayouts.h"
#include "steam/SteamGames.h"

// The picture the game shows of what is written: the classic 800 x 600, or
// the layout the game's menu reads (its loading screen's when it has no menu
// layout).
struct TGenerationTarget {
  bool GameLayout = false;  // a layout file of the game's own
  bool HD = false;          // one of its HD_ layouts
  bool Fit = false;         // a fit layout: it keeps its proportions on every screen
  int Width = kFrameWidth;
  int Height = kFrameHeight;
};

// What one generation wrote.
struct TGenerationReport {
  std::size_t Tiles = 0;        // tile files
  std::size_t LayoutFiles = 0;  // classic layout files added for a game without them
  std::string Game;             // the game's name; empty for a folder of no found game
  TGenerationTarget Target;
  std::string Folder;  // the destination folder, as given
};

class TGenerationPlan {
 public:
  // The plan for destDir: a found game's background folder (among the games
  // of home's Steam libraries) is planned by the game's layouts. Raises
  // EBackgroundLayoutError for a game layout that cannot be read. What a
  // generation replaces is kept in the user's data folder (UserKeepFolder).
  TGenerationPlan(const TSteamHome& home, const std::string& destDir);
  // The plan for a game folder, whose layouts decide.
  static TGenerationPlan ForGame(const TGameFolder& game);
  // The twelve classic tiles into destDir, whatever folder it is.
  static TGenerationPlan ForFolder(const std::string& destDir);

  const std::string& Folder() const { return FFolder; }
  // The game the folder belongs to, if any.
  const std::optional<TGameFolder>& Game() const { return FGame; }
  // liblist.gam's game name (a known Valve game's name first), else the
  // game folder's name; empty without a game.
  std::string GameName() const;
  const TGenerationTarget& Target() const { return FTarget; }
  // The layouts the game reads; without a game, the folder's classic twelve
  // (ClassicTileSet).
  const TModLayouts& Layouts() const { return FLayouts; }

  // Writes the files, all at once (a failure leaves every file as it was),
  // the first time a folder is written keeping what it replaces (unless
  // options name another place to keep it); onFileWritten hears each path
  // once the set is in place.
  TGenerationReport Run(TGraphic& source, const TGenerationOptions& options,
                        const TFileWrittenEvent& onFileWritten = {}) const;

 private:
  TGenerationPlan();
  void PlanGame(const TGameFolder& game);

  std::string FKeepIn;
  std::string FFolder;
  std::optional<TGameFolder> FGame;
  TModLayouts FLayouts;
  TGenerationTarget FTarget;
};

// The line that tells what a generation wrote: "105 tiles for Half-Life, HD
// layout 3840 × 1600, in <folder>"; "12 tiles in <folder>" for a folder of no game.
std::string DescribeGeneration(const TGenerationReport& report);
