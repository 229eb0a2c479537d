#include "common/base/json.hpp"
#include "unit/support/surroundings.hpp"

namespace tavrel {
namespace {

enum class Family { V4, V6 };
json::Names<Family> json_names(Family) { return {{"v4", Family::V4}, {"v6", Family::V6}}; }

struct Peer {
  static constexpr std::string_view json_variant = "Peer";

  std::string name;
  std::optional<uint16_t> port;
  std::optional<Family> family;
  std::vector<int32_t> offsets;
  bool direct = true;

  static json::Record<Peer> json_record() {
    return {"struct Peer",
            {json::required("name", &Peer::name), json::optional("port", &Peer::port),
             json::defaulted("family", &Peer::family).only_when_set(),
             json::defaulted("offsets", &Peer::offsets).only_when_set(), json::defaulted("direct", &Peer::direct)}};
  }
};

struct Bye {
  static constexpr std::string_view json_variant = "Bye";
};

using Message = std::variant<Bye, Peer>;

template <class T>
std::string reread(std::string_view text, json::Skipping skipping = json::Skipping::AnyDepth) {
  const auto value = json::parse<T>(text, skipping);
  return value ? json::to_text(*value) : value.error().message();
}

TEST(Json, ReadsEveryAcceptedFormOfARecord) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {R"( {"name":"a"} )", R"({"name":"a","port":null,"direct":true})"},
      {R"({"direct":false,"x":[{"y":[1e9,null]},{}],"port":65535,"n\u0061me":"\ud83d\ude00\n\u0001\/"})",
       R"({"name":"😀\n\u0001/","port":65535,"direct":false})"},
      {R"(["a",null,{"v6":null},[-2147483648]])",
       R"({"name":"a","port":null,"family":"v6","offsets":[-2147483648],"direct":true})"},
  };
  for (const auto& [text, written] : cases) EXPECT_EQ(reread<Peer>(text), written);
}

TEST(Json, SaysWhatIsWrongAndWhere) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
      {"{\n}", "missing field `name` at line 2 column 1"},
      {R"({"port":null,"port":1})", "duplicate field `port`"},
      {R"({"name":null})", "invalid type: null, expected a string at line 1 column 12"},
      {R"({"port":"8\n"})", R"(invalid type: string "8\n", expected u16)"},
      {R"({"port":65536})", "invalid value: integer `65536`, expected u16"},
      {R"({"port":-1})", "invalid value: integer `-1`, expected u16"},
      {R"({"port":1.0})", "invalid type: floating point `1.0`, expected u16"},
      {R"({"port":18446744073709551616})", "invalid type: floating point"},
      {R"({"port":01})", "invalid number"},
      {R"({"family":"V4"})", "unknown variant `V4`, expected one of `v4`, `v6`"},
      {R"(["a"])", "invalid length 1, expected struct Peer with 5 elements"},
      {R"(["a",1,null,[],true,0])", "trailing characters"},
      {R"({"name":"a"} {})", "trailing characters at line 1 column 14"},
      {R"({"name":"a",})", "trailing comma"},
      {R"({"x":[1 2]})", "expected `,` or `]`"},
      {R"({"x":nul})", "expected ident"},
      {R"({"name":"\udc00"})", "lone leading surrogate in hex escape"},
      {"{\"name\":\"\xC0\x80\"}", "invalid unicode code point"},
      {R"({"name":"a)", "EOF while parsing a string"},
  };
  for (const auto& [text, error] : cases) EXPECT_THAT(reread<Peer>(text), testing::StartsWith(std::string(error)));
}

TEST(Json, SkipsAnyDepthUnlessBounded) {
  const auto nested = [](size_t depth) {
    return R"({"name":"","x":)" + std::string(depth - 1, '[') + std::string(depth - 1, ']') + "}";
  };
  EXPECT_TRUE(json::parse<Peer>(nested(200'000)));
  EXPECT_TRUE(json::parse<Peer>(nested(127), json::Skipping::Bounded));
  EXPECT_THAT(reread<Peer>(nested(128), json::Skipping::Bounded), testing::StartsWith("recursion limit exceeded"));
}

TEST(Json, TagsVariantsFromOutside) {
  EXPECT_EQ(reread<Message>(R"({"Bye":null})"), R"("Bye")");
  EXPECT_EQ(reread<Message>(R"({"Peer":["a",1]})"), R"({"Peer":{"name":"a","port":1,"direct":true}})");
  EXPECT_THAT(reread<Message>(R"("Peer")"), testing::HasSubstr("expected struct variant"));
  EXPECT_FALSE(json::parse<Message>(R"({"Bye":null,"Bye":null})"));
}

}  // namespace
}  // namespace tavrel
