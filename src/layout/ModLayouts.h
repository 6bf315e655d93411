// Which layouts a mod folder's game reads: the menu's background from
// resource/BackgroundLayout.txt and the loading screen's from
// resource/BackgroundLoadingLayout.txt, or from their HD_ namesakes when the
// last hd_background of liblist.gam is a number other than 0 and an HD
// layout exists. Each is looked up as the game does: case-insensitively, in
// the mod folder, then its fallback folder and the base game's folder. The
// tiles are always written into the mod folder.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "layout/BackgroundLayout.h"

struct TModLayout {
  // Relative to its folder, spelled as on disk where it exists:
  // "resource/BackgroundLayout.txt".
  std::string FileName;
  std::string Folder;    // the folder it was read from; the mod folder when missing
  bool Present = false;  // false: missing, and written into the mod folder as Text
  TBackgroundLayout Layout;
  // The file's bytes: as read, or for a missing one a copy of its partner's,
  // or the classic layout when both are missing.
  std::string Text;
};

// A tile file the game reads, and the layout that places it.
struct TModTile {
  const TModLayout* File;
  const TLayoutTile* Tile;
};

struct TModLayouts {
  std::string ModDir;
  bool HD = false;                  // liblist.gam asks for the HD layouts
  std::array<TModLayout, 2> Files;  // the menu's, the loading screen's
  // What the game reads differently from what was likely meant, and tiles a
  // folder searched before the mod shadows.
  std::vector<std::string> Warnings;
  // The folders the game finds files in, in order: the mod folder first.
  std::vector<std::string> Searched;
  // A folder of the classic twelve rather than a mod (see ClassicTileSet).
  bool TileFolder = false;

  const TModLayout& Menu() const { return Files[0]; }
  const TModLayout& Loading() const { return Files[1]; }
  // The layout whose picture the player sees first: the menu's, or the
  // loading screen's where the mod has no menu layout.
  const TModLayout& Shown() const { return Files[0].Present ? Files[0] : Files[1]; }

  // Where the game finds the file of path (relative to the mod folder): its
  // full path in the first folder that holds it, or none.
  std::optional<std::string> Find(const std::string& path) const;
  // Every layout the game reads is the classic one or missing.
  bool Classic() const;
  // Each tile file once, the menu's first, in the files' order; the pointers
  // lead into this object.
  std::vector<TModTile> Tiles() const;
};

// The classic twelve tiles in the folder named by dir, as a mod whose two
// layouts are both the classic one with its tiles in the folder itself: each
// tile at its place's own size, named exactly, found in dir only. Generating
// into it writes the twelve tiles and no layout file, through the folder's
// links as they stand.
TModLayouts ClassicTileSet(const std::string& dir);

// Whether modDir/liblist.gam's last hd_background is a number other than 0.
bool WantsHDBackgrounds(const std::string& modDir);

// The layouts the game of modDir reads, read and checked, each tile sized
// from its existing file (the one the game finds) or its neighbours, and its
// path spelled as the mod folder spells it. Raises EBackgroundLayoutError for
// a layout that cannot be read or is refused, for a layout or liblist.gam
// that is not a regular file, and for a tile whose path leads out of the mod
// folder through a link.
TModLayouts ReadModLayouts(const std::string& modDir);

// Whether folder is a mod's: it holds liblist.gam or gameinfo.txt, whatever their case.
bool IsModFolder(const std::string& folder);
// dir (trailing separators dropped) when it is an existing mod folder; else
// raises an Exception that says why, naming the mod folder up to three
// levels above it when dir lies inside one ("…/resource/background: not a
// mod folder (it has no liblist.gam); the mod folder is …").
std::string CheckedModFolder(const std::string& dir);

// A warning for each layout the mod has whose tiles, as they will be
// written, leave pixels of its picture uncovered ("<layout>: 120000 of
// 480000 pixels of the menu's picture are covered by no tile, within
// 0,0-400,300"); the game shows no background there.
std::vector<std::string> HoleWarnings(const TModLayouts& layouts);
