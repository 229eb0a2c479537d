#include <asio/experimental/awaitable_operators.hpp>

#include "stream/lanes/clipboard_lane.hpp"
#include "stream/lanes/lanes.hpp"
#include "stream/lanes/typing_lane.hpp"
#include "stream/wire/message_codec.hpp"
#include "stream/wire/payload_codec.hpp"
#include "transport/async/deadline.hpp"
#include "transport/quic/framing.hpp"
#include "unit/support/surroundings.hpp"
#include "unit/transport/quic/loopback.hpp"

// MinGW's GCC 14 at -O2 pairs Asio's coroutine-frame allocation, which falls back to the global operator new, with
// the frame's own operator delete, and calls it a mismatch; the two match by Asio's design.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace tavrel::lanes {
namespace {

using namespace asio::experimental::awaitable_operators;

// A clipboard in memory that counts its reads.
struct MemoryClipboard : ClipboardBackend {
  std::optional<std::string> read_text() override {
    ++reads;
    return text;
  }
  void write_text(std::string_view written) override { text = std::string(written); }
  std::optional<std::string> text;
  int reads = 0;
};

constexpr Instant kT0{1000s};

// A viewer window that has had the keyboard since kT0.
std::shared_ptr<KeyboardFocus> focused() {
  auto focus = std::make_shared<KeyboardFocus>();
  focus->set(true, kT0);
  return focus;
}

TEST(ClipboardWatcher, FoldsSendsOnceAndNeverEchoesTheHost) {
  auto local = std::make_shared<MemoryClipboard>();
  ClipboardWatcher watcher(local, ClipboardDirection::Both, focused());
  local->text = "a\r\nb";
  EXPECT_EQ(watcher.poll(kT0), "a\nb");
  EXPECT_EQ(watcher.poll(kT0), std::nullopt);  // unchanged

  EXPECT_EQ(watcher.apply("x\ny", kT0), ApplyOutcome::Done);
  EXPECT_EQ(local->text, "x\r\ny");
  EXPECT_EQ(watcher.poll(kT0), std::nullopt);
  // A host text that already has CR LF comes back from the clipboard folded; it was remembered folded.
  EXPECT_EQ(watcher.apply("p\r\nq", kT0), ApplyOutcome::Done);
  EXPECT_EQ(local->text, "p\r\nq");
  EXPECT_EQ(watcher.poll(kT0), std::nullopt);

  local->text = std::string(kClipboardTextMax, 'z');
  EXPECT_EQ(watcher.poll(kT0)->size(), kClipboardTextMax);
  local->text = std::string(kClipboardTextMax + 1, 'w');
  EXPECT_EQ(watcher.poll(kT0), std::nullopt);
  EXPECT_EQ(watcher.apply(*local->text, kT0), ApplyOutcome::TooLarge);
}

TEST(ClipboardWatcher, HoldsToItsDirectionAndTheFocus) {
  const auto focus = focused();
  auto local = std::make_shared<MemoryClipboard>();
  local->text = "mine";
  ClipboardWatcher to_viewer(local, ClipboardDirection::HostToClient, focus);
  EXPECT_EQ(to_viewer.poll(kT0), std::nullopt);
  ClipboardWatcher to_host(local, ClipboardDirection::ClientToHost, focus);
  EXPECT_EQ(to_host.apply("theirs", kT0), ApplyOutcome::DirectionRefused);
  EXPECT_EQ(local->text, "mine");
  EXPECT_EQ(refusal_reason(ApplyOutcome::DirectionRefused), "clipboard direction not permitted");

  focus->set(false, kT0);
  const int reads = local->reads;
  EXPECT_EQ(to_host.poll(kT0), std::nullopt);
  EXPECT_EQ(local->reads, reads);  // not even read
  focus->set(true, kT0);
  EXPECT_EQ(to_host.poll(kT0), "mine");
}

// The host writes this computer's clipboard while the person works in the session, or just after they leave it
// (copied there, now pasting here); otherwise its newest text waits until a viewer window has the keyboard again.
TEST(ClipboardWatcher, HostUpdatesWaitForTheKeyboardAndOnlyTheNewestLands) {
  auto focus = focused();
  test::CapturedLog log;
  auto local = std::make_shared<MemoryClipboard>();
  local->text = "typed here";
  auto watcher = std::make_unique<ClipboardWatcher>(local, ClipboardDirection::HostToClient, focus);

  EXPECT_EQ(watcher->apply("while focused", kT0), ApplyOutcome::Done);
  EXPECT_EQ(local->text, "while focused");
  focus->set(false, kT0 + 1s);
  focus->set(false, kT0 + 1500ms);  // still away: the moment it left stands
  EXPECT_EQ(watcher->apply("2 s after", kT0 + 3s), ApplyOutcome::Done);
  EXPECT_EQ(local->text, "2 s after");

  local->text = "copied in a local program";
  EXPECT_EQ(watcher->apply("first while away", kT0 + 11s), ApplyOutcome::Held);
  EXPECT_EQ(watcher->apply("second while away", kT0 + 12s), ApplyOutcome::Held);
  EXPECT_EQ(watcher->poll(kT0 + 13s), std::nullopt);
  EXPECT_EQ(local->text, "copied in a local program");
  EXPECT_EQ(log.count("clipboard: holding the host's update until a Tavrel window has the keyboard"), 1u);
  EXPECT_EQ(log.text().find("away"), std::string::npos) << log.text();  // no content in the log

  focus->set(true, kT0 + 20s);
  EXPECT_EQ(watcher->poll(kT0 + 20s), std::nullopt);
  EXPECT_EQ(local->text, "second while away");
  EXPECT_EQ(watcher->poll(kT0 + 21s), std::nullopt);  // applied once, and not sent back

  // Before any window has said it has the keyboard, nobody is known to be in the session.
  focus = std::make_shared<KeyboardFocus>();
  watcher = std::make_unique<ClipboardWatcher>(local, ClipboardDirection::HostToClient, focus);
  EXPECT_EQ(watcher->apply("before any window", kT0 + 30s), ApplyOutcome::Held);
  EXPECT_EQ(local->text, "second while away");
  focus->set(true, kT0 + 31s);
  EXPECT_EQ(watcher->poll(kT0 + 31s), std::nullopt);
  EXPECT_EQ(local->text, "before any window");
  EXPECT_EQ(log.count("clipboard: holding the host's update until a Tavrel window has the keyboard"), 2u);

  // A window whose first report is that it lacks the keyboard never had it, so no grace begins.
  focus = std::make_shared<KeyboardFocus>();
  watcher = std::make_unique<ClipboardWatcher>(local, ClipboardDirection::HostToClient, focus);
  focus->set(false, kT0 + 40s);
  EXPECT_EQ(watcher->apply("as the first window comes up behind another", kT0 + 40s + 1ms), ApplyOutcome::Held);
  EXPECT_EQ(local->text, "before any window");
}

TEST(ClipboardWire, ShortGoesRawLongCompressedBombsAndBadTextRefused) {
  EXPECT_EQ(clipboard_wire_from_text(std::string(100, 'a')).form, wire::PayloadForm::Raw);
  const auto long_text = clipboard_wire_from_text(std::string(10'000, 'a'));
  EXPECT_EQ(long_text.form, wire::PayloadForm::Zstd);
  EXPECT_EQ(clipboard_text_from_wire(long_text), std::string(10'000, 'a'));

  const auto bomb = wire::encode_payload(Bytes(kClipboardTextMax + 1, 'b'));
  EXPECT_FALSE(clipboard_text_from_wire(bomb));
  EXPECT_FALSE(clipboard_text_from_wire({.form = wire::PayloadForm::Raw, .bytes = {0xC3, 0x28}}));
}

class Lanes : public quic::Loopback {
 protected:
  Lanes() { std::tie(client_, host_) = connect(config()); }

  // The host's end of the viewer's next lane, past its tag.
  Task<quic::BiStream> accept_lane(uint8_t tag) {
    auto lane = co_await host_->accept_bi();
    uint8_t read_tag = 0;
    EXPECT_TRUE(co_await lane->recv.read_exact({&read_tag, 1}));
    EXPECT_EQ(read_tag, tag);
    co_return std::move(*lane);
  }

  std::optional<quic::Connection> client_;
  std::optional<quic::Connection> host_;
};

Task<std::optional<std::string>> next_update(quic::RecvStream& recv) {
  auto body = co_await quic::read_frame(recv, kClipboardFrameMax);
  if (!body) co_return std::nullopt;
  auto update = wire::decode_clipboard_update(*body);
  co_return clipboard_text_from_wire(*update).value();
}

Task<void> send_update(quic::SendStream& send, wire::ClipboardWire update) {
  EXPECT_TRUE(co_await quic::send_frame(send, wire::encode_clipboard_update(update)));
}

TEST_F(Lanes, ClipboardLaneBothWaysRefusalsKeepItOpenAndRetiringStopsSending) {
  test::CapturedLog log;
  auto local = std::make_shared<MemoryClipboard>();
  local->text = "from the viewer";
  auto watcher =
      std::make_shared<Shared<ClipboardWatcher>>(ClipboardWatcher(local, ClipboardDirection::Both, focused()));
  auto [retire, retire_in] = make_channel<std::monostate>(1);
  std::optional<Sender<std::monostate>> retire_out(std::move(retire));
  uint64_t sent = 0;
  run([&]() -> Task<int> {
    auto viewer_side = [&]() -> Task<void> {
      auto lane = co_await open_lane(*client_, LaneTag::Clipboard);
      sent = co_await clipboard_lane(std::move(*lane), watcher, std::move(retire_in));
    };
    auto host_side = [&]() -> Task<void> {
      auto lane = co_await accept_lane(1);
      EXPECT_EQ(co_await next_update(lane.recv), "from the viewer");
      co_await send_update(lane.send, wire::encode_payload(Bytes(kClipboardTextMax + 1, 'b')));  // a bomb
      co_await send_update(lane.send, clipboard_wire_from_text("x\ny"));
      co_await sleep_for(400ms);  // two polls: the host's text is not sent back
      EXPECT_EQ(local->text, "x\r\ny");
      retire_out.reset();
      co_await sleep_for(100ms);
      local->text = "after retiring";
      co_await sleep_for(400ms);
      co_await send_update(lane.send, clipboard_wire_from_text("still applied"));
      EXPECT_EQ(co_await next_update(lane.recv), std::nullopt);  // the viewer finished its half, sending nothing
      std::ignore = lane.send.finish();
    };
    co_await (viewer_side() && host_side());
    co_return 0;
  }());
  EXPECT_EQ(sent, 1u);
  EXPECT_EQ(local->text, "still applied");
  EXPECT_EQ(log.count("clipboard: refused an update that would not decode within the size limit"), 1u) << log.text();
}

TEST_F(Lanes, AClipboardFrameOverTheLimitEndsTheLane) {
  auto watcher = std::make_shared<Shared<ClipboardWatcher>>(
      ClipboardWatcher(std::make_shared<MemoryClipboard>(), ClipboardDirection::Both, nullptr));
  auto [retire, retire_in] = make_channel<std::monostate>(1);
  const bool ended = run([&]() -> Task<bool> {
    auto viewer_side = [&]() -> Task<bool> {
      auto lane = co_await open_lane(*client_, LaneTag::Clipboard);
      co_return (co_await within(5s, clipboard_lane(std::move(*lane), watcher, std::move(retire_in)))).has_value();
    };
    auto host_side = [&]() -> Task<void> {
      auto lane = co_await accept_lane(1);
      Bytes length;
      append_be<uint32_t>(length, 3'000'000);
      EXPECT_TRUE(co_await lane.send.write_all(length));
      co_await sleep_for(1s);
    };
    co_return co_await (viewer_side() && host_side());
  }());
  EXPECT_TRUE(ended);
}

Bytes typed_reply(uint32_t variant, uint32_t typed, std::string_view reason = {}) {
  Bytes body;
  quic::CompactWriter writer(body);
  writer.u32(variant);
  writer.u32(typed);
  if (variant == 1) writer.text(reason);
  return body;
}

TEST_F(Lanes, TypingRepliesBecomeTheCountOrTheHostsReason) {
  struct Row {
    Bytes reply;
    std::string expected;  // the count, or the error's text
  };
  const Row rows[] = {
      {typed_reply(0, 12), "12"},
      {typed_reply(1, 0, "no field has the focus"), "the host typed nothing: no field has the focus"},
      {typed_reply(1, 5, "a key is held"), "the host typed only the first 5 characters: a key is held"},
      {Bytes(5000, 0), "the host did not answer ("},
  };
  for (const Row& row : rows) {
    std::string text;
    run([&]() -> Task<int> {
      auto viewer_side = [&]() -> Task<void> {
        auto typed = co_await await_type_reply("hello", *client_);
        text = typed ? std::to_string(*typed) : typed.error().chain();
      };
      auto host_side = [&]() -> Task<void> {
        auto lane = co_await accept_lane(7);
        auto request = co_await quic::read_frame(lane.recv, 4096);
        EXPECT_EQ(text_of(*request).substr(8), "hello");
        EXPECT_TRUE(co_await quic::send_frame(lane.send, row.reply));
        std::ignore = lane.send.finish();
      };
      co_await (viewer_side() && host_side());
      co_return 0;
    }());
    EXPECT_TRUE(text.starts_with(row.expected)) << text;
  }
}

}  // namespace
}  // namespace tavrel::lanes
