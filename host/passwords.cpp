/*
 * Keeps the password file and obtains the passwords for it. SetPassword and FindHa1 build the same
 * "user:realm:" prefix, which both finds a user's line and begins the text that Md5Hex turns into
 * HA1. ReadPassword gets its text through ReadLine, with Ask and EchoOff around it when a person
 * is typing.
 */
#include "passwords.h"

#include <fcntl.h>
#include <gnutls/crypto.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace host {

namespace {

// The end of input and an empty line both give "", which the callers treat as no password. A
// trailing carriage return is dropped, so input with CRLF line ends gives the same password.
std::string ReadLine(std::FILE* input) {
  std::string line;
  for (int c = std::fgetc(input); c != EOF && c != '\n'; c = std::fgetc(input)) line += static_cast<char>(c);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

// Echo off for as long as the object lives, restored on every path.
class EchoOff {
 public:
  explicit EchoOff(int fd) : fd_(fd) {
    // Fails when fd is no terminal; active_ then keeps the destructor from applying settings that
    // were never read.
    active_ = tcgetattr(fd_, &saved_) == 0;
    if (!active_) return;
    termios quiet = saved_;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    // TCSAFLUSH also discards input typed but not yet read, so keys pressed before the prompt do
    // not slip into the password.
    tcsetattr(fd_, TCSAFLUSH, &quiet);
  }
  ~EchoOff() {
    if (active_) tcsetattr(fd_, TCSAFLUSH, &saved_);
  }
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;

 private:
  int fd_;
  bool active_;
  termios saved_{};
};

std::string Ask(std::FILE* input, const char* prompt) {
  std::fputs(prompt, stderr);
  std::fflush(stderr);
  std::string answer;
  {
    EchoOff quiet(fileno(input));
    answer = ReadLine(input);
  }
  // The Enter that ended the answer was not echoed, so the line break is supplied here.
  std::fputs("\n", stderr);
  return answer;
}

}  // namespace

std::string Md5Hex(std::string_view text) {
  unsigned char digest[16];
  gnutls_hash_fast(GNUTLS_DIG_MD5, text.data(), text.size(), digest);
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char byte : digest) {
    // High half first: the byte 0x4f becomes "4" and then "f", and 16 bytes give 32 characters,
    // the length FindHa1 insists on.
    hex += kHex[byte >> 4];
    hex += kHex[byte & 15];
  }
  return hex;
}

void SetPassword(const std::string& file, const std::string& user, const std::string& password) {
  // A colon would shift the fields of the line, and a line break would let a name add a line of
  // its own.
  if (user.empty() || user.find_first_of(":\r\n") != std::string::npos) {
    throw std::runtime_error("a user name must not be empty or hold \":\" or a line break");
  }
  if (password.empty()) throw std::runtime_error("the password is empty");
  const std::string prefix = user + ":" + kRealm + ":";
  std::string kept;
  {
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
      // The prefix includes the colon after the name, so changing "ann" leaves "anna" alone. Blank
      // lines are dropped.
      if (line.compare(0, prefix.size(), prefix) != 0 && !line.empty()) kept += line + "\n";
    }
  }
  kept += prefix + Md5Hex(prefix + password) + "\n";
  // Beside the target, and so on the same file system, where rename can replace the old file in
  // one step.
  const std::string temporary = file + ".new";
  int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) throw std::runtime_error("cannot write the password file " + file);
  // The mode given to open counts only for a file it creates, so a leftover temporary file needs
  // fchmod to become private.
  bool written = fchmod(fd, 0600) == 0 && write(fd, kept.data(), kept.size()) == static_cast<ssize_t>(kept.size());
  // The call stands left of && here and below, so that close runs even after a failed write.
  // Syncing before the rename keeps a crash from leaving the new name on unwritten data.
  written = fsync(fd) == 0 && written;
  written = close(fd) == 0 && written;
  if (!written || rename(temporary.c_str(), file.c_str()) != 0) {
    unlink(temporary.c_str());
    throw std::runtime_error("cannot write the password file " + file);
  }
}

bool FindHa1(const std::string& file, const std::string& user, std::string& ha1) {
  const std::string prefix = user + ":" + kRealm + ":";
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.compare(0, prefix.size(), prefix) != 0) continue;
    ha1 = line.substr(prefix.size());
    // The first matching line decides, and ha1 is set even when its length is wrong, so callers
    // must go by the result.
    return ha1.size() == 32;
  }
  return false;
}

std::string ReadPassword(std::FILE* input) {
  if (!isatty(fileno(input))) {
    std::string password = ReadLine(input);
    if (password.empty()) throw std::runtime_error("no password on standard input");
    return password;
  }
  std::string password = Ask(input, "New password: ");
  if (password.empty()) throw std::runtime_error("the password is empty");
  if (Ask(input, "Repeat the password: ") != password) throw std::runtime_error("the two passwords differ");
  return password;
}

std::string GeneratePassword(size_t length) {
  // I, O, l, 0 and 1 are left out, as they are easily mistaken for one another when copied by
  // hand.
  static const char kAlphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789";
  std::random_device source;  // the system's random source on Linux
  // sizeof counts the closing NUL, and the bounds are inclusive: 57 characters make 58 - 2 = 56,
  // the last valid index.
  std::uniform_int_distribution<size_t> pick(0, sizeof kAlphabet - 2);
  std::string password;
  for (size_t i = 0; i < length; ++i) password += kAlphabet[pick(source)];
  return password;
}

}  // namespace host
