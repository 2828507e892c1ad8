/*
 * Answers HTTP Digest logins without ever seeing a password. Challenge issues a random nonce, and
 * Check parses the client's header, recomputes the response from the HA1 in the password file and
 * compares the two. NonceStore is the state that requests share, and its mutex guards each step on
 * it. The nonce must be issued before it can pass IsLive, and Use comes last, once the response
 * has matched.
 */
#include "digest_login.h"

#include <strings.h>
#include <sys/random.h>

#include <cctype>
#include <cstring>
#include <stdexcept>

#include "passwords.h"

namespace host {

namespace {

// Enough for the nonces of many clients over a lifetime of minutes; a few
// megabytes at most.
constexpr size_t kNonceCapacity = 100000;

// Gives two hex digits for each byte, so 16 bytes make 32 characters; a request for more than 64
// bytes is cut to 64.
std::string RandomHex(size_t bytes) {
  unsigned char buffer[64];
  if (bytes > sizeof buffer) bytes = sizeof buffer;
  for (size_t filled = 0; filled < bytes;) {
    // getrandom may deliver fewer bytes than asked, so the loop goes on from where it stopped.
    ssize_t got = getrandom(buffer + filled, bytes - filled, 0);
    if (got < 0) throw std::runtime_error("no random bytes from the system");
    filled += static_cast<size_t>(got);
  }
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  for (size_t i = 0; i < bytes; ++i) {
    hex += kHex[buffer[i] >> 4];
    hex += kHex[buffer[i] & 15];
  }
  return hex;
}

// Compares in a time that does not tell where two texts differ.
bool SameText(const std::string& a, const std::string& b) {
  // Different lengths are told apart at once; only the content is compared in constant time, by
  // gathering every difference instead of stopping at the first.
  if (a.size() != b.size()) return false;
  unsigned char difference = 0;
  for (size_t i = 0; i < a.size(); ++i) difference |= static_cast<unsigned char>(a[i] ^ b[i]);
  return difference == 0;
}

// nc is exactly eight hex digits and not zero.
bool ParseNonceCount(const std::string& text, uint64_t& count) {
  // Eight hex digits fit in 32 bits, so count cannot overflow below.
  if (text.size() != 8) return false;
  count = 0;
  for (char c : text) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    // For "0000001f" count stays 0 up to the 1, then becomes 1 * 16 + 15 = 31.
    count = count * 16 + static_cast<uint64_t>(std::isdigit(static_cast<unsigned char>(c))
                                                   ? c - '0'
                                                   : std::tolower(static_cast<unsigned char>(c)) - 'a' + 10);
  }
  // Zero is kept free because a nonce's highest count of 0 means that none was used yet.
  return count > 0;
}

// Ties a header name to the member that stores its value, so the parser needs no branch per field.
struct DigestField {
  const char* name;
  std::string DigestCredentials::*member;
};
constexpr DigestField kDigestFields[] = {
    {"username", &DigestCredentials::username}, {"realm", &DigestCredentials::realm},
    {"nonce", &DigestCredentials::nonce},       {"uri", &DigestCredentials::uri},
    {"response", &DigestCredentials::response}, {"qop", &DigestCredentials::qop},
    {"nc", &DigestCredentials::nc},             {"cnonce", &DigestCredentials::cnonce},
    {"algorithm", &DigestCredentials::algorithm},
};
constexpr size_t kFieldCount = sizeof kDigestFields / sizeof kDigestFields[0];

// The row of kDigestFields that name (in any case) names, or kFieldCount.
size_t FieldIndex(std::string_view name) {
  for (size_t i = 0; i < kFieldCount; ++i) {
    const char* known = kDigestFields[i].name;
    // A string_view has no terminating NUL, so the lengths must agree before the bounded
    // comparison.
    if (name.size() == std::strlen(known) && strncasecmp(name.data(), known, name.size()) == 0) return i;
  }
  return kFieldCount;
}

}  // namespace

// Reads the fields in one pass from left to right. When it returns false, credentials may be
// partly filled and must not be used.
bool ParseDigestAuthorization(std::string_view header, DigestCredentials& credentials) {
  credentials = DigestCredentials{};
  if (header.size() < 7 || strncasecmp(header.data(), "Digest ", 7) != 0) return false;
  size_t at = 7;
  bool seen[kFieldCount] = {};
  while (at < header.size()) {
    while (at < header.size() && (header[at] == ' ' || header[at] == '\t' || header[at] == ',')) ++at;
    if (at == header.size()) break;
    size_t equals = header.find('=', at);
    if (equals == std::string_view::npos) return false;
    std::string_view name = header.substr(at, equals - at);
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    std::string value;
    at = equals + 1;
    while (at < header.size() && header[at] == ' ') ++at;
    if (at < header.size() && header[at] == '"') {
      for (++at;; ++at) {
        if (at >= header.size()) return false;  // an open quote
        if (header[at] == '"') break;
        // A backslash takes the next character as it is, so "a\"b" yields a"b and the inner quote
        // does not end the value.
        if (header[at] == '\\' && ++at >= header.size()) return false;
        value += header[at];
      }
      ++at;
    } else {
      size_t end = header.find(',', at);
      value = std::string(header.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
      while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.pop_back();
      // The position stays on the comma, which the head of the loop skips.
      at = end == std::string_view::npos ? header.size() : end;
    }
    size_t index = FieldIndex(name);
    // This test must come before seen is read, since kFieldCount lies one past its end.
    if (index == kFieldCount) continue;  // opaque, userhash ... carry nothing the login reads
    if (seen[index]) return false;
    seen[index] = true;
    credentials.*kDigestFields[index].member = std::move(value);
  }
  return true;
}

NonceStore::NonceStore(std::chrono::seconds lifetime, size_t capacity) : lifetime_(lifetime), capacity_(capacity) {}

// The caller holds mutex_. Drops expired nonces from the front, then live ones until one place is
// free: with capacity 3 and three live nonces, the oldest goes and the loop stops at two.
void NonceStore::Forget(std::chrono::steady_clock::time_point now) {
  while (!order_.empty()) {
    auto found = entries_.find(order_.front());
    bool expired = found == entries_.end() || now - found->second.issued > lifetime_;
    if (!expired && entries_.size() < capacity_) return;
    if (found != entries_.end()) entries_.erase(found);
    order_.pop_front();
  }
}

std::string NonceStore::Issue() {
  // Drawn before the lock, so other requests do not wait for it and a failure leaves the store
  // unchanged.
  std::string nonce = RandomHex(16);
  auto now = std::chrono::steady_clock::now();
  std::lock_guard<std::mutex> lock(mutex_);
  Forget(now);
  entries_[nonce] = Entry{now, 0, 0};
  order_.push_back(nonce);
  return nonce;
}

bool NonceStore::IsLive(const std::string& nonce) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = entries_.find(nonce);
  return found != entries_.end() && std::chrono::steady_clock::now() - found->second.issued <= lifetime_;
}

// Looks the nonce up again, because an Issue on another thread may have dropped it since IsLive.
bool NonceStore::Use(const std::string& nonce, uint64_t nc) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = entries_.find(nonce);
  if (found == entries_.end() || nc == 0) return false;
  Entry& entry = found->second;
  if (nc > entry.highest) {
    // With highest 5 and count 4 used (below = 1), nc 8 gives jump 3: kept is binary 1000 for
    // count 4, old is 100 for count 5, and below becomes 1100.
    uint64_t jump = nc - entry.highest;
    // The old highest becomes a used count below the new one; what falls more
    // than 64 below is refused by distance.
    uint64_t kept = jump >= 64 ? 0 : entry.below << jump;
    // A first use has no old count to record. At jump 64 the old highest still fits, in bit 63.
    uint64_t old = entry.highest > 0 && jump <= 64 ? uint64_t{1} << (jump - 1) : 0;
    entry.below = kept | old;
    entry.highest = nc;
    return true;
  }
  if (nc == entry.highest || entry.highest - nc > 64) return false;
  // With highest 8, nc 7 maps to bit 0 and nc 4 to bit 3.
  uint64_t bit = uint64_t{1} << (entry.highest - nc - 1);
  if ((entry.below & bit) != 0) return false;
  entry.below |= bit;
  return true;
}

DigestLogin::DigestLogin(std::string passwordFile, std::chrono::seconds nonceLifetime)
    : passwordFile_(std::move(passwordFile)), nonces_(nonceLifetime, kNonceCapacity) {}

// Each call takes a place in the nonce store. stale=true lets a browser retry with the password it
// has instead of asking the user.
std::string DigestLogin::Challenge(bool stale) {
  return std::string("Digest realm=\"") + kRealm + "\", qop=\"auth\", algorithm=MD5, nonce=\"" + nonces_.Issue() +
         "\"" + (stale ? ", stale=true" : "");
}

LoginOutcome DigestLogin::Check(const char* authorization, const std::string& method, const std::string& target,
                                std::string& user) {
  DigestCredentials given;
  if (authorization == nullptr || !ParseDigestAuthorization(authorization, given)) return LoginOutcome::kMissing;
  uint64_t count = 0;
  // A header that names no algorithm counts as MD5.
  bool md5 = given.algorithm.empty() || strcasecmp(given.algorithm.c_str(), "MD5") == 0;
  if (given.username.empty() || given.nonce.empty() || given.response.empty() || given.qop != "auth" || !md5 ||
      !ParseNonceCount(given.nc, count)) {
    return LoginOutcome::kMissing;
  }
  // Set before anything is verified, so this is only a claimed name unless the outcome is
  // kAccepted.
  user = given.username;
  if (!nonces_.IsLive(given.nonce)) return LoginOutcome::kStale;
  std::string ha1;
  if (given.realm != kRealm || !FindHa1(passwordFile_, given.username, ha1)) return LoginOutcome::kFailed;
  // The answer covers the method and the target it names; that target must be
  // this request's, so a header taken from one request opens no other.
  if (given.uri != target) return LoginOutcome::kFailed;
  const std::string ha2 = Md5Hex(method + ":" + given.uri);
  // nc goes in as the text the client sent, such as "00000001", because the client hashed that
  // text and not the number.
  const std::string expected =
      Md5Hex(ha1 + ":" + given.nonce + ":" + given.nc + ":" + given.cnonce + ":" + given.qop + ":" + ha2);
  if (!SameText(expected, given.response)) return LoginOutcome::kFailed;
  // Only a right answer takes its count, so that guesses cannot use up the
  // counts of the client that holds the nonce.
  return nonces_.Use(given.nonce, count) ? LoginOutcome::kAccepted : LoginOutcome::kReplayed;
}

}  // namespace host
