#include "desktop/trust/trust_state.hpp"

#include <algorithm>
#include <format>

#include "common/base/detached_thread.hpp"
#include "common/base/log.hpp"
#include "common/base/process.hpp"
#include "common/base/text.hpp"
#include "desktop/trust/root_fetch.hpp"
#include "desktop/trust/trust_command.hpp"

namespace tavrel::trust {
namespace {

constexpr log::Target kLog{"tavrel::trust"};
constexpr std::string_view kRootFile = "/ca.pem";

// The thread owns its copy of the address and its share of the client; the state keeps only the receiver.
Channel<FetchResult>::Receiver start_worker(const TrustState& state, std::string address) {
  auto [sender, receiver] = Channel<FetchResult>::open();
  try {
    start_detached([address = std::move(address), https = state.https, sender = std::move(sender)]() mutable {
      name_this_thread(kFetchThread);
      fetch_worker_body(std::move(address), *https, std::move(sender));
    });
  } catch (const std::system_error& error) {
    // The sender went with the thread that never ran, so the window hears that the fetch stopped.
    kLog.warn("trust: could not start a fetch", {{"error", std::string_view(error.what())}});
  }
  return std::move(receiver);
}

// None while the fetch runs; the result, or the text for a worker that ended without one.
std::optional<FetchResult> take_result(Channel<FetchResult>::Receiver& receiver, std::string_view vanished) {
  if (auto result = receiver.try_receive()) return result;
  if (!receiver.finished()) return std::nullopt;
  return std::unexpected(std::string(vanished));
}

bool all_present(const std::vector<bool>& present) { return std::ranges::all_of(present, std::identity{}); }

}  // namespace

void fetch_worker_body(std::string address, const portal::HttpsClient& https, Channel<FetchResult>::Sender sender) {
  auto fetched = fetch_root(address, https);
  sender.send(fetched ? FetchResult(*std::move(fetched)) : std::unexpected(fetched.error().chain()));
}

void start_fetch(TrustState& state) {
  if (state.page_rx) return;
  state.message.reset();
  state.pending.reset();
  state.page_rx = start_worker(state, state.address);
}

bool poll_fetch(TrustState& state) {
  if (!state.page_rx) return false;
  auto result = take_result(*state.page_rx, "The fetch stopped without an answer. Try again.");
  if (!result) return true;
  state.page_rx.reset();
  if (!*result) {
    state.message = Notice{result->error(), true};
    return false;
  }
  state.pending = *std::move(*result);
  state.show_pending = true;
  return false;
}

void add_from_page(TrustState& state) {
  if (!state.pending) return;
  const FetchedRoots fetched = *std::move(state.pending);
  state.pending.reset();
  const auto present = add_roots(fetched);
  if (!present) {
    state.message = Notice{present.error().message(), true};
  } else {
    const std::string host = portal_host(fetched.source);
    state.message =
        Notice{all_present(*present)
                   ? std::format("Tavrel already trusted {}.", host)
                   : std::format("Tavrel now trusts {}. New sessions to that deployment will use it.", host)};
  }
  state.entries.reset();
  state.address.clear();
}

void remove_root(TrustState& state, std::string_view fingerprint) {
  state.confirm_remove.reset();
  const auto removed = untrust(fingerprint);
  if (!removed) {
    state.message = Notice{std::format("Could not change the trust list: {}", removed.error().chain()), true};
  } else if (!*removed) {
    state.message = Notice{"That root was already gone."};
  } else {
    state.message = Notice{std::format("Tavrel no longer trusts {}.", portal_host((*removed)->source))};
  }
  state.entries.reset();
}

void start_signed_in_fetch(TrustState& state, std::string_view portal) {
  if (state.signed_in_rx || state.tried.contains(portal)) return;
  state.tried.emplace(portal);
  state.status.reset();
  state.signed_in_portal = std::string(portal);
  state.signed_in_rx = start_worker(state, state.signed_in_portal);
}

bool add_signed_in_root(TrustState& state) {
  if (!state.signed_in_rx) return false;
  auto result = take_result(*state.signed_in_rx, "The fetch stopped without an answer.");
  if (!result) return true;
  state.signed_in_rx.reset();
  state.entries.reset();
  const std::string host = portal_host(state.signed_in_portal + std::string(kRootFile));
  const auto could_not = [&](const std::string& why) {
    kLog.warn("trust: could not add the signed-in portal's root", {{"portal", host}, {"error", why}});
    state.status = Notice{std::format("Tavrel could not add {}'s root: {}", host, why), true};
    return false;
  };
  if (!*result) return could_not(result->error());
  const FetchedRoots& fetched = **result;
  const auto present = add_roots(fetched);
  if (!present) return could_not(present.error().message());
  if (all_present(*present)) {
    kLog.info("trust: this portal's root was already trusted", {{"portal", host}});
    state.status = Notice{std::format("Tavrel already trusts {}'s root.", host)};
    return false;
  }
  for (const FetchedRoot& root : fetched.roots) {
    kLog.info("trust: added the signed-in portal's root to Tavrel's trust list",
              {{"portal", host}, {"subject", root.subject}, {"sha256", root.sha256}});
  }
  const FetchedRoot& first = fetched.roots.front();
  state.status = Notice{
      std::format("Tavrel now trusts {}'s root ({}, {}).", host, first.subject, short_fingerprint(first.sha256))};
  return false;
}

std::optional<std::string> portal_of_sources(const std::vector<std::string>& sources) {
  for (std::string_view source : sources) {
    if (strip_suffix(source, kRootFile) && source.starts_with("https://")) return std::string(source);
  }
  return std::nullopt;
}

}  // namespace tavrel::trust
