// read_prefix: the front of a file as both programs read their configuration record, and the
// failures that must not pass for a short file.
#include <gtest/gtest.h>

#include <cerrno>

#include "platform/disk.h"
#include "platform/fake/fake_disk.h"
#include "platform/fake/fake_forwarding_disk.h"

namespace mailpal {
namespace {

// Hands out files whose reads give at most chunk bytes each and fail once fail_after bytes
// have been given.
class BrokenReadDisk : public ForwardingDisk {
 public:
  BrokenReadDisk(Disk& inner, size_t chunk, size_t fail_after)
      : ForwardingDisk(inner), chunk_(chunk), fail_after_(fail_after) {}

  Result<std::unique_ptr<File>> open(std::string_view path, OpenMode mode) override {
    auto f = inner().open(path, mode);
    if (!f.ok()) return f.error();
    return std::unique_ptr<File>(std::make_unique<BrokenFile>(std::move(*f), chunk_, fail_after_));
  }

 private:
  class BrokenFile : public ForwardingFile {
   public:
    BrokenFile(std::unique_ptr<File> inner, size_t chunk, size_t fail_after)
        : ForwardingFile(std::move(inner)), chunk_(chunk), left_(fail_after) {}
    Result<size_t> read(char* buf, size_t n) override {
      if (left_ == 0) return error_from_errno(EIO);
      auto r = ForwardingFile::read(buf, std::min({n, chunk_, left_}));
      if (r.ok()) left_ -= *r;
      return r;
    }

   private:
    size_t chunk_;
    size_t left_;
  };

  size_t chunk_;
  size_t fail_after_;
};

TEST(ReadPrefixTest, GivesTheFrontOfTheFileAcrossShortReads) {
  struct Case {
    const char* what;
    std::string content;
    size_t n;
    std::string want;
  };
  const Case cases[] = {
      {"longer file", "0123456789", 4, "0123"},
      {"exact length", "0123", 4, "0123"},
      {"shorter file", "01", 4, "01"},
      {"empty file", "", 4, ""},
      {"bytes past a NUL", std::string("a\0b\0c", 5), 5, std::string("a\0b\0c", 5)},
  };
  for (const auto& c : cases) {
    FakeDisk fake;
    fake.add_file("/CFG/MAILPAL.CFG", c.content);
    BrokenReadDisk disk(fake, 3, 1000);  // reads of 3 bytes at most, none fails
    auto r = read_prefix(disk, "\\cfg\\mailpal.cfg", c.n);
    ASSERT_TRUE(r.ok()) << c.what;
    EXPECT_EQ(*r, c.want) << c.what;
    EXPECT_EQ(fake.open_files(), 0) << c.what;
  }
}

TEST(ReadPrefixTest, FailsRatherThanGiveAPartOfTheFile) {
  struct Case {
    const char* what;
    bool make_file;
    bool make_folder;
    size_t fail_after;
    int code;
  };
  const Case cases[] = {
      {"missing file", false, false, 1000, ENOENT},
      {"a folder of that name", false, true, 1000, EISDIR},
      {"read fails at once", true, false, 0, EIO},
      {"read fails half way", true, false, 5, EIO},
  };
  for (const auto& c : cases) {
    FakeDisk fake;
    fake.add_folder("/CFG");
    if (c.make_file) fake.add_file("/CFG/MAILPAL.CFG", "0123456789");
    if (c.make_folder) fake.add_folder("/CFG/MAILPAL.CFG");
    BrokenReadDisk disk(fake, 4, c.fail_after);
    auto r = read_prefix(disk, "/CFG/MAILPAL.CFG", 10);
    ASSERT_FALSE(r.ok()) << c.what;
    EXPECT_EQ(r.error().code, c.code) << c.what;
    EXPECT_EQ(fake.open_files(), 0) << c.what;
  }
}

}  // namespace
}  // namespace mailpal
