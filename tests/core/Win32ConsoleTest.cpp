// Text written to a standard stream on Windows: a console shows every
// character of the UTF-8 text (written in UTF-16), a file gets the UTF-8
// bytes with the stream's line ends.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <io.h>

#include <cstdio>
#include <string>

#include "TestFiles.h"
#include "platform/core/Win32.h"

namespace {

// A screen buffer of a console of the test's own, open as a C stream.
class Win32Console : public ::testing::Test {
 protected:
  void SetUp() override {
    // A process without a console of its own (Wine's run from a pipe) gets one.
    Buffer = NewScreenBuffer();
    if (Buffer == INVALID_HANDLE_VALUE) {
      FreeConsole();
      if (AllocConsole()) Buffer = NewScreenBuffer();
    }
    if (Buffer == INVALID_HANDLE_VALUE)
      GTEST_SKIP() << "no console screen buffer: " << WindowsErrorText(GetLastError());
    // Wine's console takes text only where it has a display (xvfb-run).
    DWORD written = 0;
    if (!WriteConsoleW(Buffer, L" ", 1, &written, nullptr))
      GTEST_SKIP() << "the console takes no text: " << WindowsErrorText(GetLastError());
    ASSERT_TRUE(SetConsoleCursorPosition(Buffer, {0, 0}));
    // The stream owns a duplicate; the test keeps Buffer to read the cells.
    HANDLE duplicate = nullptr;
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), Buffer, GetCurrentProcess(), &duplicate, 0,
                                FALSE, DUPLICATE_SAME_ACCESS));
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(duplicate), _O_TEXT);
    ASSERT_GE(fd, 0);
    Stream = _fdopen(fd, "w");
    ASSERT_NE(Stream, nullptr);
  }
  void TearDown() override {
    if (Stream != nullptr) std::fclose(Stream);
    if (Buffer != INVALID_HANDLE_VALUE) CloseHandle(Buffer);
  }

  static HANDLE NewScreenBuffer() {
    return CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                     CONSOLE_TEXTMODE_BUFFER, nullptr);
  }

  // The characters of a row of cells, without the blanks that fill it.
  std::wstring Row(SHORT row) const {
    std::wstring cells(80, L'\0');
    DWORD read = 0;
    EXPECT_TRUE(ReadConsoleOutputCharacterW(Buffer, cells.data(), cells.size(), {0, row}, &read));
    cells.resize(read);
    while (!cells.empty() && cells.back() == L' ') cells.pop_back();
    return cells;
  }

  HANDLE Buffer = INVALID_HANDLE_VALUE;
  std::FILE* Stream = nullptr;
};

TEST_F(Win32Console, ShowsEveryCharacterOfAPath) {
  // What the stream holds already comes first.
  std::fputs("Ausgabe ", Stream);
  ASSERT_TRUE(WriteStreamText(Stream, "\xC3\xBC\n"));
  ASSERT_TRUE(WriteStreamText(Stream, "C:\\Ausgabe \xC3\xBC\\Bild \xE2\x82\xAC \xCE\xA9.tga\n"));
  EXPECT_EQ(Row(0), L"Ausgabe \u00FC");
  EXPECT_EQ(Row(1), L"C:\\Ausgabe \u00FC\\Bild \u20AC \u03A9.tga");
}

TEST(Win32Stream, AFileGetsTheUtf8BytesWithTheStreamsLineEnds) {
  const std::filesystem::path file = MakeScratchDir("velvane-stream") / "out.txt";
  for (const char* mode : {"w", "wb"}) {
    SCOPED_TRACE(mode);
    std::FILE* stream = _wfopen(file.c_str(), mode[1] == 'b' ? L"wb" : L"w");
    ASSERT_NE(stream, nullptr);
    EXPECT_TRUE(WriteStreamText(stream, "\xC3\xBC\n"));
    std::fclose(stream);
    const std::vector<uint8_t> expected = mode[1] == 'b'
                                              ? std::vector<uint8_t>{0xC3, 0xBC, '\n'}
                                              : std::vector<uint8_t>{0xC3, 0xBC, '\r', '\n'};
    EXPECT_EQ(ReadFileBytes(file), expected);
  }
  std::filesystem::remove_all(file.parent_path());
}

}  // namespace
