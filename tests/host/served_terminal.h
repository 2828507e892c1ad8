// A demo terminal served by a real ConsoleServer on a free loopback port,
// for the host's tests over the network; removed with the object.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "console_server.h"
#include "http_client.h"

std::string TempFolder();
std::string ReadWhole(const std::string& file);
// The value of name=... in the probe extension's report, "<absent>" without it.
std::string Field(const std::string& report, const std::string& name);

class ServedTerminal {
 public:
  // adjust may change the options before the server starts (TLS, limits ...).
  // Failed logins do not block an address unless adjust sets a rule of its
  // own, so that tests of other things may log in wrongly.
  explicit ServedTerminal(const std::string& library, const std::function<void(host::ServerOptions&)>& adjust = {});
  ~ServedTerminal();

  // A GET or a request as given, logged in as the demo user.
  HttpResponse Get(const std::string& target, const std::string& from = "127.0.0.1") const;
  HttpResponse Send(const HttpRequest& request, const std::string& from = "127.0.0.1") const;
  // The calls that reached the probe extension so far, those that asked
  // this not counted.
  int ProbeCalls() const;

  Peer peer(const std::string& from = "127.0.0.1") const;
  int port() const { return server_->port(); }
  // Stops the server as SIGTERM does, before the object goes.
  void StopServer() { server_.reset(); }
  const host::ConsoleServer& server() const { return *server_; }
  const std::string& folder() const { return folder_; }
  std::string authFile() const;
  const std::string& password() const { return password_; }

 private:
  std::string base_;
  std::string folder_;
  std::string password_;
  std::unique_ptr<host::ExtensionLibrary> extension_;
  std::unique_ptr<host::ConsoleServer> server_;
  mutable int asks_ = 0;
};
