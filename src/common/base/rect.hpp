#pragma once

#include <cstdint>
#include <type_traits>

namespace tavrel {

// A rectangle by its top-left corner and its size, in whatever pixels its user names. The corner's type says whether
// it can lie left of or above the origin, the size's whether a size is ever negative. The right and bottom edges are
// exclusive: x + width is the first column past the rectangle.
template <class Position, class Extent = Position>
struct Rect {
  // Where the far edges are computed: in 64 bits for whole numbers, so that a rectangle reaching past the largest
  // corner or size does not wrap.
  using Edge = std::conditional_t<std::is_integral_v<Position> && std::is_integral_v<Extent>, int64_t,
                                  std::common_type_t<Position, Extent>>;

  Position x{};
  Position y{};
  Extent width{};
  Extent height{};

  constexpr Edge right() const { return Edge(x) + Edge(width); }
  constexpr Edge bottom() const { return Edge(y) + Edge(height); }
  constexpr bool contains(Edge px, Edge py) const {
    return px >= Edge(x) && py >= Edge(y) && px < right() && py < bottom();
  }

  friend bool operator==(const Rect&, const Rect&) = default;
};

}  // namespace tavrel
