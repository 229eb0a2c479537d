#include "viewer/cli/process_setup.hpp"

// Off Windows there is no taskbar to share.
namespace tavrel::cli {

Result<> set_taskbar_identity() { return {}; }

}  // namespace tavrel::cli
