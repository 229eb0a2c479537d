#include "common/base/error.hpp"

#include <ranges>

#include "common/base/text.hpp"

namespace tavrel {

Error Error::context(std::string step) const& { return Error(*this).context(std::move(step)); }

Error Error::context(std::string step) && {
  messages_.push_back(std::move(step));
  return std::move(*this);
}

std::string Error::chain() const { return join(messages_ | std::views::reverse, ": "); }

// The desktop program parses this report, so a line break in a peer's text must not reach it.
std::string Error::report() const {
  std::string text = "Error: " + (find<Paragraphs>() ? message() : escape_controls(message()));
  if (messages_.size() > 1) text += "\n\nCaused by:";
  // One cause stands alone; two or more are numbered from 0, outermost first.
  const bool numbered = messages_.size() > 2;
  size_t number = 0;
  for (const std::string& cause : messages_ | std::views::reverse | std::views::drop(1)) {
    text += "\n    " + (numbered ? std::format("{}: ", number++) : std::string()) + escape_controls(cause);
  }
  return text;
}

}  // namespace tavrel
