#include "desktop/update/update_center.hpp"

#include <system_error>

#include "common/base/detached_thread.hpp"
#include "common/base/log.hpp"

namespace tavrel::update {
namespace {

constexpr log::Target kLog{"tavrel::update"};

UpdateState::Available available(const Release& release) {
  return {release.version, release.download_link, release.notes, release.size_bytes};
}

// Sets the state when the caller's generation is still the current one; whether it was.
bool report(UpdateCenter::Shared& shared, uint64_t generation, UpdateState state) {
  std::lock_guard held(shared.lock);
  if (shared.generation != generation) return false;
  shared.state = std::move(state);
  return true;
}

// A thread that cannot start leaves its work undone; the caller reports that as the work's failure.
template <class Work>
bool start_thread(Work work) {
  try {
    start_detached(std::move(work));
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

}  // namespace

UpdateCenter::UpdateCenter(std::shared_ptr<Updater> updater, bool not_installed, Wake wake)
    : updater_(std::move(updater)), not_installed_(not_installed), wake_(std::move(wake)) {}

UpdateCenter::~UpdateCenter() {
  // The threads run on to their end without us: nothing they find is reported any more.
  cancel_->store(true);
  std::lock_guard held(shared_->lock);
  ++shared_->generation;
}

UpdateState UpdateCenter::state() const {
  std::lock_guard held(shared_->lock);
  return shared_->state;
}

std::optional<UpdateState> UpdateCenter::offer() const {
  UpdateState now = state();
  if (now.is<UpdateState::Downloading>()) return now;
  const bool worth_saying = now.is<UpdateState::Available>() || now.is<UpdateState::Ready>() ||
                            now.is<UpdateState::DownloadFailed>() || now.is<UpdateState::InstallFailed>();
  if (!worth_saying || (dismissed_ && now.version() == *dismissed_)) return std::nullopt;
  return now;
}

bool UpdateCenter::busy() const {
  const UpdateState now = state();
  return now.is<UpdateState::Checking>() || now.is<UpdateState::Downloading>();
}

void UpdateCenter::tick(Instant now) {
  if (!updater_) return;
  const bool due = first_tick_ || (next_check_ && now >= *next_check_);
  first_tick_ = false;
  if (!due) return;
  // A download or a check under way puts the scheduled one off by a day.
  if (busy()) {
    next_check_ = now + kCheckEvery;
    return;
  }
  start_check(false, now);
}

std::optional<Instant> UpdateCenter::next_check() const {
  if (!updater_) return std::nullopt;
  return next_check_;
}

void UpdateCenter::start_check(bool asked, Instant now) {
  if (!updater_) return;
  next_check_ = now + kCheckEvery;
  uint64_t generation = 0;
  {
    std::lock_guard held(shared_->lock);
    generation = ++shared_->generation;
    shared_->state = {UpdateState::Checking{}};
    shared_->release.reset();
  }
  cancel_->store(true);  // a download still under way stops: its generation has passed
  cancel_ = std::make_shared<std::atomic<bool>>(false);
  wake_();
  const bool started = start_thread([updater = updater_, shared = shared_, wake = wake_, generation, asked] {
    if (asked) updater->discard();
    auto found = updater->check();
    UpdateState state;
    std::optional<Release> release;
    if (!found) {
      kLog.warn("update: the check failed", {{"error", found.error()}});
      state.what = UpdateState::CheckFailed{found.error().chain()};
    } else if (*found) {
      release = **found;
      kLog.info("update: a newer version is available", {{"version", release->version}});
      state.what = available(*release);
    } else {
      state.what = UpdateState::UpToDate{};
    }
    {
      std::lock_guard held(shared->lock);
      if (shared->generation != generation) return;
      shared->state = std::move(state);
      shared->release = std::move(release);
    }
    wake();
  });
  if (!started) report(*shared_, generation, {UpdateState::CheckFailed{"the check could not start"}});
}

void UpdateCenter::start_download() {
  if (!updater_) return;
  uint64_t generation = 0;
  Release release;
  {
    std::lock_guard held(shared_->lock);
    const UpdateState& now = shared_->state;
    const bool may = now.is<UpdateState::Available>() || now.is<UpdateState::DownloadFailed>() ||
                     now.is<UpdateState::InstallFailed>();
    if (!may || !shared_->release) return;
    release = *shared_->release;
    generation = ++shared_->generation;
    shared_->state = {UpdateState::Downloading{release.version, 0, release.size_bytes, false}};
  }
  cancel_ = std::make_shared<std::atomic<bool>>(false);
  wake_();
  const bool started =
      start_thread([updater = updater_, shared = shared_, wake = wake_, cancel = cancel_, generation, release] {
        bool installing = false;
        const ProgressSink progress = [&](const Progress& step) {
          installing = step.installing;
          if (report(*shared, generation,
                     {UpdateState::Downloading{release.version, step.done_bytes, step.total_bytes, step.installing}})) {
            wake();
          }
        };
        auto fetched = updater->download(release, progress, *cancel);
        UpdateState state;
        if (cancel->load()) {
          kLog.info("update: the download was cancelled", {{"version", release.version}});
          state.what = available(release);
        } else if (!fetched) {
          kLog.warn("update: the download failed", {{"version", release.version}, {"error", fetched.error()}});
          state.what = UpdateState::DownloadFailed{release.version, fetched.error().chain(), installing};
        } else {
          kLog.info("update: downloaded and verified", {{"version", release.version}, {"installed", *fetched}});
          state.what = UpdateState::Ready{release.version, *fetched};
        }
        if (report(*shared, generation, std::move(state))) wake();
      });
  if (!started) {
    report(*shared_, generation, {UpdateState::DownloadFailed{release.version, "the download could not start"}});
  }
}

bool UpdateCenter::install_and_close() {
  if (!updater_) return false;
  Release release;
  bool installed = false;
  {
    std::lock_guard held(shared_->lock);
    const auto* ready = std::get_if<UpdateState::Ready>(&shared_->state.what);
    if (!ready || !shared_->release) return false;
    release = *shared_->release;
    installed = ready->installed;
  }
  auto started = updater_->start(release, installed);
  if (started) {
    kLog.info("update: the installer started; Tavrel closes", {{"version", release.version}});
    return true;
  }
  kLog.warn("update: the installer did not start", {{"version", release.version}, {"error", started.error()}});
  {
    std::lock_guard held(shared_->lock);
    ++shared_->generation;
    shared_->state = {UpdateState::InstallFailed{release.version, started.error().chain(), installed}};
  }
  wake_();
  return false;
}

void UpdateCenter::dismiss() {
  if (const auto offered = offer()) {
    if (const auto version = offered->version()) dismissed_ = std::string(*version);
  }
}

}  // namespace tavrel::update
