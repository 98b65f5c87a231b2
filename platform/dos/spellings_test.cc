#include "platform/dos/spellings.h"

#include <gtest/gtest.h>

namespace mailpal {
namespace {

TEST(SpellingsLookedFor, AsGivenThenLowerThenUpperEachOnce) {
  struct Case {
    const char* name;
    std::vector<std::string> spellings;
  };
  const Case cases[] = {
      {"Mail.Msg", {"Mail.Msg", "mail.msg", "MAIL.MSG"}},
      {"42.MSG", {"42.MSG", "42.msg"}},
      {"42.msg", {"42.msg", "42.MSG"}},
      {"0042", {"0042"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(spellings_looked_for(c.name), c.spellings) << c.name;
  }
}

}  // namespace
}  // namespace mailpal
