#include "desktop/shell/instance.hpp"

#include "desktop/shell/handover.hpp"
#include "desktop/shell/instance_files.hpp"

namespace tavrel::shell {

PrimaryInstance::~PrimaryInstance() {
  listener_.reset();
  if (!advert_path_) return;
  const auto advert = read_advert(*advert_path_);
  if (advert && tokens_match(advert->token, token_)) std::ignore = remove_file(*advert_path_);
}

}  // namespace tavrel::shell
