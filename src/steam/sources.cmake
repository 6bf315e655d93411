# Sources of src/steam: Valve's KeyValues text and the search for Steam's games.
target_sources(velvane_steam PRIVATE steam/KeyValues.cpp)
target_sources(velvane_steam PRIVATE steam/SteamGames.cpp)
if(WIN32)
  target_sources(velvane_steam PRIVATE steam/SteamGamesWin32.cpp)
endif()
