#include <condition_variable>
#include <mutex>

#include "common/base/text.hpp"
#include "common/crypto/digest.hpp"
#include "common/settings/trust_list.hpp"
#include "desktop/trust/trust_command.hpp"
#include "desktop/trust/trust_state.hpp"
#include "unit/common/crypto/test_certificates.hpp"
#include "unit/support/surroundings.hpp"

namespace tavrel::trust {
namespace {

// A portal that answers each host in its own way once the test opens the gate, and counts what it was asked.
class GatedHttps final : public portal::HttpsClient {
 public:
  explicit GatedHttps(std::map<std::string, portal::HttpsAnswer> answers) : answers_(std::move(answers)) {}

  Result<portal::HttpsAnswer> exchange(const portal::HttpsRequest& request) const override {
    std::unique_lock lock(mutex_);
    ++asked_;
    opened_.wait(lock, [&] { return open_; });
    return answers_.at(request.host);
  }

  void open() {
    const std::scoped_lock lock(mutex_);
    open_ = true;
    opened_.notify_all();
  }
  int asked() const {
    const std::scoped_lock lock(mutex_);
    return asked_;
  }

 private:
  std::map<std::string, portal::HttpsAnswer> answers_;
  mutable std::mutex mutex_;
  mutable std::condition_variable opened_;
  mutable int asked_ = 0;
  bool open_ = false;
};

portal::HttpsAnswer answer(uint16_t status, std::string_view body) { return {status, to_bytes(bytes_of(body))}; }

// Polls as the window does once a frame, until the fetch is over.
template <class Poll>
void until_done(TrustState& state, Poll poll) {
  const Instant give_up = Clock::now() + 20s;
  while (poll(state)) {
    ASSERT_LT(Clock::now(), give_up) << "the fetch never ended";
    std::this_thread::yield();
  }
}

class TrustPage : public testing::Test {
 protected:
  test::TempFolder folder;
  test::ScopedVariable appdata{"APPDATA", path_text(folder.path())};
  const test::TestAuthority root =
      test::TestAuthority::root({.name = "Portal Root", .ca = true, .not_before = 0, .not_after = 4'000'000'000});
  const std::string sha256 = crypto::sha256(root.der());
  std::shared_ptr<GatedHttps> https = std::make_shared<GatedHttps>(std::map<std::string, portal::HttpsAnswer>{
      {"portal.test", answer(200, root.pem())}, {"other.test", answer(404, "")}});
  TrustState state{https};
};

TEST_F(TrustPage, AFetchedRootIsConfirmedAddedAndRemoved) {
  state.address = "portal.test:8443/some/page";
  state.message = Notice{"old", true};
  start_fetch(state);
  EXPECT_EQ(state.message, std::nullopt);
  start_fetch(state);  // pressed again while it runs
  EXPECT_TRUE(poll_fetch(state));
  https->open();
  until_done(state, poll_fetch);
  EXPECT_EQ(https->asked(), 1);
  ASSERT_TRUE(state.pending && state.show_pending);
  EXPECT_EQ(state.pending->source, "https://portal.test:8443/ca.pem");

  state.entries.emplace();
  add_from_page(state);
  EXPECT_EQ(state.message, Notice{"Tavrel now trusts portal.test. New sessions to that deployment will use it."});
  EXPECT_EQ(state.pending, std::nullopt);
  EXPECT_EQ(state.entries, std::nullopt);
  EXPECT_EQ(state.address, "");
  const auto listed = settings::trust::load_trust_list();
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].portals, std::vector<std::string>{"https://portal.test:8443"});

  state.address = "portal.test:8443";
  start_fetch(state);
  until_done(state, poll_fetch);
  add_from_page(state);
  EXPECT_EQ(state.message, Notice{"Tavrel already trusted portal.test."});

  state.confirm_remove = sha256;
  remove_root(state, sha256);
  EXPECT_EQ(state.confirm_remove, std::nullopt);
  EXPECT_EQ(state.message, Notice{"Tavrel no longer trusts portal.test."});
  remove_root(state, sha256);
  EXPECT_EQ(state.message, Notice{"That root was already gone."});
  EXPECT_TRUE(settings::trust::load_trust_list().empty());
}

TEST_F(TrustPage, AFetchThatFailsSaysSoAndAddsNothing) {
  https->open();
  state.address = "other.test";
  start_fetch(state);
  until_done(state, poll_fetch);
  EXPECT_EQ(state.message,
            (Notice{"https://other.test/ca.pem answered 404 Not Found. Is this the portal's address?", true}));
  EXPECT_FALSE(state.pending);

  // A worker that ended without sending.
  auto [sender, receiver] = Channel<FetchResult>::open();
  state.page_rx = std::move(receiver);
  {
    const auto gone = std::move(sender);
  }
  EXPECT_FALSE(poll_fetch(state));
  EXPECT_EQ(state.message, (Notice{"The fetch stopped without an answer. Try again.", true}));
  EXPECT_TRUE(settings::trust::load_trust_list().empty());
}

TEST_F(TrustPage, ASignedInPortalsRootIsAddedOnceARun) {
  const test::CapturedLog captured;
  https->open();
  start_signed_in_fetch(state, "https://portal.test:8443");
  until_done(state, add_signed_in_root);
  EXPECT_EQ(
      state.status,
      (Notice{std::format("Tavrel now trusts portal.test's root (CN=Portal Root, {}).", short_fingerprint(sha256))}));
  EXPECT_EQ(captured.count("trust: added the signed-in portal's root to Tavrel's trust list"), 1u);
  start_signed_in_fetch(state, "https://portal.test:8443");
  EXPECT_FALSE(state.signed_in_rx);

  start_signed_in_fetch(state, "https://other.test");
  until_done(state, add_signed_in_root);
  EXPECT_EQ(state.status, (Notice{"Tavrel could not add other.test's root: https://other.test/ca.pem answered 404 Not "
                                  "Found. Is this the portal's address?",
                                  true}));
  start_signed_in_fetch(state, "https://other.test");  // not again, even after a failure
  EXPECT_FALSE(state.signed_in_rx);
  EXPECT_EQ(https->asked(), 2);
  EXPECT_EQ(settings::trust::load_trust_list().size(), 1u);
}

TEST(PortalOfSources, TheFirstHttpsRootAddress) {
  using Sources = std::vector<std::string>;
  EXPECT_EQ(portal_of_sources(Sources{"C:\\root.pem", "https://a.test:8443/ca.pem", "https://b.test/ca.pem"}),
            "https://a.test:8443");
  EXPECT_EQ(portal_of_sources(Sources{"http://a.test/ca.pem", "https://a.test/root.pem", "unknown"}), std::nullopt);
  EXPECT_EQ(portal_of_sources(Sources{}), std::nullopt);
}

}  // namespace
}  // namespace tavrel::trust
