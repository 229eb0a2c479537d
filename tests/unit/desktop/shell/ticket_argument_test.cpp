#include <gmock/gmock.h>

#include "common/base/encoding.hpp"
#include "common/base/text.hpp"
#include "desktop/shell/ticket_argument.hpp"
#include "unit/support/surroundings.hpp"

namespace tavrel::shell {
namespace {

constexpr std::string_view kDescriptor =
    R"({"session":"s","host":"h1","desktop":"d1","media_token":"m","via_relay":false,"expires_at_unix_ms":5,)"
    R"("desktop_name":"  "})";

std::string envelope(std::string_view descriptor, int version = 1) {
  return std::format(R"({{"v":{},"payload":"{}","alg":"ES256","sig":"c2ln","chain":[]}})", version,
                     to_base64url(bytes_of(descriptor)));
}

std::string link_of(std::string_view json) { return "tavrel://connect/" + to_base64url(bytes_of(json)); }

std::string error_of(const TicketRead& read) { return read ? "opened" : read.error().text(); }

TEST(TicketArgument, Unquote) {
  const struct {
    std::string_view given, bare;
  } cases[] = {{R"(  "C:\a b.tavrel"  )", R"(C:\a b.tavrel)"},
               {"' x '", "x"},
               {R"("")", ""},
               {R"(")", R"(")"},
               {R"("x')", R"("x')"}};
  for (const auto& row : cases) EXPECT_EQ(unquote(row.given), row.bare) << row.given;
}

TEST(TicketArgument, OpensLinksAndFiles) {
  const test::TempFolder folder;
  const Path file = folder / "a b.tavrel";
  const std::string content = envelope(kDescriptor);
  ASSERT_EQ(test::outcome(write_file(file, bytes_of(content))), "ok");

  const auto from_file = read_ticket_argument(std::format(" \"{}\" ", path_text(file)));
  ASSERT_TRUE(from_file) << error_of(from_file);
  EXPECT_EQ(text_of(from_file->source), content);
  EXPECT_EQ(from_file->descriptor.host, "h1");

  const std::string link = "TAVREL://connect/" + to_base64url(bytes_of(content));
  const auto from_link = read_ticket_argument("'" + link + "'");
  ASSERT_TRUE(from_link) << error_of(from_link);
  EXPECT_EQ(text_of(from_link->source), link);
  EXPECT_EQ(ticket_label(from_link->descriptor), "d1");  // a blank name is no name
  EXPECT_TRUE(read_ticket_link(link));
}

TEST(TicketArgument, SaysWhyATextIsNoTicket) {
  const test::TempFolder folder;
  const auto file_with = [&](std::string_view name, std::string_view content) {
    const Path path = folder / name;
    EXPECT_EQ(test::outcome(write_file(path, bytes_of(content))), "ok");
    return path_text(path);
  };
  const std::string big = file_with("big.tavrel", std::string(kLargestTicket + 1, ' '));
  const std::string junk = file_with("junk.tavrel", "hello");
  const std::string bare = file_with("bare.tavrel", kDescriptor);
  const std::string newer = file_with("newer.tavrel", envelope(kDescriptor, 2));
  const std::string empty_payload = file_with("payload.tavrel", envelope("[]"));
  const std::string missing = path_text(folder / "missing.tavrel");

  const struct {
    std::string text;
    std::string error;
  } cases[] = {
      {"  ", "Give the path to a ticket file, or paste a tavrel:// link."},
      {R"( "" )", "Give the path to a ticket file, or paste a tavrel:// link."},
      {"tavrel://connect/%%%", TicketError{TicketError::DamagedLink{}}.text()},
      {link_of(envelope(kDescriptor)).replace(0, 17, "tavrel://other/"),
       TicketError{TicketError::DamagedLink{}}.text()},
      {link_of(envelope("[]")), TicketError{TicketError::DamagedLink{}}.text()},
      {link_of(envelope(kDescriptor, 3)), TicketError{TicketError::NewerFormat{3}}.text()},
      {big, big + " is not a ticket. A ticket is the .tavrel or .vesk file the portal downloads."},
      {junk, junk + " is not a ticket. A ticket is the .tavrel or .vesk file the portal downloads."},
      {empty_payload, empty_payload + " is not a ticket. A ticket is the .tavrel or .vesk file the portal downloads."},
      {bare, TicketError{TicketError::Unsigned{}}.text()},
      {newer, "That ticket is in a newer format (version 2) than this copy of Tavrel understands. Update Tavrel."},
  };
  for (const auto& row : cases) EXPECT_EQ(error_of(read_ticket_argument(row.text)), row.error) << row.text;

  EXPECT_THAT(error_of(read_ticket_argument(missing)), testing::StartsWith("Could not read " + missing + ": "));
  for (const char* answer : {"", "https://example.com/x"}) {
    EXPECT_EQ(error_of(read_ticket_link(answer)), TicketError{TicketError::NotTicketLink{}}.text());
  }
}

TEST(TicketArgument, AnUnsignedTicketsIssuerIsNotBelieved) {
  const std::string payload = R"({"session":"s","host":"h","desktop":"d","media_token":"m","via_relay":false,)"
                              R"("expires_at_unix_ms":5,"issuer":"https://portal.example"})";
  const auto opened = read_ticket_argument(link_of(envelope(payload)));
  ASSERT_TRUE(opened) << error_of(opened);
  const std::vector<std::string> signed_in{"https://portal.example"};
  EXPECT_EQ(check_ticket_roots(*opened, {}, signed_in), trust::match_portals({}, std::nullopt, signed_in));
}

TEST(TicketArgument, SavedConnectionFromTicket) {
  ticket::VeskDescriptor descriptor{.host = "h", .desktop = "d", .desktop_name = " Desk "};
  const settings::Connection saved = connection_from_ticket(descriptor);
  EXPECT_EQ(saved.name, "Desk");
  EXPECT_EQ(saved.desktop, "d");
  EXPECT_EQ(saved.host_id, "h");
  EXPECT_TRUE(saved.id.empty() && saved.broker.empty() && !saved.portal && saved.last_used_unix_ms == 0);
}

TEST(TicketArgument, TheInstallersMarkIsNoTicket) {
  const struct {
    std::vector<std::string> arguments;
    std::optional<std::string> ticket;
  } cases[] = {{{}, std::nullopt},
               {{"--after-update"}, std::nullopt},
               {{"--after-update", "a.tavrel"}, std::nullopt},
               {{"a.tavrel", "--after-update"}, "a.tavrel"},
               {{"tavrel://connect/x"}, "tavrel://connect/x"}};
  for (const auto& row : cases) EXPECT_EQ(ticket_from_arguments(row.arguments), row.ticket);
}

}  // namespace
}  // namespace tavrel::shell
