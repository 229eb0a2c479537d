#include "redirect/webauthn/call_book.hpp"

namespace tavrel::webauthn {

void CallBook::queued(uint32_t id) {
  const std::scoped_lock lock(mutex_);
  ++calls_[id].calls;
}

void CallBook::cancel(uint32_t id) {
  const std::scoped_lock lock(mutex_);
  if (auto found = calls_.find(id); found != calls_.end()) found->second.cancelled = true;
}

bool CallBook::take_up(uint32_t id) {
  const std::scoped_lock lock(mutex_);
  auto found = calls_.find(id);
  if (found == calls_.end() || !found->second.cancelled) return false;
  if (--found->second.calls == 0)
    calls_.erase(found);
  else
    found->second.cancelled = false;
  return true;
}

bool CallBook::is_cancelled(uint32_t id) const {
  const std::scoped_lock lock(mutex_);
  const auto found = calls_.find(id);
  return found != calls_.end() && found->second.cancelled;
}

void CallBook::ended(uint32_t id) {
  const std::scoped_lock lock(mutex_);
  auto found = calls_.find(id);
  if (found == calls_.end()) return;
  if (--found->second.calls == 0)
    calls_.erase(found);
  else
    found->second.cancelled = false;
}

size_t CallBook::size() const {
  const std::scoped_lock lock(mutex_);
  return calls_.size();
}

}  // namespace tavrel::webauthn
