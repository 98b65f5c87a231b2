#include "forwarder/message.h"

#include <gtest/gtest.h>

#include <string>

#include "common/config_record.h"
#include "forwarder/netmail_fixture.h"

namespace mailpal {
namespace {

MessageHeader sample_header() {
  MessageHeader h;
  set_field_text(h.fromUserName, "John Smith");
  set_field_text(h.toUserName, "Sysop");
  set_field_text(h.subject, "C:\\FILES\\NODELIST.ZIP");
  set_field_text(h.DateTime, "07 Aug 94  15:30:00");
  h.timesRead = 3;
  h.destNode = 56;
  h.origNode = -2;
  h.cost = 0xBEEF;
  h.origNet = 100;
  h.destNet = 234;
  h.destZone = 1;
  h.origZone = 3;
  h.destPoint = 0x0102;
  h.origPoint = -1;
  h.replyTo = 0x1234;
  h.Attribute = 0x0291;
  h.nextReply = 0xFFFF;
  return h;
}

// The same header written out byte by byte: FTS-0001 offsets, little-endian words.
std::string sample_bytes() {
  std::string b;
  b += field("John Smith", 36);               // 0 fromUserName
  b += field("Sysop", 36);                    // 36 toUserName
  b += field("C:\\FILES\\NODELIST.ZIP", 72);  // 72 subject
  b += field("07 Aug 94  15:30:00", 20);      // 144 DateTime
  b += std::string("\x03\x00", 2);            // 164 timesRead
  b += std::string("\x38\x00", 2);            // 166 destNode 56
  b += std::string("\xFE\xFF", 2);            // 168 origNode -2
  b += std::string("\xEF\xBE", 2);            // 170 cost
  b += std::string("\x64\x00", 2);            // 172 origNet 100
  b += std::string("\xEA\x00", 2);            // 174 destNet 234
  b += std::string("\x01\x00", 2);            // 176 destZone
  b += std::string("\x03\x00", 2);            // 178 origZone
  b += std::string("\x02\x01", 2);            // 180 destPoint
  b += std::string("\xFF\xFF", 2);            // 182 origPoint -1
  b += std::string("\x34\x12", 2);            // 184 replyTo
  b += std::string("\x91\x02", 2);            // 186 Attribute
  b += std::string("\xFF\xFF", 2);            // 188 nextReply
  return b;
}

std::string as_string(const std::array<uint8_t, kMessageHeaderSize>& a) {
  return std::string(reinterpret_cast<const char*>(a.data()), a.size());
}

TEST(MessageHeaderTest, EncodesEveryFieldAtItsOffset) {
  ASSERT_EQ(sample_bytes().size(), kMessageHeaderSize);
  EXPECT_EQ(as_string(encode_header(sample_header())), sample_bytes());
}

TEST(MessageHeaderTest, DecodesTheHandWrittenBytes) {
  std::string b = sample_bytes();
  MessageHeader h =
      decode_header(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(b.data()), b.size()));
  EXPECT_EQ(as_string(encode_header(h)), b);
  EXPECT_EQ(field_text(h.subject), "C:\\FILES\\NODELIST.ZIP");
  EXPECT_EQ(h.origNode, -2);
  EXPECT_EQ(h.origPoint, -1);
  EXPECT_EQ(h.cost, 0xBEEF);
}

TEST(MessageHeaderTest, AShortBlockLeavesTheMissingBytesZero) {
  std::string b = sample_bytes().substr(0, 170);  // ends inside the words
  MessageHeader h =
      decode_header(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(b.data()), b.size()));
  EXPECT_EQ(field_text(h.fromUserName), "John Smith");
  EXPECT_EQ(h.destNode, 56);
  EXPECT_EQ(h.origNode, -2);
  EXPECT_EQ(h.cost, 0);
  EXPECT_EQ(h.Attribute, 0);
  EXPECT_EQ(h.nextReply, 0);
}

TEST(MessageHeaderTest, AFieldWithoutNulEndsAtItsWidth) {
  std::string b = sample_bytes();
  b.replace(0, 36, std::string(36, 'A'));
  MessageHeader h =
      decode_header(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(b.data()), b.size()));
  EXPECT_EQ(field_text(h.fromUserName), std::string(36, 'A'));
  EXPECT_EQ(field_text(h.toUserName), "Sysop");
}

}  // namespace
}  // namespace mailpal
