// The console's login: HTTP Digest (RFC 7616, MD5, qop "auth") against the
// HA1 lines of the password file.
//
// The nonces are the host's own: libmicrohttpd 0.9.75 derives its nonce from
// the second, the method and the path alone, so every client challenged for
// the same page in the same second gets the same nonce, the nonce-count table
// then refuses all but the first of them, and a nonce issued again resets its
// count. Here every challenge gets 128 random bits, remembered with the counts
// already used until it expires.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace host {

// The fields of a Digest Authorization header that the login reads.
struct DigestCredentials {
  std::string username;
  std::string realm;
  std::string nonce;
  std::string uri;
  std::string response;
  std::string qop;
  std::string nc;
  std::string cnonce;
  std::string algorithm;
};

// Parses "Digest name=value, name="quoted value", ..."; false when the text
// is no Digest header or not well formed (a field twice, an open quote).
bool ParseDigestAuthorization(std::string_view header, DigestCredentials& credentials);

// The nonces handed out and the nonce counts used with each. A nonce lives
// for lifetime; the store holds at most capacity of them and forgets the
// oldest first, whose client is then asked again (stale). Thread-safe.
class NonceStore {
 public:
  NonceStore(std::chrono::seconds lifetime, size_t capacity);
  std::string Issue();
  // Whether nonce was issued here and has not expired.
  bool IsLive(const std::string& nonce);
  // Takes nc for nonce: true when it was never used with it. A count may
  // arrive out of order (a browser's parallel requests) within 64 of the
  // highest one seen; a repeated one, or one further back, is refused.
  bool Use(const std::string& nonce, uint64_t nc);

 private:
  struct Entry {
    std::chrono::steady_clock::time_point issued;
    uint64_t highest = 0;  // the highest count used
    uint64_t below = 0;    // bit i: highest - 1 - i was used
  };
  void Forget(std::chrono::steady_clock::time_point now);

  std::chrono::seconds lifetime_;
  size_t capacity_;
  std::mutex mutex_;
  std::unordered_map<std::string, Entry> entries_;
  std::deque<std::string> order_;  // oldest first: all nonces have one lifetime
};

enum class LoginOutcome {
  kAccepted,
  kMissing,   // no Digest credentials, or malformed ones: asked for them
  kStale,     // an unknown or expired nonce: asked again with stale=true
  kReplayed,  // right credentials with a nonce count already used
  kFailed,    // an unknown user, a wrong response, or one made for another request
};

class DigestLogin {
 public:
  DigestLogin(std::string passwordFile, std::chrono::seconds nonceLifetime);

  // Checks the Authorization header (null when absent) of a request with
  // method and target (the request-target as sent, query included); user is
  // the name the client gave, once there is one. The password file is read
  // anew each time, so a changed password counts at once.
  LoginOutcome Check(const char* authorization, const std::string& method, const std::string& target,
                     std::string& user);
  // A WWW-Authenticate value with a new nonce.
  std::string Challenge(bool stale);

 private:
  std::string passwordFile_;
  NonceStore nonces_;
};

}  // namespace host
