#include "transport/quic/congestion.hpp"

#include <cmath>

namespace tavrel::quic {
namespace {

class LibraryFactory final : public CongestionFactory {
 public:
  explicit LibraryFactory(Library library) : library_(library) {}

  std::string_view name() const override {
    switch (library_) {
      case Library::Bbr:
        return "bbr";
      case Library::Cubic:
        return "cubic";
      case Library::Reno:
        return "newreno";
    }
    return "bbr";
  }
  Library library() const override { return library_; }
  std::optional<uint64_t> library_initial_window() const override {
    if (library_ == Library::Bbr) return kBbrInitialWindow;
    return std::nullopt;
  }
  std::unique_ptr<Controller> create(Instant, uint64_t) const override { return nullptr; }

 private:
  Library library_;
};

}  // namespace

std::shared_ptr<const CongestionFactory> library_factory(CongestionFactory::Library library) {
  return std::make_shared<LibraryFactory>(library);
}

uint64_t to_u64(double value) {
  if (!(value > 0)) return 0;
  if (value >= 18446744073709551616.0) return UINT64_MAX;
  return static_cast<uint64_t>(value);
}

}  // namespace tavrel::quic
