#include "passwords.h"

#include <civetweb.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <stdexcept>

#include "console_server.h"

namespace host {

namespace {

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
    active_ = tcgetattr(fd_, &saved_) == 0;
    if (!active_) return;
    termios quiet = saved_;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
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
  std::fputs("\n", stderr);
  return answer;
}

}  // namespace

void SetPassword(const std::string& file, const std::string& user, const std::string& password) {
  if (user.empty() || user.find_first_of(":\r\n") != std::string::npos) {
    throw std::runtime_error("a user name must not be empty or hold \":\" or a line break");
  }
  if (password.empty()) throw std::runtime_error("the password is empty");
  mode_t previous = umask(077);
  int done = mg_modify_passwords_file(file.c_str(), kRealm, user.c_str(), password.c_str());
  umask(previous);
  if (done != 1) throw std::runtime_error("cannot write the password file " + file);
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
  static const char kAlphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789";
  std::random_device source;  // the system's random source on Linux
  std::uniform_int_distribution<size_t> pick(0, sizeof kAlphabet - 2);
  std::string password;
  for (size_t i = 0; i < length; ++i) password += kAlphabet[pick(source)];
  return password;
}

}  // namespace host
