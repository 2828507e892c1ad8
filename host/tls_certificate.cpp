/*
 * Makes a self-signed server certificate with its key, and loads and checks a pair from PEM files.
 * MakeCertificate builds both in memory through GnuTLS handles and writes the files last, so a
 * failure while building leaves no file behind. LoadTlsIdentity reads the two files, takes the
 * fingerprint from the certificate's text, then has GnuTLS confirm that the pair can serve. Making
 * reports failure as std::runtime_error, loading as StartupError.
 */
#include "tls_certificate.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gnutls/gnutls.h>
#include <gnutls/x509.h>
#include <sys/stat.h>
#include <sys/random.h>
#include <unistd.h>

#include <ctime>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "extension_library.h"
#include "host_names.h"

namespace host {

namespace {

// The three deleters let unique_ptr free each GnuTLS handle on every way out, including a throw
// from Check halfway through.
struct CertificateDeleter {
  void operator()(gnutls_x509_crt_t certificate) const { gnutls_x509_crt_deinit(certificate); }
};
struct KeyDeleter {
  void operator()(gnutls_x509_privkey_t key) const { gnutls_x509_privkey_deinit(key); }
};
struct CredentialsDeleter {
  void operator()(gnutls_certificate_credentials_t credentials) const {
    gnutls_certificate_free_credentials(credentials);
  }
};
using Certificate = std::unique_ptr<std::remove_pointer_t<gnutls_x509_crt_t>, CertificateDeleter>;
using Key = std::unique_ptr<std::remove_pointer_t<gnutls_x509_privkey_t>, KeyDeleter>;
using Credentials = std::unique_ptr<std::remove_pointer_t<gnutls_certificate_credentials_t>, CredentialsDeleter>;

// Raises what failed when a GnuTLS call did.
void Check(int result, const char* what) {
  // GnuTLS reports errors as negative codes; zero and positive results pass.
  if (result < 0) throw std::runtime_error(std::string(what) + ": " + gnutls_strerror(result));
}

// The export call stands in the argument list and fills datum before this body runs, which works
// because datum is taken by reference. GnuTLS allocates the buffer, so it is copied and then
// released with gnutls_free.
std::string Exported(int result, gnutls_datum_t& datum, const char* what) {
  Check(result, what);
  std::string text(reinterpret_cast<const char*>(datum.data), datum.size);
  gnutls_free(datum.data);
  return text;
}

// Gives 95 characters for the 32-byte digest: 64 hex digits and 31 colons. The empty text means
// failure, which LoadTlsIdentity tests for.
std::string FingerprintOf(gnutls_x509_crt_t certificate) {
  unsigned char digest[32];
  size_t size = sizeof digest;
  if (gnutls_x509_crt_get_fingerprint(certificate, GNUTLS_DIG_SHA256, digest, &size) < 0) return "";
  static const char kHex[] = "0123456789ABCDEF";
  std::string text;
  for (size_t i = 0; i < size; ++i) {
    if (i > 0) text += ':';
    // The high four bits come first: 0xAF gives index 10, 'A', then index 15, 'F'.
    text += kHex[digest[i] >> 4];
    text += kHex[digest[i] & 15];
  }
  return text;
}

void AddAddress(gnutls_x509_crt_t certificate, const std::string& address) {
  unsigned char raw[16];
  if (inet_pton(AF_INET, address.c_str(), raw) == 1) {
    Check(gnutls_x509_crt_set_subject_alt_name(certificate, GNUTLS_SAN_IPADDRESS, raw, 4, GNUTLS_FSAN_APPEND),
          "certificate address");
  } else if (inet_pton(AF_INET6, address.c_str(), raw) == 1) {
    Check(gnutls_x509_crt_set_subject_alt_name(certificate, GNUTLS_SAN_IPADDRESS, raw, 16, GNUTLS_FSAN_APPEND),
          "certificate address");
  }
}

// Writes a new file (it must not exist) with the given mode.
void WriteNewFile(const std::string& file, const std::string& text, mode_t mode) {
  // O_EXCL makes the existence test and the creation one step, so an existing file is never
  // overwritten.
  int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) throw std::runtime_error("cannot make " + file + " (it must not exist yet)");
  // The umask can take bits from the mode given to open, so fchmod sets it exactly: under umask
  // 077, 0644 would otherwise end as 0600. A short write counts as a failure.
  bool written = fchmod(fd, mode) == 0 && write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  // close stands first in the condition so that the descriptor is released even when the write has
  // failed.
  written = close(fd) == 0 && written;
  if (!written) throw std::runtime_error("cannot write " + file);
}

bool ReadFile(const std::string& file, std::string& text) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  std::stringstream whole;
  whole << in.rdbuf();
  text = whole.str();
  return true;
}

}  // namespace

std::string MakeCertificate(const std::string& certificateFile, const std::string& keyFile,
                            const std::vector<std::string>& dnsNames, const std::vector<std::string>& ipAddresses) {
  // The first name becomes the common name below, and front() needs a list that is not empty.
  if (dnsNames.empty()) throw std::runtime_error("a certificate needs a name");
  gnutls_x509_privkey_t rawKey = nullptr;
  Check(gnutls_x509_privkey_init(&rawKey), "key");
  Key key(rawKey);
  Check(gnutls_x509_privkey_generate(key.get(), GNUTLS_PK_ECDSA, GNUTLS_CURVE_TO_BITS(GNUTLS_ECC_CURVE_SECP256R1), 0),
        "key generation");
  gnutls_x509_crt_t rawCertificate = nullptr;
  Check(gnutls_x509_crt_init(&rawCertificate), "certificate");
  Certificate certificate(rawCertificate);
  gnutls_x509_crt_t crt = certificate.get();
  Check(gnutls_x509_crt_set_version(crt, 3), "certificate version");
  unsigned char serial[16];
  if (getrandom(serial, sizeof serial, 0) != static_cast<ssize_t>(sizeof serial)) {
    throw std::runtime_error("no random bytes from the system");
  }
  // A DER integer is signed, so a set top bit would make the serial negative: 0x9C becomes 0x1C
  // here.
  serial[0] &= 0x7F;  // a positive number
  Check(gnutls_x509_crt_set_serial(crt, serial, sizeof serial), "certificate serial");
  const time_t now = std::time(nullptr);
  // Starting an hour back lets a client whose clock runs slightly behind accept the certificate at
  // once.
  Check(gnutls_x509_crt_set_activation_time(crt, now - 3600), "certificate start");
  Check(gnutls_x509_crt_set_expiration_time(crt, now + 3650L * 24 * 3600), "certificate end");
  const std::string& commonName = dnsNames.front();
  Check(gnutls_x509_crt_set_dn_by_oid(crt, GNUTLS_OID_X520_COMMON_NAME, 0, commonName.data(),
                                      static_cast<unsigned>(commonName.size())),
        "certificate name");
  // The common name is repeated here because modern clients match a host against the alternative
  // names. GNUTLS_FSAN_APPEND keeps the entries already added.
  for (const std::string& name : dnsNames) {
    Check(gnutls_x509_crt_set_subject_alt_name(crt, GNUTLS_SAN_DNSNAME, name.data(),
                                               static_cast<unsigned>(name.size()), GNUTLS_FSAN_APPEND),
          "certificate name");
  }
  for (const std::string& address : ipAddresses) AddAddress(crt, address);
  Check(gnutls_x509_crt_set_key(crt, key.get()), "certificate key");
  // 0 marks the certificate as no authority, and -1 leaves out the path length.
  Check(gnutls_x509_crt_set_basic_constraints(crt, 0, -1), "certificate constraints");
  Check(gnutls_x509_crt_set_key_usage(crt, GNUTLS_KEY_DIGITAL_SIGNATURE), "certificate key usage");
  Check(gnutls_x509_crt_set_key_purpose_oid(crt, GNUTLS_KP_TLS_WWW_SERVER, 0), "certificate purpose");
  unsigned char keyId[64];
  size_t keyIdSize = sizeof keyId;
  // The identifier is computed from the public key, so the key must already be set. keyIdSize goes
  // in as the room available and comes back as the bytes used, 20 for SHA-1.
  Check(gnutls_x509_crt_get_key_id(crt, GNUTLS_KEYID_USE_SHA1, keyId, &keyIdSize), "certificate key id");
  Check(gnutls_x509_crt_set_subject_key_id(crt, keyId, keyIdSize), "certificate key id");
  // Signing comes after every field is set, because the signature covers them all. Passing crt as
  // its own issuer makes it self-signed.
  Check(gnutls_x509_crt_sign2(crt, crt, key.get(), GNUTLS_DIG_SHA256, 0), "certificate signature");

  gnutls_datum_t datum{};
  const std::string keyPem = Exported(gnutls_x509_privkey_export2(key.get(), GNUTLS_X509_FMT_PEM, &datum), datum,
                                      "key export");
  const std::string certificatePem =
      Exported(gnutls_x509_crt_export2(crt, GNUTLS_X509_FMT_PEM, &datum), datum, "certificate export");
  WriteNewFile(keyFile, keyPem, 0600);
  WriteNewFile(certificateFile, certificatePem, 0644);
  return FingerprintOf(crt);
}

std::string MakeTerminalCertificate(const std::string& folder) {
  return MakeCertificate(folder + "/" + kCertificateFileName, folder + "/" + kKeyFileName, MachineNames(),
                         MachineAddresses());
}

std::string CertificateFingerprint(const std::string& pem) {
  gnutls_x509_crt_t raw = nullptr;
  if (gnutls_x509_crt_init(&raw) < 0) return "";
  Certificate certificate(raw);
  // The datum borrows pem's bytes without copying them; the cast is there only because the field
  // is not const, and the import just reads them.
  gnutls_datum_t datum{reinterpret_cast<unsigned char*>(const_cast<char*>(pem.data())),
                       static_cast<unsigned>(pem.size())};
  if (gnutls_x509_crt_import(raw, &datum, GNUTLS_X509_FMT_PEM) < 0) return "";
  return FingerprintOf(raw);
}

TlsIdentity LoadTlsIdentity(const std::string& certificateFile, const std::string& keyFile) {
  TlsIdentity identity;
  if (!ReadFile(certificateFile, identity.certificate)) {
    throw StartupError(kExitTls, "no certificate at " + certificateFile);
  }
  if (!ReadFile(keyFile, identity.key)) throw StartupError(kExitTls, "no key at " + keyFile);
  identity.fingerprint = CertificateFingerprint(identity.certificate);
  if (identity.fingerprint.empty()) throw StartupError(kExitTls, certificateFile + " holds no PEM certificate");
  gnutls_certificate_credentials_t raw = nullptr;
  if (gnutls_certificate_allocate_credentials(&raw) < 0) throw StartupError(kExitTls, "out of memory");
  Credentials credentials(raw);
  gnutls_datum_t certificate{reinterpret_cast<unsigned char*>(identity.certificate.data()),
                             static_cast<unsigned>(identity.certificate.size())};
  gnutls_datum_t key{reinterpret_cast<unsigned char*>(identity.key.data()),
                     static_cast<unsigned>(identity.key.size())};
  // Fails when the key does not belong to the certificate, not only when either is unreadable. The
  // credentials serve this check alone and are freed on return; the caller receives the PEM texts.
  int loaded = gnutls_certificate_set_x509_key_mem2(raw, &certificate, &key, GNUTLS_X509_FMT_PEM, nullptr, 0);
  if (loaded < 0) {
    throw StartupError(kExitTls, "the certificate " + certificateFile + " and key " + keyFile +
                                     " cannot serve: " + gnutls_strerror(loaded));
  }
  return identity;
}

}  // namespace host
