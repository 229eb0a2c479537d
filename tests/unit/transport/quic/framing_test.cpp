#include <gmock/gmock.h>

#include "common/base/json.hpp"
#include "transport/quic/framing.hpp"
#include "unit/support/surroundings.hpp"
#include "unit/transport/quic/loopback.hpp"

namespace tavrel::quic {
namespace {

struct Greeting {
  std::string name;
  static json::Record<Greeting> json_record() { return {"struct Greeting", {json::required("name", &Greeting::name)}}; }
};

class Framing : public Loopback {
 protected:
  Framing() { std::tie(client_, server_side_) = connect(config()); }

  // Sends the bytes as they are on a fresh stream, and reads what the reader makes of them at the other end.
  template <class T>
  T across(Bytes raw, std::function<Task<T>(RecvStream&)> reader) {
    return run([&]() -> Task<T> {
      auto out = co_await client_->open_uni();
      EXPECT_TRUE(co_await out->write_all(raw));
      EXPECT_TRUE(out->finish());
      auto in = co_await server_side_->accept_uni();
      co_return co_await reader(*in);
    }());
  }

  static Bytes frame_of(uint32_t length, size_t body) {
    Bytes raw;
    append_be(raw, length);
    raw.resize(4 + body, 'x');
    return raw;
  }

  std::optional<Connection> client_;
  std::optional<Connection> server_side_;
};

TEST_F(Framing, AFrameUpToItsReadersMaximumIsRead) {
  const struct {
    uint32_t length;
    size_t body;
    bool control;
    std::string error;
  } rows[] = {
      {MAX_FRAME_LEN, MAX_FRAME_LEN, true, ""},
      {MAX_FRAME_LEN + 1, 0, true, "frame too large: 1048577 bytes"},
      {MAX_FRAME_LEN, 10, true, "the stream ended 1048566 bytes short"},
      {64, 64, false, ""},
      {65, 0, false, "media frame too large: 65 bytes (max 64)"},
      {0, 0, false, ""},
  };
  for (const auto& row : rows) {
    const auto body = across<Result<Bytes>>(frame_of(row.length, row.body), [&](RecvStream& in) {
      return row.control ? read_control_frame(in) : read_frame(in, 64);
    });
    EXPECT_EQ(test::outcome(body), row.error.empty() ? "ok" : row.error) << row.length;
    if (body) {
      EXPECT_EQ(body->size(), row.length);
    }
  }
}

TEST_F(Framing, AStreamThatEndsInTheHeaderIsAReadError) {
  const auto body = across<Result<Bytes>>(Bytes{0, 0}, [](RecvStream& in) { return read_frame(in, 64); });
  ASSERT_FALSE(body);
  EXPECT_THAT(body.error().chain(), testing::Not(testing::HasSubstr("too large")));
}

TEST_F(Framing, AControlFrameCarriesOneJsonValueWhole) {
  const auto greeting = across<Result<Greeting>>(*control_frame(json::to_text(Greeting{.name = "viewer"})),
                                                 [](RecvStream& in) -> Task<Result<Greeting>> {
                                                   CO_TRY_ASSIGN(const Bytes body, co_await read_control_frame(in));
                                                   co_return json::parse<Greeting>(text_of(body));
                                                 });
  ASSERT_TRUE(greeting) << greeting.error().chain();
  EXPECT_EQ(greeting->name, "viewer");

  const auto too_large = control_frame(std::string(MAX_FRAME_LEN + 1, ' '));
  ASSERT_FALSE(too_large);
  EXPECT_EQ(too_large.error().message(), "frame length 1048577 exceeds MAX_FRAME_LEN");
  EXPECT_EQ(too_large.error().find<FrameError>()->kind, FrameError::Kind::TooLarge);
}

TEST(CompactReader, RefusesWhatIsMalformed) {
  const auto read_text = [](Bytes body) { return test::outcome(CompactReader(body).text()); };
  Bytes not_utf8;
  CompactWriter(not_utf8).bytes(Bytes{0xFF, 0xFE});
  EXPECT_EQ(read_text(not_utf8), "string is not valid utf8: invalid UTF-8 from byte 0");
  EXPECT_EQ(read_text(Bytes{5, 0, 0}), "io error: unexpected end of file");

  Bytes huge_count;
  CompactWriter(huge_count).u64(uint64_t{1} << 60);
  EXPECT_EQ(test::outcome(CompactReader(huge_count).texts()), "io error: unexpected end of file")
      << "a count the body cannot hold fails without reserving for it";
  Bytes huge_text;
  CompactWriter(huge_text).u64(uint64_t{1} << 40);
  EXPECT_EQ(read_text(huge_text), "io error: ") << "a text longer than the input";
  Bytes huge_bytes;
  CompactWriter(huge_bytes).u64(uint64_t{1} << 32);
  huge_bytes.resize(huge_bytes.size() + 10);
  EXPECT_EQ(test::outcome(CompactReader(huge_bytes).bytes()), "io error: unexpected end of file");

  const Bytes two{2, 0, 0, 0};
  EXPECT_EQ(test::outcome(CompactReader(two).boolean()), "invalid u8 while decoding bool, expected 0 or 1, found 2");
  EXPECT_EQ(test::outcome(CompactReader(two).option_tag()), "tag for enum is not valid, found 2");
  EXPECT_EQ(test::outcome(CompactReader(two).variant(2)),
            "invalid value: integer 2, expected variant index 0 <= i < 2");
  EXPECT_EQ(CompactReader(two).variant(3), 2u);

  Bytes texts;
  CompactWriter writer(texts);
  writer.u64(2);
  writer.text("one");
  writer.text("two");
  texts.push_back(0xAA);  // bytes after the message are not its business
  EXPECT_THAT(*CompactReader(texts).texts(), testing::ElementsAre("one", "two"));
}

}  // namespace
}  // namespace tavrel::quic
