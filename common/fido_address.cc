/*
 * Turns text such as 2:280/5555.7@fidonet into an address and optional domain, or into a message
 * saying what is wrong with it, and formats addresses back to text. parse_fido_address trims the
 * text and hands it to parse_into, which moves one Reader through the parts in order. The helpers
 * return a problem as text, empty for success, and the first one returned ends the parse. Only an
 * out-of-range number is held back in the Reader until the syntax has been checked.
 */
#include "common/fido_address.h"

#include <array>

namespace mailpal {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_domain_char(char c) { return is_digit(c) || is_letter(c) || c == '.' || c == '-' || c == '_'; }

// A piece of the text for a message, cut so the message still fits one line.
std::string quoted(std::string_view text) {
  constexpr size_t kMax = 12;
  return "\"" + std::string(text.substr(0, kMax)) + (text.size() > kMax ? "...\"" : "\"");
}

constexpr std::array<const char*, 4> kPartNames = {"zone", "net", "node", "point"};

class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  bool at_end() const { return pos_ >= text_.size(); }
  // The NUL at the end lets callers compare with a wanted character without testing at_end()
  // first.
  char peek() const { return at_end() ? '\0' : text_[pos_]; }
  std::string_view rest() const { return text_.substr(pos_); }
  // Call only before the end: rest() uses substr, which throws once pos_ is past the size.
  void skip() { ++pos_; }

  // One part's digits into out; the problem when there are none or a letter follows them. A
  // number out of range is kept for later: a wrong separator after it says more (2:2405000.7
  // lacks its "/" rather than having a large net).
  std::string number(size_t part, int16_t& out) {
    const std::string name = kPartNames[part];
    const size_t start = pos_;
    long value = 0;
    while (!at_end() && is_digit(peek())) {
      // Stops growing once past the limit, so a long run of digits cannot overflow: 2405000 stays
      // at 240500 while its last digit is skipped.
      if (value <= kFidoNumberMax) value = value * 10 + (peek() - '0');
      skip();
    }
    const std::string_view digits = text_.substr(start, pos_ - start);
    // Tested before the empty case, so 2:abc reports the letter rather than a missing net.
    if (!at_end() && is_letter(peek())) {
      return "a letter (" + std::string(1, peek()) + ") in the " + name + " number";
    }
    if (digits.empty()) {
      if (peek() == '-' || peek() == '+') return "a sign in the " + name + " number (0-32767)";
      return "the " + name + " number is missing";
    }
    if (value > kFidoNumberMax && out_of_range_.empty()) {
      out_of_range_ = "the " + name + " " + std::string(digits) + " is out of range (0-32767)";
    }
    out = static_cast<int16_t>(value > kFidoNumberMax ? 0 : value);
    return {};
  }
  const std::string& out_of_range() const { return out_of_range_; }

 private:
  std::string_view text_;
  size_t pos_ = 0;
  std::string out_of_range_;
};

// Strips spaces only; a leading tab stays and is reported as a missing zone number. The result is
// a view into the caller's text.
std::string_view trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// The problem with the separator that must follow a part, or nothing when it is there.
std::string separator(Reader& r, char wanted, const char* after, const char* missing) {
  if (r.peek() == wanted) {
    r.skip();
    return {};
  }
  if (r.at_end()) return std::string(missing) + " is missing";
  return quoted(std::string_view(r.rest()).substr(0, 1)) + " after the " + after + ", \"" +
         std::string(1, wanted) + "\" wanted";
}

std::string parse_into(std::string_view text, FidoAddressParse& out) {
  if (text.empty()) return "no address: zone:net/node wanted";
  Reader r(text);
  FidoAddress a;
  if (auto p = r.number(0, a.zone); !p.empty()) return p;
  if (auto p = separator(r, ':', "zone", "\":net/node\""); !p.empty()) return p;
  if (auto p = r.number(1, a.net); !p.empty()) return p;
  if (auto p = separator(r, '/', "net", "\"/node\""); !p.empty()) return p;
  if (auto p = r.number(2, a.node); !p.empty()) return p;
  if (r.peek() == '.') {
    r.skip();
    if (auto p = r.number(3, a.point); !p.empty()) return p;
  }
  if (r.peek() == '@') {
    r.skip();
    const std::string_view domain = r.rest();
    if (domain.empty()) return "the domain after \"@\" is missing";
    for (char c : domain) {
      if (!is_domain_char(c)) return "a " + quoted(std::string_view(&c, 1)) + " in the domain";
    }
    // Stored before the range and zone checks below; parse_fido_address clears it again if one of
    // them fails.
    out.domain = std::string(domain);
  } else if (!r.at_end()) {
    return "text after the address: " + quoted(r.rest());
  }
  // Must precede the zone test: number() stores 0 for an out-of-range zone, so 40000:1/1 would
  // otherwise be reported as zone 0.
  if (!r.out_of_range().empty()) return r.out_of_range();
  if (a.zone == 0) {
    return a.net == 0 && a.node == 0 ? "0:0/0 is no address to send to"
                                     : "zone 0 is no zone: zones count from 1";
  }
  out.address = a;
  return {};
}

}  // namespace

bool operator==(const FidoAddress& a, const FidoAddress& b) {
  return a.zone == b.zone && a.net == b.net && a.node == b.node && a.point == b.point;
}

FidoAddressParse parse_fido_address(std::string_view text) {
  FidoAddressParse out;
  out.problem = parse_into(trimmed(text), out);
  if (!out.ok()) {
    out.address = FidoAddress{};
    out.domain.clear();
  }
  return out;
}

// The point is written even when it is 0, as in 2:280/5555.0.
std::string fido_address_text(const FidoAddress& a) {
  return std::to_string(a.zone) + ":" + std::to_string(a.net) + "/" + std::to_string(a.node) +
         "." + std::to_string(a.point);
}

}  // namespace mailpal
