// The scrambled form of CryptedString values: its generator's ranges, proved
// over every seed and every state, and the stored form's shape and read-back.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <set>
#include <stdexcept>
#include <string>

#include "pages/value_scrambler.h"

namespace {

bool IsDigits(const std::string& text) { return text.find_first_not_of("0123456789") == std::string::npos; }

std::string AllCodes() {
  std::string text;
  for (int code = 1; code <= 127; ++code) text += static_cast<char>(code);
  return text;
}

void ExpectMessage(const std::string& stored, const char* message) {
  try {
    Unscramble(stored);
    ADD_FAILURE() << "no failure for \"" << stored << "\"";
  } catch (const std::out_of_range& failure) {
    EXPECT_STREQ(failure.what(), message);
  }
}

}  // namespace

TEST(ValueScrambler, ConstantsKeepTheirWidths) {
  EXPECT_GE(kFixedScrambleSeed, 10000);
  EXPECT_LE(kFixedScrambleSeed, 99999);
  for (int32_t constant : {kMaskMultiplier, kMaskAddend, kMaskModulus, kMaskSecondMultiplier}) {
    EXPECT_GE(constant, 1);
    EXPECT_LE(constant, 65535);
  }
  EXPECT_GE(kMaskSecondMultiplier, 80);
}

// The states a generator can hold are its seeds (0 to 99999: every seed that
// atoi can read from five digits, the fixed seed and each per-value seed among
// them) and the results of a step, which are (r + 1) x the second multiplier
// for a remainder r of 0 to modulus - 1. Checking the step from each of them
// in 64-bit arithmetic covers every step of every text, however long.
TEST(ValueScrambler, NoStepLeavesTheRangeFromAnySeedOrReachableState) {
  auto checkStepFrom = [](int64_t state) {
    int64_t product = state * kMaskMultiplier + kMaskAddend;
    ASSERT_GE(product, 0) << state;
    ASSERT_LE(product, INT32_MAX) << state;
    int64_t next = (product % kMaskModulus + 1) * kMaskSecondMultiplier;
    ASSERT_GE(next, 80) << state;
    ASSERT_LE(next + 128 + 48, INT32_MAX) << state;  // state - code + 48 for the lowest signed code
    ASSERT_EQ(AdvanceMaskState(static_cast<int32_t>(state)), next) << state;
  };
  for (int64_t seed = 0; seed <= 99999; ++seed) checkStepFrom(seed);
  for (int64_t remainder = 0; remainder < kMaskModulus; ++remainder) {
    checkStepFrom((remainder + 1) * kMaskSecondMultiplier);
  }
  // The lowest state after a step keeps "state - 127 + 48" positive.
  EXPECT_GT(kMaskSecondMultiplier - 127 + 48, 0);
}

TEST(ValueScrambler, TextConversions) {
  EXPECT_EQ(IntToText(0), "0");
  EXPECT_EQ(IntToText(7), "7");
  EXPECT_EQ(IntToText(-28), "-28");
  EXPECT_EQ(IntToText(227), "227");
  EXPECT_EQ(IntToText(INT32_MIN), "-2147483648");
  EXPECT_EQ(IntToText(INT32_MAX), "2147483647");
  EXPECT_EQ(CharToText('a'), "a");
  EXPECT_EQ(CharToText('\xE9'), "\xE9");
}

TEST(ValueScrambler, MaskDigitsIsItsOwnInverseForDigits) {
  const std::string digits = "0123456789009182736455";
  for (int32_t seed : {0, 10000, 12345, kFixedScrambleSeed, 99999}) {
    std::string masked = MaskDigits(digits, seed);
    EXPECT_EQ(masked.size(), digits.size());
    EXPECT_TRUE(IsDigits(masked)) << masked;
    EXPECT_EQ(MaskDigits(masked, seed), digits) << seed;
    EXPECT_NE(MaskDigits(masked, seed + 1), digits) << seed;
  }
  EXPECT_EQ(MaskDigits("", 12345), "");
}

TEST(ValueScrambler, MaskDigitsGivesOneDigitPerCharacterUpToTheFirstNul) {
  std::string text = AllCodes() + "\x80\xFF";
  std::string masked = MaskDigits(text, 54321);
  EXPECT_EQ(masked.size(), text.size());
  EXPECT_TRUE(IsDigits(masked));
  EXPECT_EQ(MaskDigits(std::string("ab\0cd", 5), 54321), MaskDigits("ab", 54321));
}

// Every draw, not one: a seed of four digits would shift the stored form by
// one digit, and the secret would read back wrong after the next load.
TEST(ValueScrambler, StoredFormIsSeedThenThreeDigitsPerCharacter) {
  for (int draw = 0; draw < 5000; ++draw) {
    std::string stored = Scramble("abc");
    ASSERT_EQ(stored.size(), 14u) << "draw " << draw;
    std::string inner = MaskDigits(stored, kFixedScrambleSeed);
    int seed = std::stoi(inner.substr(0, 5));
    ASSERT_GE(seed, 10000) << "draw " << draw;
    ASSERT_LE(seed, 99999) << "draw " << draw;
    ASSERT_EQ(MaskDigits(inner.substr(5), seed), "197198199") << "draw " << draw;
    ASSERT_EQ(Unscramble(stored), "abc") << "draw " << draw;
  }
}

TEST(ValueScrambler, EveryPlainTextOfCodesOneTo127ComesBack) {
  const std::string texts[] = {
      "", "a", "abc", "p@ss w0rd!\"'<>&|%", AllCodes(), std::string(64, 'z'), std::string(2000, '~')};
  for (const std::string& plain : texts) {
    std::string stored = Scramble(plain);
    EXPECT_EQ(stored.size(), 5 + 3 * plain.size());
    EXPECT_TRUE(IsDigits(stored)) << stored;
    EXPECT_EQ(Unscramble(stored), plain);
  }
  EXPECT_EQ(Scramble(std::string("ab\0cd", 5)).size(), 11u);  // the text ends at its first NUL
}

TEST(ValueScrambler, EachSaveGetsAnotherStoredForm) {
  std::set<std::string> forms;
  for (int i = 0; i < 5; ++i) {
    std::string stored = Scramble("secret");
    EXPECT_EQ(Unscramble(stored), "secret");
    forms.insert(stored);
  }
  EXPECT_GT(forms.size(), 1u);
}

// Stored secrets outlive the program that wrote them: this form was written
// with the per-value seed 12345 and must read back as long as the terminals
// keep their databases.
TEST(ValueScrambler, KnownStoredFormReadsBack) { EXPECT_EQ(Unscramble("27017425819598"), "abc"); }

TEST(ValueScrambler, UnscrambleOfShortAndOddLengths) {
  for (const char* stored : {"", "1", "12", "123", "1234"}) ExpectMessage(stored, "invalid string position");
  std::string stored = Scramble("xyz");
  EXPECT_EQ(Unscramble(stored.substr(0, 5)), "");
  EXPECT_EQ(Unscramble(stored + "1").size(), 4u);
  EXPECT_EQ(Unscramble(stored + "12").size(), 4u);
  EXPECT_EQ(Unscramble(stored + "12").substr(0, 3), "xyz");
  std::string garbage = Unscramble("abcdefghijk");  // not digits: some text, no failure
  EXPECT_LE(garbage.size(), 2u);
}
