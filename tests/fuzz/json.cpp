// The strict JSON layer on its own: any value, skipped and read leniently, and a record with every kind of member.
#include "common/base/json.hpp"

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "fuzz/fuzz_target.hpp"

namespace tavrel::json {
namespace {

struct Sample {
  bool flag = false;
  int64_t signed_number = 0;
  uint32_t small = 0;
  std::string text;
  std::optional<std::vector<std::string>> list;
  std::map<std::string, uint64_t> table;

  static Record<Sample> json_record() {
    return {"struct Sample",
            {defaulted("flag", &Sample::flag), defaulted("signed_number", &Sample::signed_number),
             defaulted("small", &Sample::small), defaulted("text", &Sample::text), defaulted("list", &Sample::list),
             defaulted("table", &Sample::table)}};
  }
};

void skip_whole(std::string_view text, Skipping skipping) {
  try {
    Reader reader(text, skipping);
    reader.skip_value();
    reader.finish();
  } catch (const Refusal& refusal) {
    FUZZ_CHECK(!refusal.text.empty());
  }
}

}  // namespace
}  // namespace tavrel::json

TAVREL_FUZZ_TARGET(json) {
  using namespace tavrel::json;
  const std::string_view text = tavrel::text_of(input);
  skip_whole(text, Skipping::AnyDepth);
  skip_whole(text, Skipping::Bounded);

  auto sample = parse<Sample>(text, Skipping::Bounded);
  if (!sample) return;
  const std::string written = to_text(*sample);
  auto again = parse<Sample>(written);
  FUZZ_CHECK(again.has_value());
  FUZZ_CHECK(to_text(*again) == written);
  FUZZ_CHECK(again->text == sample->text && again->table == sample->table && again->list == sample->list);
}
