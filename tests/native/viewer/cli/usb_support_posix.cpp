// UsbDk is a Windows driver: the native build has nothing to install.
#include "viewer/cli/usb_support.hpp"

namespace tavrel::cli {

Result<std::string> install_usb_support() { return fail("USB support is installed on Windows only"); }
Result<std::string> remove_usb_support() { return fail("USB support is removed on Windows only"); }

}  // namespace tavrel::cli
