#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/base/error.hpp"

// What the operating system gives this process. The standard streams are binary: no line ending is translated.
namespace tavrel {

// Argument 0 is the program. What is not Unicode becomes U+FFFD.
std::vector<std::string> process_arguments();
uint32_t process_id();
Result<std::filesystem::path> program_path();

// The process environment alone. Only the settings reader (common/env) and the logger, which is set up before any
// setting is read, call these; `./dev lint` refuses them anywhere else. A value that is not Unicode is no text.
std::optional<std::filesystem::path> environment_path(std::string_view name);
std::optional<std::string> environment_text(std::string_view name);

void write_stdout(std::string_view text);
void write_stderr(std::string_view text);

// Whether standard output is a terminal that takes colour, which this turns on.
bool enable_stdout_colour();

// Reads to the end of the input, or until `most` bytes have come.
Result<std::string> read_stdin(size_t most);

// From the system's secure source; panics when there is none.
void fill_random(std::span<uint8_t> bytes);

// DLLs from the system folder and the program's own folder only: never from the current folder or PATH, where
// whoever left a file could have a system component load it. Says whether Windows agreed.
bool narrow_dll_search();

// The name that debuggers and profilers show.
void name_this_thread(std::string_view name);

// Waits up to `limit` for this process's threads that bear `name` to end; true when none is left.
bool wait_for_threads_named(std::string_view name, std::chrono::milliseconds limit);

// Ends the process with `code` at once, running no destructor of a static and detaching no library: for when a
// thread that cannot be stopped may still be using them.
[[noreturn]] void end_process_now(int code);

}  // namespace tavrel
