/*
 * Pins the record's byte layout, what feeds a message's digest, and how a record behaves from load
 * through add to commit. The format tests compare encoded bytes with literals, so a change that
 * would orphan records already on disk fails here. The record tests run against a FakeDisk that
 * lives for one test or one case; they plant file bytes or let commit write them, then check the
 * outcome through a fresh ForwardedRecord or the raw file. Time is passed in as a fixed kNow, so
 * ages and bounds do not depend on the clock.
 */
#include "forwarder/forwarded_record.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/config_record.h"
#include "common/text.h"
#include "platform/fake/fake_disk.h"

namespace mailpal {
namespace {

constexpr char kPath[] = "/NM/.MAILPAL.FWD";
constexpr int64_t kNow = 1800000000;
constexpr int64_t kDay = 24 * 60 * 60;

// Builds an entry whose digest and time matter to the test; the name and subject are fixed. The
// text arrays start zeroed, so the copied letters are followed by NULs up to the field's end,
// which the byte comparison below counts on.
ForwardedEntry entry(uint64_t digest, int64_t when, int32_t number = 4, int32_t copy = 16) {
  ForwardedEntry e;
  e.digest = digest;
  e.when = when;
  e.number = number;
  e.copy = copy;
  std::string from = "Joe Sysop";
  std::copy(from.begin(), from.end(), e.fromUserName.begin());
  std::string subject = "Hello";
  std::copy(subject.begin(), subject.end(), e.subject.begin());
  return e;
}

// A string holds NUL bytes like any others, so whole records can be compared with == and joined
// with +.
std::string bytes_of(std::span<const uint8_t> b) { return std::string(b.begin(), b.end()); }

TEST(ForwardedRecordFormat, HeaderAndEntryAreTheseBytes) {
  // The explicit length 16 is needed because the literal holds NULs and would otherwise end at the
  // first one. 0x88 0x00 is the entry size 136, low byte first.
  EXPECT_EQ(bytes_of(encode_record_header()),
            std::string("MPFWDREC\x01\x00\x88\x00\x00\x00\x00\x00", 16));

  // The values expose a wrong width, sign or byte order: the digest's eight bytes all differ, the
  // time needs more than 32 bits, and the number is negative, so -2 must come out as FE FF FF FF.
  ForwardedEntry e = entry(0x0123456789ABCDEFull, 0x0000000180000001ll, -2, 0x10203);
  e.flags = 0;
  std::string want;
  want += std::string("\xEF\xCD\xAB\x89\x67\x45\x23\x01", 8);  // digest
  want += std::string("\x01\x00\x00\x80\x01\x00\x00\x00", 8);  // when
  want += std::string("\xFE\xFF\xFF\xFF", 4);                  // number -2
  want += std::string("\x03\x02\x01\x00", 4);                  // copy
  want += std::string(4, '\0');                                // flags
  want += "Joe Sysop" + std::string(36 - 9, '\0');
  want += "Hello" + std::string(72 - 5, '\0');
  ASSERT_EQ(want.size(), kRecordEntrySize);
  auto encoded = encode_forwarded_entry(e);
  EXPECT_EQ(bytes_of(encoded), want);
  EXPECT_EQ(decode_forwarded_entry(encoded), e);
  std::array<uint8_t, kRecordEntrySize> padding{};
  EXPECT_FALSE(decode_forwarded_entry(padding).has_value());
}

TEST(ForwardedRecordFormat, HeaderOfAnotherFormatIsNoRecord) {
  auto head = encode_record_header();
  EXPECT_TRUE(is_record_header(head));
  struct Case {
    size_t offset;
    uint8_t value;
  };
  // One byte is changed in each part that identifies the format: the first letter, the low byte of
  // the format number (1 to 2), and the low byte of the entry size (0x88 to 0x89, so 137 instead
  // of 136).
  for (const Case& c : {Case{0, 'X'}, Case{8, 2}, Case{10, 0x89}}) {
    auto changed = head;
    changed[c.offset] = c.value;
    EXPECT_FALSE(is_record_header(changed)) << c.offset;
  }
}

// What a message says decides its digest; what readers and mailers change in place does not.
TEST(MessageDigestOfHeader, TextsAndAddressesCountTheRestDoesNot) {
  MessageHeader base;
  set_field_text(base.fromUserName, "Joe");
  set_field_text(base.toUserName, "Sysop");
  set_field_text(base.subject, "Hi");
  // Nineteen characters, so index 18 is the last digit of the seconds; the "date written" case
  // turns it from 0 to 1.
  set_field_text(base.DateTime, "01 Jan 27  10:00:00");
  base.origNet = 100;
  base.origNode = 10;
  base.destNet = 200;
  base.destNode = 20;
  auto digest_of = [](const MessageHeader& h) {
    MessageDigest d;
    digest_header(d, h);
    return d.value();
  };
  struct Case {
    const char* what;
    void (*change)(MessageHeader&);
    // Whether the digest must stay equal to that of the unchanged base.
    bool same;
  };
  const Case cases[] = {
      {"attribute word", [](MessageHeader& h) { h.Attribute = 0x0005; }, true},
      {"times read", [](MessageHeader& h) { h.timesRead = 3; }, true},
      {"reply links", [](MessageHeader& h) { h.replyTo = 7, h.nextReply = 9; }, true},
      {"cost", [](MessageHeader& h) { h.cost = 12; }, true},
      {"bytes after a text's NUL", [](MessageHeader& h) { h.subject[40] = 'x'; }, true},
      {"sender", [](MessageHeader& h) { set_field_text(h.fromUserName, "Jo"); }, false},
      {"recipient", [](MessageHeader& h) { set_field_text(h.toUserName, "Sysop2"); }, false},
      {"subject", [](MessageHeader& h) { set_field_text(h.subject, "Hi!"); }, false},
      {"date written", [](MessageHeader& h) { h.DateTime[18] = '1'; }, false},
      {"origin net", [](MessageHeader& h) { h.origNet = 101; }, false},
      {"destination node", [](MessageHeader& h) { h.destNode = 21; }, false},
      {"zone word", [](MessageHeader& h) { h.destZone = 2; }, false},
      {"point word", [](MessageHeader& h) { h.origPoint = 1; }, false},
      // A text that moves from one field to the next is another message.
      {"texts shifted",
       [](MessageHeader& h) {
         // Joe + Sysop and JoeS + ysop are the same letters in a row, so this fails if the texts
         // are digested without anything marking where one ends.
         set_field_text(h.fromUserName, "JoeS");
         set_field_text(h.toUserName, "ysop");
       },
       false},
  };
  for (const Case& c : cases) {
    MessageHeader h = base;
    c.change(h);
    EXPECT_EQ(digest_of(h) == digest_of(base), c.same) << c.what;
  }
}

TEST(MessageDigestOfText, LineFeedsDoNotCountAndTheTextEndsAtItsNul) {
  auto digest_of = [](std::string text) {
    FakeDisk disk;
    disk.add_file("/m", text);
    auto file = disk.open("/m", OpenMode::kRead);
    ByteReader reader(std::move(*file));
    MessageDigest d;
    // Digesting is switched on before the first byte is taken, so that the whole text passes
    // through it.
    reader.digest_text(&d);
    (void)reader.get();  // one byte through get, the rest through consume
    while (!reader.available().empty()) reader.consume(reader.available().size());
    return d.value();
  };
  using namespace std::string_literals;
  const uint64_t base = digest_of("Hello\rworld\r");
  struct Case {
    std::string text;
    bool same;
  };
  // Carriage returns do count: dropping the last one or doubling the first gives another digest.
  // Line feeds may stand anywhere, even at the start, and what follows the NUL is ignored.
  const Case cases[] = {
      {"Hello\rworld\r", true},        {"Hello\r\nworld\r\n", true}, {"\nHello\rworld\r", true},
      {"Hello\rworld\r\0junk"s, true}, {"Hello\rworld!\r", false},   {"Hello\rworld", false},
      {"Hello\r\rworld\r", false},
  };
  for (const Case& c : cases) EXPECT_EQ(digest_of(c.text) == base, c.same) << c.text;
}

TEST(ForwardedRecord, AMissingRecordStartsEmptyAndCommitWritesHeaderAndEntries) {
  FakeDisk disk;
  disk.add_folder("/NM");
  ForwardedRecord record(kPath);
  // A missing file is reported as not found, yet the record counts as loaded; callers must tell
  // this error from the others, after which nothing is written.
  Status loaded = record.load(disk, kNow);
  ASSERT_FALSE(loaded.ok());
  EXPECT_TRUE(loaded.error().not_found());
  EXPECT_TRUE(record.loaded());
  EXPECT_FALSE(record.existed());
  EXPECT_FALSE(record.knows(5));

  record.add(entry(5, kNow));
  EXPECT_TRUE(record.knows(5));  // a hard link met later in the same run
  ASSERT_TRUE(record.commit(disk, kNow).ok());
  std::string want =
      bytes_of(encode_record_header()) + bytes_of(encode_forwarded_entry(entry(5, kNow)));
  EXPECT_EQ(disk.read_file(kPath), want);
  // Flushed before anything depends on it, its new name too.
  auto synced = disk.events_of(FakeDisk::Event::Kind::kSynced);
  // One flush of the file and one of its folder: without the second, a newly created name could be
  // lost in a crash although its data was written.
  EXPECT_EQ(synced.size(), 1u);
  EXPECT_EQ(disk.events_of(FakeDisk::Event::Kind::kFolderSynced).size(), 1u);

  ForwardedRecord again(kPath);
  ASSERT_TRUE(again.load(disk, kNow).ok());
  EXPECT_TRUE(again.existed());
  EXPECT_TRUE(again.knows(5));
  EXPECT_FALSE(again.knows(6));
  EXPECT_EQ(again.count(), 1u);
  EXPECT_EQ(again.oldest(), kNow);

  // The second commit comes from a record that loaded the file, so the earlier bytes must stay as
  // they are and the new entry follow them.
  again.add(entry(6, kNow + 1));
  ASSERT_TRUE(again.commit(disk, kNow + 1).ok());
  want += bytes_of(encode_forwarded_entry(entry(6, kNow + 1)));
  EXPECT_EQ(disk.read_file(kPath), want);  // appended, not rewritten
}

TEST(ForwardedRecord, KeepsTheNewestEntriesWithinItsBounds) {
  const RecordBounds bounds{4, 10 * kDay};
  struct Case {
    const char* what;
    std::vector<int64_t> ages_in_days;  // of entries 1, 2, ... oldest first
    std::vector<uint64_t> known;
    std::vector<uint64_t> unknown;
  };
  // Both bounds apply together. In "both", age alone drops entry 1 (12 days against 10), but six
  // entries against a bound of four drop 1 and 2, so the stricter bound decides. An age of -2 lies
  // in the future and still counts.
  const Case cases[] = {
      {"within both bounds", {3, 2, 1}, {1, 2, 3}, {}},
      {"more entries than the bound", {6, 5, 4, 3, 2, 1}, {3, 4, 5, 6}, {1, 2}},
      {"older than the bound", {12, 11, 9, 1}, {3, 4}, {1, 2}},
      {"both, the fewer count", {12, 9, 8, 7, 6, 5}, {3, 4, 5, 6}, {1, 2}},
      {"forwarded by a clock that ran ahead", {-2, 1}, {1, 2}, {}},
  };
  for (const Case& c : cases) {
    FakeDisk disk;
    std::string bytes = bytes_of(encode_record_header());
    uint64_t digest = 0;
    for (int64_t age : c.ages_in_days) {
      bytes += bytes_of(encode_forwarded_entry(entry(++digest, kNow - age * kDay)));
    }
    // The file is planted directly rather than through commit, so it can hold more entries than
    // the bounds allow.
    disk.add_file(kPath, bytes);
    ForwardedRecord record(kPath, bounds);
    ASSERT_TRUE(record.load(disk, kNow).ok()) << c.what;
    EXPECT_EQ(record.count(), c.known.size()) << c.what;
    for (uint64_t k : c.known) EXPECT_TRUE(record.knows(k)) << c.what << " " << k;
    for (uint64_t k : c.unknown) EXPECT_FALSE(record.knows(k)) << c.what << " " << k;
  }
}

// With a bound of four, the sixth run finds five entries, one out of force: a fifth, so it
// appends. The seventh finds six, two out of force: a third, so it rewrites the four in force and
// adds its own, leaving five.
TEST(ForwardedRecord, IsRewrittenWithoutWhatWentOutOfForceOnceAQuarterDid) {
  const RecordBounds bounds{4, 400 * kDay};
  FakeDisk disk;
  disk.add_folder("/NM");
  auto when = [](uint64_t d) { return kNow + static_cast<int64_t>(d); };
  // One run a forward: appended while less than a quarter of the file is out of force.
  for (uint64_t d = 1; d <= 7; ++d) {
    ForwardedRecord record(kPath, bounds);
    (void)record.load(disk, kNow);
    record.add(entry(d, when(d)));
    ASSERT_TRUE(record.commit(disk, kNow).ok());
    const size_t entries = (disk.read_file(kPath)->size() - kRecordHeaderSize) / kRecordEntrySize;
    EXPECT_EQ(entries, d < 7 ? d : 5u) << d;
  }
  std::string want = bytes_of(encode_record_header());
  for (uint64_t d = 3; d <= 7; ++d) want += bytes_of(encode_forwarded_entry(entry(d, when(d))));
  EXPECT_EQ(disk.read_file(kPath), want);
  // The rewrite must leave no temporary file beside the record.
  EXPECT_FALSE(disk.read_file(std::string(kPath) + "~").has_value());
  ForwardedRecord record(kPath, bounds);
  ASSERT_TRUE(record.load(disk, kNow).ok());
  EXPECT_TRUE(record.knows(4));
  // Entry 3 is still in the file, being in force when the seventh run loaded it, but the newest
  // four are now 4 to 7.
  EXPECT_FALSE(record.knows(3));
}

TEST(ForwardedRecord, AnEntryCutByAKillCountsForNothingAndIsMendedByTheNextCommit) {
  FakeDisk disk;
  const std::string whole =
      bytes_of(encode_record_header()) + bytes_of(encode_forwarded_entry(entry(1, kNow)));
  // Fifty bytes hold the complete digest and time, so the entry has to be rejected for its length,
  // not for a zero digest.
  const std::string cut = bytes_of(encode_forwarded_entry(entry(2, kNow))).substr(0, 50);
  disk.add_file(kPath, whole + cut);
  ForwardedRecord record(kPath);
  ASSERT_TRUE(record.load(disk, kNow).ok());
  EXPECT_TRUE(record.knows(1));
  EXPECT_FALSE(record.knows(2));
  record.add(entry(3, kNow));
  ASSERT_TRUE(record.commit(disk, kNow).ok());
  // The new entry takes the place of the fragment. Appended after it, it would start off the
  // 136-byte grid, and each later entry would be misread.
  EXPECT_EQ(disk.read_file(kPath), whole + bytes_of(encode_forwarded_entry(entry(3, kNow))));

  // Padding (a zero digest) and a record killed before its header are no entries either.
  disk.add_file(kPath, whole + std::string(kRecordEntrySize, '\0'));
  ForwardedRecord padded(kPath);
  ASSERT_TRUE(padded.load(disk, kNow).ok());
  EXPECT_EQ(padded.count(), 1u);
  // An existing file of no bytes loads without error, unlike a missing one.
  disk.add_file(kPath, "");
  ForwardedRecord empty(kPath);
  ASSERT_TRUE(empty.load(disk, kNow).ok());
  EXPECT_EQ(empty.count(), 0u);
}

TEST(ForwardedRecord, ARecordThatCannotBeReadKnowsNothingAndWritesNothing) {
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"another format", "MPFWDREC\x02" + std::string(7, '\0')},
      {"not a record", "hello world, this is no record at all"},
  };
  for (const Case& c : cases) {
    FakeDisk disk;
    disk.add_file(kPath, c.bytes);
    ForwardedRecord record(kPath);
    EXPECT_FALSE(record.load(disk, kNow).ok()) << c.what;
    EXPECT_FALSE(record.loaded()) << c.what;
    record.add(entry(1, kNow));
    // Commit succeeds without writing even though an entry was added, so an unreadable record does
    // not stop a run and its bytes stay as found.
    EXPECT_TRUE(record.commit(disk, kNow).ok()) << c.what;
    EXPECT_EQ(disk.read_file(kPath), c.bytes) << c.what;
  }
}

// The journal may be emptied once the entries are on the disk, so a failed flush has to reach the
// caller; otherwise both traces of the forward could be lost.
TEST(ForwardedRecord, AFailedFlushIsAnError) {
  FakeDisk disk;
  disk.add_folder("/NM");
  disk.inject(FakeDisk::Op::kSync, EIO);
  ForwardedRecord record(kPath);
  (void)record.load(disk, kNow);
  record.add(entry(1, kNow));
  EXPECT_FALSE(record.commit(disk, kNow).ok());
}

TEST(ForwardedRecord, RecentGivesTheNewestInForceOldestFirst) {
  FakeDisk disk;
  std::string bytes = bytes_of(encode_record_header());
  for (uint64_t d = 1; d <= 5; ++d) {
    bytes += bytes_of(encode_forwarded_entry(entry(d, kNow + static_cast<int64_t>(d))));
  }
  disk.add_file(kPath, bytes);
  // Three of five gives digests 3, 4 and 5: the end of the file is taken, and its order is kept
  // rather than reversed.
  auto recent = ForwardedRecord::recent(disk, kPath, 3, kNow);
  ASSERT_TRUE(recent.ok());
  ASSERT_EQ(recent->size(), 3u);
  EXPECT_EQ((*recent)[0].digest, 3u);
  EXPECT_EQ((*recent)[2].digest, 5u);
}

}  // namespace
}  // namespace mailpal
