#include "common/config_record.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "common/test_record.h"

namespace mailpal {
namespace {

// A record written byte by byte at the offsets of the file layout.
std::vector<uint8_t> hand_written_record() {
  std::vector<uint8_t> b(kConfigRecordSize, 0);
  auto put = [&](size_t off, const char* s) { std::memcpy(&b[off], s, std::strlen(s)); };
  for (size_t i = 0; i < 12; ++i) b[i] = static_cast<uint8_t>(0xA0 + i);
  b[12] = 3;
  b[13] = 0;
  b[14] = 40;
  b[15] = 0;
  put(16, "C:\\FIDO\\NETMAIL");
  put(56, "C:\\LOG\\MAIL$TASK$.LOG");
  put(96, "C:\\FIDO\\SEM");
  put(136, "Jane Deputy");
  put(181, "2:280/5555.7@fidonet");
  put(226, "SYSOP");
  put(266, "JOHN SMITH");
  put(626, "ROBOT");
  put(1026, "XXXXX--");
  put(1034, "08:00-17:30");
  b[1046] = 0x83;  // Kill | Crash | Private
  b[1047] = 0x04;  // Direct
  for (size_t i = 1048; i < 1136; ++i) b[i] = static_cast<uint8_t>(i & 0xFF);
  return b;
}

ConfigRecord built_record() {
  ConfigRecord r = TestRecord{.logging_file = "C:\\LOG\\MAIL$TASK$.LOG",
                              .semaphore_path = "C:\\FIDO\\SEM",
                              .deputy_name = "Jane Deputy",
                              .deputy_address = "2:280/5555.7@fidonet",
                              .active_days = "XXXXX--",
                              .active_timeslot = "08:00-17:30",
                              .netmail_flags = kFlagKill | kFlagCrash | kFlagPrivate | kFlagDirect}
                       .record();
  for (size_t i = 0; i < 12; ++i) r.reserved_lead[i] = static_cast<uint8_t>(0xA0 + i);
  for (size_t i = 0; i < 88; ++i) r.reserved_tail[i] = static_cast<uint8_t>((1048 + i) & 0xFF);
  return r;
}

TEST(ConfigRecord, EncodesAtTheFileOffsets) {
  auto bytes = encode_config(built_record());
  auto expected = hand_written_record();
  ASSERT_EQ(bytes.size(), 1136u);
  for (size_t i = 0; i < kConfigRecordSize; ++i) {
    ASSERT_EQ(bytes[i], expected[i]) << "offset " << i;
  }
}

TEST(ConfigRecord, DecodeOfHandWrittenBytesEncodesBackIdentically) {
  auto bytes = hand_written_record();
  ConfigRecord r = decode_config(bytes);
  EXPECT_EQ(r.version_major, 3);
  EXPECT_EQ(r.version_minor, 40);
  EXPECT_EQ(field_text(r.deputy_address), "2:280/5555.7@fidonet");
  EXPECT_EQ(field_text(r.include_names[1]), "JOHN SMITH");
  EXPECT_EQ(r.netmail_flags, 0x0483);
  auto again = encode_config(r);
  EXPECT_TRUE(std::equal(again.begin(), again.end(), bytes.begin()));
}

TEST(ConfigRecord, ShortFileFillsTheFrontAndLongFileIsCut) {
  auto full = hand_written_record();
  std::vector<uint8_t> shorter(full.begin(), full.begin() + 20);
  ConfigRecord r = decode_config(shorter);
  EXPECT_EQ(r.version_minor, 40);
  EXPECT_EQ(field_text(r.netmail_path), "C:\\F");  // bytes 16..19 only
  EXPECT_EQ(r.netmail_flags, 0);
  EXPECT_EQ(r.reserved_tail[87], 0);

  std::vector<uint8_t> longer = full;
  longer.resize(2000, 0xEE);
  auto back = encode_config(decode_config(longer));
  EXPECT_TRUE(std::equal(back.begin(), back.end(), full.begin()));

  ConfigRecord empty = decode_config(std::span<const uint8_t>());
  auto zeros = encode_config(empty);
  EXPECT_TRUE(std::all_of(zeros.begin(), zeros.end(), [](uint8_t b) { return b == 0; }));
}

TEST(ConfigRecord, VersionCodeIsSixteenBitSum) {
  struct Case {
    int16_t major, minor, code;
  } cases[] = {{3, 40, 340}, {3, 41, 341}, {2, 140, 340}, {3, 30, 330}, {0, 0, 0},
               {327, 67, static_cast<int16_t>(32767)}, {328, 0, static_cast<int16_t>(-32736)}};
  for (const auto& c : cases) {
    ConfigRecord r;
    r.version_major = c.major;
    r.version_minor = c.minor;
    EXPECT_EQ(config_version_code(r), c.code) << c.major << "." << c.minor;
  }
}

TEST(ConfigRecord, NameCountStopsAtFirstEmptyEntry) {
  ConfigRecord r;
  EXPECT_EQ(name_count(r.include_names), 0);
  set_field_text(r.include_names[0], "A");
  set_field_text(r.include_names[2], "C");
  EXPECT_EQ(name_count(r.include_names), 1);
  for (auto& e : r.exclude_names) set_field_text(e, "X");
  EXPECT_EQ(name_count(r.exclude_names), 10);
}

TEST(ConfigRecord, FieldTextEndsAtNulOrFieldWidth) {
  std::array<char, 5> f{'a', 'b', '\0', 'z', 'z'};
  EXPECT_EQ(field_text(f), "ab");
  std::array<char, 4> full{'w', 'x', 'y', 'z'};
  EXPECT_EQ(field_text(full), "wxyz");

  std::array<char, 6> g{'1', '2', '3', '4', '5', '6'};
  set_field_text(g, "abcdefghij");  // longer than the field: cut, never overrun
  EXPECT_EQ(std::string(g.data(), 6), std::string("abcde\0", 6));
  set_field_text(g, "q");  // bytes after the NUL keep what they held
  EXPECT_EQ(std::string(g.data(), 6), std::string("q\0cde\0", 6));
}

}  // namespace
}  // namespace mailpal
