#include <gtest/gtest.h>

#include "playback/present/video_plan.hpp"

namespace tavrel::present {
namespace {

using video::FrameFormat;
using video::StreamColour;

TEST(PlanColour, MatrixFromTheStreamsCodes) {
  struct Case {
    uint8_t matrix, primaries;
    Matrix expected;
    bool guessed;
  };
  for (const Case& c : {
           Case{1, 2, Matrix::Bt709, false},
           Case{5, 2, Matrix::Bt601, false},
           Case{6, 1, Matrix::Bt601, false},
           Case{9, 9, Matrix::Bt2020, false},
           Case{2, 6, Matrix::Bt601, false},  // unspecified: the primaries decide
           Case{2, 5, Matrix::Bt601, false},
           Case{2, 1, Matrix::Bt709, false},
           Case{2, 8, Matrix::Bt709, false},
           Case{2, 9, Matrix::Bt2020, false},
           Case{2, 22, Matrix::Bt709, false},
           Case{0, 1, Matrix::Bt709, true},  // identity, RGB: not carried
           Case{4, 1, Matrix::Bt709, true},
           Case{10, 9, Matrix::Bt709, true},
           Case{14, 9, Matrix::Bt709, true},
       }) {
    const StreamColour colour{.primaries = c.primaries, .transfer = 1, .matrix = c.matrix};
    const VideoPlan plan = plan_colour(colour, FrameFormat::Nv12, SurfaceEncoding::sdr());
    EXPECT_EQ(plan.matrix, c.expected) << int(c.matrix) << "/" << int(c.primaries);
    EXPECT_EQ(plan.matrix_guessed, c.guessed) << int(c.matrix) << "/" << int(c.primaries);
  }
}

TEST(PlanColour, TransferBitsRangeAndEncoding) {
  const VideoPlan none = plan_colour(std::nullopt, FrameFormat::Bgra8, SurfaceEncoding::sdr());
  EXPECT_EQ(none, VideoPlan{});  // the presenter's first plan

  const StreamColour hdr10{.primaries = 9, .transfer = 16, .matrix = 9, .full_range = false};
  const VideoPlan pq = plan_colour(hdr10, FrameFormat::P010, SurfaceEncoding::pq(203));
  EXPECT_EQ(pq.transfer, Transfer::Pq);
  EXPECT_EQ(pq.bits, 10);
  EXPECT_EQ(pq.encoding, SurfaceEncoding::pq(203));

  const StreamColour hlg{.primaries = 9, .transfer = 18, .matrix = 9, .full_range = true};
  const VideoPlan drawn_as_sdr = plan_colour(hlg, FrameFormat::P410, SurfaceEncoding::sdr());
  EXPECT_EQ(drawn_as_sdr.transfer, Transfer::Sdr);
  EXPECT_TRUE(drawn_as_sdr.hlg_ignored);
  EXPECT_TRUE(drawn_as_sdr.full_range);

  // The same SDR colour at 10 bits is another plan; a PQ white level counts exactly, an SDR one not at all.
  const StreamColour sdr{.primaries = 1, .transfer = 1, .matrix = 1};
  EXPECT_NE(plan_colour(sdr, FrameFormat::Nv12, {}), plan_colour(sdr, FrameFormat::P010, {}));
  EXPECT_NE(plan_colour(sdr, FrameFormat::Nv12, SurfaceEncoding::pq(203)),
            plan_colour(sdr, FrameFormat::Nv12, SurfaceEncoding::pq(203.5f)));
  EXPECT_EQ((SurfaceEncoding{SurfaceEncoding::Kind::Sdr, 5}), SurfaceEncoding::sdr());
}

}  // namespace
}  // namespace tavrel::present
