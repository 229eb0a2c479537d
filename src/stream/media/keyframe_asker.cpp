#include "stream/media/keyframe_asker.hpp"

#include "common/base/enum_table.hpp"
#include "common/base/log.hpp"

namespace tavrel::media {

namespace {

constexpr log::Target kLog{"vesk_media::pipeline"};

}  // namespace

std::string_view reason_name(KeyframeReason reason) {
  constexpr EnumTable<KeyframeReason> names({"no_picture_yet", "decode_failed", "arrived_late", "decoder_behind",
                                             "abandoned", "never_arrived", "unanswered", "screen_without_picture"});
  return names[reason];
}

bool KeyframeAsker::ask(const KeyframeAsk& ask, Instant now) {
  if (!gate_.may_ask(now, ask.blocked)) return false;
  count(ask);
  return true;
}

bool KeyframeAsker::on_tick(Instant now, bool screens_waiting) {
  const bool outstanding = gate_.outstanding();
  if (!gate_.may_ask_on_tick(now, screens_waiting)) return false;
  count({.reason = outstanding ? KeyframeReason::Unanswered : KeyframeReason::ScreenWithoutPicture});
  return true;
}

void KeyframeAsker::count(const KeyframeAsk& ask) {
  ++asked_total_;
  const std::string monitor = ask.monitor ? std::to_string(*ask.monitor) : "-";
  const std::string_view codec = ask.codec ? debug_name(*ask.codec) : "-";
  kLog.info(
      "keyframe: asked the host for one",
      {{"reason", reason_name(ask.reason)}, {"monitor", monitor}, {"codec", codec}, {"asked_total", asked_total_}});
}

}  // namespace tavrel::media
