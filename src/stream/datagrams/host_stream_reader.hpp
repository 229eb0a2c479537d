#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "stream/wire/host_message.hpp"
#include "transport/async/channel.hpp"
#include "transport/async/task.hpp"
#include "transport/quic/connection.hpp"

// Reads the host's messages off a media stream and hands them to the session loop, until the stream ends, fails or
// carries something that does not decode. The loop learns of that end when the channel closes: the reader holds
// its sender, so nothing else may keep the channel open past the stream's end.
namespace tavrel::datagrams {

struct ReaderShared {
  std::atomic<uint64_t> stream_pts_ms = 0;  // the newest picture time that came over a stream
  std::atomic<uint64_t> messages_seen = 0;
};

Task<void> host_stream_reader(quic::RecvStream stream, std::shared_ptr<ReaderShared> shared,
                              Sender<wire::MediaHostToClient> messages);

}  // namespace tavrel::datagrams
