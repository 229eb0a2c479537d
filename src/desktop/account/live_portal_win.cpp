#include "desktop/account/live_portal.hpp"

#include "desktop/portal/links.hpp"

namespace tavrel::account {

std::shared_ptr<Portal> live_portal(std::shared_ptr<portal::device_key::MemoryKeys> keys) {
  return std::make_shared<LivePortal>(std::shared_ptr<const portal::HttpsClient>(portal::system_https_client()),
                                      portal::BrowserSide{.open = portal::open_in_browser}, std::move(keys));
}

}  // namespace tavrel::account
