// The names and addresses under which this machine's console may be asked
// for, so that a request whose Host names anything else is refused: a page of
// another site that points its own name at this machine (DNS rebinding)
// reaches the console under that foreign name.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace host {

// The machine's host name, its canonical name when that differs, and
// "localhost", in lower case.
std::vector<std::string> MachineNames();
// The addresses of the machine's interfaces (IPv4 and IPv6, loopback
// included), as text.
std::vector<std::string> MachineAddresses();

// Whether address (numeric IPv4 or IPv6) is a loopback address (127.0.0.0/8, ::1).
bool IsLoopbackAddress(const std::string& address);

// The host part of a Host header: "name" of "name:port", "::1" of "[::1]:8080",
// in lower case and without a trailing dot; empty when the header is malformed.
std::string HostOfHeader(std::string_view header);

class ServerNames {
 public:
  // The listening address, the machine's names and addresses, and names.
  ServerNames(const std::string& listenAddress, const std::vector<std::string>& names);
  // Whether a request's Host header names one of them.
  bool Allows(std::string_view hostHeader) const;

 private:
  std::vector<std::string> allowed_;
};

}  // namespace host
