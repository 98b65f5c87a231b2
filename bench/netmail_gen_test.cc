// The bench is only as good as its folders: these tests hold the generator's configuration
// bytes against bytes written out by hand, read its headers back through the forwarder's
// codec, check that the messages look like netmail and are spelled in the case asked, that a
// folder has the promised share of new messages, and that the floor copies them.
#include "bench/netmail_gen.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "common/config_record.h"
#include "forwarder/message.h"

namespace benchgen {
namespace {

namespace fs = std::filesystem;

constexpr size_t kHeaderSize = mailpal::kMessageHeaderSize;

// The header goes through the forwarder's own codec: what the generator meant is what the
// forwarder reads back, and the text fields end within their width.
TEST(MakeMessage, HeaderReadsBackThroughTheForwardersCodec) {
  FolderSpec spec;
  for (int n = 1; n <= 50; ++n) {
    SCOPED_TRACE(n);
    Message m = make_message(spec, n, n % 2 == 0, false);
    auto raw = std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(m.bytes.data()),
                                        kHeaderSize);
    mailpal::MessageHeader h = mailpal::decode_header(raw);
    auto again = mailpal::encode_header(h);
    EXPECT_TRUE(std::equal(again.begin(), again.end(), raw.begin()));
    EXPECT_EQ(h.destNet, 5020);
    EXPECT_EQ(h.destNode, 1234);
    EXPECT_EQ(h.Attribute & 0x0001, 0x0001);
    for (auto field : {std::string_view(h.fromUserName.data(), 36),
                       std::string_view(h.toUserName.data(), 36),
                       std::string_view(h.subject.data(), 72),
                       std::string_view(h.DateTime.data(), 20)}) {
      EXPECT_NE(field.find('\0'), std::string_view::npos);
      EXPECT_NE(field.find('\0'), 0u);
    }
  }
}

ConfigSpec bench_config() {
  ConfigSpec c;
  c.netmail_path = "/tmp/x/netmail";
  c.logging_file = "/tmp/x/mailpal.log";
  c.semaphore_path = "/tmp/x/sem";
  c.deputy_name = kDeputyName;
  c.deputy_address = kDeputyAddress;
  c.include_names = kWatchedNames;
  c.exclude_names = kExcludedNames;
  c.netmail_flags = 0x0181;
  return c;
}

TEST(EncodeConfig, WritesVersion340DaysSlotAndFields) {
  std::array<uint8_t, kConfigSize> b;
  std::string error;
  ASSERT_TRUE(encode_config(bench_config(), b, error)) << error;
  auto at = [&](size_t off, std::string_view text) {
    return std::string(reinterpret_cast<const char*>(&b[off]), text.size()) == text &&
           b[off + text.size()] == 0;
  };
  EXPECT_EQ(b[12], 3);
  EXPECT_EQ(b[13], 0);
  EXPECT_EQ(b[14], 40);
  EXPECT_EQ(b[15], 0);
  EXPECT_TRUE(at(16, "/tmp/x/netmail"));
  EXPECT_TRUE(at(56, "/tmp/x/mailpal.log"));
  EXPECT_TRUE(at(96, "/tmp/x/sem"));
  EXPECT_TRUE(at(136, "Jane Deputy"));
  EXPECT_TRUE(at(181, "2:5020/1234.1@fidonet"));
  EXPECT_TRUE(at(226, "JOHN SYSOP"));
  EXPECT_TRUE(at(266, "J. SYSOP"));
  EXPECT_TRUE(at(306, "POSTMASTER"));
  EXPECT_EQ(b[346], 0);  // the fourth include entry is empty and ends the list
  EXPECT_TRUE(at(626, "AREAFIX"));
  EXPECT_TRUE(at(1026, "XXXXXXX"));
  EXPECT_TRUE(at(1034, "00:00-23:59"));
  EXPECT_EQ(b[1046], 0x81);
  EXPECT_EQ(b[1047], 0x01);
  EXPECT_TRUE(std::all_of(b.begin(), b.begin() + 12, [](uint8_t c) { return c == 0; }));
  EXPECT_TRUE(std::all_of(b.begin() + 1048, b.end(), [](uint8_t c) { return c == 0; }));

  // The forwarder's own decoder reads the same record.
  mailpal::ConfigRecord r = mailpal::decode_config(b);
  EXPECT_EQ(mailpal::config_version_code(r), mailpal::kConfigVersionCode);
  EXPECT_EQ(mailpal::name_count(r.include_names), 3);
  EXPECT_EQ(mailpal::name_count(r.exclude_names), 2);
  EXPECT_EQ(mailpal::field_text(r.netmail_path), "/tmp/x/netmail");
}

TEST(EncodeConfig, RefusesAPathLongerThanItsField) {
  ConfigSpec c = bench_config();
  c.netmail_path = "/tmp/" + std::string(35, 'n');  // 40 characters
  std::array<uint8_t, kConfigSize> b;
  std::string error;
  EXPECT_FALSE(encode_config(c, b, error));
  EXPECT_NE(error.find("netmail path"), std::string::npos);
}

std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

TEST(MakeMessage, LooksLikeStoredNetmail) {
  FolderSpec spec;
  for (int n = 1; n <= 200; ++n) {
    bool is_new = n % 3 == 0;
    Message m = make_message(spec, n, is_new, false);
    SCOPED_TRACE(n);
    ASSERT_GT(m.bytes.size(), kHeaderSize + 512);
    EXPECT_LT(m.bytes.size(), kHeaderSize + 8192 + 1024);
    std::string text = m.bytes.substr(kHeaderSize);
    EXPECT_EQ(text.rfind("\x01MSGID: ", 0), 0u);  // the kludge block opens the text
    EXPECT_NE(text.find("\x01INTL "), std::string::npos);
    size_t seen_by = text.find("SEEN-BY: ");  // at the start of a line
    ASSERT_NE(seen_by, std::string::npos);
    EXPECT_TRUE(text[seen_by - 1] == '\r' || text[seen_by - 1] == '\n');
    EXPECT_NE(text.find("\x01PATH: "), std::string::npos);
    EXPECT_EQ(text.back(), '\0');
    EXPECT_EQ(text.find('\0'), text.size() - 1);
    // A point in the MSGID address comes with its FMPT kludge.
    size_t eol = text.find('\r');
    std::string msgid = text.substr(0, eol);
    EXPECT_EQ(msgid.find('.') != std::string::npos, text.find("\x01"
                                                              "FMPT ") != std::string::npos);
    std::string to(m.bytes.data() + 36);
    std::string from(m.bytes.data());
    bool watched = std::count(kWatchedNames.begin(), kWatchedNames.end(), upper(to)) > 0;
    if (is_new) {
      EXPECT_TRUE(watched) << to;
      for (const auto& x : kExcludedNames) EXPECT_NE(upper(from).rfind(x, 0), 0u) << from;
    }
    EXPECT_EQ(m.name, std::to_string(n) + ".MSG");
  }
}

TEST(MakeMessage, NamesAreSpelledInTheCaseAsked) {
  struct Case {
    NameCase name_case;
    const char* name;
  } const kCases[] = {
      {NameCase::kUpper, "12.MSG"}, {NameCase::kLower, "12.msg"}, {NameCase::kMixed, "12.Msg"}};
  for (const auto& c : kCases) {
    FolderSpec spec;
    spec.name_case = c.name_case;
    Message m = make_message(spec, 12, false, false);
    EXPECT_EQ(m.name, c.name);
    // The spelling changes the name only: the bytes are those of the same message.
    EXPECT_EQ(m.bytes, make_message(FolderSpec{}, 12, false, false).bytes) << c.name;
  }
}

TEST(MakeMessage, IsAFunctionOfSeedAndNumber) {
  FolderSpec a, b;
  b.seed = 2;
  EXPECT_EQ(make_message(a, 7, true, false).bytes, make_message(a, 7, true, false).bytes);
  EXPECT_NE(make_message(a, 7, true, false).bytes, make_message(b, 7, true, false).bytes);
  EXPECT_NE(make_message(a, 7, true, false).bytes, make_message(a, 8, true, false).bytes);
  Message big = make_message(a, 9, true, true);
  EXPECT_GE(big.bytes.size(), kHeaderSize + (1u << 20));
  EXPECT_LT(big.bytes.size(), kHeaderSize + (1u << 20) + 2048);
}

class FolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/bench_gen_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    spec_.root = dir_ + "/f";
    spec_.count = 50;
    spec_.big_every = 50;
    spec_.mark_sec = 1700000000;
    std::string error;
    ASSERT_TRUE(generate_folder(spec_, folder_, error)) << error;
  }
  void TearDown() override { fs::remove_all(dir_); }

  static int64_t mtime_ns(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return -1;
    return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  }

  std::string dir_;
  FolderSpec spec_;
  Folder folder_;
};

TEST_F(FolderTest, HoldsTheShareOfNewMessagesAroundTheMark) {
  EXPECT_EQ(folder_.new_count, 5);
  EXPECT_EQ(folder_.big_count, 1);
  ASSERT_EQ(folder_.names.size(), 50u);
  const int64_t mark = spec_.mark_sec * 1000000000;
  EXPECT_EQ(mtime_ns(folder_.timestamp), mark);
  EXPECT_EQ(fs::file_size(folder_.timestamp), 0u);
  EXPECT_EQ(fs::file_size(folder_.config), kConfigSize);
  EXPECT_TRUE(fs::is_directory(folder_.semaphores));
  int fresh = 0;
  uint64_t fresh_bytes = 0;
  for (const auto& name : folder_.names) {
    std::string path = folder_.netmail + "/" + name;
    if (mtime_ns(path) >= mark) {
      ++fresh;
      fresh_bytes += fs::file_size(path);
    }
  }
  EXPECT_EQ(fresh, 5);
  EXPECT_EQ(fresh_bytes, folder_.new_bytes);
  EXPECT_GT(folder_.new_bytes, 1u << 20);
}

TEST_F(FolderTest, ResetRemovesWhatARunLeftEmptiesTheJournalAndRestoresTheTimestamp) {
  auto touch = [](const std::string& p) { fclose(fopen(p.c_str(), "w")); };
  touch(folder_.netmail + "/51.MSG");
  touch(folder_.netmail + "/.copy-tmp");
  touch(folder_.semaphores + "/FDRESCAN.NOW");
  touch(folder_.timestamp);
  FILE* journal = fopen((folder_.netmail + "/.mailpal.jnl").c_str(), "w");
  fputs("B 1 0\nF 3 1 0 400\n", journal);
  fclose(journal);
  FILE* log = fopen(folder_.log.c_str(), "a");
  fputs("+ 12:00:00  Message from X forwarded to Y\n", log);
  fclose(log);
  std::string error;
  ASSERT_TRUE(reset_folder(folder_, error)) << error;
  EXPECT_FALSE(fs::exists(folder_.netmail + "/51.MSG"));
  EXPECT_FALSE(fs::exists(folder_.netmail + "/.copy-tmp"));
  EXPECT_TRUE(fs::is_empty(folder_.semaphores));
  // The journal stays, emptied, as a complete run leaves it.
  EXPECT_EQ(fs::file_size(folder_.netmail + "/.mailpal.jnl"), 0u);
  EXPECT_EQ(fs::file_size(folder_.log), 0u);
  EXPECT_EQ(mtime_ns(folder_.timestamp), spec_.mark_sec * 1000000000);
  EXPECT_EQ(static_cast<size_t>(
                std::distance(fs::directory_iterator(folder_.netmail), fs::directory_iterator())),
            52u);
}

// Plain, with each copy written under a temporary name and renamed to its number, and with a
// flush at the end as well: the same copies, nothing left under a temporary name.
TEST_F(FolderTest, FloorCopiesEveryNewMessageAboveTheHighestNumber) {
  for (const char* option : {"", " --rename", " --rename --flush"}) {
    SCOPED_TRACE(option);
    std::string error;
    ASSERT_TRUE(reset_folder(folder_, error)) << error;
    std::string cmd = std::string(BENCH_FLOOR_BIN) + option + " " + folder_.netmail + " >/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::multiset<uintmax_t> want, got;
    for (const auto& name : folder_.names) {
      std::string path = folder_.netmail + "/" + name;
      if (mtime_ns(path) >= spec_.mark_sec * 1000000000) want.insert(fs::file_size(path));
    }
    for (int n = 51; n <= 55; ++n)
      got.insert(fs::file_size(folder_.netmail + "/" + std::to_string(n) + ".MSG"));
    EXPECT_EQ(got, want);
    EXPECT_FALSE(fs::exists(folder_.netmail + "/56.MSG"));
    EXPECT_EQ(static_cast<size_t>(std::distance(fs::directory_iterator(folder_.netmail),
                                                fs::directory_iterator())),
              50u + 1 + 5);  // the messages, MAILPAL.TIM and the copies
  }
}

}  // namespace
}  // namespace benchgen
