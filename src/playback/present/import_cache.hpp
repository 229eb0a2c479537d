#pragma once

#include <cstdint>
#include <format>
#include <map>
#include <string>

#include "common/base/thread_owner.hpp"
#include "playback/video/decoded_frame.hpp"

// The decoder textures a presenter has opened on its own device, by handle value. A handle names the same texture
// only within one build of its pool, so the key carries the build's number; a newer build of the pool replaces
// every import of older ones. Owned by the presenter's thread.
namespace tavrel::present {

struct TextureKey {
  uint32_t width = 0, height = 0;
  video::FrameFormat format = video::FrameFormat::Nv12;
  uint64_t generation = 0;

  bool operator==(const TextureKey&) const = default;
};

inline std::string describe(const TextureKey& key) {
  return std::format("{}x{} {} generation {}", key.width, key.height, video::format_name(key.format), key.generation);
}

template <class Entry>
class ImportCache {
 public:
  struct Lookup {
    Entry* entry = nullptr;              // the import of this very texture
    std::optional<TextureKey> replaced;  // the key of a different texture that held the handle; now gone
  };

  // The import of `handle` as `key`. First every import of an older pool build goes: its textures can never come
  // back, and a handle value may already name a new one.
  Lookup find(uint64_t handle, const TextureKey& key) {
    owner_.check();
    std::erase_if(entries_, [&](const auto& item) { return item.second.key.generation < key.generation; });
    const auto found = entries_.find(handle);
    if (found == entries_.end()) return {};
    if (found->second.key == key) return {&found->second.entry, std::nullopt};
    const TextureKey replaced = found->second.key;
    entries_.erase(found);
    return {nullptr, replaced};
  }

  Entry& insert(uint64_t handle, const TextureKey& key, Entry entry) {
    owner_.check();
    return entries_.insert_or_assign(handle, Item{key, std::move(entry)}).first->second.entry;
  }

  void erase(uint64_t handle) {
    owner_.check();
    entries_.erase(handle);
  }

  template <class Action>
  void for_each(Action action) {
    owner_.check();
    for (auto& [handle, item] : entries_) action(item.entry);
  }
  size_t size() const {
    owner_.check();
    return entries_.size();
  }

 private:
  struct Item {
    TextureKey key;
    Entry entry;
  };
  std::map<uint64_t, Item> entries_;
  ThreadOwner owner_{"ImportCache"};
};

}  // namespace tavrel::present
