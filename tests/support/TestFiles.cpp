/*
 * Gives tests whole-file reads and writes, streams over given bytes, and scratch folders that are
 * new on every call. Error texts and folder creation differ by platform and are chosen at compile
 * time.
 */
#include "TestFiles.h"

#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

#ifdef _WIN32
#include "platform/core/Win32.h"
#endif

TMemoryStream StreamOf(const std::vector<uint8_t>& bytes) {
  TMemoryStream stream;
  stream.Write(bytes.data(), bytes.size());
  // Rewound because Write leaves the position after the last byte.
  stream.SetPosition(0);
  return stream;
}

const char* const kTileNames[12] = {
    "800_1_a_loading.tga", "800_1_b_loading.tga", "800_1_c_loading.tga", "800_1_d_loading.tga",
    "800_2_a_loading.tga", "800_2_b_loading.tga", "800_2_c_loading.tga", "800_2_d_loading.tga",
    "800_3_a_loading.tga", "800_3_b_loading.tga", "800_3_c_loading.tga", "800_3_d_loading.tga"};

std::filesystem::path MakeScratchDir(const std::string& prefix) {
#ifdef _WIN32  // no mkdtemp: a random name, made only when it is new
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const auto path = std::filesystem::temp_directory_path() /
                      (prefix + "-" + std::to_string(random() % 1000000000u));
    // create_directory returns false for a folder that already exists, so a taken name leads to
    // another try instead of a shared folder.
    if (std::filesystem::create_directory(path)) return path;
  }
  throw std::runtime_error("cannot make a scratch folder for " + prefix);
#else
  std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
  // mkdtemp replaces the X's inside pattern itself, so it needs a writable string, and pattern
  // then holds the created path.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed: " + pattern);
  return pattern;
#endif
}

#ifdef _WIN32
std::string MissingFileText() { return WindowsErrorText(ERROR_FILE_NOT_FOUND); }
std::string MissingPathText() { return WindowsErrorText(ERROR_PATH_NOT_FOUND); }
#else
std::string MissingFileText() { return "No such file or directory"; }
std::string MissingPathText() { return "No such file or directory"; }
#endif

std::vector<uint8_t> ReadFileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void WriteFileBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  // Opening this way truncates, so an existing file's old contents are replaced.
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}
