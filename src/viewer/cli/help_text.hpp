#pragma once

#include <string_view>

// What the viewer says about how it is run. The help text is the whole of it, byte for byte.
namespace tavrel::cli {

inline constexpr std::string_view kHelpText = R"(tavrel-client: the Tavrel session window.

Usage:
  tavrel-client                          a local demo picture, no server
  tavrel-client open <TICKET>            a session from a ticket: a .tavrel file,
                                         or a tavrel://connect/... link
  tavrel-client open -                   the same, the ticket (a link or a file's
                                         text) read from standard input, which is
                                         how the Tavrel app hands it over
  tavrel-client <TICKET>                 the same, which is how Windows' Open
                                         with and a file manager run it
  tavrel-client connect <BROKER> <TENANT> <CREDENTIAL> <DESKTOP>
                                         a session from a development broker
  tavrel-client capture <BROKER> <TENANT> <CREDENTIAL> <DESKTOP> <OUT.png>
                                         one frame from a development broker, saved
  tavrel-client probe [--json]           what this computer can decode and show:
                                         the checks a session uses to decide what
                                         to ask the host for
  tavrel-client --install-usb-support   let this computer attach its USB devices
                                         to a desktop: installs UsbDk on Windows
                                         (asks to elevate), or a udev rule on
                                         Linux (run with sudo). Off until asked
  tavrel-client --remove-usb-support    take that away again
  tavrel-client --help                   this text

Options, before the subcommand:
  --codec <h264|hevc|av1|vp8|mjpeg|rle>  offer the host this codec and no other
  --max-fps <30|60>                      the most frames a second to ask for
  --max-monitors <1-4>                   how many of the host's screens to open
  --mute-unfocused <true|false>          silence the session while its window
                                         is not in front (default true)
  --start-fullscreen <true|false>        open with every host screen fullscreen
                                         on its own display (default false)
  --present <vsync|immediate>            wait for the display's refresh, or draw
                                         at once and allow tearing
  --insecure-tls                         accept any certificate (a build with
                                         the insecure-tls feature only)

The Tavrel app (tavrel) opens tickets with this program; running it by hand is
for development and diagnosis.
)";

inline constexpr std::string_view kOpenUsage =
    "usage: tavrel-client [--codec <h264|hevc|av1|vp8|mjpeg|rle>] open <path-to.tavrel-file | tavrel://connect/...>";
inline constexpr std::string_view kConnectUsage =
    "usage: tavrel-client [--codec <h264|hevc|av1|vp8|mjpeg|rle>] [--max-fps <n>] [--max-monitors <n>] "
    "[--present vsync|immediate] [--mute-unfocused true|false] connect <broker_addr> <tenant> <credential> <desktop>";
inline constexpr std::string_view kCaptureUsage =
    "usage: tavrel-client capture <broker_addr> <tenant> <credential> <desktop> <out.png>";

}  // namespace tavrel::cli
