#include "common/base/encoding.hpp"
#include "common/ticket/signed_ticket.hpp"
#include "unit/support/surroundings.hpp"

namespace tavrel::ticket {
namespace {

using Kind = TicketFormatError::Kind;

constexpr std::string_view kEnvelope = R"({"v":1,"payload":"cA","alg":"ES256","sig":"cw","chain":["Yw=="]})";
constexpr std::string_view kDescriptor =
    R"({"session":"s","host":"h","desktop":"d","media_token":"m","via_relay":false,"expires_at_unix_ms":1})";

// What a text reads as: "ok" or the refusal's kind.
std::string outcome(const TicketFormat<SignedTicket>& parsed) {
  if (parsed) return "ok";
  constexpr std::string_view kNames[] = {"DamagedLink", "Unsigned", "NewerVersion", "NotATicket"};
  return std::string(kNames[static_cast<int>(parsed.error().kind)]);
}

std::string link(std::string_view prefix, std::string_view json, std::string_view suffix = "") {
  return std::format("{}{}{}", prefix, to_base64url(bytes_of(json)), suffix);
}

TEST(TicketLink, RecognisesOnlyItsTwoSchemes) {
  for (std::string_view text : {"tavrel://", "TAVREL://connect/x", "Vesk://anything", "vesk://"}) {
    EXPECT_TRUE(is_ticket_link(text)) << text;
  }
  for (std::string_view text : {"tavrel:/connect/x", "tavrelx://connect/", "https://portal/?t=tavrel://connect/x",
                                " tavrel://connect/x", "", "{}"}) {
    EXPECT_FALSE(is_ticket_link(text)) << text;
  }
  EXPECT_EQ(strip_scheme("TaVrEl://rest://more", "tavrel"), "rest://more");
}

TEST(TicketLink, DecodesTheGrammarAndNothingMore) {
  const std::pair<std::string, std::string_view> cases[] = {
      {link("tavrel://connect/", kEnvelope), "ok"},
      {link("TAVREL://connect/", kEnvelope), "ok"},
      {link("Vesk://connect/", kEnvelope), "ok"},
      {link("tavrel://connect/", kEnvelope, "/"), "ok"},
      {link("tavrel://connect/", kEnvelope, "//"), "DamagedLink"},
      {link("tavrel://Connect/", kEnvelope), "NotATicket"},
      {link("tavrel://connec", kEnvelope), "NotATicket"},
      {link("https://connect/", kEnvelope), "NotATicket"},
      {link("tavrel://connect/", kEnvelope, "\n"), "DamagedLink"},
      {link("tavrel://connect/", kEnvelope, "=="), "DamagedLink"},
      {link("tavrel://connect/", kEnvelope, "?x=1"), "DamagedLink"},
      {"tavrel://connect/ab+c", "DamagedLink"},
      {"tavrel://connect/ab/c", "DamagedLink"},
      {link("tavrel://connect/", kEnvelope).substr(0, 17 + 4 * 5 + 1), "DamagedLink"},  // 4n+1 long
      {"tavrel://connect/", "NotATicket"},
      {"tavrel://connect//", "NotATicket"},
      {link("tavrel://connect/", kDescriptor), "Unsigned"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(outcome(parse_ticket_link(text)), expected) << text;
}

TEST(TicketBytes, ReadsTheEnvelopeUnderTheStrictRules) {
  const std::pair<std::string, std::string_view> cases[] = {
      {std::string(kEnvelope), "ok"},
      {std::string(kEnvelope) + "\r\n", "ok"},
      {R"({"extra":[{"deep":null}],"chain":[],"sig":"","alg":"x","payload":"","v":1})", "ok"},
      {R"([1,"cA","ES256","cw",["Yw=="]])", "ok"},
      {R"([1,"cA","ES256","cw"])", "NotATicket"},
      {R"([1,"cA","ES256","cw",[],null])", "NotATicket"},
      {"\xEF\xBB\xBF" + std::string(kEnvelope), "NotATicket"},
      {std::string(kEnvelope) + "x", "NotATicket"},
      {R"({"v":1,"v":1,"payload":"","alg":"","sig":"","chain":[]})", "NotATicket"},
      {R"({"v":1,"payload":null,"alg":"","sig":"","chain":[]})", "NotATicket"},
      {R"({"v":1,"payload":"","alg":"","sig":"","chain":[1]})", "NotATicket"},
      {R"({"v":1,"payload":"","alg":"","sig":""})", "NotATicket"},
      {R"({"v":0,"payload":"","alg":"","sig":"","chain":[]})", "NotATicket"},
      {R"({"v":2,"payload":"","alg":"","sig":"","chain":[]})", "NewerVersion"},
      {R"({"v":256,"payload":"","alg":"","sig":"","chain":[]})", "NotATicket"},
      {R"({"v":-1,"payload":"","alg":"","sig":"","chain":[]})", "NotATicket"},
      {R"({"v":1.0,"payload":"","alg":"","sig":"","chain":[]})", "NotATicket"},
      {std::string(kDescriptor), "Unsigned"},
      {" \n" + std::string(kDescriptor) + "\n", "Unsigned"},
      {"", "NotATicket"},
      {"tavrel://connect/", "NotATicket"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(outcome(parse_ticket_bytes(bytes_of(text))), expected) << text;

  const SignedTicket ticket = parse_ticket_bytes(bytes_of(kEnvelope)).value();
  EXPECT_EQ(ticket.payload, "cA");
  EXPECT_EQ(ticket.alg, "ES256");
  EXPECT_EQ(ticket.sig, "cw");
  EXPECT_EQ(ticket.chain, std::vector<std::string>{"Yw=="});
}

TEST(TicketFormatError, SaysWhatToDo) {
  EXPECT_EQ(parse_ticket_bytes(bytes_of(R"([9,"","","",[]])")).error().text(),
            "That ticket is in a newer format (version 9) than this copy of Tavrel understands. Update Tavrel.");
  EXPECT_EQ(TicketFormatError{Kind::NotATicket}.text(), "That is not a Tavrel ticket.");
  const Error error = TicketFormatError{Kind::DamagedLink};
  EXPECT_THAT(error.message(), testing::StartsWith("That ticket link is damaged, often from being cut short"));
  EXPECT_EQ(parse_ticket_text(link("tavrel://connect/", kEnvelope))->sig, "cw");
  EXPECT_EQ(parse_ticket_text(kEnvelope)->sig, "cw");
}

}  // namespace
}  // namespace tavrel::ticket
