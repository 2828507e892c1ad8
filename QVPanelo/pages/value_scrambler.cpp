#include "pages/value_scrambler.h"

#include <cstdlib>
#include <stdexcept>

#include "frame/text_utils.h"

namespace {

constexpr int32_t kSeedDigits = 5;
constexpr int32_t kDigitsPerCharacter = 3;

// A character's code as the scheme computes with it: a signed 8-bit value.
int32_t SignedCode(char c) { return static_cast<int8_t>(c); }

}  // namespace

std::string IntToText(int32_t number) { return std::to_string(number); }

std::string CharToText(char c) { return std::string(1, c); }

int32_t AdvanceMaskState(int32_t state) {
  return ((state * kMaskMultiplier + kMaskAddend) % kMaskModulus + 1) * kMaskSecondMultiplier;
}

std::string MaskDigits(std::string text, int32_t seed) {
  std::string result;
  result.reserve(text.size());
  int32_t state = seed;
  for (size_t i = 0; i < text.size() && text[i] != '\0'; ++i) {
    state = AdvanceMaskState(state);
    result += IntToText((state - SignedCode(text[i]) + '0') % 10);
  }
  return result;
}

std::string Scramble(std::string plain) {
  std::string digits;
  for (size_t i = 0; i < plain.size() && plain[i] != '\0'; ++i) digits += IntToText(SignedCode(plain[i]) + 100);
  // The generator is never seeded, as the terminal's runtime never seeds it.
  int32_t seed = std::rand() % 90000 + 10000;
  return MaskDigits(IntToText(seed) + MaskDigits(digits, seed), kFixedScrambleSeed);
}

std::string Unscramble(std::string stored) {
  std::string unmasked = MaskDigits(stored, kFixedScrambleSeed);
  if (unmasked.size() < static_cast<size_t>(kSeedDigits)) throw std::out_of_range("invalid string position");
  int32_t seed = ParseLeadingInt(unmasked.substr(0, kSeedDigits).c_str());
  std::string digits = MaskDigits(unmasked.substr(kSeedDigits), seed);
  std::string plain;
  for (size_t i = 0; i < digits.size(); i += kDigitsPerCharacter) {
    char c = static_cast<char>((ParseLeadingInt(digits.substr(i, kDigitsPerCharacter).c_str()) - 100) & 0xFF);
    // A group of "100" stands for a NUL, which no plain text holds; it ends
    // nothing and adds nothing.
    if (c != '\0') plain += CharToText(c);
  }
  return plain;
}
