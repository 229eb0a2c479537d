#include "viewer/cli/capability_probe.hpp"

// DXGI and Direct3D are Windows interfaces: natively the report finds no adapter, no GPU to draw with and no
// display, as a Windows computer whose factory cannot be made.
namespace tavrel::cli {

void gather_graphics_facts(ProbeFacts&) {}

}  // namespace tavrel::cli
