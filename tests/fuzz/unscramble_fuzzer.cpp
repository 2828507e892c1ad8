// The value scrambler on any input.
//
// Unscramble of any stored text either gives a text or, for a text of fewer
// than five characters, raises std::out_of_range "invalid string position";
// nothing else. A plain text made of the input (codes 1 to 127, at most 64
// characters, as a CryptedString value holds) comes back from its stored
// form, which is 5 + 3n digits; the digit mask applied twice gives the digits
// back.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include "pages/value_scrambler.h"

namespace {

void Require(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "unscramble_fuzzer: %s\n", what);
  std::abort();
}

bool AllDigits(const std::string& text) {
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string stored(reinterpret_cast<const char*>(data), size);
  try {
    std::string plain = Unscramble(stored);
    Require(std::strlen(stored.c_str()) >= 5, "a text of fewer than five characters was read");
    (void)plain;
  } catch (const std::out_of_range& failure) {
    Require(std::strlen(stored.c_str()) < 5, "a text of five characters or more failed");
    Require(std::string(failure.what()) == "invalid string position", "another message than the runtime's");
  }

  std::string plain;
  for (size_t i = 0; i < size && plain.size() < 64; ++i) plain += static_cast<char>(data[i] % 127 + 1);
  std::string scrambled = Scramble(plain);
  Require(scrambled.size() == 5 + 3 * plain.size() && AllDigits(scrambled), "not 5 + 3n digits");
  Require(Unscramble(scrambled) == plain, "a plain text did not come back");

  if (size >= 2) {
    int32_t seed = (data[0] << 8 | data[1]) % 100000;
    std::string digits;
    for (size_t i = 2; i < size; ++i) digits += static_cast<char>('0' + data[i] % 10);
    std::string masked = MaskDigits(digits, seed);
    Require(masked.size() == digits.size() && AllDigits(masked), "the mask changed the length or gave a non-digit");
    Require(MaskDigits(masked, seed) == digits, "the mask twice did not give the digits back");
  }
  return 0;
}
