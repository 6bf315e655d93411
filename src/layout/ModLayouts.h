// Which layouts a mod folder's game reads: the menu's background from
// resource/BackgroundLayout.txt and the loading screen's from
// resource/BackgroundLoadingLayout.txt, or from their HD_ namesakes when
// liblist.gam holds hd_background "1" and the HD file exists (the engine
// falls back to the classic file otherwise).
#pragma once

#include <array>
#include <string>
#include <vector>

#include "layout/BackgroundLayout.h"

struct TModLayout {
  std::string FileName;  // relative to the mod folder: "resource/BackgroundLayout.txt"
  bool Present = false;  // false: the file is missing, and Layout is the classic one
  TBackgroundLayout Layout;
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

  // Every layout the game reads is the classic one or missing.
  bool Classic() const;
  // Each tile file once, the menu's first, in the files' order; the pointers
  // lead into this object.
  std::vector<TModTile> Tiles() const;
};

// Whether modDir/liblist.gam holds hd_background with a value other than 0.
bool WantsHDBackgrounds(const std::string& modDir);

// The layouts the game of modDir reads, read and checked. Raises
// EBackgroundLayoutError for a layout that cannot be read or is not right,
// and for a tile file two entries place differently (each file holds one
// picture).
TModLayouts ReadModLayouts(const std::string& modDir);
