// The console's TLS identity: a certificate and its private key, PEM files
// kept in the terminal folder (made by `init`) or named on the command line.
#pragma once

#include <string>
#include <vector>

namespace host {

constexpr char kCertificateFileName[] = "panelo-cert.pem";
constexpr char kKeyFileName[] = "panelo-key.pem";

// GnuTLS priorities of the host: TLS 1.3 and 1.2 only, AEAD ciphers with
// ephemeral (EC)DH key exchange, the server's order first.
constexpr char kTlsPriorities[] =
    "SECURE128:-VERS-ALL:+VERS-TLS1.3:+VERS-TLS1.2:-CIPHER-ALL:+AES-128-GCM:+AES-256-GCM:+CHACHA20-POLY1305:"
    "-KX-ALL:+ECDHE-ECDSA:+ECDHE-RSA:%SERVER_PRECEDENCE";

// Makes a self-signed certificate (ECDSA P-256, SHA-256, valid for ten
// years, for TLS servers) for dnsNames and ipAddresses, the first name its
// common name, and writes it to certificateFile and its key to keyFile
// (readable by its owner only). Neither file may exist. Returns the
// certificate's SHA-256 fingerprint. Raises std::runtime_error on failure.
std::string MakeCertificate(const std::string& certificateFile, const std::string& keyFile,
                            const std::vector<std::string>& dnsNames, const std::vector<std::string>& ipAddresses);

// Makes the terminal folder's own pair, kCertificateFileName and
// kKeyFileName, for this machine's names and addresses (MachineNames,
// MachineAddresses), "localhost" and the loopback addresses included.
// Returns its fingerprint; raises std::runtime_error on failure, and when
// either file exists.
std::string MakeTerminalCertificate(const std::string& folder);

struct TlsIdentity {
  std::string certificate;  // PEM
  std::string key;          // PEM
  std::string fingerprint;  // SHA-256, "AB:CD:..."
};

// Reads a certificate and key and checks that they belong together; raises
// StartupError (kExitTls) with what is wrong.
TlsIdentity LoadTlsIdentity(const std::string& certificateFile, const std::string& keyFile);

// The SHA-256 fingerprint of a PEM certificate ("AB:CD:..."), empty when it
// does not parse.
std::string CertificateFingerprint(const std::string& pem);

}  // namespace host
