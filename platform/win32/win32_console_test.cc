// The Windows console: bytes as they are into redirected output, and on a console window the
// characters code page 437 shows, with the banner's colours in the window's cells.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/win32/win32_console.h"

namespace mailpal {
namespace {

// A file standing for redirected output, read back by its path.
class Redirected {
 public:
  explicit Redirected(const std::string& name) {
    wchar_t dir[MAX_PATH + 1];
    GetTempPathW(MAX_PATH + 1, dir);
    path_ = std::wstring(dir) + L"mailpal-console-" + std::wstring(name.begin(), name.end()) +
            std::to_wstring(GetCurrentProcessId());
    handle_ = CreateFileW(path_.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                          nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY, nullptr);
  }
  ~Redirected() {
    CloseHandle(handle_);
    DeleteFileW(path_.c_str());
  }
  HANDLE handle() const { return handle_; }
  std::string bytes() const {
    HANDLE h = CreateFileW(path_.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_EXISTING, 0, nullptr);
    std::string out;
    char buf[4096];
    DWORD n = 0;
    while (ReadFile(h, buf, sizeof buf, &n, nullptr) && n > 0) out.append(buf, n);
    CloseHandle(h);
    return out;
  }

 private:
  std::wstring path_;
  HANDLE handle_;
};

TEST(Win32Console, RedirectedOutputKeepsTheBytesAndTheirOrder) {
  Redirected out("out"), err("err");
  ASSERT_NE(out.handle(), INVALID_HANDLE_VALUE);
  {
    Win32Console console(out.handle(), err.handle(), nullptr);
    console.out("\xFE Checking message   1\r");
    console.out("\xFE Done ...");
    // Buffered until something needs it out: an error comes after the output before it.
    EXPECT_EQ(out.bytes(), "");
    console.err("\xFE Can't find MAILPAL.CFG\n");
    EXPECT_EQ(out.bytes(), "\xFE Checking message   1\r\xFE Done ...");
    EXPECT_EQ(err.bytes(), "\xFE Can't find MAILPAL.CFG\n");
    // Without a console window the banner goes nowhere, least of all into the output.
    console.screen_clear();
    console.screen_colour(14);
    console.screen_write("MAILPAL+ 3.40");
    console.out("\x80\xE1\x7F");
    console.end_output();  // the last line stays open: a file gets no line feed
  }
  EXPECT_EQ(out.bytes(), "\xFE Checking message   1\r\xFE Done ...\x80\xE1\x7F");
  EXPECT_EQ(err.bytes(), "\xFE Can't find MAILPAL.CFG\n");
}

// A console window of this process's own, where the system can give one.
class ConsoleWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    FreeConsole();
    if (!AllocConsole()) GTEST_SKIP() << "no console window can be made here";
    screen_ = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (screen_ == INVALID_HANDLE_VALUE) GTEST_SKIP() << "the console window cannot be opened";
    // Wine without a display makes a console that keeps no cells to read back.
    DWORD done = 0;
    WriteConsoleOutputCharacterW(screen_, L"\x25A0", 1, COORD{0, 0}, &done);
    if (row(0, 1) != L"\x25A0") GTEST_SKIP() << "this console keeps no cells to read back";
  }
  void TearDown() override {
    if (screen_ != INVALID_HANDLE_VALUE) CloseHandle(screen_);
    FreeConsole();
  }
  // What a row of the window shows, and the attribute of its first cell.
  std::wstring row(SHORT y, DWORD n) {
    std::wstring text(n, L' ');
    DWORD got = 0;
    ReadConsoleOutputCharacterW(screen_, text.data(), n, COORD{0, y}, &got);
    text.resize(got);
    return text;
  }
  WORD attribute(SHORT x, SHORT y) {
    WORD a = 0;
    DWORD got = 0;
    ReadConsoleOutputAttribute(screen_, &a, 1, COORD{x, y}, &got);
    return a;
  }
  SHORT cursor_row() {
    CONSOLE_SCREEN_BUFFER_INFO info;
    GetConsoleScreenBufferInfo(screen_, &info);
    return info.dwCursorPosition.Y;
  }

  HANDLE screen_ = INVALID_HANDLE_VALUE;
};

TEST_F(ConsoleWindow, ShowsCodePage437AndTheBannerColours) {
  Redirected err("err");
  {
    Win32Console console(screen_, err.handle(), screen_);
    console.screen_clear();
    const SHORT top = cursor_row();
    console.screen_colour(14);
    console.screen_write("\xC9\xCD MAILPAL+");
    console.screen_colour(7);
    console.out("\n\xFE Done \x82");
    EXPECT_EQ(row(top, 11), L"\x2554\x2550 MAILPAL+");
    EXPECT_EQ(attribute(0, top) & 0x0F, 14);
    EXPECT_EQ(row(static_cast<SHORT>(top + 1), 8), L"\x25A0 Done \x00E9");
    EXPECT_NE(attribute(0, static_cast<SHORT>(top + 1)) & 0x0F, 14);
    // On a console the open last line is ended, so the prompt starts on a line of its own.
    console.end_output();
    EXPECT_EQ(cursor_row(), top + 2);
  }
  EXPECT_EQ(err.bytes(), "");
}

}  // namespace
}  // namespace mailpal
