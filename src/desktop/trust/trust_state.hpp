#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/base/channel.hpp"
#include "desktop/portal/https.hpp"
#include "desktop/trust/pem_roots.hpp"
#include "desktop/trust/trust_list_writer.hpp"

// The window's side of trusting deployments: the trust page's fetch, its confirmation and its removals, and the
// root of a portal the person is signed in to, added without asking when the list does not serve that portal yet.
// Fetches run on threads of their own, each sending one result; the window's thread owns the state, polls it once
// a frame and never waits on a fetch.
namespace tavrel::trust {

inline constexpr std::string_view kFetchThread = "tavrel-root-fetch";

// What one fetch gives: the roots, or the sentence for the person.
using FetchResult = std::expected<FetchedRoots, std::string>;

struct Notice {
  std::string text;
  bool is_error = false;

  bool operator==(const Notice&) const = default;
};

struct TrustState {
  explicit TrustState(std::shared_ptr<const portal::HttpsClient> client) : https(std::move(client)) {}

  std::shared_ptr<const portal::HttpsClient> https;  // shared with the fetches that are still running

  std::optional<Channel<FetchResult>::Receiver> page_rx;
  std::string signed_in_portal;  // whose root the signed-in fetch gets
  std::optional<Channel<FetchResult>::Receiver> signed_in_rx;
  std::string address;                             // as typed on the page
  std::optional<FetchedRoots> pending;             // waiting for the person to confirm them
  std::optional<Notice> message;                   // the page's line
  std::optional<std::string> confirm_remove;       // the fingerprint the page asks about
  std::optional<std::vector<TrustEntry>> entries;  // the list as last read; dropped by every change here
  std::optional<Notice> status;                    // how the signed-in fetch went, for the main view
  std::set<std::string, std::less<>> tried;        // signed-in portals fetched this run, whatever came of it
  bool show_pending = false;                       // set when roots arrive; the page clears it when it asks
};

// A thread's whole work: one fetch, its result sent; a window that has gone is no matter.
void fetch_worker_body(std::string address, const portal::HttpsClient& https, Channel<FetchResult>::Sender sender);

// The page's Fetch; nothing while one runs.
void start_fetch(TrustState& state);
// Whether the page's fetch is still running; takes its result once it is not.
bool poll_fetch(TrustState& state);
// "Trust this deployment": adds what is pending.
void add_from_page(TrustState& state);
// The page's confirmed Remove.
void remove_root(TrustState& state, std::string_view fingerprint);

// Fetches a signed-in portal's root, at most once a run.
void start_signed_in_fetch(TrustState& state, std::string_view portal);
// Once a frame: adds what the signed-in fetch brought. Whether it is still running.
bool add_signed_in_root(TrustState& state);

// The portal of the first source that is an https "/ca.pem" address.
std::optional<std::string> portal_of_sources(const std::vector<std::string>& sources);

}  // namespace tavrel::trust
