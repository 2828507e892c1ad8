// Users of the console's Digest password file, in the htdigest format: one
// "user:realm:HA1" line each, HA1 being the hex MD5 of "user:realm:password",
// so no password is kept in the clear.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace host {

// The authentication realm of the password file; `passwd` writes it, the
// server checks against it.
constexpr char kRealm[] = "QVPanelo";

// The lower-case hex MD5 of text, as HTTP Digest writes its hashes.
std::string Md5Hex(std::string_view text);

// Adds the user or changes the password; creates the file (readable by its
// owner only) when missing, and keeps every other line as it stands. The new
// file replaces the old one whole, so a server reading it never sees half of
// it. Raises std::runtime_error on a bad name or a failed write.
void SetPassword(const std::string& file, const std::string& user, const std::string& password);

// The HA1 of user in realm kRealm of the password file; false when the file
// cannot be read or holds no such line.
bool FindHa1(const std::string& file, const std::string& user, std::string& ha1);

// Reads a password: from the terminal without echo, asked twice, when input
// is a terminal; otherwise the first line of input. Raises
// std::runtime_error for an empty password or two answers that differ.
std::string ReadPassword(std::FILE* input);

// A random password of letters and digits, from the system's random source.
std::string GeneratePassword(size_t length = 16);

}  // namespace host
