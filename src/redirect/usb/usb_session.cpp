#include "redirect/usb/usb_session.hpp"

#include <format>

#include "common/base/log.hpp"

namespace tavrel::usb {
namespace {

constexpr log::Target kLog{"vesk_client::usb"};

}  // namespace

bool UsbSession::enter(const std::string& key, std::string label) {
  {
    const std::scoped_lock lock(mutex_);
    if (!attached_.try_emplace(key, Lending{std::move(label), nullptr}).second) return false;
  }
  changed();
  return true;
}

bool UsbSession::set_task(const std::string& key, TaskHandle task) {
  const std::scoped_lock lock(mutex_);
  const auto found = attached_.find(key);
  if (found == attached_.end()) return false;
  found->second.task = std::move(task);
  return true;
}

void UsbSession::ended(const std::string& key) {
  TaskHandle finished;  // released outside the lock
  {
    const std::scoped_lock lock(mutex_);
    const auto found = attached_.find(key);
    if (found == attached_.end()) return;
    finished = std::move(found->second.task);
    attached_.erase(found);
  }
  changed();
}

std::optional<UsbSession::TaskHandle> UsbSession::detach(const std::string& key) {
  TaskHandle task;
  {
    const std::scoped_lock lock(mutex_);
    const auto found = attached_.find(key);
    if (found == attached_.end()) return std::nullopt;
    task = std::move(found->second.task);
    attached_.erase(found);
  }
  changed();
  return task;
}

bool UsbSession::is_attached(const std::string& key) const {
  const std::scoped_lock lock(mutex_);
  return attached_.contains(key);
}

void UsbSession::reset() {
  std::map<std::string, Lending> stopping;  // their tasks stop as this goes, outside the lock
  {
    const std::scoped_lock lock(mutex_);
    stopping.swap(attached_);
  }
  changed();
}

void UsbSession::tell_person(std::string text) {
  kLog.info("usb: told the person", {{"notice", text}});
  const std::scoped_lock lock(mutex_);
  notices_.push_back(std::move(text));
}

std::optional<std::string> UsbSession::next_notice() {
  const std::scoped_lock lock(mutex_);
  if (notices_.empty()) return std::nullopt;
  std::string text = std::move(notices_.front());
  notices_.pop_front();
  return text;
}

void UsbSession::record_allowed_types(std::optional<std::vector<UsbCategory>> types) {
  if (types) {
    std::string named;
    for (const UsbCategory type : *types) named += (named.empty() ? "" : ", ") + std::string(category_feature(type));
    kLog.info("usb: the desktop said which USB device types this session may attach", {{"usb_types", named}});
  }
  {
    const std::scoped_lock lock(mutex_);
    allowed_ = std::move(types);
  }
  changed();
}

std::optional<std::vector<UsbCategory>> UsbSession::allowed_types() const {
  const std::scoped_lock lock(mutex_);
  return allowed_;
}

void UsbSession::set_session_lanes(std::optional<Lanes> lanes) {
  std::optional<Lanes> dropped;  // outside the lock
  const std::scoped_lock lock(mutex_);
  dropped = std::exchange(lanes_, std::move(lanes));
}

std::optional<UsbSession::Lanes> UsbSession::session_lanes() const {
  const std::scoped_lock lock(mutex_);
  return lanes_;
}

void UsbSession::set_desktop_takes_usb(bool takes) {
  if (takes_usb_.exchange(takes) != takes) changed();
}

std::string end_notice(std::string_view name, LendingEnd end, std::string_view failure) {
  switch (end) {
    case LendingEnd::DesktopLetGo:
      return std::format("The desktop let go of {}; it is back on this computer.", name);
    case LendingEnd::OrganisationRefused:
      return std::format(
          "The desktop refused {}: what the device says about itself is a type your organization has not allowed.",
          name);
    case LendingEnd::Failed:
      break;
  }
  return std::format("{} was detached: {}", name, failure);
}

}  // namespace tavrel::usb
