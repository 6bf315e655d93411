# Sources of src/steam: Valve's KeyValues text and the search for Steam's games.
target_sources(velvane_core PRIVATE steam/KeyValues.cpp)
target_sources(velvane_core PRIVATE steam/SteamGames.cpp)
