#pragma once

#include <string>
#include <string_view>
#include <vector>

// What of the command line may reach a log or an error text. Tickets carry their grant and development sessions a
// credential, so both are hidden, and so is whatever a misspelt mode word might be holding.
namespace tavrel::cli {

inline constexpr std::string_view kHiddenLink = "<a link, not logged>";
inline constexpr std::string_view kHiddenCredential = "<a credential, not logged>";
inline constexpr std::string_view kHiddenArgument = "<an argument, not logged>";

// A link, however mangled: anything with "://" (every ticket link has it), or that begins with a ticket scheme and
// a colon, such as a link whose slashes were lost in copying.
bool looks_like_link(std::string_view text);

// The list as the invocation event shows it, entry for entry.
std::vector<std::string> redact_args(const std::vector<std::string>& arguments);

}  // namespace tavrel::cli
