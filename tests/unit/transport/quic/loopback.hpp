#pragma once

#include <asio/io_context.hpp>
#include <gmock/gmock.h>

#include <optional>
#include <stdexcept>

#include "transport/async/deadline.hpp"
#include "transport/quic/endpoint.hpp"
#include "unit/transport/async/run_task.hpp"
#include "unit/transport/quic/settings_lookup.hpp"
#include "unit/transport/quic/test_certificate.hpp"
#include "unit/transport/quic/test_server.hpp"

namespace tavrel::quic {

using test::run_task;

// A server and a client endpoint on loopback, on one runtime, with the certificates to find each other.
class Loopback : public testing::Test {
 protected:
  Loopback() : server_(runtime_.get_executor(), server_identity_, {"tavrel-media/1"}, test::test_transport()) {}

  ClientConfig config(std::shared_ptr<const TransportSettings> transport = test::test_transport()) const {
    return {.alpn = alpn_list("tavrel-media/1"),
            .server_check = std::make_shared<test::ExactCertificate>(server_identity_.certificate),
            .identity = client_identity_,
            .transport = std::move(transport)};
  }

  Endpoint client(ClientConfig with) {
    auto endpoint = make_endpoint(runtime_.get_executor(), std::move(with), SocketAddress::v4({0, 0, 0, 0}, 0),
                                  test::settings_of({{"TAVREL_DSCP", "0"}}));
    EXPECT_TRUE(endpoint) << endpoint.error().chain();
    return std::move(*endpoint);
  }

  // Dials and accepts at once.
  std::pair<Connection, Connection> connect(ClientConfig with) {
    auto endpoint = client(std::move(with));
    return run([&]() -> Task<std::pair<Connection, Connection>> {
      auto dialled = co_await endpoint.connect(server_.address(), "localhost");
      if (!dialled) throw std::runtime_error(dialled.error().chain());
      auto accepted = co_await server_.accept();
      co_return std::pair{std::move(*dialled), std::move(*accepted)};
    }());
  }

  // Dials a second server, whose streams hold at most `window` bytes that it has not read, and accepts at once; the
  // client holds as many bytes unacknowledged. What the client writes to a server that reads nothing soon waits.
  std::pair<Connection, Connection> connect_to_narrow_server(uint64_t window) {
    auto server_transport = std::make_shared<TransportSettings>(*test::test_transport());
    server_transport->stream_receive_window = window;
    narrow_server_.emplace(runtime_.get_executor(), server_identity_, std::vector<std::string>{"tavrel-media/1"},
                           std::move(server_transport));
    auto client_transport = std::make_shared<TransportSettings>(*test::test_transport());
    client_transport->send_window = window;
    auto endpoint = client(config(std::move(client_transport)));
    return run([&]() -> Task<std::pair<Connection, Connection>> {
      auto dialled = co_await endpoint.connect(narrow_server_->address(), "localhost");
      if (!dialled) throw std::runtime_error(dialled.error().chain());
      auto accepted = co_await narrow_server_->accept();
      co_return std::pair{std::move(*dialled), std::move(*accepted)};
    }());
  }

  // A connection dialled through `endpoint` and accepted, with a key stream beside an upload, as an input lane sits
  // beside a file transfer.
  struct KeysBesideUpload {
    Connection client;
    Connection server;
    SendStream keys;
    SendStream upload;
  };
  Task<KeysBesideUpload> keys_beside_upload(Endpoint& endpoint) {
    auto dialled = co_await endpoint.connect(server_.address(), "localhost");
    if (!dialled) throw std::runtime_error(dialled.error().chain());
    auto accepted = co_await server_.accept();
    auto keys = co_await dialled->open_uni();
    auto upload = co_await dialled->open_uni();
    if (!keys || !upload) throw std::runtime_error("the client could not open its streams");
    keys->set_priority(10);
    upload->set_priority(-20);
    co_return KeysBesideUpload{std::move(*dialled), std::move(*accepted), std::move(*keys), std::move(*upload)};
  }

  template <class T>
  T run(Task<T> task) {
    return run_task(runtime_, within(20s, std::move(task))).value();
  }

  asio::io_context runtime_;
  crypto::ClientIdentity server_identity_ = test::make_test_certificate("localhost");
  crypto::ClientIdentity client_identity_ = test::make_test_certificate("viewer");
  test::TestServer server_;
  std::optional<test::TestServer> narrow_server_;
};

}  // namespace tavrel::quic
