#pragma once

#include <compare>
#include <map>
#include <string>
#include <variant>

// The sentences the window keeps beside what they are about: the last outside ticket, the logins as a whole, or one
// desktop or saved entry. A new note under a key replaces the one there. Owned by the window's thread.
namespace tavrel::app {

struct NoteKey {
  struct OutsideTicket {
    auto operator<=>(const OutsideTicket&) const = default;
  };
  struct Logins {
    auto operator<=>(const Logins&) const = default;
  };
  struct Entry {
    std::string key;  // a saved connection's id, or a listed desktop's host
    auto operator<=>(const Entry&) const = default;
  };

  std::variant<OutsideTicket, Logins, Entry> what;

  static NoteKey outside_ticket() { return {OutsideTicket{}}; }
  static NoteKey logins() { return {Logins{}}; }
  static NoteKey entry(std::string key) { return {Entry{std::move(key)}}; }
  auto operator<=>(const NoteKey&) const = default;
};

struct Note {
  std::string text;
  bool warn = false;
  bool operator==(const Note&) const = default;
};

using Notes = std::map<NoteKey, Note>;

}  // namespace tavrel::app
