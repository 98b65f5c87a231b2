#include "platform/posix/curses_terminal.h"

#define NCURSES_NOMACROS  // curses' refresh() macro would clash with Screen::refresh
#include <curses.h>
#include <langinfo.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>

#include "platform/dos/cp437.h"

namespace mailpal {

CellLook cell_look(uint8_t attr, int colors) {
  // PC colour order (blue = 1, red = 4) against curses' (red = 1, blue = 4).
  static constexpr short kCurses[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                       COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};
  const int fg = attr & 0x0F;
  const int bg = (attr >> 4) & 0x07;
  const bool high = (attr & 0x80) != 0;
  CellLook look;
  if (colors <= 0) {
    look.bold = fg >= 8;
    look.reverse = bg != 0;
    look.blink = high;
    return look;
  }
  const bool sixteen = colors >= 16;
  look.fg = static_cast<short>(kCurses[fg & 7] + (sixteen && fg >= 8 ? 8 : 0));
  look.bold = !sixteen && fg >= 8;
  // Bit 7 is blink on a PC or a bright background; a 16-colour terminal shows the latter.
  look.bg = static_cast<short>(kCurses[bg] + (sixteen && high ? 8 : 0));
  look.blink = !sixteen && high;
  return look;
}

namespace {

// Line-drawing indices (the letters of the VT100 set ncurses keys its ACS_* on) for the CP437
// box, shade and symbol characters, double lines drawn as single ones.
struct LineDrawing {
  std::string_view bytes;
  char index;
};
constexpr LineDrawing kLineDrawing[] = {
    {"\xC4\xCD", 'q'},
    {"\xB3\xBA", 'x'},
    {"\xDA\xC9\xD5\xD6", 'l'},
    {"\xBF\xBB\xB7\xB8", 'k'},
    {"\xC0\xC8\xD3\xD4", 'm'},
    {"\xD9\xBC\xBD\xBE", 'j'},
    {"\xC3\xCC\xC6\xC7", 't'},
    {"\xB4\xB9\xB5\xB6", 'u'},
    {"\xC2\xCB\xD1\xD2", 'w'},
    {"\xC1\xCA\xCF\xD0", 'v'},
    {"\xC5\xCE\xD7\xD8", 'n'},
    {"\xB0", 'h'},
    {"\xB1\xB2", 'a'},
    {"\xDB\xDC\xDD\xDE\xDF", '0'},
    {"\xFE\xF9\xFA\x07", '~'},
    {"\xF8", 'f'},
    {"\xF1", 'g'},
    {"\xF3", 'y'},
    {"\xF2", 'z'},
    {"\xE3", '{'},
    {"\x9C", '}'},
    {"\x04", '`'},
    {"\x10\x1A", '+'},
    {"\x11\x1B", ','},
    {"\x18\x1E", '-'},
    {"\x19\x1F", '.'},
};

char line_drawing(uint8_t c) {
  for (const auto& l : kLineDrawing)
    if (l.bytes.find(static_cast<char>(c)) != std::string_view::npos) return l.index;
  return 0;
}

// Plain letters for the accented ones of 0x80..0xA5, then a few signs.
constexpr char kFolded[] = "CueaaaaceeeiiiAAEaAooouuyOUcLYPfaiounN";

char ascii_for(uint8_t c) {
  if (c >= 0x20 && c < 0x7F) return static_cast<char>(c);
  if (c >= 0x80 && c <= 0xA5) return kFolded[c - 0x80];
  switch (c) {
    case 0x00:
    case 0xFF:
      return ' ';
    case 0xA6:
      return 'a';
    case 0xA7:
      return 'o';
    case 0xA8:
      return '?';
    case 0xAD:
      return '!';
    case 0xAE:
      return '<';
    case 0xAF:
      return '>';
    case 0xE1:
      return 's';
    case 0xE6:
      return 'u';
    case 0xF6:
      return '/';
    case 0xF7:
      return '~';
    case 0xFD:
      return '2';
    default:
      return '?';
  }
}

}  // namespace

Glyph glyph_for(uint8_t c, bool utf8) {
  if (utf8) return {Glyph::kWide, cp437_to_unicode(c)};
  if (char acs = line_drawing(c)) return {Glyph::kLineDrawing, static_cast<char32_t>(acs)};
  return {Glyph::kAscii, static_cast<char32_t>(ascii_for(c))};
}

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGABRT};
struct sigaction g_old_actions[std::size(kSignals)];
CursesTerminal* g_open = nullptr;

void on_signal(int sig) {
  // endwin() is what ncurses' own handlers call here too; then the signal's default course.
  endwin();
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

void restore_at_exit() {
  if (g_open) g_open->restore();
}

Error terminal_error(int code, std::string reason) { return Error{code, std::move(reason)}; }

bool has_string_capability(const char* name) {
  char capability[8];
  std::snprintf(capability, sizeof capability, "%s", name);
  const char* value = tigetstr(capability);
  return value && value != reinterpret_cast<char*>(-1) && *value;
}

// The terminfo names of the keys' sequences, for what the known ones lack.
struct KeyCapability {
  const char* name;
  uint16_t code;
};
constexpr KeyCapability kKeyCapabilities[] = {
    {"kcuu1", key::kUp},     {"kcud1", key::kDown},  {"kcub1", key::kLeft},
    {"kcuf1", key::kRight},  {"khome", key::kHome},  {"kend", key::kEnd},
    {"kich1", key::kInsert}, {"kdch1", key::kDelete}, {"kpp", key::kPgUp},
    {"knp", key::kPgDn},     {"kcbt", key::kShiftTab}, {"kent", key::kEnter},
    {"kf1", key::kF1},       {"kf2", key::kF2},      {"kf3", key::kF3},
    {"kf4", key::kF4},       {"kf5", key::kF5},      {"kf6", key::kF6},
    {"kf7", key::kF7},       {"kf8", key::kF8},      {"kf9", key::kF9},
    {"kf10", key::kF10},     {"kf11", key::kF11},    {"kf12", key::kF12},
};

// How long the rest of a key's sequence may take to come after its first bytes: a terminal
// sends it at once, so Esc alone is known for what it is at once too.
constexpr int kSequenceWaitMs = 25;

std::string term_name() {
  const char* term = std::getenv("TERM");
  return term ? term : "";
}

// Gives a terminal that cannot be used back as it was, with the reason.
Error refuse(SCREEN* s, int code, std::string reason) {
  endwin();
  delscreen(s);
  return terminal_error(code, std::move(reason));
}

// The terminal's description adds its own spellings of the keys to the known ones.
void add_terminfo_keys(KeyDecoder& decoder) {
  for (const auto& [name, code] : kKeyCapabilities) {
    char capability[8];
    std::snprintf(capability, sizeof capability, "%s", name);
    const char* bytes = tigetstr(capability);
    if (bytes && bytes != reinterpret_cast<char*>(-1)) decoder.add_sequence(bytes, code);
  }
}

// Keys one at a time and unechoed, as the bytes the terminal sends: ncurses' own decoding
// knows only what terminfo says and reads an unknown sequence as Esc and letters, so the
// KeyDecoder decodes them.
void set_key_input() {
  cbreak();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, FALSE);
}

// The open terminal is restored at exit() and on the signals that end the program.
void restore_on_exit_and_signals() {
  static bool exit_hook = false;
  if (!exit_hook) exit_hook = std::atexit(restore_at_exit) == 0;
  for (size_t i = 0; i < std::size(kSignals); ++i) {
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    sigaction(kSignals[i], &sa, &g_old_actions[i]);
  }
}

}  // namespace

Result<std::unique_ptr<CursesTerminal>> CursesTerminal::open() {
  if (g_open) return terminal_error(EBUSY, "the terminal is already in use");
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO))
    return terminal_error(ENOTTY, "standard input and output must be a terminal");
  if (std::strcmp(std::setlocale(LC_CTYPE, nullptr), "C") == 0) std::setlocale(LC_CTYPE, "");

  SCREEN* s = newterm(nullptr, stdout, stdin);
  if (!s) {
    return terminal_error(ENOTTY, "cannot drive a terminal of type \"" + term_name() + "\"");
  }
  set_term(s);
  if (!has_string_capability("cup")) {
    // A terminal that cannot place the cursor (TERM=dumb, an editor's shell) would show the
    // windows as a stream of text.
    return refuse(
        s, ENOTTY,
        "cannot drive a terminal of type \"" + term_name() + "\": it cannot place the cursor");
  }
  int rows = 0, cols = 0;
  getmaxyx(stdscr, rows, cols);
  if (rows < kMinimumRows || cols < kScreenCols) {
    return refuse(s, ERANGE,
                  "the terminal has " + std::to_string(cols) + " columns and " +
                      std::to_string(rows) + " rows; at least " + std::to_string(kScreenCols) +
                      " columns and " + std::to_string(kMinimumRows) + " rows are needed");
  }

  std::unique_ptr<CursesTerminal> t(new CursesTerminal());
  t->screen_ = s;
  t->rows_ = std::min(rows, kScreenRows);
  const char* codeset = nl_langinfo(CODESET);
  t->utf8_ = codeset && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
  t->decoder_ = KeyDecoder(t->utf8_);
  add_terminfo_keys(t->decoder_);
  set_key_input();
  curs_set(1);
  if (has_colors() && start_color() == OK) t->colors_ = COLORS;
  erase();

  g_open = t.get();
  restore_on_exit_and_signals();
  return t;
}

CursesTerminal::~CursesTerminal() { restore(); }

void CursesTerminal::restore() {
  if (!screen_) return;
  endwin();
  delscreen(static_cast<SCREEN*>(screen_));
  screen_ = nullptr;
  for (size_t i = 0; i < std::size(kSignals); ++i)
    sigaction(kSignals[i], &g_old_actions[i], nullptr);
  if (g_open == this) g_open = nullptr;
}

void CursesTerminal::write_last_words(std::string_view cp437) {
  const std::string text = utf8_ ? cp437_to_utf8(cp437) : std::string(cp437);
  std::fputs("\033[1;33m", stdout);
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputs("\033[0m\n", stdout);
  std::fflush(stdout);
}

short CursesTerminal::pair_for(short fg, short bg) {
  short& pair = pairs_[static_cast<size_t>(fg + 16 * bg) & 0xFF];
  if (pair == 0) {
    if (next_pair_ >= std::min(COLOR_PAIRS, 256)) return 0;  // out of pairs: terminal default
    init_pair(next_pair_, fg, bg);
    pair = next_pair_++;
  }
  return pair;
}

void CursesTerminal::paint(int row, int col, const Cell& cell) {
  const CellLook look = cell_look(cell.attr, colors_);
  attr_t video = A_NORMAL;
  if (look.bold) video |= A_BOLD;
  if (look.blink) video |= A_BLINK;
  if (look.reverse) video |= A_REVERSE;
  const short pair = colors_ > 0 ? pair_for(look.fg, look.bg) : 0;
  const Glyph g = glyph_for(cell.ch, utf8_);
  if (g.kind == Glyph::kWide) {
    wchar_t text[2] = {static_cast<wchar_t>(g.value), L'\0'};
    cchar_t cc;
    setcchar(&cc, text, video, pair, nullptr);
    mvadd_wch(row, col, &cc);  // ERR at the bottom-right cell only means the cursor cannot move
  } else {
    chtype ch = g.kind == Glyph::kLineDrawing ? NCURSES_ACS(static_cast<char>(g.value))
                                              : static_cast<chtype>(g.value);
    mvaddch(row, col, ch | video | static_cast<chtype>(COLOR_PAIR(pair)));
  }
}

void CursesTerminal::refresh() {
  if (!screen_) return;
  if (too_small_) {
    // Drawn half off the edges the screen would mislead: say what is wrong instead, until the
    // terminal is large enough again.
    if (!notice_shown_) {
      erase();
      mvaddstr(0, 0, kTooSmallNotice);  // wraps at the right edge
      notice_shown_ = true;
    }
    wrefresh(stdscr);
    return;
  }
  for (int r = 0; r < rows_; ++r) {
    const int pc_row = pc_row_shown(*this, r, rows_);
    for (int c = 0; c < kScreenCols; ++c)
      if (shown_.changed(r, c, at(pc_row, c))) {
        paint(r, c, at(pc_row, c));
        shown_.shown(r, c, at(pc_row, c));
      }
  }
  shown_.all_known();
  move(std::min(cursor_row(), rows_ - 1), cursor_col());
  wrefresh(stdscr);
}

void CursesTerminal::beep() {
  if (screen_) ::beep();
}

void CursesTerminal::resized() {
  // The terminal forgot what it showed: draw every cell again.
  int rows = 0, cols = 0;
  getmaxyx(stdscr, rows, cols);
  too_small_ = rows < kMinimumRows || cols < kScreenCols;
  rows_ = std::min(rows, kScreenRows);
  notice_shown_ = false;
  shown_.forget();
  erase();
  refresh();
}

int CursesTerminal::next_byte(int timeout_ms) {
  wtimeout(stdscr, timeout_ms);
  return wgetch(stdscr);
}

bool CursesTerminal::take_input(int timeout_ms) {
  int c = next_byte(timeout_ms);
  if (c == ERR) return false;
  for (;;) {
    // This byte and every one already there.
    for (; c != ERR; c = next_byte(0)) {
      if (c == KEY_RESIZE)
        resized();
      else if (c >= 0 && c <= 0xFF)
        input_.push_back(static_cast<char>(c));
    }
    decode_input(true);
    if (input_.empty()) return true;
    // A key cut short: the rest of its sequence comes at once, or it was all there was (Esc
    // alone).
    c = next_byte(kSequenceWaitMs);
    if (c == ERR) {
      decode_input(false);
      return true;
    }
  }
}

void CursesTerminal::decode_input(bool more_may_follow) {
  while (!input_.empty()) {
    const DecodedKey k = decoder_.decode(input_, more_may_follow);
    if (k.length == 0) return;
    input_.erase(0, k.length);
    if (too_small_) {
      // A key pressed on a screen the sysop cannot see would act blind: refuse it.
      ::beep();
      continue;
    }
    pending_.push_back(k.code);
  }
}

bool CursesTerminal::key_waiting() {
  if (!pending_.empty()) return true;
  if (!screen_) return false;
  take_input(0);
  return !pending_.empty();
}

uint16_t CursesTerminal::read_key() {
  int failures = 0;
  while (pending_.empty()) {
    if (!screen_) std::exit(1);
    errno = 0;
    if (take_input(-1)) {
      failures = 0;
    } else if (errno != EINTR && ++failures >= 100) {
      restore();
      std::fputs("the terminal's input has ended\n", stderr);
      std::exit(1);
    }
  }
  uint16_t k = pending_.front();
  pending_.pop_front();
  return k;
}

void CursesTerminal::flush() {
  pending_.clear();
  input_.clear();
  if (screen_) flushinp();
}

}  // namespace mailpal
