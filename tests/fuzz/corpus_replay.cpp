// Replays each target's corpus, every input once: the seeds and every input a fuzzer once found a fault with.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "common/base/file.hpp"
#include "fuzz/fuzz_target.hpp"

namespace tavrel::fuzz {
namespace {

class CorpusReplay : public testing::Test {
 public:
  explicit CorpusReplay(Target target) : target_(target) {}

  void TestBody() override {
    const std::filesystem::path folder = std::filesystem::path(TAVREL_FUZZ_CORPUS) / target_.name;
    ASSERT_TRUE(std::filesystem::is_directory(folder)) << "a target keeps its corpus in " << folder;
    std::vector<std::filesystem::path> inputs;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) inputs.push_back(entry.path());
    std::ranges::sort(inputs);
    ASSERT_FALSE(inputs.empty()) << "no seeds in " << folder;
    for (const auto& input : inputs) {
      SCOPED_TRACE(input.filename().string());
      auto bytes = read_file(input);
      ASSERT_TRUE(bytes) << bytes.error().chain();
      target_.run(*bytes);
    }
  }

 private:
  Target target_;
};

}  // namespace
}  // namespace tavrel::fuzz

// The targets register themselves during static initialisation, so their tests are made here, after it.
int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  for (const tavrel::fuzz::Target& target : tavrel::fuzz::targets()) {
    testing::RegisterTest("FuzzCorpus", std::string(target.name).c_str(), nullptr, nullptr, __FILE__, __LINE__,
                          [target]() -> testing::Test* { return new tavrel::fuzz::CorpusReplay(target); });
  }
  return RUN_ALL_TESTS();
}
