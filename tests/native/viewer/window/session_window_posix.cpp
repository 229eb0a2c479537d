#include "viewer/window/session_window.hpp"

// Off Windows there is no window to open: the native build runs the window's logic in its tests only.
namespace tavrel::window {

Result<> run_session_window(const ViewerProcess&, SessionWindowRequest) { return fail("session windows need Windows"); }

Result<> run_demo_window(const ViewerProcess&, uint32_t, uint32_t) { return fail("the demo window needs Windows"); }

}  // namespace tavrel::window
