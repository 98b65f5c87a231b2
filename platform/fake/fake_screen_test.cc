#include "platform/fake/fake_screen.h"

#include <gtest/gtest.h>

#include "platform/fake/fake_keyboard.h"

namespace mailpal {
namespace {

TEST(FakeScreenTest, ReadsRowsBackAsTextAndAttributes) {
  FakeScreen s;
  s.at(3, 78) = {'A', 0x1E};
  s.at(3, 79) = {'B', 0x71};
  EXPECT_EQ(s.text(3, 78, 5), "AB");  // clipped at the right edge
  EXPECT_EQ(s.attrs(3, 78, 2), (std::vector<uint8_t>{0x1E, 0x71}));
  EXPECT_TRUE(s.all_attr(3, 0, 78, 0x07));
  EXPECT_EQ(s.find("AB"), std::make_pair(3, 78));
  EXPECT_EQ(s.find("zz"), std::make_pair(-1, -1));
  EXPECT_EQ(s.trimmed(3), std::string(78, ' ') + "AB");
  s.refresh();
  s.beep();
  s.beep();
  EXPECT_EQ(s.refreshes(), 1);
  EXPECT_EQ(s.beeps(), 2);
}

TEST(ScriptedKeyboardTest, PlaysKeysThenThrowsInsteadOfWaiting) {
  ScriptedKeyboard k{key::kEnter};
  k.type("a");
  EXPECT_TRUE(k.key_waiting());
  EXPECT_EQ(k.read_key(), key::kEnter);
  EXPECT_EQ(k.read_key(), 'a');
  EXPECT_FALSE(k.key_waiting());
  EXPECT_THROW(k.read_key(), OutOfKeys);
}

TEST(ScriptedKeyboardTest, FlushKeepsScriptUnlessTypeahead) {
  ScriptedKeyboard k{key::kUp, key::kDown};
  k.flush();
  EXPECT_EQ(k.flushes(), 1);
  EXPECT_EQ(k.remaining(), 2);
  k.discard_on_flush(true);
  k.flush();
  EXPECT_EQ(k.remaining(), 0);
}

}  // namespace
}  // namespace mailpal
