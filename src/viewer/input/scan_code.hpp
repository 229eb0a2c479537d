#pragma once

#include <cstdint>
#include <optional>

#include "common/win/key_filter.hpp"

// Which code the host receives for a key. Keys go by their place on the keyboard, never by the character they
// would type, so the host's layout decides what each one means.
namespace tavrel::input {

// The key's set-1 make code (0xE000 plus the byte for the extended keys), as Windows reported it; none for the
// keys that the host has no use for (system power keys, editing keys of other keyboards) and for a key Windows
// gave no code.
std::optional<uint32_t> scan_code_for_key(win::PhysicalKey key);

// `scan_code_for_key`, with left Control and left Windows, and right Control and right Windows, traded when
// `swap` is set: for people who work on a host of another keyboard habit.
std::optional<uint32_t> swap_ctrl_meta(win::PhysicalKey key, bool swap);

}  // namespace tavrel::input
