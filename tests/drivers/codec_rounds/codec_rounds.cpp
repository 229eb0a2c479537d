// Builds the viewer's list of decodable codecs round after round, pausing for a line on its input after one round
// and again after ROUNDS more, so that the memory it holds can be read between.
#include <cstdio>
#include <cstdlib>
#include <tuple>

#include "common/env/settings.hpp"
#include "playback/video/decodable_codecs.hpp"

using namespace tavrel;

namespace {

void say_and_wait(const char* word) {
  std::printf("%s\n", word);
  std::fflush(stdout);
  char line[16];
  std::ignore = std::fgets(line, sizeof line, stdin);
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc == 2 ? std::atoi(argv[1]) : 0;
  if (rounds <= 0) {
    std::fputs("usage: codec_rounds ROUNDS\n", stderr);
    return 2;
  }
  const auto settings = video::DecodeSettings::of(env::process_settings());
  std::ignore = video::decodable_codecs(settings);
  say_and_wait("warm");
  for (int at = 0; at < rounds; ++at) std::ignore = video::decodable_codecs(settings);
  say_and_wait("done");
  return 0;
}
