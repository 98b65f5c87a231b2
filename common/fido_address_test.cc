#include "common/fido_address.h"

#include <gtest/gtest.h>

namespace mailpal {
namespace {

TEST(ParseFidoAddress, ReadsAddressesWithOptionalPointAndDomain) {
  struct Case {
    const char* text;
    FidoAddress address;
    const char* domain;
  } cases[] = {
      {"1:234/56", {1, 234, 56, 0}, ""},
      {"1:234/56.7", {1, 234, 56, 7}, ""},
      {"2:240/5000.7@fidonet", {2, 240, 5000, 7}, "fidonet"},
      {"2:240/5000@fido-net.org", {2, 240, 5000, 0}, "fido-net.org"},
      {"  2:240/5000.7  ", {2, 240, 5000, 7}, ""},
      {"32767:32767/32767.32767", {32767, 32767, 32767, 32767}, ""},
      {"2:0/0", {2, 0, 0, 0}, ""},
      {"02:0240/05000.07", {2, 240, 5000, 7}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const FidoAddressParse p = parse_fido_address(c.text);
    EXPECT_EQ(p.problem, "");
    EXPECT_EQ(p.address, c.address);
    EXPECT_EQ(p.domain, c.domain);
  }
}

// The typos a sysop makes, each refused with the reason shown on the help line and by --check,
// where a lenient reading sent the copies to another node.
TEST(ParseFidoAddress, RefusesTyposWithTheirReason) {
  struct Case {
    const char* text;
    const char* problem;
  } cases[] = {
      {"2:240/5000,7", "text after the address: \",7\""},
      {"2:240/5000:7", "text after the address: \":7\""},
      {"2:240/5000.7x", "a letter (x) in the point number"},
      {"2:240/5OOO.7", "a letter (O) in the node number"},
      {"2:24O/5000", "a letter (O) in the net number"},
      {"fidonet", "a letter (f) in the zone number"},
      {"65535:65535/65535.65535", "the zone 65535 is out of range (0-32767)"},
      {"65536:1/1", "the zone 65536 is out of range (0-32767)"},
      {"2:32768/1", "the net 32768 is out of range (0-32767)"},
      {"2:240/99999999999999999999", "the node 99999999999999999999 is out of range (0-32767)"},
      {"2:240/5000.65535", "the point 65535 is out of range (0-32767)"},
      {"2:2405000.7", "\".\" after the net, \"/\" wanted"},
      {"2;240/5000", "\";\" after the zone, \":\" wanted"},
      {"2:240", "\"/node\" is missing"},
      {"2", "\":net/node\" is missing"},
      {"2:/5000", "the net number is missing"},
      {"2:240/", "the node number is missing"},
      {"2:240/5000.", "the point number is missing"},
      {":240/5000", "the zone number is missing"},
      {"1:-2/3", "a sign in the net number (0-32767)"},
      {"2 :240/5000", "\" \" after the zone, \":\" wanted"},
      {"2:240/5000 fidonet", "text after the address: \" fidonet\""},
      {"2:240/5000.7 and some more text", "text after the address: \" and some mo...\""},
      {"2:240/5000@", "the domain after \"@\" is missing"},
      {"2:240/5000@fido net", "a \" \" in the domain"},
      {"", "no address: zone:net/node wanted"},
      {"   ", "no address: zone:net/node wanted"},
      {"0:0/0", "0:0/0 is no address to send to"},
      {"0:0/0.0", "0:0/0 is no address to send to"},
      {"0:240/5000", "zone 0 is no zone: zones count from 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const FidoAddressParse p = parse_fido_address(c.text);
    EXPECT_FALSE(p.ok());
    EXPECT_EQ(p.problem, c.problem);
    EXPECT_EQ(p.address, FidoAddress{});
    EXPECT_EQ(p.domain, "");
    // One line of the setup's help line, with room for the text before it.
    EXPECT_LE(p.problem.size(), 60u);
  }
}

TEST(FidoAddressText, WritesThePointAlways) {
  EXPECT_EQ(fido_address_text({2, 240, 5000, 0}), "2:240/5000.0");
  EXPECT_EQ(fido_address_text({32767, 1, 2, 3}), "32767:1/2.3");
}

}  // namespace
}  // namespace mailpal
