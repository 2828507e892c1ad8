// The scrambled form in which CryptedString configuration values are stored:
// digits only, a masked five-digit per-value seed followed by three masked
// digits per character of the plain text, all masked again with one fixed
// seed. Every Scramble draws a new per-value seed, so one plain text gets, as
// a rule, a different stored form on each save; Unscramble reads every form
// back. It is an obfuscation of the stored text, not encryption.
#pragma once

#include <cstdint>
#include <string>

// The constants of the scheme. Stored texts depend on them: changing any of
// them makes every stored secret unreadable.
//
// Ranges they keep (value_scrambler_test proves them for every seed from 0 to
// 99999 and every state the step can reach): from any such seed, no step
// leaves the signed 32-bit range and no state is negative; every state after
// a step is a multiple of kMaskSecondMultiplier, so at least 80, which keeps
// "state - character code + 48" positive for every signed 8-bit code.
constexpr int32_t kFixedScrambleSeed = 61463;
constexpr int32_t kMaskMultiplier = 313;
constexpr int32_t kMaskAddend = 40503;
constexpr int32_t kMaskModulus = 65521;
constexpr int32_t kMaskSecondMultiplier = 97;

// The decimal text of a number: no leading zeros, "-" for a negative one.
std::string IntToText(int32_t number);

// A text of the one character c.
std::string CharToText(char c);

// The generator's step: the state from which the next mask digit is taken.
// Defined for the states 0 to 99999 (every seed the scheme uses) and for every
// state the step yields.
int32_t AdvanceMaskState(int32_t state);

// One decimal digit per character of text (up to its first NUL): the state
// after each step, less the character's signed code, plus 48, modulo 10.
// Applied twice with one seed it gives any text of digits back. The seed is
// one from 0 to 99999.
std::string MaskDigits(std::string text, int32_t seed);

// The stored form of a plain text (up to its first NUL): 5 + 3n digits for n
// characters of codes 1 to 127. A byte of 128 to 255 takes fewer digits and
// does not come back from Unscramble, so callers refuse such texts before
// they store them.
std::string Scramble(std::string plain);

// The plain text of a stored form. Raises std::out_of_range "invalid string
// position" for a text of fewer than five characters; any longer text gives
// some text without a failure.
std::string Unscramble(std::string stored);
