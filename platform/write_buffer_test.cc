/*
 * Runs a WriteBuffer of four bytes against an in-memory sink that records each hand-over
 * separately, so the tests see where writes are split or joined as well as which bytes arrive. The
 * sink can also be told to fail, which shows when an error surfaces and that it sticks.
 */
#include "platform/write_buffer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

namespace mailpal {
namespace {

// The system's side: each write it was handed, and a failure to give from the nth on.
struct System {
  std::vector<std::string> writes;
  size_t fail_from = SIZE_MAX;
  auto sink() {
    // Captures this, so the System must outlive the sink; a changed fail_from counts from the next
    // write on.
    return [this](const char* data, size_t n) -> Status {
      if (writes.size() >= fail_from) return error_from_errno(ENOSPC);
      writes.emplace_back(data, n);
      return Status();
    };
  }
};

TEST(WriteBuffer, GathersWritesAndHandsThemOverWhenFullOrFlushed) {
  struct Case {
    const char* name;
    std::vector<std::string> writes;
    std::vector<std::string> handed;  // what the system got, flush() included
  };
  // With "abc" held, "def" would make 6 of 4 bytes, so "abc" goes out and "def" waits for the
  // flush.
  const Case cases[] = {
      {"small writes go out together", {"ab", "cd"}, {"abcd"}},
      {"a write that does not fit sends what is gathered first", {"abc", "def"}, {"abc", "def"}},
      {"one as large as the buffer goes straight through", {"ab", "1234"}, {"ab", "1234"}},
      {"nothing written, nothing handed over", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    System system;
    WriteBuffer buffer(4);
    for (const std::string& w : c.writes) {
      ASSERT_TRUE(buffer.write(w.data(), w.size(), system.sink()).ok());
    }
    ASSERT_TRUE(buffer.flush(system.sink()).ok());
    EXPECT_EQ(system.writes, c.handed);
  }
}

TEST(WriteBuffer, OnceAWriteFailedEveryLaterOneFails) {
  System system;
  system.fail_from = 0;
  WriteBuffer buffer(4);
  // Succeeds although the sink refuses everything: three bytes fit, so nothing is handed over
  // until the flush.
  ASSERT_TRUE(buffer.write("abc", 3, system.sink()).ok());
  EXPECT_FALSE(buffer.flush(system.sink()).ok());
  system.fail_from = SIZE_MAX;  // the system would take them now
  EXPECT_EQ(buffer.write("d", 1, system.sink()).error().code, ENOSPC);
  EXPECT_EQ(buffer.flush(system.sink()).error().code, ENOSPC);
  ASSERT_TRUE(buffer.failed().has_value());
  EXPECT_TRUE(system.writes.empty());
}

}  // namespace
}  // namespace mailpal
