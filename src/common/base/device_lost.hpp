#pragma once

namespace tavrel {

// The kind of the error that drawing or showing a frame gives when the Direct3D device is gone (a driver update, a
// GPU reset): nothing made on that device can be used again. What follows is the device owner's decision.
struct DeviceLost {};

}  // namespace tavrel
