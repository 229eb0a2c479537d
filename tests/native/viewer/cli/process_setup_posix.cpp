#include "viewer/cli/process_setup.hpp"

// Off Windows there is neither a DLL search path nor a taskbar to share.
namespace tavrel::cli {

bool narrow_dll_search() { return true; }

Result<> set_taskbar_identity() { return {}; }

}  // namespace tavrel::cli
