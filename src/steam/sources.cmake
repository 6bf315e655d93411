# Sources of src/steam: Valve's KeyValues text and the search for Steam's games.
target_sources(velvane_core PRIVATE steam/KeyValues.cpp)
target_sources(velvane_core PRIVATE steam/SteamGames.cpp)
if(WIN32)
  target_sources(velvane_core PRIVATE steam/SteamGamesWin32.cpp)
endif()
