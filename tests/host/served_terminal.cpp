/*
 * Sets up a demo terminal in a temporary folder, loads the extension library found there and
 * serves it on a loopback port that the system picks. Requests go through Send, which logs in as
 * the demo user and uses TLS just when the server does. Teardown goes backwards: server, library,
 * folder.
 */
#include "served_terminal.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "demo_terminal.h"
#include "tls_certificate.h"

namespace fs = std::filesystem;

std::string TempFolder() {
  std::string pattern = (fs::temp_directory_path() / "panelo-host-XXXXXX").string();
  // mkdtemp fills in the X's in place, so the pattern itself becomes the folder's name.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  return pattern;
}

std::string ReadWhole(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string Field(const std::string& report, const std::string& name) {
  size_t at = report.find(name + "=");
  if (at == std::string::npos) return "<absent>";
  at += name.size() + 1;
  // On a last line without a newline, find gives npos and substr takes the rest.
  return report.substr(at, report.find('\n', at) - at);
}

ServedTerminal::ServedTerminal(const std::string& library, const std::function<void(host::ServerOptions&)>& adjust)
    : base_(TempFolder()), folder_(base_ + "/terminal") {
  password_ = host::MakeDemoTerminal(folder_, library);
  host::MakeTerminalCertificate(folder_);
  extension_ = std::make_unique<host::ExtensionLibrary>(folder_ + "/" + host::kLibraryFileName);
  host::ServerOptions options;
  options.listen = "127.0.0.1:0";
  options.terminal = folder_;
  options.authFile = authFile();
  options.resources = PANELO_SOURCE_DIR;
  options.limits.throttle.failures = 1000;
  // Runs after the defaults above, so that its own settings win.
  if (adjust) adjust(options);
  server_ = std::make_unique<host::ConsoleServer>(options, *extension_);
}

ServedTerminal::~ServedTerminal() {
  // The server works with a reference to the extension, so it goes first; after StopServer this
  // does nothing.
  server_.reset();
  extension_.reset();
  std::error_code ignored;
  fs::remove_all(base_, ignored);
}

Peer ServedTerminal::peer(const std::string& from) const {
  Peer peer;
  peer.port = port();
  peer.tls = server_->tls();
  peer.from = from;
  return peer;
}

std::string ServedTerminal::authFile() const { return folder_ + "/" + host::kPasswordFileName; }

HttpResponse ServedTerminal::Get(const std::string& target, const std::string& from) const {
  HttpRequest request;
  request.target = target;
  return Send(request, from);
}

HttpResponse ServedTerminal::Send(const HttpRequest& request, const std::string& from) const {
  return Fetch(peer(from), request, host::kDemoUser, password_);
}

int ServedTerminal::ProbeCalls() const {
  const int reported = std::stoi(Field(Get("/QVPanelo").body, "calls"));
  // Asking is a call too: after 3 page requests the first ask reads 4 and returns 3, the second
  // reads 5 and again returns 3.
  return reported - ++asks_;
}
