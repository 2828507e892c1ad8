// Users of the console's Digest password file (civetweb's htdigest format:
// one "user:realm:hash" line each; no password is kept in the clear).
#pragma once

#include <cstdio>
#include <string>

namespace host {

// Adds the user or changes the password; creates the file (readable by its
// owner only) when missing. Raises std::runtime_error on a bad name or a
// failed write.
void SetPassword(const std::string& file, const std::string& user, const std::string& password);

// Reads a password: from the terminal without echo, asked twice, when input
// is a terminal; otherwise the first line of input. Raises
// std::runtime_error for an empty password or two answers that differ.
std::string ReadPassword(std::FILE* input);

// A random password of letters and digits, from the system's random source.
std::string GeneratePassword(size_t length = 16);

}  // namespace host
