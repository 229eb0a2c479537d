#pragma once

#include <memory>

#include "transport/quic/datagram_socket.hpp"

namespace tavrel::test {

// A socket that hands every call to another, for a test's socket to change only what it watches or holds back.
class ForwardingSocket : public quic::DatagramSocket {
 public:
  explicit ForwardingSocket(std::unique_ptr<quic::DatagramSocket> inner) : inner_(std::move(inner)) {}

  quic::SocketAddress local_address() const override { return inner_->local_address(); }
  Result<std::optional<Received>> try_receive(std::span<uint8_t> buffer) override {
    return inner_->try_receive(buffer);
  }
  Task<Result<>> wait_readable() override { return inner_->wait_readable(); }
  Result<bool> try_send(ByteView datagram, const quic::SocketAddress& to) override {
    return inner_->try_send(datagram, to);
  }
  Task<Result<>> wait_writable() override { return inner_->wait_writable(); }
  void close() override { inner_->close(); }

 private:
  std::unique_ptr<quic::DatagramSocket> inner_;
};

}  // namespace tavrel::test
