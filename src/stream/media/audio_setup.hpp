#pragma once

// The audio pieces of one attempt. The session drops the host's audio for now, so it needs none of them yet; the
// audio path adds its decoder, sink and ladder here.
namespace tavrel::media {

struct AudioSetup {};

}  // namespace tavrel::media
