#include <gtest/gtest.h>

#include "stream/prefs/codec_choice.hpp"
#include "unit/support/surroundings.hpp"

namespace tavrel::prefs {
namespace {

const std::vector<CodecSupport> kWithH264{{VideoCodec::H264, CodecTier::Hardware},
                                          {VideoCodec::Vp8, CodecTier::Software},
                                          {VideoCodec::Av1, CodecTier::Software},
                                          {VideoCodec::Mjpeg, CodecTier::Software}};

// A probe that answers a fixed list and counts how often it was asked.
struct Probe {
  std::vector<CodecSupport> answer = kWithH264;
  int asked = 0;
  CodecProbe function() {
    return [this] {
      ++asked;
      return answer;
    };
  }
};

TEST(CodecOffer, FollowsTheOverrideText) {
  struct Row {
    std::optional<std::string> text;
    std::vector<CodecSupport> offer;
    std::string_view warning;  // empty: none
  };
  const std::vector<CodecSupport> mjpeg{{VideoCodec::Mjpeg, CodecTier::Software}};
  const std::vector<CodecSupport> rle{{VideoCodec::Rle, CodecTier::Software}};
  const Row rows[] = {
      {std::nullopt, kWithH264, ""},
      {"  AUTO \t", kWithH264, ""},
      {"   ", kWithH264, ""},
      {"x265", kWithH264, "TAVREL_CLIENT_CODEC=x265 not recognized; using auto"},
      {"jpeg", mjpeg, ""},
      {"rle", rle, ""},
      {"h264", {{VideoCodec::H264, CodecTier::Hardware}}, ""},
      {"hevc", kWithH264, "TAVREL_CLIENT_CODEC requested Hevc, but this client cannot actually"},
  };
  for (const Row& row : rows) {
    const test::CapturedLog log;
    Probe probe;
    EXPECT_EQ(codec_offer(CodecChoice{}, CodecOverride::of(row.text), probe.function()), row.offer)
        << row.text.value_or("unset");
    if (row.warning.empty()) {
      EXPECT_EQ(log.text(), "") << row.text.value_or("unset");
    } else {
      EXPECT_EQ(log.count(row.warning), 1U) << log.text();
    }
  }
}

TEST(CodecOffer, AnUndecodableRequestGivesItsWholeCandidateList) {
  const test::CapturedLog log;
  Probe probe;
  EXPECT_EQ(codec_offer(CodecChoice{}, CodecOverride::of("hevc"), probe.function()), kWithH264);
  EXPECT_EQ(log.count("decode it ([CodecSupport { codec: H264, tier: Hardware }, CodecSupport { codec: Vp8, tier: "
                      "Software }, CodecSupport { codec: Av1, tier: Software }, CodecSupport { codec: Mjpeg, tier: "
                      "Software }] available) -- ignoring the override rather than"),
            1U);
}

TEST(CodecOffer, ForcedBeatsTheOverrideWhichBeatsTheRemembered) {
  Probe probe;
  CodecChoice choice;
  ASSERT_EQ(choice.set_codec_preference(VideoCodec::Av1, software_codecs()), std::nullopt);
  EXPECT_EQ(codec_offer(choice, CodecOverride::of(std::nullopt), probe.function()),
            (std::vector<CodecSupport>{{VideoCodec::Av1, CodecTier::Software}}));
  // Any override value decides, even one that asks for nothing.
  EXPECT_EQ(codec_offer(choice, CodecOverride::of("auto"), probe.function()), kWithH264);
  EXPECT_EQ(codec_offer(choice, CodecOverride::of("nonsense"), probe.function()), kWithH264);
  ASSERT_EQ(choice.set_forced_codec(VideoCodec::Vp8, software_codecs()), std::nullopt);
  EXPECT_EQ(codec_offer(choice, CodecOverride::of("jpeg"), probe.function()),
            (std::vector<CodecSupport>{{VideoCodec::Vp8, CodecTier::Software}}));
  EXPECT_EQ(choice.set_codec_preference(std::nullopt, {}), std::nullopt);
  EXPECT_EQ(choice.remembered(), std::nullopt);
}

TEST(CodecOffer, SoftwareRequestsNeverProbe) {
  Probe probe;
  EXPECT_EQ(candidates_for(VideoCodec::Av1, probe.function()), software_codecs());
  EXPECT_EQ(probe.asked, 0);
  EXPECT_EQ(candidates_for(VideoCodec::Hevc, probe.function()), kWithH264);
  EXPECT_EQ(probe.asked, 1);
}

TEST(CodecOffer, ForcingWhatThisComputerCannotDecodeIsRefused) {
  CodecChoice choice;
  Probe probe;
  probe.answer = software_codecs();  // no Media Foundation H.264 decoder here
  const auto refused = choice.set_forced_codec(VideoCodec::H264, candidates_for(VideoCodec::H264, probe.function()));
  ASSERT_TRUE(refused);
  EXPECT_NE(refused->find("this client cannot decode H264 (it can decode [Vp8, Av1, Mjpeg])"), std::string::npos);
  EXPECT_EQ(choice.forced(), std::nullopt);
}

TEST(CodecDisplayName, NamesForPeople) {
  EXPECT_EQ(codec_display_name(VideoCodec::Hevc), "HEVC (H.265)");
  EXPECT_EQ(codec_display_name(VideoCodec::Rle), "RLE (test)");
  EXPECT_EQ(codec_display_name(VideoCodec::Qoi), "Qoi");
  EXPECT_EQ(parse_codec_name(" H265\n"), VideoCodec::Hevc);
  EXPECT_EQ(parse_codec_name("qoi"), std::nullopt);
}

}  // namespace
}  // namespace tavrel::prefs
