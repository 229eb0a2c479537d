#include "desktop/account/live_portal.hpp"

namespace tavrel::account {

std::shared_ptr<Portal> live_portal() {
  return std::make_shared<LivePortal>(std::shared_ptr<const portal::HttpsClient>(portal::system_https_client()));
}

}  // namespace tavrel::account
