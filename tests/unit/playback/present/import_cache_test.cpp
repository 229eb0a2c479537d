#include <gtest/gtest.h>

#include "playback/present/import_cache.hpp"

namespace tavrel::present {
namespace {

using video::FrameFormat;

TEST(ImportCache, ReusesAnImportOnlyForTheSameTexture) {
  ImportCache<int> cache;
  const TextureKey key{64, 32, FrameFormat::Nv12, 1};
  EXPECT_EQ(cache.find(7, key).entry, nullptr);
  cache.insert(7, key, 70);
  ASSERT_NE(cache.find(7, key).entry, nullptr);
  EXPECT_EQ(*cache.find(7, key).entry, 70);

  // The same handle value, another format: the old import goes and the caller is told what it was.
  const auto changed = cache.find(7, TextureKey{64, 32, FrameFormat::P010, 1});
  EXPECT_EQ(changed.entry, nullptr);
  EXPECT_EQ(changed.replaced, key);
  EXPECT_EQ(cache.size(), 0U);
}

TEST(ImportCache, ANewerPoolBuildEvictsEveryImportOfOlderOnes) {
  ImportCache<int> cache;
  for (uint64_t handle : {1, 2, 3}) cache.insert(handle, {64, 32, FrameFormat::Nv12, 1}, int(handle));
  cache.insert(9, {64, 32, FrameFormat::Nv12, 2}, 9);
  // The rebuilt pool's first frame: all three old slots go, though their handles never came back.
  const TextureKey rebuilt{128, 64, FrameFormat::Nv12, 3};
  EXPECT_EQ(cache.find(4, rebuilt).entry, nullptr);
  EXPECT_EQ(cache.size(), 0U);
  // A frame of an older build still in flight evicts nothing newer.
  cache.insert(4, rebuilt, 4);
  EXPECT_EQ(cache.find(1, {64, 32, FrameFormat::Nv12, 1}).entry, nullptr);
  EXPECT_EQ(cache.size(), 1U);
}

}  // namespace
}  // namespace tavrel::present
