#pragma once

#include <memory>
#include <optional>

#include "common/base/error.hpp"
#include "redirect/webauthn/security_key_worker.hpp"
#include "redirect/webauthn/window_prompt.hpp"
#include "stream/lanes/feature_lane.hpp"
#include "transport/async/side_task.hpp"
#include "transport/quic/connection.hpp"

// Browsers on the desktop reach this computer's authenticators over the security-key lane. The service lives as
// long as the session window; each connection whose host reads "webauthn" gets a lane of its own, served by a task
// on the session's runtime and a worker thread that runs the calls one after another.
namespace tavrel::webauthn {

class SecurityKeyService final : public lanes::LaneService {
 public:
  SecurityKeyService(Executor executor, std::shared_ptr<PlatformAuthenticator> authenticator,
                     std::shared_ptr<PersonPrompt> prompt)
      : executor_(std::move(executor)), authenticator_(std::move(authenticator)), prompt_(std::move(prompt)) {}

  void start_lane(quic::Connection connection) override;
  void forget_session_lane() override { lane_.reset(); }

 private:
  Executor executor_;
  std::shared_ptr<PlatformAuthenticator> authenticator_;
  std::shared_ptr<PersonPrompt> prompt_;
  std::optional<SideTask> lane_;
};

// The viewer's service: this computer's authenticators, and the session window to ask from, through whether a
// viewer window has the keyboard and the slot the window takes its prompts from.
std::shared_ptr<lanes::LaneService> security_key_service(Executor executor,
                                                         std::shared_ptr<const lanes::KeyboardFocus> focus,
                                                         std::shared_ptr<PromptSlot> prompts);

// This computer's authenticators (Windows' WebAuthn API).
std::shared_ptr<PlatformAuthenticator> this_computers_authenticator();

// One session's lane, until the desktop closes its side and the last answer is written.
Task<Result<>> serve(quic::Connection connection, std::shared_ptr<PlatformAuthenticator> authenticator,
                     std::shared_ptr<PersonPrompt> prompt);

}  // namespace tavrel::webauthn
