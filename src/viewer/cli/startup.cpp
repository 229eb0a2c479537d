#include "viewer/cli/startup.hpp"

#include "common/base/log.hpp"
#include "common/base/overloaded.hpp"
#include "common/base/panic.hpp"
#include "common/base/process.hpp"
#include "common/build_info/build_info.hpp"
#include "common/crypto/trust_roots.hpp"
#include "common/env/folders.hpp"
#include "common/env/session_log.hpp"
#include "common/env/settings.hpp"
#include "common/settings/settings_file.hpp"
#include "common/settings/trust_list.hpp"
#include "common/ticket/signed_ticket.hpp"
#include "playback/present/surface_choice.hpp"
#include "playback/video/decodable_codecs.hpp"
#include "playback/video/mf_decoder.hpp"
#include "redirect/clipboard/windows_clipboard.hpp"
#include "stream/lanes/clipboard_limit.hpp"
#include "stream/prefs/viewer_prefs.hpp"
#include "viewer/capture/capture_command.hpp"
#include "viewer/cli/capability_probe.hpp"
#include "viewer/cli/help_text.hpp"
#include "viewer/cli/log_outputs.hpp"
#include "viewer/cli/mode.hpp"
#include "viewer/cli/options.hpp"
#include "viewer/cli/process_setup.hpp"
#include "viewer/cli/redaction.hpp"
#include "viewer/cli/ticket_opening.hpp"
#include "viewer/cli/usb_support.hpp"
#include "viewer/window/session_thread.hpp"
#include "viewer/window/session_window.hpp"

namespace tavrel::cli {
namespace {

constexpr log::Target kLog{"tavrel_client"};
constexpr uint32_t kDemoWidth = 640;
constexpr uint32_t kDemoHeight = 360;

using LogFile = std::variant<std::monostate, Path, std::string>;  // none, the file's path, or why it failed

int end_with(const Result<>& result) {
  if (result) return 0;
  write_stderr(result.error().report() + "\n");
  return 1;
}

// The decoders' shared Direct3D device goes before the process ends. Under Wine each device runs on a thread of
// that name, which ends a moment after the device goes; one still ending as the process ends can crash the exit.
int let_the_devices_go(int code) {
  video::release_decoder_device();
  (void)wait_for_threads_named("wined3d_cs", std::chrono::seconds(2));
  return code;
}

Result<> answer_early(const EarlyCommand& command, const env::Settings& settings) {
  return std::visit(Overloaded{
                        [](std::monostate) -> Result<> { return {}; },
                        [](ShowHelp) -> Result<> {
                          write_stdout(kHelpText);
                          return {};
                        },
                        [&](Probe probe) -> Result<> {
                          const auto report = capability_report(gather_probe_facts(settings),
                                                                build_info::BuildInfo::current().to_text());
                          write_stdout(probe.json ? report.to_json() + "\n" : report_text(report));
                          return {};
                        },
                        [](UsbSupport usb) -> Result<> {
                          const std::string done = TRY(usb.install ? install_usb_support() : remove_usb_support());
                          write_stdout(done + "\n");
                          return {};
                        },
                    },
                    command);
}

std::pair<std::optional<File>, LogFile> open_log_file(const env::Settings& settings) {
  const auto folder = env::session_log_dir(settings.client_log_dir, env::default_log_dir());
  if (!folder) return {std::nullopt, std::monostate{}};
  auto opened = env::open_session_log(*folder, "session-");
  if (!opened) return {std::nullopt, std::format("{}: {}", path_text(*folder), opened.error().chain())};
  return {std::move(opened->file), std::move(opened->path)};
}

// What finding the log folder logged (the settings file, the old data folder) goes first into the console and the
// file.
void install_logging(std::optional<File> file, const env::HeldLog& held) {
  std::vector<log::Output> outputs = log_outputs(log::console(), std::move(file));
  held.write_to(outputs);
  log::install(log::Filter::from_environment(), std::move(outputs));
}

void log_file_outcome(const LogFile& outcome) {
  std::visit(Overloaded{
                 [](std::monostate) {
                   kLog.info(
                       "client: no log file of its own (TAVREL_CLIENT_LOG_DIR is off; a launcher that captures output "
                       "sets this)");
                 },
                 [](const Path& path) {
                   kLog.info("client: this session's log is also being written to a file", {{"path", path}});
                 },
                 [](const std::string& why) {
                   kLog.warn("client: could not open a log file, so this session logs to the console only: " + why);
                 },
             },
             outcome);
}

// The viewer trusts the person's own roots alone: the machine's deployment root file is never read, on any system.
void trust_the_trust_list(crypto::TrustRoots& roots) {
  roots.clear_root_source_flag();
  const auto entries = settings::trust::load_trust_list();
  if (entries.empty()) {
    kLog.info(
        "tls: Tavrel's trust list is empty, so only TAVREL_TLS_ROOTS can verify a relay; add the deployment in "
        "Tavrel, Settings, Deployments",
        {{"path", settings::trust::trust_list_path()}});
    return;
  }
  const size_t accepted = roots.register_trust_roots("Tavrel's trust list", settings::trust::trust_list_pem(entries));
  for (const auto& entry : entries) {
    kLog.info(
        "tls: trusting a deployment root from Tavrel's trust list",
        {{"source", entry.source}, {"portals", entry.portals}, {"subject", entry.subject}, {"sha256", entry.sha256}});
  }
  if (accepted < entries.size()) {
    kLog.warn("tls: some roots in Tavrel's trust list could not be used",
              {{"accepted", accepted}, {"listed", entries.size()}});
  }
}

// The person's limit on every session's clipboard, from the settings file; none when it sets none.
lanes::ClipboardLimit clipboard_setting() {
  using settings::ClipboardSharing;
  const auto sharing = settings::load().clipboard;
  if (!sharing) return std::nullopt;
  struct Row {
    ClipboardSharing sharing;
    std::string_view choice;
    lanes::ClipboardDirection direction;
  };
  constexpr Row kRows[] = {
      {ClipboardSharing::Both, "both", lanes::ClipboardDirection::Both},
      {ClipboardSharing::ToDesktop, "to_desktop", lanes::ClipboardDirection::ClientToHost},
      {ClipboardSharing::FromDesktop, "from_desktop", lanes::ClipboardDirection::HostToClient},
      {ClipboardSharing::Off, "off", lanes::ClipboardDirection::None},
  };
  const Row& row = *std::ranges::find(kRows, *sharing, &Row::sharing);
  kLog.info(
      std::format("clipboard: this person's setting limits every session to {}", lanes::direction_name(row.direction)),
      {{"choice", row.choice}});
  return row.direction;
}

Result<Arguments> read_preferences(Arguments arguments, const window::ViewerProcess& process) {
  const env::Settings& settings = process.settings;
  prefs::ViewerPrefs& preferences = *process.prefs;
  // What a pinned codec is checked against: for H.264 and HEVC, whether Media Foundation opens a decoder now.
  const auto decodable_candidates = [decode = video::DecodeSettings::of(settings)](prefs::VideoCodec codec) {
    return prefs::candidates_for(codec, [&] { return video::decodable_codecs(decode); });
  };
  Arguments left = TRY(take_options(std::move(arguments), {preferences, *process.codecs, decodable_candidates}));
  TRY(apply_env_overrides(preferences, prefs::SettingOverrides::of(settings)));
  preferences.note_fps_flag();
  return left;
}

Result<quic::SocketAddress> broker_socket(const BrokerAddress& broker) {
  const auto address = quic::SocketAddress::parse(broker.v6 ? std::format("[{}]:{}", broker.ip, broker.port)
                                                            : std::format("{}:{}", broker.ip, broker.port));
  if (!address) return fail(bad_broker_address(broker.ip, "not a socket address"));
  return *address;
}

Result<> run_capture(const Capture& capture, const window::ViewerProcess& process) {
  const auto address = TRY(broker_socket(capture.broker));
  return capture::run_capture_command(*process.roots, process.settings, process.session_settings,
                                      {.broker = address,
                                       .tenant = capture.tenant,
                                       .credential = capture.credential,
                                       .desktop = capture.desktop,
                                       .output = to_path(capture.output),
                                       .clipboard = clipboard::system_clipboard(),
                                       .prefs = process.prefs,
                                       .codecs = process.codecs,
                                       .clipboard_setting = process.clipboard_setting,
                                       .settings = capture::CaptureSettings::of(process.settings)});
}

Result<> run_connect(const Connect& connect, const window::ViewerProcess& process) {
  const auto address = TRY(broker_socket(connect.broker));
  return window::run_session_window(process, {.source = session::BrokerSource{.broker = address,
                                                                              .tenant = connect.tenant,
                                                                              .credential = connect.credential,
                                                                              .desktop = connect.desktop},
                                              .display_name = std::nullopt});
}

Result<> run_mode(const Mode& mode, const window::ViewerProcess& process) {
  return std::visit(Overloaded{
                        [&](const Demo&) { return window::run_demo_window(process, kDemoWidth, kDemoHeight); },
                        [&](const OpenTicket& open) { return open_ticket(open.ticket, process); },
                        [&](const Connect& connect) { return run_connect(connect, process); },
                        [&](const Capture& capture) { return run_capture(capture, process); },
                    },
                    mode);
}

Result<> start_and_run(const Arguments& passed, const std::shared_ptr<crypto::TrustRoots>& roots,
                       const env::Settings& settings, std::shared_ptr<window::SessionThreads> session_threads) {
  trust_the_trust_list(*roots);
  const lanes::ClipboardLimit clipboard = clipboard_setting();
  // The person's preferences and pinned codecs, one of each for the process: options and settings fill them now,
  // each session from what was saved for its destination, and the menus as the person changes them.
  const window::ViewerProcess process{.roots = roots,
                                      .settings = settings,
                                      .session_settings = session::SessionSettings::of(settings),
                                      .pieces = window::PieceSettings::of(settings),
                                      .hdr_switch = settings.hdr_switch,
                                      .surface_10bit = present::surface_ten_bit_wanted(settings.surface_10bit),
                                      .prefs = std::make_shared<prefs::ViewerPrefs>(prefs::MarkSettings::of(settings)),
                                      .codecs = std::make_shared<prefs::CodecChoice>(),
                                      .clipboard_setting = clipboard,
                                      .session_threads = std::move(session_threads),
                                      .zero_copy_refusal = std::make_shared<video::ZeroCopyRefusal>()};
  const Arguments arguments = TRY(read_preferences(passed, process));
  if (kLog.enabled(log::Level::Info)) kLog.info("tavrel-client invoked", {{"args", redact_args(arguments)}});
  const ModeFacts facts{ticket::is_ticket_link, [](std::string_view path) {
                          const auto info = file_info(to_path(path));
                          return info && !info->is_folder;
                        }};
  const Mode mode = TRY(choose_mode(arguments, facts));
  return run_mode(mode, process);
}

}  // namespace

int run_viewer() {
  if (!narrow_dll_search())
    write_stderr(
        "tavrel-client: the DLL search could not be narrowed to the system folder and this one; DLLs may be "
        "searched for in PATH\n");
  const Arguments passed = process_arguments();
  const EarlyCommand early = early_command(passed);
  const bool answered_early = !std::holds_alternative<std::monostate>(early);
  // A session's log first holds what finding its folder logs; an early command writes no log of its own.
  std::optional<env::HeldLog> held;
  if (!answered_early) {
    held.emplace();
    log::install(log::Filter::from_environment(), held->outputs());
  }
  // Every setting, read once, here, and handed down: the first lookup reads the machine settings file, whose lines
  // the held log keeps.
  const env::Settings& settings = env::process_settings();
  if (answered_early) return let_the_devices_go(end_with(answer_early(early, settings)));  // the probe opens devices
  auto [file, outcome] = open_log_file(settings);
  install_logging(std::move(file), *held);
  install_panic_hook("tavrel-client", kLog);
  build_info::log_banner("tavrel-client");
  if (auto identity = set_taskbar_identity(); !identity) {
    kLog.warn("taskbar: could not set Tavrel's AppUserModelID; this window gets a taskbar button of its own",
              {{"error", identity.error()}});
  }
  log_file_outcome(outcome);

  // Shared with a session thread that may outlive the window by a little.
  const auto roots = std::make_shared<crypto::TrustRoots>(settings.tls_roots);
  const auto session_threads = std::make_shared<window::SessionThreads>();
  const Result<> result = start_and_run(passed, roots, settings, session_threads);
  // The chain may hold a peer's text; written as a field's value it can pass for no field of its own. The desktop
  // program shows this message when the viewer left nothing better.
  if (!result) kLog.error("tavrel-client is exiting on an error: " + log::value_text(result.error().chain()));
  const int code = end_with(result);
  // A session thread left behind by its window may still use what the process would tear down.
  if (session_threads->running() != 0) end_process_now(code);
  return let_the_devices_go(code);
}

}  // namespace tavrel::cli
