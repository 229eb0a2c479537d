#include "transport/quic/connection.hpp"

#include <asio/this_coro.hpp>

#include "transport/quic/connection_core.hpp"

namespace tavrel::quic {

// Held by every handle of a connection, streams included: when the last goes, the connection closes.
struct Liveness {
  explicit Liveness(std::weak_ptr<ConnectionCore> core) : core(std::move(core)) {}
  ~Liveness() {
    if (auto held = core.lock()) held->close(0, "");
  }
  std::weak_ptr<ConnectionCore> core;
};

SendStream::SendStream(std::shared_ptr<ConnectionCore> core, std::shared_ptr<Liveness> alive, int64_t id)
    : core_(std::move(core)), alive_(std::move(alive)), id_(id) {}
SendStream::SendStream(SendStream&&) noexcept = default;
// Taking another stream's place lets go of the one held before, as dropping it would: finished, and forgotten.
SendStream& SendStream::operator=(SendStream&& other) noexcept {
  if (this == &other) return *this;
  const SendStream old(std::move(*this));
  core_ = std::move(other.core_);
  alive_ = std::move(other.alive_);
  id_ = other.id_;
  return *this;
}

SendStream::~SendStream() {
  if (!core_) return;
  // A stream that cannot be finished any more (reset, or its connection gone) needs nothing else.
  [[maybe_unused]] const auto finished = core_->finish(id_);
  core_->drop_half(id_, true);
}

Task<Result<>> SendStream::write_all(ByteView bytes) { return core_->write(id_, bytes); }
Result<> SendStream::finish() { return core_->finish(id_); }
void SendStream::reset(uint64_t code) { core_->reset(id_, code); }
void SendStream::set_priority(int priority) { core_->set_priority(id_, priority); }
void SendStream::set_waiting_upstream(std::function<bool()> waiting) {
  core_->set_waiting_upstream(id_, std::move(waiting));
}
Task<Result<>> SendStream::flushed() { return core_->flushed(id_); }
SendProgress SendStream::progress() const { return core_->send_progress(id_); }
bool SendStream::can_deliver() const { return !core_->lost(); }

RecvStream::RecvStream(std::shared_ptr<ConnectionCore> core, std::shared_ptr<Liveness> alive, int64_t id)
    : core_(std::move(core)), alive_(std::move(alive)), id_(id) {}
RecvStream::RecvStream(RecvStream&&) noexcept = default;
RecvStream& RecvStream::operator=(RecvStream&& other) noexcept {
  if (this == &other) return *this;
  const RecvStream old(std::move(*this));
  core_ = std::move(other.core_);
  alive_ = std::move(other.alive_);
  id_ = other.id_;
  ended_ = other.ended_;
  return *this;
}

RecvStream::~RecvStream() {
  if (!core_) return;
  if (!ended_) core_->stop(id_, 0);
  core_->drop_half(id_, false);
}

Task<Result<size_t>> RecvStream::read_some(std::span<uint8_t> into) {
  CO_TRY_ASSIGN(const size_t count, co_await core_->read(id_, into));
  if (count == 0 && !into.empty()) ended_ = true;
  co_return count;
}

Task<Result<>> RecvStream::read_exact(std::span<uint8_t> into) {
  while (!into.empty()) {
    CO_TRY_ASSIGN(const size_t count, co_await read_some(into));
    if (count == 0) co_return fail("the stream ended {} bytes short", into.size());
    into = into.subspan(count);
  }
  co_return Result<>{};
}

Task<Result<Bytes>> RecvStream::read_to_end(size_t limit) {
  Bytes all;
  std::array<uint8_t, 16'384> piece;
  for (;;) {
    CO_TRY_ASSIGN(const size_t count, co_await read_some(piece));
    if (count == 0) co_return all;
    if (all.size() + count > limit) co_return fail("the stream holds more than {} bytes", limit);
    all.insert(all.end(), piece.begin(), piece.begin() + static_cast<ptrdiff_t>(count));
  }
}

void RecvStream::stop(uint64_t code) {
  core_->stop(id_, code);
  ended_ = true;
}

Connection::Connection(std::shared_ptr<ConnectionCore> core, std::shared_ptr<Liveness> alive)
    : core_(std::move(core)), alive_(alive ? std::move(alive) : std::make_shared<Liveness>(core_)) {}

Task<Result<BiStream>> Connection::open_bi() {
  CO_TRY_ASSIGN(const int64_t id, co_await core_->open_stream(true));
  co_return BiStream{SendStream(core_, alive_, id), RecvStream(core_, alive_, id)};
}

Task<Result<SendStream>> Connection::open_uni() {
  CO_TRY_ASSIGN(const int64_t id, co_await core_->open_stream(false));
  co_return SendStream(core_, alive_, id);
}

Task<Result<BiStream>> Connection::accept_bi() {
  CO_TRY_ASSIGN(const int64_t id, co_await core_->accept_stream(true));
  co_return BiStream{SendStream(core_, alive_, id), RecvStream(core_, alive_, id)};
}

Task<Result<RecvStream>> Connection::accept_uni() {
  CO_TRY_ASSIGN(const int64_t id, co_await core_->accept_stream(false));
  co_return RecvStream(core_, alive_, id);
}

Result<> Connection::send_datagram(ByteView datagram) { return core_->send_datagram(datagram); }
std::optional<Bytes> Connection::try_receive_datagram() { return core_->try_receive_datagram(); }
bool Connection::try_receive_datagram(Bytes& into) { return core_->try_receive_datagram(into); }

Task<Result<Bytes>> Connection::receive_datagram() {
  const auto core = core_;  // the wait below refers into it
  auto park = Park::create(co_await asio::this_coro::executor);
  const ParkedOn parked(core->wakes(), park);
  for (;;) {
    if (auto datagram = core_->try_receive_datagram()) co_return std::move(*datagram);
    if (core_->lost()) co_return fail(*core_->lost());
    co_await park->wait();
  }
}

size_t Connection::max_datagram_size() const { return core_->max_datagram_size(); }
bool Connection::ready() const { return core_->datagram_ready(); }
WakeList& Connection::wakes() const { return core_->wakes(); }
Task<Result<>> Connection::handshake() {
  const auto core = core_;  // the wait refers into it
  co_return co_await core->handshake();
}

void Connection::close(uint64_t code, std::string_view reason) { core_->close(code, reason); }

Task<Error> Connection::closed() {
  const auto core = core_;  // the wait below refers into it
  auto park = Park::create(co_await asio::this_coro::executor);
  const ParkedOn parked(core->wakes(), park);
  while (!core_->lost()) co_await park->wait();
  co_return *core_->lost();
}

std::optional<Error> Connection::close_reason() const { return core_->lost(); }
LinkStats Connection::stats() const { return core_->stats(); }
SocketAddress Connection::remote_address() const { return core_->remote_address(); }
std::string Connection::alpn() const { return core_->alpn(); }

}  // namespace tavrel::quic
