#pragma once

#include <string>
#include <string_view>

#include "common/base/error.hpp"

// Domain names beyond ASCII in the form that DNS and certificates carry: each label mapped (to lower case, with
// compatibility forms folded) and, when it is not ASCII, written in punycode behind "xn--".
namespace tavrel::portal {

// The ASCII form of `name` (UTF-8), or the system's reason when it is no valid international domain name.
Result<std::string> domain_to_ascii(std::string_view name);

}  // namespace tavrel::portal
