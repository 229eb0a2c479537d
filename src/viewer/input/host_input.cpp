#include "viewer/input/host_input.hpp"

#include <algorithm>

namespace tavrel::input {
namespace {

bool same_button(const wire::MouseButton& a, const wire::MouseButton& b) {
  if (a.index() != b.index()) return false;
  const auto* other_a = std::get_if<wire::OtherButton>(&a);
  const auto* other_b = std::get_if<wire::OtherButton>(&b);
  return !other_a || other_a->code == other_b->code;
}

bool is_press(const wire::InputEvent& event) {
  if (const auto* key = std::get_if<wire::Key>(&event)) return key->down;
  if (const auto* button = std::get_if<wire::ButtonChanged>(&event)) return button->down;
  return std::holds_alternative<wire::CtrlAltDel>(event);
}

}  // namespace

void HostInput::send(const wire::InputEvent& event) {
  owner_.check();
  retry();
  if (release_owed_ && is_press(event)) return;
  const Delivery delivery = deliver(event);
  if (const auto* key = std::get_if<wire::Key>(&event)) note_key(*key, delivery);
  if (const auto* button = std::get_if<wire::ButtonChanged>(&event)) note_button(*button, delivery);
  // A refused event leaves the host's picture of the keyboard and buttons in doubt: let go of everything.
  if (delivery == Delivery::Refused && (!keys_down_.empty() || !buttons_down_.empty())) release_owed_ = true;
}

void HostInput::release_all() {
  owner_.check();
  release_owed_ = true;
  retry();
}

void HostInput::retry() {
  owner_.check();
  if (!release_owed_) return;
  // The latest first, so that a modifier goes up after the keys it was held for.
  while (!keys_down_.empty()) {
    if (deliver(wire::Key{keys_down_.back(), false}) != Delivery::Sent) break;
    keys_down_.pop_back();
  }
  while (!buttons_down_.empty()) {
    if (deliver(wire::ButtonChanged{buttons_down_.back(), false}) != Delivery::Sent) break;
    buttons_down_.pop_back();
  }
  release_owed_ = !keys_down_.empty() || !buttons_down_.empty();
}

Delivery HostInput::deliver(const wire::InputEvent& event) {
  const Delivery delivery = send_ ? send_(event) : Delivery::NoSession;
  if (delivery == Delivery::NoSession) {
    keys_down_.clear();
    buttons_down_.clear();
    release_owed_ = false;
  }
  return delivery;
}

void HostInput::note_key(const wire::Key& key, Delivery delivery) {
  if (delivery != Delivery::Sent) return;  // a refused release stays owed
  const auto place = std::ranges::find(keys_down_, key.code);
  if (key.down && place == keys_down_.end()) keys_down_.push_back(key.code);
  if (!key.down && place != keys_down_.end()) keys_down_.erase(place);
}

void HostInput::note_button(const wire::ButtonChanged& change, Delivery delivery) {
  if (delivery != Delivery::Sent) return;
  const auto place = std::ranges::find_if(
      buttons_down_, [&](const wire::MouseButton& held) { return same_button(held, change.button); });
  if (change.down && place == buttons_down_.end()) buttons_down_.push_back(change.button);
  if (!change.down && place != buttons_down_.end()) buttons_down_.erase(place);
}

}  // namespace tavrel::input
