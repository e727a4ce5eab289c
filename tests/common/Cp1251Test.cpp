/*
 * Checks the conversion between Windows-1251 bytes and UTF-8 in both directions: every byte
 * survives a round trip, some letters map to fixed bytes, and text the code page cannot hold is
 * refused.
 */
#include "common/Cp1251.h"

#include <gtest/gtest.h>

#include "common/Texts.h"

namespace pelmiro {
namespace {

TEST(Cp1251, EncodesEveryByteAndDecodesItBack) {
  // Each of the 256 byte values must come back as the same single byte.
  for (int b = 0; b < 256; ++b) {
    const std::string byte(1, static_cast<char>(b));
    const std::string utf8 = Cp1251ToUtf8(byte);
    const auto back = TryUtf8ToCp1251(utf8);
    ASSERT_TRUE(back.has_value()) << "byte " << b;
    EXPECT_EQ(*back, byte) << "byte " << b;
  }
}

TEST(Cp1251, KnownLetters) {
  EXPECT_EQ(Utf8ToCp1251("тест"), "\xF2\xE5\xF1\xF2");
  EXPECT_EQ(Utf8ToCp1251("Ёё№"), "\xA8\xB8\xB9");
  EXPECT_EQ(Cp1251ToUtf8("\xC0\xFF"), "Ая");
}

TEST(Cp1251, RefusesWhatItCannotHold) {
  for (const char* text : {"日本", "😀", "ü", "\xC0\x80" /* overlong NUL */, "\xD0" /* cut */}) {
    EXPECT_FALSE(TryUtf8ToCp1251(text).has_value()) << text;
  }
  // A single character outside the page makes the whole call throw, even though the euro sign
  // before it converts.
  EXPECT_THROW(Utf8ToCp1251("€ ok, ü not"), std::invalid_argument);
}

TEST(Texts, AreWindows1251Bytes) {
  EXPECT_EQ(text::DomainPlaceholder, "\xC2\xE2\xE5\xE4\xE8\xF2\xE5\x20\xE4\xEE\xEC\xE5\xED");
  EXPECT_EQ(Cp1251ToUtf8(text::kLegacyImportNotice),
            "Обнаружен файл настроек от старой версии!\r\n"
            "Все настройки будут скопированы в новый файл, а старый файл будет удалён.");
}

}  // namespace
}  // namespace pelmiro
