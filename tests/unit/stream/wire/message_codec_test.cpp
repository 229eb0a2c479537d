#include "common/base/encoding.hpp"
#include "stream/wire/message_codec.hpp"
#include "stream/wire/message_layouts.hpp"
#include "unit/support/surroundings.hpp"

namespace tavrel::wire {
namespace {

Bytes hex(std::string_view text) {
  std::string digits;
  for (const char c : text) {
    if (c != ' ') digits += c;
  }
  return *from_hex(digits);
}

// A message the host could send, written with the same field lists: for building fixtures.
template <class T>
Bytes host_bytes(const T& message) {
  return encode(MediaHostToClient(message));
}

TEST(ClientMessage, EncodesAsTheWireHasIt) {
  const struct {
    MediaClientToHost message;
    std::string_view bytes;
  } cases[] = {
      {RequestKeyframe{}, "05000000"},
      {Leaving{}, "04000000"},
      {Echo{.token = 1}, "0a000000 0100000000000000"},
      {MaxFrameRate{}, "09000000 00"},
      {MaxFrameRate{.fps = 30}, "09000000 01 1e000000"},
      {Resize{.width = 1920, .height = 1080, .monitor = 2}, "07000000 80070000 38040000 0200"},
      {AudioOn{.on = true}, "08000000 01"},
      {FullResolution{.on = false}, "0c000000 00"},
      {ClientClipboard{.text = "abc"}, "06000000 0300000000000000 616263"},
      {Input{PointerMoved{.x = 1, .y = 2, .monitor = 3}}, "03000000 00000000 0100 0200 0300"},
      {Input{ButtonChanged{.button = OtherButton{.code = 2}, .down = true}}, "03000000 02000000 03000000 02 01"},
  };
  for (const auto& row : cases) {
    EXPECT_EQ(to_hex(encode_client_message(row.message)), to_hex(hex(row.bytes))) << row.bytes;
    EXPECT_EQ(encoded_len<MediaClientToHost>(row.message), hex(row.bytes).size()) << row.bytes;
  }
}

TEST(ClientMessage, SizesOfTheLargerMessages) {
  const LinkReport bare;
  LinkReport full;
  full.arrival_skew_ms = -3;
  full.datagram_bursts = BurstReport{};
  const AudioPacket audio{.data = SharedBytes(Bytes(10, 7))};
  const struct {
    MediaClientToHost message;
    size_t size;
  } cases[] = {
      {Hello{.build = "", .session = "", .media_token = "", .max_fps = std::nullopt}, 62},
      {bare, 39},
      {full, 59},
      {ClientAudio{audio}, 37 + 10},
  };
  for (const auto& row : cases) {
    EXPECT_EQ(encode_client_message(row.message).size(), row.size) << row.message.index();
  }
}

TEST(ClientMessage, HelloBeginsWithTheVersionAndCarriesItsCandidatesAndNatType) {
  Hello hello{.build = "b", .session = "s", .media_token = "t", .max_fps = std::nullopt};
  hello.candidates = {{netinfo::CandidateKind::ServerReflexive, quic::SocketAddress::v4({192, 0, 2, 1}, 5000)}};
  hello.nat_type = nat::NatType::AddressChanges;
  const Bytes bytes = encode_client_message(hello);
  EXPECT_EQ(to_hex(ByteView(bytes).first(6)), "000000000500");
  // 62 bytes bare, the three one-letter texts, a 14-byte IPv4 candidate and a present NAT type of 4 bytes.
  EXPECT_EQ(bytes.size(), 62u + 3 + 14 + 4);
  EXPECT_NE(to_hex(bytes).find("01000000"
                               "00000000"
                               "c0000201"
                               "8813"),
            std::string::npos);
  EXPECT_NE(to_hex(bytes).find("0102000000"), std::string::npos);  // the NAT type's index is 2
}

TEST(LaneMessages, InputAloneAndClipboardUpdates) {
  const struct {
    InputEvent event;
    size_t size;
  } sizes[] = {
      {PointerMoved{}, 10},
      {PointerDelta{}, 12},
      {Wheel{}, 12},
      {ButtonChanged{}, 9},
      {ButtonChanged{.button = OtherButton{1}}, 10},
      {Key{}, 9},
      {CtrlAltDel{}, 4},
      {TextInput{.bytes = Bytes(3)}, 17},
      {Pen{}, 18},
      {Pen{.pressure = 1, .tilt = std::pair<int8_t, int8_t>{-90, 90}, .rotation = 359}, 24},
  };
  for (const auto& row : sizes) EXPECT_EQ(encode_lane_message(row.event).size(), row.size) << row.event.index();
  EXPECT_EQ(to_hex(encode_lane_message(Key{.code = 0xE01D, .down = true})), "040000001de0000001");

  const ClipboardWire update{.form = PayloadForm::Zstd, .bytes = {1, 2, 3}};
  const Bytes body = encode_clipboard_update(update);
  EXPECT_EQ(body.size(), 12u + 3);
  EXPECT_EQ(decode_clipboard_update(body), update);
}

TEST(HostMessage, DecodesEveryVariant) {
  Accepted accepted{.build = "vesk/0123456789ab/1",
                    .datagram_audio = true,
                    .clipboard = ClipboardDirection::Both,
                    .folder = FolderAccess::ReadWrite};
  accepted.monitors = {{.monitor_id = 1, .width = 1280, .height = 1024, .origin_x = 1920, .origin_y = -200}};
  accepted.candidates = {{netinfo::CandidateKind::Host, quic::SocketAddress::v6({0x20, 0x01, 0x0d, 0xb8}, 443, 9)}};
  const auto message = decode_host_message(SharedBytes(host_bytes(accepted)));
  ASSERT_TRUE(message) << message.error().chain();
  const auto& got = std::get<Accepted>(*message);
  EXPECT_EQ(got.build, accepted.build);
  EXPECT_TRUE(got.datagram_audio);
  EXPECT_EQ(got.clipboard, ClipboardDirection::Both);
  EXPECT_EQ(got.folder, FolderAccess::ReadWrite);
  EXPECT_EQ(got.monitors, accepted.monitors);
  ASSERT_EQ(got.candidates.size(), 1u);
  EXPECT_EQ(got.candidates[0].addr.scope_id, 0u);  // only address and port cross
  EXPECT_EQ(got.candidates[0].addr.port, 443);

  // Trailing bytes after a whole message are ignored.
  Bytes reply = hex("06000000 2a00000000000000 ffff");
  EXPECT_EQ(std::get<EchoReply>(*decode_host_message(SharedBytes(reply))).token, 42u);
  EXPECT_EQ(decode_host_message(SharedBytes(hex("05000000")))->index(), 5u);
  EXPECT_EQ(std::get<HostError>(*decode_host_message(SharedBytes(hex("04000000 0400000000000000 62757379")))).text,
            "busy");
  const auto state = decode_host_message(SharedBytes(hex("08000000 0700000000000000 0a00 1400 01")));
  EXPECT_EQ(std::get<CursorState>(*state).y, 20);
  EXPECT_TRUE(std::get<CursorEmbedded>(*decode_host_message(SharedBytes(hex("09000000 01")))).embedded);
}

TEST(HostMessage, APacketsPictureIsAViewIntoTheFrame) {
  const EncodedPacket sent{.pts_ms = 7,
                           .keyframe = true,
                           .rung = 2,
                           .codec = VideoCodec::Vp8,
                           .width = 64,
                           .height = 48,
                           .timings = {1, 2, 3},
                           .data = SharedBytes(Bytes{9, 8, 7}),
                           .monitor_id = 1};
  const SharedBytes frame(host_bytes(sent));
  const auto message = decode_host_message(frame);
  ASSERT_TRUE(message) << message.error().chain();
  const auto& packet = std::get<EncodedPacket>(*message);
  EXPECT_EQ(packet.pts_ms, 7u);
  EXPECT_TRUE(packet.keyframe);
  EXPECT_EQ(packet.codec, VideoCodec::Vp8);
  EXPECT_EQ(packet.timings, sent.timings);
  EXPECT_EQ(packet.monitor_id, 1);
  EXPECT_EQ(to_bytes(packet.data.view()), (Bytes{9, 8, 7}));
  EXPECT_GE(packet.data.data(), frame.data());
  EXPECT_LT(packet.data.data(), frame.data() + frame.size());

  const AudioDatagram datagram{.current = {.seq = 2, .data = SharedBytes(Bytes{1})}};
  const Bytes body = encode(datagram);
  EXPECT_EQ(body.back(), 0);  // no previous packet
  EXPECT_EQ(decode_audio_datagram(SharedBytes(body))->current.seq, 2u);
  EXPECT_EQ(decode_video_packet(SharedBytes(encode(sent)))->rung, 2u);
}

TEST(HostMessage, RefusesWhatIsMalformed) {
  Bytes packet = host_bytes(EncodedPacket{.codec = VideoCodec::Vp8});
  packet[4 + 8 + 1 + 8] = 7;  // the codec's index
  Bytes shape = host_bytes(CursorShape{});
  shape.resize(shape.size() - 8);
  shape.insert(shape.end(), {0, 0, 0, 0, 0, 1, 0, 0});  // 2^40 bytes announced, none there

  const struct {
    Bytes body;
    std::string_view error;
  } cases[] = {
      {hex("0b000000"), "invalid value: integer 11, expected variant index 0 <= i < 11"},
      {packet, "invalid value: integer 7, expected variant index 0 <= i < 7"},
      {hex("06000000 0102030405"), "io error: unexpected end of file"},
      {hex("09000000 02"), "invalid u8 while decoding bool, expected 0 or 1, found 2"},
      {hex("08000000 0700000000000000 0a00 1400 02"), "invalid u8 while decoding bool, expected 0 or 1, found 2"},
      {hex("00000000 0000000000000000 0000020000"),
       "invalid u8 while decoding bool, expected 0 or 1, found 2"},  // chroma_444
      {hex("00000000 0000000000000000 0000000000 04000000"),
       "invalid value: integer 4, expected variant index 0 <= i < 4"},
      {hex("00000000 0000000000000000 0000000000 03000000 03000000"),
       "invalid value: integer 3, expected variant index 0 <= i < 3"},
      {shape, "io error: unexpected end of file"},
      {hex("03000000 0000000000000000 0000000000000000 02000000"),
       "invalid value: integer 2, expected variant index 0 <= i < 2"},
      {hex("01000000 0200000000000000 fffe"), "string is not valid utf8: invalid UTF-8 from byte 0"},
      {hex(""), "io error: unexpected end of file"},
  };
  for (const auto& row : cases) {
    EXPECT_EQ(test::outcome(decode_host_message(SharedBytes(row.body))), row.error) << to_hex(row.body);
  }
  EXPECT_EQ(decode<Agreement>(WireReader(hex("01000000"))), Agreement::No);
  EXPECT_EQ(test::outcome(decode<Agreement>(WireReader(hex("02000000")))),
            "invalid value: integer 2, expected variant index 0 <= i < 2");
  EXPECT_EQ(test::outcome(decode<Agreement>(WireReader(hex("010000")))), "io error: unexpected end of file");

  // A monitor cut after its 21st byte.
  Bytes monitors = host_bytes(Accepted{.monitors = {MonitorInfo{}}});
  monitors.resize(monitors.size() - 8 - 1);
  EXPECT_EQ(test::outcome(decode_host_message(SharedBytes(monitors))), "io error: unexpected end of file");
}

TEST(HostMessage, AHugeCountReservesAtMostAMebibyte) {
  // 2^32 candidates announced and 4 MiB of bytes behind the count, none of them a candidate's kind.
  Bytes body;
  append_le<uint64_t>(body, uint64_t{1} << 32);
  body.resize(body.size() + (4u << 20), 0xff);
  std::vector<netinfo::Candidate> candidates;
  WireReader in{ByteView(body)};
  EXPECT_EQ(test::outcome(get(in, candidates)), "invalid value: integer 4294967295, expected variant index 0 <= i < 3");
  EXPECT_LE(candidates.capacity() * sizeof(netinfo::Candidate), size_t{1} << 20);
}

}  // namespace
}  // namespace tavrel::wire
