// A file's bytes read whole or written whole, for tests that compare files,
// and scratch folders of their own.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/core/Classes.h"

// A memory stream holding bytes, at its start.
TMemoryStream StreamOf(const std::vector<uint8_t>& bytes);

// The file names of the twelve classic tiles, row by row.
extern const char* const kTileNames[12];

// A fresh, empty folder "<prefix>-XXXXXX" under the temporary folder, of this
// process alone, so that two runs of a suite at once keep apart.
std::filesystem::path MakeScratchDir(const std::string& prefix);

// The system's texts for a file that is not there and for a path through a
// folder that is not there: Linux has one text for both, Windows two.
std::string MissingFileText();
std::string MissingPathText();

// Empty when the file cannot be read.
std::vector<uint8_t> ReadFileBytes(const std::filesystem::path& path);
void WriteFileBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);
