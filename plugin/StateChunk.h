#pragma once

#include "framework/ByteChunk.h"
#include "framework/IPlugBase.h"

#include <string>
#include <string_view>

namespace zc {

// The plug-in's state inside a byte chunk: a 32-bit native-order length N,
// then N bytes of compact JSON, {"params":[{"name":..,"value":..},..],
// "version":".."}, one entry per parameter in index order with its plain value.

// The JSON text of the current parameter values.
std::string WriteStateDocument(const iplug::IPlugBase& plugin);

// Appends the state after the chunk's current content; true when the chunk
// holds anything afterwards.
bool AppendStateChunk(const iplug::IPlugBase& plugin, iplug::ByteChunk& chunk);

// Reads the state at startPos and applies it: every entry whose "name"
// matches a parameter sets that parameter (rounded to its step, limited to
// its range), others keep their values; then every parameter's change is
// handled with the recall source. A chunk that holds no readable state
// document is read as the framework's plain list of doubles when it is one
// (IPlugBase::HoldsRawParamValues); anything else is refused whole: no
// parameter is set or notified and the result is negative. Returns the
// position after what was consumed.
int ApplyStateChunk(iplug::IPlugBase& plugin, const iplug::ByteChunk& chunk, int startPos);

} // namespace zc
