#pragma once

#include <compare>
#include <map>
#include <string>

// The short messages that the window keeps beside what they are about: an outside ticket, the logins as a whole,
// or one desktop or saved entry. A note under a key replaces the one there. Plain values of the window's thread.
namespace tavrel::views {

struct NoteKey {
  enum class Kind { OutsideTicket, Logins, Entry };

  Kind kind = Kind::Entry;
  std::string entry;  // a saved entry's id, or a listed desktop's host

  static NoteKey outside_ticket() { return {Kind::OutsideTicket, {}}; }
  static NoteKey logins() { return {Kind::Logins, {}}; }
  static NoteKey of_entry(std::string key) { return {Kind::Entry, std::move(key)}; }

  auto operator<=>(const NoteKey&) const = default;
};

struct Note {
  std::string text;
  bool warn = false;

  bool operator==(const Note&) const = default;
};

using Notes = std::map<NoteKey, Note>;

}  // namespace tavrel::views
