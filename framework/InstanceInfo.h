#pragma once

namespace iplug {

// Creation context handed from the format layer to the plug-in constructor.
// The VST3 layer carries nothing in it.
struct InstanceInfo {};

} // namespace iplug
