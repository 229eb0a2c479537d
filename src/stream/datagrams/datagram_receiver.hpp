#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "common/base/bytes.hpp"
#include "common/base/thread_owner.hpp"
#include "stream/datagrams/datagram_counters.hpp"
#include "stream/datagrams/frame_assembler.hpp"
#include "stream/datagrams/host_stream_reader.hpp"
#include "stream/link/link_stats.hpp"
#include "stream/wire/audio_packet.hpp"
#include "stream/wire/host_message.hpp"

// One media connection's datagrams turned into the loop's messages: video frames rebuilt from their shards and
// handed over in frame order, and the packets of audio datagrams, earlier one first. A frame that has not completed
// once three later ones wait is skipped. Owned by one datagram task; what it shares with the session is in
// DatagramShared, LinkShared and the stream reader's newest picture time.
namespace tavrel::datagrams {

// Completed frames waiting for an earlier one, by frame id.
using WaitingFrames = std::map<uint64_t, wire::EncodedPacket>;

// Another task of the session has seen frames up to `floor` - 1: stop waiting for those.
void apply_frame_floor(uint64_t floor, std::optional<uint64_t>& highest_seen, std::optional<uint64_t>& expect,
                       WaitingFrames& waiting);

// (previous, current): the earlier packet first, so that it reaches the jitter buffer first.
std::pair<std::optional<wire::AudioPacket>, wire::AudioPacket> audio_datagram_in_order(wire::AudioDatagram datagram);

class DatagramReceiver {
 public:
  DatagramReceiver(std::shared_ptr<DatagramShared> shared, std::shared_ptr<link::LinkShared> link,
                   std::shared_ptr<const ReaderShared> stream);

  // Appends what this datagram gives the loop, in order. Nothing handed out refers into `datagram`, whose storage the
  // caller may reuse at once.
  void on_datagram(ByteView datagram, std::vector<wire::MediaHostToClient>& out);

 private:
  void on_audio(ByteView body, std::vector<wire::MediaHostToClient>& out);
  void on_shard(ByteView body, std::vector<wire::MediaHostToClient>& out);
  void note_frame_id(uint64_t frame_id);
  void publish();
  void on_frame(uint64_t frame_id, Bytes bytes, std::vector<wire::MediaHostToClient>& out);
  void skip_gap();

  std::shared_ptr<DatagramShared> shared_;
  std::shared_ptr<link::LinkShared> link_;
  std::shared_ptr<const ReaderShared> stream_;
  FrameAssembler assembler_{2};
  uint64_t refused_published_ = 0;
  std::optional<uint64_t> expect_;
  std::optional<uint64_t> highest_seen_;
  WaitingFrames waiting_;
  ThreadOwner owner_{"DatagramReceiver"};
};

}  // namespace tavrel::datagrams
