// The HTTPS side of the service as an outside TLS client sees it: the openssl
// command's client against the real binary with a certificate made here.

#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <openssl/ssl.h>

#include "tests/http/testing.h"

namespace lexora::testing {
namespace {

bool HaveOpenssl() { return access("/usr/bin/openssl", X_OK) == 0; }

// Makes a TLS 1.2 connection, then asks for a new handshake on it; true when
// the server goes along.
bool Renegotiates(int port) {
  const int fd = ConnectLoopback(port);
  if (fd < 0) {
    ADD_FAILURE() << "no connection";
    return false;
  }
  timeval tv{10, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
  SSL_CTX_set_max_proto_version(ctx, TLS1_2_VERSION);
  SSL* ssl = SSL_new(ctx);
  SSL_set_fd(ssl, fd);
  bool renegotiated = false;
  if (SSL_connect(ssl) != 1) {
    ADD_FAILURE() << "no first handshake";
  } else if (SSL_renegotiate(ssl) == 1 && SSL_do_handshake(ssl) == 1) {
    // The new handshake completes only when the server answers it; a read
    // drives it on.
    const std::string get = "GET /ping HTTP/1.1\r\nHost: x\r\n\r\n";
    char buf[256];
    renegotiated = SSL_write(ssl, get.data(), static_cast<int>(get.size())) > 0 &&
                   SSL_read(ssl, buf, sizeof buf) > 0 && SSL_renegotiate_pending(ssl) == 0;
  }
  SSL_free(ssl);
  SSL_CTX_free(ctx);
  close(fd);
  return renegotiated;
}

TEST(TlsTest, OnlyModernProtocolsAndSuitesAreAccepted) {
  if (!HaveOpenssl()) GTEST_SKIP() << "openssl command not available";
  TempDir dir;
  const std::string cert = dir.File("cert.pem"), key = dir.File("key.pem");
  ASSERT_TRUE(MakeCertificate(cert, key));
  const int port = FreePort();
  Process service({LEXORA_FIXTURE_BINARY, "-host", "127.0.0.1", "-port", std::to_string(port),
                   "-log-dir", dir.path(), "-disable-stderr-log", "-ssl-cert", cert, "-ssl-key",
                   key},
                  dir.path());
  ASSERT_TRUE(WaitForPort(port, In(kStartLimit))) << service.Stderr();

  struct Row {
    std::string name;
    std::vector<std::string> args;
    std::string protocol;  // empty: the handshake must fail
  };
  // "@SECLEVEL=0" lets the client offer what its own defaults forbid, so
  // that a refusal comes from the server.
  const std::vector<Row> rows = {
      {"TLS 1.0", {"-tls1", "-cipher", "DEFAULT:@SECLEVEL=0"}, ""},
      {"TLS 1.1", {"-tls1_1", "-cipher", "DEFAULT:@SECLEVEL=0"}, ""},
      {"TLS 1.2", {"-tls1_2"}, "TLSv1.2"},
      {"TLS 1.3", {"-tls1_3"}, "TLSv1.3"},
      {"TLS 1.2 AEAD suite", {"-tls1_2", "-cipher", "ECDHE-ECDSA-AES128-GCM-SHA256"}, "TLSv1.2"},
      {"TLS 1.2 CBC with SHA-1", {"-tls1_2", "-cipher", "ECDHE-ECDSA-AES128-SHA:@SECLEVEL=0"}, ""},
      {"TLS 1.2 CBC with SHA-384", {"-tls1_2", "-cipher", "ECDHE-ECDSA-AES256-SHA384"}, ""},
      {"TLS 1.2 without forward secrecy", {"-tls1_2", "-cipher", "AES128-GCM-SHA256"}, ""},
      {"TLS 1.2 null encryption", {"-tls1_2", "-cipher", "eNULL:@SECLEVEL=0"}, ""},
  };
  for (const Row& row : rows) {
    std::vector<std::string> argv = {"/usr/bin/openssl", "s_client", "-brief", "-connect",
                                     "127.0.0.1:" + std::to_string(port)};
    argv.insert(argv.end(), row.args.begin(), row.args.end());
    const RunResult r = RunToEnd(argv, dir.path());
    const std::string said = r.out + r.err;
    if (row.protocol.empty()) {
      EXPECT_NE(r.status, 0) << row.name << ": " << said;
      EXPECT_EQ(said.find("Protocol version:"), std::string::npos) << row.name << ": " << said;
    } else {
      EXPECT_EQ(r.status, 0) << row.name << ": " << said;
      EXPECT_NE(said.find("Protocol version: " + row.protocol), std::string::npos)
          << row.name << ": " << said;
    }
  }

  // A client that asks to renegotiate a TLS 1.2 session is refused.
  EXPECT_FALSE(Renegotiates(port));

  // And the service still answers.
  EXPECT_EQ(Fetch(port, {"GET", "/ping"}, true).status, 200);
  service.Signal(SIGTERM);
  EXPECT_EQ(service.Wait(In(kStartLimit)), 0);
}

}  // namespace
}  // namespace lexora::testing
