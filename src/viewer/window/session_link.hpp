#pragma once

#include <atomic>
#include <memory>

#include "common/base/shared.hpp"
#include "playback/present/host_cursor.hpp"
#include "playback/video/viewer_sink.hpp"
#include "redirect/files/files_service.hpp"
#include "redirect/usb/usb_session.hpp"
#include "redirect/webauthn/window_prompt.hpp"
#include "stream/lanes/feature_lane.hpp"
#include "stream/link/link_stats.hpp"
#include "stream/session/session_task.hpp"
#include "viewer/window/session_done.hpp"

// What the session window and its session thread share. The thread may outlive the window by a little, so every
// part is shared: the last holder frees it. Each part has its own lock and is held for one copy or one change.
namespace tavrel::window {

// The window's statistics of the current media connection.
struct LinkRecord {
  Shared<std::shared_ptr<link::LinkShared>> link;  // the current connection's link statistics
  std::atomic<uint64_t> rtt_us{0};
};

struct SessionLink {
  session::WindowSlots slots;  // status, error, input and command senders, render size, host layout
  std::shared_ptr<video::FrameSink> frames = std::make_shared<video::FrameSink>();
  std::shared_ptr<video::DecodeStats> stats = std::make_shared<video::DecodeStats>();
  std::shared_ptr<LinkRecord> link_record = std::make_shared<LinkRecord>();
  // What the window's presenter can show, asked again at every attempt.
  std::shared_ptr<Shared<session::PresenterFacts>> presenter = std::make_shared<Shared<session::PresenterFacts>>();
  std::shared_ptr<SessionDone> done = std::make_shared<SessionDone>();
  // The host's pointer: each connection writes through a sink of its own.
  std::shared_ptr<present::HostCursor> cursor = std::make_shared<present::HostCursor>();
  // The lanes that a connection's host may read; each service lives as long as the window.
  lanes::FeatureServices features;
  std::shared_ptr<files::FilesService> files;  // also features.files; none without a place to save to
  // The security-key worker's prompts for the window; whether a window has the keyboard is slots.focus.
  std::shared_ptr<webauthn::PromptSlot> prompts = std::make_shared<webauthn::PromptSlot>();
  // This computer's USB devices as the session lends them; the menus show and choose them.
  std::shared_ptr<usb::UsbSession> usb = std::make_shared<usb::UsbSession>();
  // Whether the current connection's host said it reads pens: cleared at every connection, set by its feature lane.
  std::shared_ptr<std::atomic<bool>> host_reads_pens = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace tavrel::window
