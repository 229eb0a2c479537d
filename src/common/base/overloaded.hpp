#pragma once

namespace tavrel {

// One lambda for each alternative of a variant: std::visit(Overloaded{...}, message).
template <class... Handlers>
struct Overloaded : Handlers... {
  using Handlers::operator()...;
};

}  // namespace tavrel
