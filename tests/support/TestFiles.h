// A file's bytes read whole or written whole, for tests that compare files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

// Empty when the file cannot be read.
std::vector<uint8_t> ReadFileBytes(const std::filesystem::path& path);
void WriteFileBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);
