#include "viewer/input/keyboard_hook.hpp"

// Off Windows there are no system keys to take: capture only queues what a test hands the hook.
namespace tavrel::input {

void install_keyboard_hook() {}

}  // namespace tavrel::input
