#include "redirect/usb/serve_table.hpp"

#include <algorithm>

namespace tavrel::usb {

uint8_t endpoint_key(const Submit& submit) {
  const auto number = static_cast<uint8_t>(submit.ep & 0x0F);
  if (number == 0) return 0;
  return static_cast<uint8_t>(number | (submit.is_in() ? 0x80 : 0));
}

CancelFlag ServeTable::submitted(uint32_t seqnum) {
  auto cancel = std::make_shared<std::atomic<bool>>(false);
  const std::scoped_lock lock(mutex_);
  if (!in_flight_.try_emplace(seqnum, Entry{cancel}).second) return nullptr;
  return cancel;
}

std::optional<UnlinkReply> ServeTable::unlink(uint32_t seqnum, uint32_t target) {
  const std::scoped_lock lock(mutex_);
  const auto found = in_flight_.find(target);
  if (found == in_flight_.end()) return UnlinkReply{seqnum, kOk};  // already answered, or never sent
  if (!found->second.started) {
    found->second.dropped = true;
    return UnlinkReply{seqnum, kUnlinked};
  }
  found->second.unlinked_by = seqnum;
  found->second.cancel->store(true);
  return std::nullopt;
}

bool ServeTable::start(uint32_t seqnum) {
  const std::scoped_lock lock(mutex_);
  const auto found = in_flight_.find(seqnum);
  if (found == in_flight_.end()) return false;
  if (found->second.dropped) {
    in_flight_.erase(found);
    return false;
  }
  found->second.started = true;
  return true;
}

UsbIpReply ServeTable::finished(uint32_t seqnum, SubmitReply result) {
  std::optional<uint32_t> unlinked_by;
  {
    const std::scoped_lock lock(mutex_);
    if (const auto found = in_flight_.find(seqnum); found != in_flight_.end()) {
      unlinked_by = found->second.unlinked_by;
      in_flight_.erase(found);
    }
  }
  if (unlinked_by) return UnlinkReply{*unlinked_by, kUnlinked};  // and no RET_SUBMIT for the unlinked request
  return result;
}

void ServeTable::cancel_all() {
  const std::scoped_lock lock(mutex_);
  for (auto& [seqnum, entry] : in_flight_) entry.cancel->store(true);
}

std::optional<uint32_t> ServeTable::find_endpoint(uint8_t address) const {
  const std::scoped_lock lock(mutex_);
  if (!interfaces_) return std::nullopt;
  for (const InterfaceSetting& setting : *interfaces_) {
    const auto chosen = std::ranges::find(active_alt_settings_, setting.number, &std::pair<uint8_t, uint8_t>::first);
    const uint8_t active = chosen == active_alt_settings_.end() ? 0 : chosen->second;
    if (setting.alt_setting != active) continue;
    for (uint32_t endpoint : setting.endpoints) {
      if (endpoint_address(endpoint) == address) return endpoint;
    }
  }
  return std::nullopt;
}

void ServeTable::configured(std::optional<InterfaceState> interfaces) {
  const std::scoped_lock lock(mutex_);
  interfaces_ = std::move(interfaces);
  active_alt_settings_.clear();
}

void ServeTable::alt_setting_chosen(uint8_t interface_number, uint8_t alt_setting) {
  const std::scoped_lock lock(mutex_);
  std::erase_if(active_alt_settings_, [&](const auto& pair) { return pair.first == interface_number; });
  active_alt_settings_.emplace_back(interface_number, alt_setting);
}

SubmitReply submit_result(const Submit& submit, std::variant<Bytes, int32_t> outcome) {
  if (const auto* status = std::get_if<int32_t>(&outcome)) return {submit.seqnum, *status, 0, {}};
  Bytes data = std::get<Bytes>(std::move(outcome));
  if (!submit.is_in()) return {submit.seqnum, kOk, static_cast<uint32_t>(submit.out.size()), {}};
  int32_t status = kOk;
  if (data.size() > submit.transfer_buffer_length) {
    status = kOverflow;
    data.resize(submit.transfer_buffer_length);
  }
  const auto length = static_cast<uint32_t>(data.size());
  return {submit.seqnum, status, length, std::move(data)};
}

bool QueueBudget::fits(size_t bytes) const {
  const std::scoped_lock lock(mutex_);
  // One request always fits, however large, so that a single big transfer cannot wedge the lane.
  return requests_ == 0 || (requests_ < kMostRequests && bytes_ + bytes <= kMostBytes);
}

void QueueBudget::take(size_t bytes) {
  const std::scoped_lock lock(mutex_);
  ++requests_;
  bytes_ += bytes;
}

void QueueBudget::give_back(size_t bytes) {
  const std::scoped_lock lock(mutex_);
  --requests_;
  bytes_ -= bytes;
}

}  // namespace tavrel::usb
