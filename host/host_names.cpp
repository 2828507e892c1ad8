/*
 * Builds the set of host names a server answers to and checks request headers against it.
 * HostOfHeader reduces the listening address, the configured names and the incoming header to one
 * spelling, so Allows can compare plain strings. AddOnce keeps blanks and repeats out of the
 * lists, and allowed_ is filled by the constructor and only read afterwards.
 */
#include "host_names.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netdb.h>
#include <netinet/in.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace host {

namespace {

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

void AddOnce(std::vector<std::string>& list, const std::string& name) {
  if (!name.empty() && std::find(list.begin(), list.end(), name) == list.end()) list.push_back(name);
}

}  // namespace

std::vector<std::string> MachineNames() {
  std::vector<std::string> names;
  char hostname[256] = "";
  // The length passed leaves out the last byte of a zeroed buffer, so even a name cut short stays
  // terminated.
  if (gethostname(hostname, sizeof hostname - 1) == 0) {
    AddOnce(names, Lower(hostname));
    addrinfo hints{};
    hints.ai_flags = AI_CANONNAME;
    addrinfo* found = nullptr;
    if (getaddrinfo(hostname, nullptr, &hints, &found) == 0) {
      // getaddrinfo puts the canonical name in the first entry only, so the rest of the list is
      // not walked.
      if (found != nullptr && found->ai_canonname != nullptr) AddOnce(names, Lower(found->ai_canonname));
      freeaddrinfo(found);
    }
  }
  AddOnce(names, "localhost");
  return names;
}

std::vector<std::string> MachineAddresses() {
  std::vector<std::string> addresses = {"127.0.0.1", "::1"};
  ifaddrs* interfaces = nullptr;
  if (getifaddrs(&interfaces) != 0) return addresses;
  for (ifaddrs* at = interfaces; at != nullptr; at = at->ifa_next) {
    if (at->ifa_addr == nullptr) continue;
    char text[INET6_ADDRSTRLEN] = "";
    if (at->ifa_addr->sa_family == AF_INET) {
      inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(at->ifa_addr)->sin_addr, text, sizeof text);
    } else if (at->ifa_addr->sa_family == AF_INET6) {
      inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(at->ifa_addr)->sin6_addr, text, sizeof text);
    }
    // Other address families leave text empty, and AddOnce drops that along with loopback
    // addresses already listed.
    AddOnce(addresses, text);
  }
  freeifaddrs(interfaces);
  return addresses;
}

bool IsLoopbackAddress(const std::string& address) {
  in_addr v4{};
  if (inet_pton(AF_INET, address.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  return inet_pton(AF_INET6, address.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

std::string HostOfHeader(std::string_view header) {
  std::string_view name = header;
  if (!name.empty() && name.front() == '[') {
    size_t close = name.find(']');
    if (close == std::string_view::npos) return "";
    std::string_view after = name.substr(close + 1);
    if (!after.empty() && after.front() != ':') return "";
    // For "[::1]:8080" close is 4, so the three characters from index 1 give "::1".
    name = name.substr(1, close - 1);
  } else if (size_t colon = name.find(':'); colon != std::string_view::npos) {
    name = name.substr(0, colon);
  }
  if (!name.empty() && name.back() == '.') name.remove_suffix(1);
  // An IPv6 address has many spellings; compare its one canonical text.
  in6_addr v6{};
  char canonical[INET6_ADDRSTRLEN] = "";
  std::string text(name);
  if (inet_pton(AF_INET6, text.c_str(), &v6) == 1 && inet_ntop(AF_INET6, &v6, canonical, sizeof canonical)) {
    return canonical;
  }
  return Lower(name);
}

ServerNames::ServerNames(const std::string& listenAddress, const std::vector<std::string>& names) {
  // An IPv6 address gets brackets first, because HostOfHeader cuts an unbracketed name at its
  // first colon and would turn "::1" into an empty string.
  AddOnce(allowed_, HostOfHeader(listenAddress.find(':') != std::string::npos ? "[" + listenAddress + "]"
                                                                               : listenAddress));
  for (const std::string& name : MachineNames()) AddOnce(allowed_, name);
  for (const std::string& address : MachineAddresses()) AddOnce(allowed_, Lower(address));
  for (const std::string& name : names) AddOnce(allowed_, HostOfHeader(name));
}

bool ServerNames::Allows(std::string_view hostHeader) const {
  const std::string name = HostOfHeader(hostHeader);
  // An empty name stands for a malformed header or one without a host, and is refused before the
  // search.
  return !name.empty() && std::find(allowed_.begin(), allowed_.end(), name) != allowed_.end();
}

}  // namespace host
