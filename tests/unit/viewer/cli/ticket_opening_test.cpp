#include "common/base/encoding.hpp"
#include "common/base/file.hpp"
#include "common/base/text.hpp"
#include "common/base/time.hpp"
#include "common/deployment.hpp"
#include "common/ticket/verification.hpp"
#include "unit/common/crypto/test_certificates.hpp"
#include "unit/support/surroundings.hpp"
#include "viewer/cli/ticket_opening.hpp"

namespace tavrel::cli {
namespace {

using settings::trust::TrustEntry;
using test::CertificateSpec;
using test::TestAuthority;

std::string read_outcome(Result<std::string> read) {
  const auto text = handed_over_text(std::move(read));
  return text ? "text: " + *text : text.error().chain();
}

TEST(HandedOverText, IsTheWholeInputTrimmedWithinItsLimit) {
  const std::string padded = "  tavrel://connect/x\n";
  const std::string at_limit = padded + std::string(kLargestTicket - padded.size(), ' ');
  const std::pair<Result<std::string>, std::string> cases[] = {
      {padded, "text: tavrel://connect/x"},
      {at_limit, "text: tavrel://connect/x"},
      {at_limit + " ", "what arrived on standard input is too large to be a ticket"},
      {" \r\n\t ", "no ticket arrived on standard input: `open -` reads one from there"},
      {"", "no ticket arrived on standard input: `open -` reads one from there"},
      {"tavrel://connect/\xff", "reading the ticket from standard input: stream did not contain valid UTF-8"},
      {fail("the pipe is broken"), "reading the ticket from standard input: the pipe is broken"},
  };
  for (const auto& [read, expected] : cases) EXPECT_EQ(read_outcome(read), expected);
}

TEST(TicketFile, IsReadUpToTheLimitAndRefusedBeyondIt) {
  const test::TempFolder folder;
  const std::string envelope = R"({"v":1,"payload":"e30","alg":"ES256","sig":"AA","chain":[]})";
  const auto outcome = [&](size_t size) {
    const Path path = folder / "ticket.tavrel";
    EXPECT_EQ(test::outcome(write_file(path, bytes_of(envelope + std::string(size - envelope.size(), '\n')))), "ok");
    const auto read = read_ticket_file(path_text(path));
    return read ? "read " + read->payload : read.error().chain();
  };
  EXPECT_EQ(outcome(kLargestTicket), "read e30");
  EXPECT_EQ(outcome(kLargestTicket + 1), "That is not a Tavrel ticket.");
  EXPECT_THAT(test::outcome(read_ticket_file(path_text(folder / "missing.tavrel"))), testing::StartsWith("read "));
}

// Valid by the system clock, which is what the signer check reads.
CertificateSpec valid_now(std::string name, bool ca, std::vector<std::string> purposes = {}) {
  return {
      .name = std::move(name), .ca = ca, .purposes = std::move(purposes), .not_before = 0, .not_after = 4'000'000'000};
}

TEST(TicketSigners, AreTheEntriesWhoseRootVerifiesTheTicketInListOrder) {
  const std::string purpose(deployment::kTicketSigningPurpose);
  const TestAuthority root = TestAuthority::root(valid_now("deployment root", true));
  const TestAuthority signer = root.issue(valid_now("ticket signer", false, {purpose}));
  const TestAuthority foreign = TestAuthority::root(valid_now("another deployment", true));

  const std::string payload = std::format(
      R"({{"session":"s-1","host":"h:1","desktop":"d","media_token":"m","via_relay":false,"expires_at_unix_ms":{}}})",
      now_unix_ms().ms() + 600'000);
  const ticket::SignedTicket ticket{1, to_base64url(bytes_of(payload)), "ES256",
                                    to_base64url(signer.sign(ticket::ticket_signing_input(bytes_of(payload)))),
                                    std::vector{to_base64(signer.der())}};

  const std::vector<TrustEntry> entries = {
      TrustEntry::create(root.der(), "https://b.example/ca.pem", "", "root"),
      TrustEntry::create(foreign.der(), "https://c.example/ca.pem", "", "foreign"),
      TrustEntry::create(root.der(), "https://a.example/ca.pem", "", "root again"),
  };
  const auto signers = ticket_signers(ticket, entries);
  ASSERT_EQ(signers.size(), 2u);
  EXPECT_EQ(signers[0].subject, "root");
  EXPECT_EQ(signers[1].subject, "root again");
  EXPECT_TRUE(ticket_signers(ticket, {entries[1]}).empty());
}

}  // namespace
}  // namespace tavrel::cli
