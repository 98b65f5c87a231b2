// FidoNet addresses: the four numbers zone:net/node.point and the one strict reading of the
// text form that the setup's editor, the forwarder's start-up and its check all use, so a typo
// is refused everywhere with the same reason instead of being read as some other node.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace mailpal {

struct FidoAddress {
  int16_t zone = 0;
  int16_t net = 0;
  int16_t node = 0;
  int16_t point = 0;
};

bool operator==(const FidoAddress& a, const FidoAddress& b);

// The largest number a part may have: the stored message's 16-bit signed words carry 0..32767
// back unchanged, anything above would come back negative.
constexpr int kFidoNumberMax = 32767;

struct FidoAddressParse {
  FidoAddress address;  // all 0 unless the text is an address
  std::string domain;   // the text after "@", empty when there is none
  std::string problem;  // why the text is no address, short enough for a help line; empty if ok
  bool ok() const { return problem.empty(); }
};

// Reads "zone:net/node", an optional ".point" and an optional "@domain" (letters, digits, ".",
// "-", "_"). Each number is decimal digits only, 0..kFidoNumberMax; blanks may surround the
// whole text but nothing else may follow it. Zone 0 is refused: no copy can be routed there.
FidoAddressParse parse_fido_address(std::string_view text);

// "zone:net/node.point", the point always written.
std::string fido_address_text(const FidoAddress& a);

}  // namespace mailpal
