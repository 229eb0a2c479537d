#pragma once

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <asio/use_future.hpp>

#include <future>
#include <memory>
#include <optional>
#include <string_view>
#include <thread>

#include "common/base/panic.hpp"
#include "transport/quic/endpoint.hpp"
#include "unit/transport/quic/settings_lookup.hpp"
#include "unit/transport/quic/test_certificate.hpp"
#include "unit/transport/quic/test_server.hpp"

namespace tavrel::bench {

inline constexpr std::string_view kAlpn = "tavrel-media/1";

// A viewer's connection to the transport's test server on loopback, each end on a runtime and thread of its own;
// every task of an end runs on its runtime. It lives until the process ends: the tasks left on both ends hold each
// other, and unwinding them is no part of what a bench measures, so a program ends with std::_Exit.
class LoopbackLink {
 public:
  explicit LoopbackLink(std::shared_ptr<const quic::TransportSettings> host_transport) {
    auto identity = test::make_test_certificate("localhost");
    server_.emplace(host_runtime_.get_executor(), identity, std::vector<std::string>{std::string(kAlpn)},
                    std::move(host_transport));
    auto endpoint =
        quic::make_endpoint(viewer_runtime_.get_executor(),
                            {.alpn = quic::alpn_list(kAlpn),
                             .server_check = std::make_shared<test::ExactCertificate>(identity.certificate),
                             .identity = test::make_test_certificate("viewer"),
                             .transport = test::test_transport("bbr", 60s)},
                            quic::SocketAddress::v4({127, 0, 0, 1}, 0), test::settings_of({{"TAVREL_DSCP", "0"}}));
    ensure(endpoint.has_value(), "the client endpoint opens");
    endpoint_.emplace(std::move(*endpoint));
    std::promise<void> accepted;
    std::promise<void> dialled;
    asio::co_spawn(host_runtime_, accept(accepted), asio::detached);
    asio::co_spawn(viewer_runtime_, dial(dialled), asio::detached);
    host_thread_ = std::jthread([this] { host_runtime_.run(); });
    viewer_thread_ = std::jthread([this] { viewer_runtime_.run(); });
    accepted.get_future().wait();
    dialled.get_future().wait();
  }

  // Runs `task` to its end on the viewer's runtime.
  template <class T>
  T on_viewer(Task<T> task) {
    return asio::co_spawn(viewer_runtime_, std::move(task), asio::use_future).get();
  }
  Executor viewer_executor() { return viewer_runtime_.get_executor(); }
  Executor host_executor() { return host_runtime_.get_executor(); }

  quic::Connection viewer() const { return *viewer_; }
  quic::Connection host() const { return *host_; }

 private:
  Task<void> accept(std::promise<void>& done) {
    auto accepted = co_await server_->accept();
    ensure(accepted.has_value(), "the server accepts the viewer");
    host_.emplace(std::move(*accepted));
    done.set_value();
  }
  Task<void> dial(std::promise<void>& done) {
    auto connection = co_await endpoint_->connect(server_->address(), "localhost");
    ensure(connection.has_value(), "the viewer connects");
    viewer_.emplace(std::move(*connection));
    done.set_value();
  }

  asio::io_context host_runtime_;
  asio::io_context viewer_runtime_;
  std::optional<test::TestServer> server_;
  std::optional<quic::Endpoint> endpoint_;
  std::optional<quic::Connection> host_;
  std::optional<quic::Connection> viewer_;
  std::jthread host_thread_;
  std::jthread viewer_thread_;
};

}  // namespace tavrel::bench
