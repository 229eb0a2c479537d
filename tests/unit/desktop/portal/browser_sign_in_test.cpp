#include <asio.hpp>

#include <thread>

#include "common/base/text.hpp"
#include "desktop/portal/browser_sign_in.hpp"
#include "desktop/portal/device_key.hpp"
#include "desktop/portal/loopback_listener.hpp"
#include "unit/desktop/portal/scripted_https.hpp"
#include "unit/support/surroundings.hpp"

namespace tavrel::portal {
namespace {

using test::answer;

constexpr std::string_view kOrigin = "https://portal.test:8443";
constexpr std::string_view kTokens =
    R"({"access_token":"at-secret","tenant":"org","subject":"me@example.com","expires_in":3600,"expires_at_unix_ms":0,)"
    R"("refresh_token":"rt-secret","keep_sign_in":true})";

const Pkce kPkce = Pkce::from_verifier("v" + std::string(42, 'e'), "the-state");

std::string get(std::string_view target) { return std::format("GET {} HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", target); }

// Once the page is opened, this browser makes its requests to the listener one after another, each on its own
// connection, and keeps what came back.
class ScriptedBrowser {
 public:
  explicit ScriptedBrowser(std::vector<std::string> requests) : requests_(std::move(requests)) {}
  ~ScriptedBrowser() { finish(); }

  // The sign-in returns as soon as it has answered, which may be before the browser has read the answer.
  void finish() {
    if (thread_.joinable()) thread_.join();
  }

  BrowserSide side(Duration wait = kBrowserWait) {
    return {[this](const OpenableLink& link) -> Result<> {
              opened = link;
              const size_t at =
                  link.link.find("&port=") == std::string::npos ? link.link.find("?port=") : link.link.find("&port=");
              const auto port = parse_number<uint16_t>(split(link.link.substr(at + 6), '&')[0]);
              thread_ = std::thread([this, port = *port] { visit(port); });
              return {};
            },
            wait};
  }

  std::optional<OpenableLink> opened;
  std::vector<std::string> pages;

 private:
  void visit(uint16_t port) {
    asio::io_context io;
    for (const std::string& request : requests_) {
      asio::ip::tcp::socket socket(io);
      std::error_code error;
      socket.connect({asio::ip::address_v4::loopback(), port}, error);
      asio::write(socket, asio::buffer(request), error);
      std::string page;
      asio::read(socket, asio::dynamic_buffer(page), error);
      pages.push_back(page);
    }
  }

  std::vector<std::string> requests_;
  std::thread thread_;
};

bool holds(const std::string& page, std::string_view status, std::string_view title) {
  return page.starts_with(std::format("HTTP/1.1 {}\r\n", status)) &&
         page.contains(std::format("<h1 style=\"font-size:1.4rem\">{}</h1>", title));
}

std::optional<std::string> form_field(const HttpsRequest& request, std::string_view name) {
  const std::string form = request.form.value_or("");
  for (const std::string_view pair : split(form, '&')) {
    std::string_view value = pair;
    if (strip_prefix(value, std::format("{}=", name))) return std::string(value);
  }
  return std::nullopt;
}

TEST(BrowserSignIn, WaitsPastWhatIsNotItsReturnThenExchangesTheCode) {
  device_key::MemoryKeys keys;
  const std::atomic<bool> cancel = false;
  const test::ScriptedHttps portal(answer(200, kTokens));
  const test::CapturedLog captured;
  ScriptedBrowser browser({
      get("/favicon.ico"),
      get("/callback?state=another&code=c0de"),
      std::format("POST /callback?state={}&code=c0de HTTP/1.1\r\n\r\n", kPkce.state),
      get(std::format("/callback?state={}&code=c0de", kPkce.state)),
  });
  const auto session =
      browser_sign_in(kOrigin, kPkce, cancel, true, " me+work@example.com ", portal, browser.side(), keys);
  ASSERT_TRUE(session) << session.error().chain();

  browser.finish();
  EXPECT_THAT(browser.opened->link, testing::StartsWith("https://portal.test:8443/portal/app/sign-in?port="));
  EXPECT_THAT(browser.opened->link, testing::EndsWith("&login_hint=me%2Bwork@example.com"));
  ASSERT_EQ(browser.pages.size(), 4u);
  for (size_t i = 0; i < 3; ++i) EXPECT_TRUE(holds(browser.pages[i], "404 Not Found", "Not found")) << i;
  EXPECT_TRUE(holds(browser.pages[3], "200 OK", "Tavrel is signed in"));

  // This build keeps no key on the computer, so the key lives in memory and the sign-in is not kept.
  ASSERT_EQ(portal.asked.size(), 1u);
  const HttpsRequest& token = portal.asked[0];
  EXPECT_EQ(token.target, "/portal/app/token");
  EXPECT_EQ(form_field(token, "code"), "c0de");
  EXPECT_EQ(form_field(token, "code_verifier"), kPkce.verifier);
  EXPECT_EQ(form_field(token, "proves_requests"), "1");
  EXPECT_EQ(form_field(token, "keep"), "0");
  EXPECT_TRUE(form_field(token, "device_key"));
  ASSERT_TRUE(session->device_key && device_key::is_memory_reference(*session->device_key));
  EXPECT_EQ(session->refresh_token, std::nullopt);
  EXPECT_EQ(session->access_token, "at-secret");
  EXPECT_EQ(std::tie(session->portal, session->tenant, session->subject), std::tie(kOrigin, "org", "me@example.com"));
  EXPECT_TRUE(device_key::sign_with(keys, *session->device_key, bytes_of("x")));
  device_key::discard(keys, *session->device_key);

  EXPECT_EQ(captured.count("sign-in: signed in"), 1u);
  EXPECT_FALSE(captured.text().contains("secret")) << captured.text();
}

TEST(BrowserSignIn, AHeadWithoutAnEndIsJudgedOnWhatArrived) {
  device_key::MemoryKeys keys;
  const std::atomic<bool> cancel = false;
  const test::ScriptedHttps portal(answer(200, kTokens));
  const std::string endless =
      get(std::format("/callback?state={}&code=beef", kPkce.state)).substr(0, 50) + std::string(9'000, 'x');
  ScriptedBrowser browser({endless});
  const auto session = browser_sign_in(kOrigin, kPkce, cancel, false, std::nullopt, portal, browser.side(), keys);
  ASSERT_TRUE(session) << session.error().chain();
  EXPECT_EQ(form_field(portal.asked.at(0), "code"), "beef");
  device_key::discard(keys, session->device_key.value());
}

TEST(BrowserSignIn, EndsWithoutAToken) {
  device_key::MemoryKeys keys;
  const std::atomic<bool> cancelled = true;
  const std::atomic<bool> waiting = false;
  struct Case {
    std::string_view name;
    std::vector<std::string> requests;
    const std::atomic<bool>& cancel;
    Duration wait;
    std::string_view says;
  };
  const Case cases[] = {
      {"pressed Cancel",
       {get(std::format("/callback?state={}&error=access_denied", kPkce.state))},
       waiting,
       kBrowserWait,
       "You pressed Cancel in the browser, so Tavrel is not signed in."},
      {"cancel flag", {}, cancelled, kBrowserWait, "Signing in was cancelled."},
      {"no return", {get("/other")}, waiting, 300ms, "The browser did not come back in time. Sign in again."},
  };
  for (const Case& row : cases) {
    const test::ScriptedHttps portal(answer(200, kTokens));
    ScriptedBrowser browser(row.requests);
    const auto session =
        browser_sign_in(kOrigin, kPkce, row.cancel, true, std::nullopt, portal, browser.side(row.wait), keys);
    EXPECT_EQ(test::outcome(session), row.says) << row.name;
    EXPECT_TRUE(portal.asked.empty()) << row.name;
    if (row.name == "pressed Cancel") {
      browser.finish();
      EXPECT_TRUE(holds(browser.pages.at(0), "200 OK", "Tavrel was not signed in"));
    }
  }
}

// Another local program that connects to the listener as soon as it listens and then sends a byte now and then, or
// nothing; a browser may come back after it.
class Squatter {
 public:
  Squatter(bool trickles, std::optional<std::string> then_browser)
      : trickles_(trickles), browser_(std::move(then_browser)) {}
  ~Squatter() {
    stop_ = true;
    for (std::thread& thread : threads_) thread.join();
  }

  BrowserSide side(Duration wait) {
    return {[this](const OpenableLink& link) -> Result<> {
              const size_t at = link.link.find("port=") + 5;
              const uint16_t port = *parse_number<uint16_t>(split(link.link.substr(at), '&')[0]);
              threads_.emplace_back([this, port] { hold(port); });
              if (browser_) threads_.emplace_back([this, port] { come_back(port); });
              opened_at = Clock::now();
              return {};
            },
            wait};
  }

  Instant opened_at;

 private:
  void hold(uint16_t port) {
    asio::io_context io;
    asio::ip::tcp::socket socket(io);
    std::error_code error;
    socket.connect({asio::ip::address_v4::loopback(), port}, error);
    connected_ = true;
    while (!stop_ && !error) {
      std::this_thread::sleep_for(200ms);
      if (trickles_) asio::write(socket, asio::buffer("G", 1), error);
    }
  }

  void come_back(uint16_t port) {
    while (!connected_) std::this_thread::sleep_for(1ms);
    std::this_thread::sleep_for(100ms);  // well behind the squatter in the listener's queue
    asio::io_context io;
    asio::ip::tcp::socket socket(io);
    std::error_code error;
    socket.connect({asio::ip::address_v4::loopback(), port}, error);
    asio::write(socket, asio::buffer(*browser_), error);
    std::string page;
    asio::read(socket, asio::dynamic_buffer(page), error);
  }

  bool trickles_;
  std::optional<std::string> browser_;
  std::atomic<bool> stop_ = false;
  std::atomic<bool> connected_ = false;
  std::vector<std::thread> threads_;
};

TEST(BrowserSignIn, AConnectionThatSendsLittleOrNothingHoldsUpNeitherTheReturnNorCancel) {
  device_key::MemoryKeys keys;
  {
    const std::atomic<bool> cancel = false;
    const test::ScriptedHttps portal(answer(200, kTokens));
    Squatter squatter(true, get(std::format("/callback?state={}&code=c0de", kPkce.state)));
    const auto session = browser_sign_in(kOrigin, kPkce, cancel, false, std::nullopt, portal, squatter.side(20s), keys);
    ASSERT_TRUE(session) << session.error().chain();
    EXPECT_LT(Clock::now() - squatter.opened_at, 5s);  // the squatter's 2 s, and some
    device_key::discard(keys, session->device_key.value());
  }
  {
    std::atomic<bool> cancel = false;
    const test::ScriptedHttps portal(answer(200, kTokens));
    Squatter squatter(false, std::nullopt);
    std::jthread press_cancel([&] {
      std::this_thread::sleep_for(300ms);
      cancel = true;
    });
    const auto session = browser_sign_in(kOrigin, kPkce, cancel, false, std::nullopt, portal, squatter.side(20s), keys);
    EXPECT_EQ(test::outcome(session), "Signing in was cancelled.");
    EXPECT_LT(Clock::now() - squatter.opened_at, 1500ms);
  }
}

TEST(BrowserSignIn, ARefusedCodeLeavesNoKeyBehind) {
  device_key::MemoryKeys keys;
  const std::atomic<bool> cancel = false;
  const test::ScriptedHttps portal(answer(400, R"({"error":"invalid_grant","error_description":"Code spent."})"));
  ScriptedBrowser browser({get(std::format("/callback?state={}&code=c0de", kPkce.state))});
  const auto before = keys.create();
  const auto session = browser_sign_in(kOrigin, kPkce, cancel, true, std::nullopt, portal, browser.side(), keys);
  const auto after = keys.create();
  EXPECT_FALSE(session);
  // In-memory keys are numbered in turn: the one between was the sign-in's.
  const auto number = [](const device_key::NewKey& key) { return *parse_number<uint64_t>(key.reference.substr(4)); };
  ASSERT_EQ(number(*after), number(*before) + 2);
  EXPECT_FALSE(device_key::sign_with(keys, std::format("mem:{}", number(*before) + 1), bytes_of("x")));
  device_key::discard(keys, before->reference);
  device_key::discard(keys, after->reference);
}

TEST(BrowserSignIn, AnUnopenablePageIsNotOpened) {
  device_key::MemoryKeys keys;
  const std::atomic<bool> cancel = false;
  const test::ScriptedHttps portal(answer(200, kTokens));
  ScriptedBrowser browser({});
  const auto session =
      browser_sign_in("HTTPS://portal.test", kPkce, cancel, true, std::nullopt, portal, browser.side(), keys);
  EXPECT_EQ(test::outcome(session), "Tavrel will not open that page: it does not begin https://.");
  EXPECT_FALSE(browser.opened);
}

TEST(LoopbackListener, TheResultPageSaysItsLength) {
  const std::string page = result_page("200 OK", "Tavrel is signed in", "You can close this tab.");
  const size_t body = page.find("\r\n\r\n") + 4;
  EXPECT_THAT(page, testing::StartsWith("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n"
                                        "Cache-Control: no-store\r\nReferrer-Policy: no-referrer\r\n"
                                        "Connection: close\r\nContent-Length: "));
  EXPECT_THAT(page, testing::HasSubstr(std::format("Content-Length: {}\r\n\r\n<!doctype html>", page.size() - body)));
  EXPECT_THAT(page, testing::EndsWith(
                        "<title>Tavrel is signed in</title></head><body style=\"font-family:system-ui,sans-serif;"
                        "margin:4rem auto;max-width:32rem;color:#1d2433\"><h1 style=\"font-size:1.4rem\">Tavrel is "
                        "signed in</h1><p>You can close this tab.</p></body></html>"));
}

TEST(LoopbackListener, RequestLines) {
  struct Case {
    std::string_view head;
    BrowserRequest read;
  };
  const Case cases[] = {
      {"GET /callback?a=1 HTTP/1.1\r\nHost: x\r\n\r\n", {"GET", "/callback?a=1"}},
      {"GET /x\n", {"GET", "/x"}},
      {"GET", {"GET", ""}},
      {"", {"", ""}},
      {"G\xff /a\xfe HTTP/1.1\r\n", {"G\xef\xbf\xbd", "/a\xef\xbf\xbd"}},
  };
  for (const Case& row : cases) EXPECT_EQ(read_request_line(row.head), row.read) << escape_controls(row.head);
}

TEST(Links, OnlyLinksTheShellCannotMisreadAreOpened) {
  struct Case {
    std::string_view text;
    LinkKind kind;
    std::string_view outcome;
  };
  const Case cases[] = {
      {"https://portal.example.com/portal/app/sign-in?port=5&state=a-b_c", LinkKind::Https, "ok"},
      {"dcv://localhost:8443/?session=dcv-1", LinkKind::Dcv, "ok"},
      {"dcv://host/a b", LinkKind::Dcv,
       "Tavrel will not open the DCV link: the address has characters a link does not."},
      {"https://host/\"&calc", LinkKind::Https,
       "Tavrel will not open that page: the address has characters a link does not."},
      {"HTTPS://host/", LinkKind::Https, "Tavrel will not open that page: it does not begin https://."},
      {"https://host", LinkKind::Dcv, "Tavrel will not open the DCV link: it does not begin dcv://."},
      {"file://server/share", LinkKind::Https, "Tavrel will not open that page: it does not begin https://."},
      {"https://", LinkKind::Https, "Tavrel will not open that page: it names no computer."},
      {"dcv://", LinkKind::Dcv, "Tavrel will not open the DCV link: it names no computer."},
  };
  for (const Case& row : cases) {
    const auto checked = check_link(row.text, row.kind);
    EXPECT_EQ(test::outcome(checked), row.outcome) << row.text;
    if (checked) {
      EXPECT_EQ(*checked, (OpenableLink{std::string(row.text), row.kind}));
    }
  }
}

}  // namespace
}  // namespace tavrel::portal
