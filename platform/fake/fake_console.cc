#include "platform/fake/fake_console.h"

namespace mailpal {

void PrintTo(const ScreenEvent& e, std::ostream* os) {
  switch (e.kind) {
    case ScreenEvent::Kind::kClear:
      *os << "clear";
      break;
    case ScreenEvent::Kind::kColour:
      *os << "colour " << e.colour;
      break;
    case ScreenEvent::Kind::kText:
      *os << "text \"";
      for (unsigned char c : e.text) {
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
          *os << static_cast<char>(c);
        } else {
          static const char kHex[] = "0123456789ABCDEF";
          *os << "\\x" << kHex[c >> 4] << kHex[c & 15];
        }
      }
      *os << '"';
      break;
  }
}

std::string FakeConsole::screen_text() const {
  std::string text;
  for (const auto& e : screen) {
    if (e.kind == ScreenEvent::Kind::kText) text += e.text;
  }
  return text;
}

}  // namespace mailpal
