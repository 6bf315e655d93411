/*
 * Both ways of offering games go through OfferedGames, which keeps no list, so the dialog's
 * callback searches again whenever it runs.
 */
#include "app/GameOffers.h"

#include "platform/shell/BrowseShell.h"

std::vector<TGameFolder> OfferedGames() { return FindSteamGames(SteamHomeFromEnvironment()); }

void OfferGamesInFolderDialog() {
  BrowseShell::SetOfferedFolders([] {
    std::vector<BrowseShell::TOfferedFolder> folders;
    for (const TGameFolder& game : OfferedGames())
      folders.push_back({GameLabel(game), GameBackgroundFolder(game)});
    return folders;
  });
}
