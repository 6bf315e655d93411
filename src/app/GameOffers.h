// The Steam games the window offers as destinations: in the context menu of
// the folder's field, and in the folder dialog beside the shell's own items.
#pragma once

#include <vector>

#include "steam/SteamGames.h"

// The GoldSrc games in Steam's libraries now.
std::vector<TGameFolder> OfferedGames();

// Has every folder dialog offer the background folder of each game found,
// found anew each time a dialog opens. The program's and the window tests'
// main call it after RegisterBrowseDialogClasses().
void OfferGamesInFolderDialog();
