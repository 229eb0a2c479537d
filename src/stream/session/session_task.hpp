#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/base/error.hpp"
#include "common/base/shared.hpp"
#include "common/crypto/client_identity.hpp"
#include "common/crypto/trust_roots.hpp"
#include "stream/media/session.hpp"
#include "stream/prefs/viewer_prefs.hpp"
#include "stream/session/attempt_decision.hpp"
#include "stream/session/connect_session.hpp"
#include "stream/session/session_status.hpp"
#include "stream/session/task_world.hpp"
#include "stream/sound/playback_volume.hpp"
#include "transport/async/channel.hpp"
#include "transport/async/task.hpp"
#include "transport/broker/broker_client.hpp"

// The session task of a session window: attempts, each from a grant to the end of a media session, and between them
// a back-off until the session is over for good. It runs on the session thread's runtime; the window meets it only
// in the shared slots.
namespace tavrel::session {

// The window's side of the session, each slot behind its own lock, held for one copy or one replacement. The task
// writes the status and the error, and renews the senders at every attempt; a message that the window sends while
// its slot is empty is dropped.
struct WindowSlots {
  std::shared_ptr<Shared<SessionStatus>> status = std::make_shared<Shared<SessionStatus>>();
  std::shared_ptr<Shared<std::optional<std::string>>> error = std::make_shared<Shared<std::optional<std::string>>>();
  std::shared_ptr<Shared<std::optional<Sender<wire::TakenInput>>>> input =
      std::make_shared<Shared<std::optional<Sender<wire::TakenInput>>>>();
  std::shared_ptr<Shared<std::optional<Sender<sinks::SessionCommand>>>> commands =
      std::make_shared<Shared<std::optional<Sender<sinks::SessionCommand>>>>();
  std::shared_ptr<Shared<wire::Size>> render_size = std::make_shared<Shared<wire::Size>>();  // 0 by 0: unknown
  wire::Size initial_size{1280, 720};
  std::shared_ptr<sinks::HostLayoutSlot> host_layout = std::make_shared<sinks::HostLayoutSlot>();
  // The running attempt's playback volume, for the window's volume and mute controls; empty between attempts.
  std::shared_ptr<Shared<sound::VolumeHandle>> volume = std::make_shared<Shared<sound::VolumeHandle>>();
  std::shared_ptr<lanes::ClipboardBackend> clipboard;  // this computer's clipboard, for every attempt
  // Whether a viewer window has the keyboard, which the windows write and the session's clipboard reads.
  std::shared_ptr<lanes::KeyboardFocus> focus = std::make_shared<lanes::KeyboardFocus>();
  std::shared_ptr<sinks::HostFolderAccess> host_folder = std::make_shared<sinks::HostFolderAccess>();
  // Whole pictures that every attempt so far threw away before the window could take them.
  std::shared_ptr<std::atomic<uint64_t>> pictures_lost = std::make_shared<std::atomic<uint64_t>>(0);
  // The person's preferences and the pinned codecs: the process's own, which each attempt reads and fills from what
  // was saved for its destination.
  std::shared_ptr<prefs::ViewerPrefs> prefs = std::make_shared<prefs::ViewerPrefs>();
  std::shared_ptr<prefs::CodecChoice> codecs = std::make_shared<prefs::CodecChoice>();
  lanes::ClipboardLimits clipboard_limits;  // the ticket's and the person's, known before the task starts
};

// What the presenter knows of its surface, asked again at every attempt.
struct PresenterFacts {
  bool surface_10bit = false;
  bool hdr10 = false;  // whether the presenter's HDR10 rule asks the host for it
};

// The viewer's pieces of one attempt, made afresh each time.
class AttemptPieces {
 public:
  virtual ~AttemptPieces() = default;

  virtual void attempt_starts() {}  // before anything else of each attempt, the first included
  virtual void apply_saved(std::string_view destination) = 0;  // the destination's saved preferences
  virtual PresenterFacts presenter() = 0;
  virtual bool colour_request(bool hdr10) = 0;  // whether to ask for 4:4:4
  // The attempt's audio, playing at `volume`, which the task has already put into the window's slot.
  virtual sound::AudioSetup audio_setup(sound::VolumeHandle volume) = 0;
  virtual std::shared_ptr<sinks::CursorSink> cursor_sink() = 0;
  virtual std::vector<CodecSupport> codecs() = 0;
  virtual std::shared_ptr<sinks::VideoSink> video_sink() = 0;
  virtual std::shared_ptr<link::LinkShared> link_record() = 0;  // none when the window keeps no statistics
  virtual ConnectionObserver observer(std::shared_ptr<link::LinkShared> link) = 0;
  virtual void attempt_over() = 0;  // the observer's background task, if it started one, is stopped
};

// Where grants come from: a ticket's, the same at every attempt, or a broker's, one per attempt.
class GrantSource {
 public:
  virtual ~GrantSource() = default;

  virtual bool from_ticket() const = 0;
  // What every relay connection of the session presents of this client: a ticket's bound key, if it has one.
  virtual std::optional<crypto::ClientIdentity> identity() const { return std::nullopt; }
  // Once, when the task starts: what the network check between attempts compares against, if anything.
  virtual Task<std::optional<NetworkWatch>> network_watch() = 0;
  virtual Task<Result<broker::SessionGrant>> obtain() = 0;
  // After an attempt that failed: tell the broker, which would otherwise wait out its grace window.
  virtual Task<void> release_after_error() = 0;
  // After the back-off wait: the previous attempt's broker connection goes, without Bye.
  virtual void drop() = 0;
};

struct TicketSource {
  broker::SessionGrant grant;
  std::optional<crypto::ClientIdentity> identity;  // the key that a key-bound ticket's grant is bound to
};
struct BrokerSource {
  quic::SocketAddress broker;
  std::string tenant;
  std::string credential;  // a secret: it goes to the broker and nowhere else
  std::string desktop;
};
using SessionSource = std::variant<TicketSource, BrokerSource>;

// The roots must outlive the source; `settings` are the transport's.
std::unique_ptr<GrantSource> grant_source(SessionSource source, const crypto::TrustRoots& roots,
                                          quic::TransportTuning settings);

// The broker connection, authenticated. A refusal stays recognisable beneath "broker connect/auth failed" for the
// session task; with `flatten`, and for every other failure, the error is one plain text with trust advice.
Task<Result<broker::BrokerConnection>> connect_to_broker(const crypto::TrustRoots& roots, const BrokerSource& source,
                                                         bool flatten, quic::TransportTuning settings);

// The capture command's grant on its open connection, every failure one plain text.
struct BrokerGrant {
  broker::BrokerConnection connection;
  broker::SessionGrant grant;
};
Task<Result<BrokerGrant>> obtain_broker_grant(const crypto::TrustRoots& roots, const BrokerSource& source,
                                              quic::TransportTuning settings);
Task<void> release_broker_session(broker::BrokerConnection connection);

// The session options of one attempt, as the person's preferences, the window and the presenter have them now.
media::SessionOptions attempt_options(const prefs::ViewerPrefs& prefs, wire::Size initial, wire::Size render,
                                      PresenterFacts presenter, const std::function<bool(bool)>& colour_request);

// Until the window closes or the session is given up; everything the person sees is in the slots.
Task<void> connect_future(std::unique_ptr<GrantSource> grants, WindowSlots slots, AttemptPieces& pieces,
                          TaskWorld world);

}  // namespace tavrel::session
