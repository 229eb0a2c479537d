#include <map>

#include "common/base/overloaded.hpp"
#include "common/base/text.hpp"
#include "unit/support/surroundings.hpp"
#include "viewer/cli/help_text.hpp"
#include "viewer/cli/mode.hpp"
#include "viewer/cli/options.hpp"
#include "viewer/cli/redaction.hpp"

namespace tavrel::cli {
namespace {

using prefs::Switch;
using prefs::TriState;

Arguments with_program(std::vector<std::string> rest) {
  Arguments arguments{"tavrel-client.exe"};
  arguments.insert(arguments.end(), rest.begin(), rest.end());
  return arguments;
}

struct Fixture {
  std::map<std::string, std::string, std::less<>> variables;
  prefs::ViewerPrefs prefs;
  prefs::CodecChoice codecs;
  OptionTargets targets{
      prefs, codecs, [](prefs::VideoCodec) {
        return std::vector<prefs::CodecSupport>{{prefs::VideoCodec::H264, prefs::CodecTier::Hardware}};
      }};

  std::string options(std::vector<std::string> rest) {
    const auto left = take_options(with_program(rest), targets);
    return left ? join(*left | std::views::drop(1), " ") : "refused: " + left.error().message();
  }

  std::string overrides() {
    const auto settings = env::Settings::read(
        [this](std::string_view name) -> std::optional<std::string> {
          const auto found = variables.find(name);
          return found == variables.end() ? std::nullopt : std::optional(found->second);
        },
        [](std::string_view) -> std::optional<Path> { return std::nullopt; });
    const auto applied = apply_env_overrides(prefs, prefs::SettingOverrides::of(settings));
    return applied ? "ok" : applied.error().message();
  }
};

TEST(HelpText, IsFortyLinesOfTheExpectedSize) {
  EXPECT_EQ(kHelpText.size(), 2607u);
  EXPECT_EQ(std::ranges::count(kHelpText, '\n'), 40);
  EXPECT_TRUE(kHelpText.ends_with("for development and diagnosis.\n"));
}

TEST(Options, AreTakenOutWhereverTheyStand) {
  const std::pair<std::vector<std::string>, std::string_view> cases[] = {
      {{"open", "--present", "immediate", "ticket.tavrel"}, "open ticket.tavrel"},
      {{"--max-fps", "+60", "connect", "a", "--max-monitors", "2", "b"}, "connect a b"},
      {{"--codec", "h264", "--codec", "vp8", "open", "x"}, "--codec vp8 open x"},
      {{"--max-fps"}, "refused: --max-fps  is not a number"},
      {{"--max-fps", "0"}, "refused: --max-fps 0 is out of range (1..=240)"},
      {{"--max-fps", "241"}, "refused: --max-fps 241 is out of range (1..=240)"},
      {{"--max-fps", "4294967296"}, "refused: --max-fps 4294967296 is not a number"},
      {{"--max-fps", " 60"}, "refused: --max-fps  60 is not a number"},
      {{"--max-fps", "-5"}, "refused: --max-fps -5 is not a number"},
      {{"--max-monitors", "65536"}, "refused: --max-monitors 65536 is not a number"},
      {{"--max-monitors", "5"}, "refused: --max-monitors 5 is out of range (1..=4)"},
      {{"--codec", "qoi"}, "refused: --codec qoi not recognized (expected h264|hevc|av1|vp8|mjpeg|rle)"},
      {{"--codec", "--max-fps", "60"},
       "refused: --codec --max-fps not recognized (expected h264|hevc|av1|vp8|mjpeg|rle)"},
      {{"--max-fps", "--codec", "h264"}, "refused: --max-fps  is not a number"},
      {{"--mute-unfocused", "maybe"}, "refused: --mute-unfocused maybe not recognized (expected true|false)"},
      {{"--start-fullscreen", ""}, "refused: --start-fullscreen  not recognized (expected true|false)"},
      {{"--present", "fast"}, "refused: --present fast not recognized (expected vsync|immediate)"},
  };
  for (const auto& [arguments, expected] : cases) {
    Fixture f;
    EXPECT_EQ(f.options(arguments), expected) << join(arguments, " ");
  }
}

TEST(Options, StoreWhatTheyRead) {
  Fixture f;
  EXPECT_EQ(f.options({"--present", "LOW-LATENCY", "--max-fps", "+60", "--codec", "H264", "--mute-unfocused", " No ",
                       "--start-fullscreen", "1"}),
            "");
  EXPECT_EQ(f.prefs.present_mode(), prefs::PresentMode::Immediate);
  EXPECT_EQ(f.prefs.max_fps(), 60u);
  EXPECT_EQ(f.codecs.forced(), prefs::VideoCodec::H264);
  EXPECT_EQ(f.prefs.get(Switch::MuteUnfocused), TriState::Off);
  EXPECT_EQ(f.prefs.get(Switch::StartFullscreen), TriState::On);

  Fixture g;
  EXPECT_TRUE(
      g.options({"--codec", "av1"}).starts_with("refused: this client cannot decode Av1 (it can decode [H264])"));
}

TEST(Options, InsecureTlsIsAlwaysRefused) {
  Fixture f;
  const auto refused = take_options(with_program({"connect", "--insecure-tls"}), f.targets);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().message().starts_with("--insecure-tls needs a build"));
  EXPECT_EQ(std::ranges::count(refused.error().message(), '\n'), 4);
}

TEST(Overrides, FillWhatOptionsLeftAndRefuseBadValues) {
  const std::tuple<std::string, std::string, std::string_view> cases[] = {
      {"TAVREL_CLIENT_MAX_FPS", " AUTO ", "ok"},
      {"TAVREL_CLIENT_MAX_FPS", "500", "--max-fps 500 is out of range (1..=240)"},
      {"TAVREL_CLIENT_MAX_FPS", " sixty ", "TAVREL_CLIENT_MAX_FPS=sixty is not a number"},
      {"TAVREL_CLIENT_MAX_MONITORS", "9", "--max-monitors 9 is out of range (1..=4)"},
      {"TAVREL_CLIENT_PRESENT", " fast ", "TAVREL_CLIENT_PRESENT=fast (expected vsync|immediate)"},
      {"TAVREL_CLIENT_10BIT", "   ", "ok"},
      {"TAVREL_CLIENT_10BIT", " sure ", "TAVREL_CLIENT_10BIT= sure  (expected true|false)"},
      {"TAVREL_CLIENT_AUDIO_QUALITY", "Ultra", "TAVREL_CLIENT_AUDIO_QUALITY=Ultra (expected low|standard|high|max)"},
  };
  for (const auto& [name, value, expected] : cases) {
    Fixture f;
    f.variables[name] = value;
    EXPECT_EQ(f.overrides(), expected) << name << "=" << value;
    EXPECT_EQ(f.prefs.max_fps(), 0u);
  }
}

TEST(Overrides, TheEnvironmentWinsOnlyForThePresentMode) {
  Fixture f;
  EXPECT_EQ(f.options({"--present", "vsync", "--mute-unfocused", "false", "--max-fps", "60"}), "");
  f.variables = {{"TAVREL_CLIENT_PRESENT", "immediate"},
                 {"TAVREL_CLIENT_MUTE_UNFOCUSED", "unreadable"},
                 {"TAVREL_CLIENT_MAX_FPS", "30"},
                 {"TAVREL_CLIENT_AUDIO_QUALITY", " HIGH "},
                 {"TAVREL_CLIENT_PEN_AS_MOUSE", "yes"}};
  EXPECT_EQ(f.overrides(), "ok");
  EXPECT_EQ(f.prefs.present_mode(), prefs::PresentMode::Immediate);
  EXPECT_EQ(f.prefs.get(Switch::MuteUnfocused), TriState::Off);
  EXPECT_EQ(f.prefs.max_fps(), 60u);
  EXPECT_EQ(f.prefs.audio_quality(), 3u);
  EXPECT_EQ(f.prefs.get(Switch::PenAsMouse), TriState::On);
}

TEST(Redaction, HidesLinksAndCredentialsEvenBehindAMisspeltMode) {
  const std::pair<std::vector<std::string>, std::string_view> cases[] = {
      {{"connect", "127.0.0.1:4433", "acme", "s3cret", "desk"},
       "connect 127.0.0.1:4433 acme <a credential, not logged> desk"},
      {{"capture", "https://broker", "acme", "s3cret", "desk", "out.png"},
       "capture <a link, not logged> acme <a credential, not logged> desk out.png"},
      {{"open", "TAVREL://connect/eyJ2"}, "open <a link, not logged>"},
      {{"open", "tavrel:/connect/eyJ2"}, "open <a link, not logged>"},
      {{"open", "C:\\tickets\\a.tavrel", "extra"}, "open C:\\tickets\\a.tavrel extra"},
      {{"conect", "127.0.0.1:4433", "acme", "s3cret", "desk"},
       "conect <an argument, not logged> <an argument, not logged> <an argument, not logged> <an argument, not "
       "logged>"},
      {{"connect", "--max-fsp", "60", "127.0.0.1:4433", "acme", "s3cret", "desk"},
       "connect <an argument, not logged> <an argument, not logged> <an argument, not logged> <an argument, not "
       "logged> <an argument, not logged> <an argument, not logged>"},
      {{"connect"}, "connect"},
  };
  for (const auto& [arguments, expected] : cases) {
    EXPECT_EQ(join(redact_args(with_program(arguments)) | std::views::drop(1), " "), expected);
  }
  EXPECT_EQ(redact_args({"vesk://x"}), Arguments{"<a link, not logged>"});
}

TEST(EarlyCommands, AreFoundInTheArgumentsAsPassed) {
  const std::pair<std::vector<std::string>, size_t> cases[] = {
      {{"probe", "--help"}, 1},
      {{"open", "x", "-h"}, 1},
      {{"help"}, 1},
      {{"x", "help"}, 0},
      {{"probe", "a", "--json"}, 2},
      {{"--codec", "h264", "probe"}, 0},
      {{"--install-usb-support"}, 3},
      {{"--remove-usb-support"}, 3},
      {{}, 0},
  };
  for (const auto& [arguments, index] : cases) {
    EXPECT_EQ(early_command(with_program(arguments)).index(), index) << join(arguments, " ");
  }
  EXPECT_TRUE(std::get<Probe>(early_command(with_program({"probe", "--json"}))).json);
  EXPECT_FALSE(std::get<Probe>(early_command(with_program({"probe"}))).json);
  EXPECT_TRUE(std::get<UsbSupport>(early_command(with_program({"--install-usb-support"}))).install);
}

struct Modes {
  ModeFacts facts{[](std::string_view text) { return text.starts_with("tavrel://"); },
                  [](std::string_view text) { return text == "capture" || text == "a.tavrel"; }};

  std::string decide(std::vector<std::string> rest) const {
    const auto mode = choose_mode(with_program(rest), facts);
    if (!mode) return mode.error().message().substr(0, mode.error().message().find('\n'));
    return std::visit(Overloaded{[](const Demo&) { return std::string("demo"); },
                                 [](const OpenTicket& open) { return "open " + open.ticket; },
                                 [](const Connect& c) {
                                   return std::format("connect {}:{} {}", c.broker.ip, c.broker.port, c.desktop);
                                 },
                                 [](const Capture& c) { return std::format("capture {} {}", c.broker.ip, c.output); }},
                      *mode);
  }
};

TEST(Modes, AreChosenInTheirOrder) {
  const std::pair<std::vector<std::string>, std::string_view> cases[] = {
      {{}, "demo"},
      {{"open", "a.tavrel", "ignored"}, "open a.tavrel"},
      {{"open"}, kOpenUsage},
      {{"tavrel://connect/x"}, "open tavrel://connect/x"},
      {{"a.tavrel"}, "open a.tavrel"},
      {{"capture", "1.2.3.4:5", "t", "c", "d", "o.png"}, "open capture"},
      {{"connect", "[::1]:4433", "t", "c", "desk", "more"}, "connect ::1:4433 desk"},
      {{"connect", "a", "b", "c"}, kConnectUsage},
      {{"connect", "broker.example:4433", "t", "c", "d"}, "bad broker address broker.example:4433: invalid IP address"},
      {{"connect", "1.2.3.4", "t", "c", "d"}, "bad broker address 1.2.3.4: expected an IP address and a port"},
      {{"connect", "1.2.3.4:70000", "t", "c", "d"}, "bad broker address 1.2.3.4:70000: invalid port"},
      {{"connect", "::1:4433", "t", "c", "d"}, "bad broker address ::1:4433: invalid IP address"},
      {{"probe"}, "tavrel-client does not know probe."},
      {{"folder"}, "tavrel-client does not know folder."},
      {{"tavrel:/connect/secret"}, "tavrel-client does not know <a link, not logged>."},
  };
  for (const auto& [arguments, expected] : cases) {
    EXPECT_TRUE(Modes{}.decide(arguments).starts_with(expected)) << Modes{}.decide(arguments);
  }
}

TEST(Modes, AnUnknownWordIsFollowedByTheHelpText) {
  const auto mode = choose_mode(with_program({"conect"}), Modes{}.facts);
  ASSERT_FALSE(mode);
  EXPECT_EQ(mode.error().message(), std::format("tavrel-client does not know conect.\n\n{}", kHelpText));
}

}  // namespace
}  // namespace tavrel::cli
