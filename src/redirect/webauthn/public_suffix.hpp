#pragma once

#include <string_view>

// Names under which anyone may register a site of their own, so that no one site holds them: "co.uk", "github.io".
// A credential for such a name would answer for every site below it. The common ones of more than one label are
// listed here, from the registries' second levels and the big hosting services; every single label is one too.
namespace tavrel::webauthn {

// `domain` in lower case, without a trailing dot.
bool is_public_suffix(std::string_view domain);

}  // namespace tavrel::webauthn
