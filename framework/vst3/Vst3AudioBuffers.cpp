/*
 * Moves audio between the host's per-call bus buffers and owned double-precision channel vectors
 * sized by Prepare. Prepare allocates one piece (at most kMaxPieceFrames) per channel and records
 * where each channel starts. For each piece, ReadInputs fills the owned inputs from the host's
 * main and side-chain buses, the plug-in works through the pointer arrays from Inputs and Outputs,
 * and WriteOutputs copies the result back at the same host frame offset. BusesValid and
 * WriteSilence are static and read only the host's data, so a call that fails validation can still
 * be answered with silence; 32-bit host samples are widened on read and narrowed on write.
 */
#include "framework/vst3/Vst3AudioBuffers.h"

#include <algorithm>

namespace iplug::vst3 {
namespace {

// Only the null-ness of the result is used, since the 32-bit and 64-bit arrays have different
// element types.
void* ChannelArray(const v3_audio_bus_buffers& bus, bool is64Bit) {
  return is64Bit ? static_cast<void*>(bus.channel_buffers_64) : static_cast<void*>(bus.channel_buffers_32);
}

// A zero-channel bus passes even with a null array; otherwise the array and each of its
// num_channels pointers must be non-null.
bool BusValid(const v3_audio_bus_buffers& bus, bool is64Bit) {
  if (bus.num_channels < 0) return false;
  if (bus.num_channels == 0) return true;
  if (ChannelArray(bus, is64Bit) == nullptr) return false;
  for (int32_t c = 0; c < bus.num_channels; ++c) {
    const void* channel = is64Bit ? static_cast<const void*>(bus.channel_buffers_64[c])
                                  : static_cast<const void*>(bus.channel_buffers_32[c]);
    if (channel == nullptr) return false;
  }
  return true;
}

// No pointer is tested here, so the bus must already have passed BusValid and [first, first +
// frames) must lie inside each channel.
void SilenceBus(v3_audio_bus_buffers& bus, int32_t first, std::size_t frames, bool is64Bit) {
  for (int32_t c = 0; c < bus.num_channels; ++c) {
    if (is64Bit)
      std::fill(bus.channel_buffers_64[c] + first, bus.channel_buffers_64[c] + first + frames, 0.0);
    else
      std::fill(bus.channel_buffers_32[c] + first, bus.channel_buffers_32[c] + first + frames, 0.0f);
  }
}

} // namespace

// Negative counts become zero. Example: frames 20000 gives maxFrames 20000 and pieceFrames 8192,
// so each channel vector holds 8192 doubles and a 20000-frame block passes as pieces of 8192, 8192
// and 3616.
void Vst3AudioBuffers::Prepare(int32_t mainChannels, int32_t sideChainChannels, int32_t outputChannels,
                               int32_t frames) {
  mainCount = std::max(mainChannels, 0);
  maxFrames = std::max(frames, 0);
  pieceFrames = std::min(maxFrames, kMaxPieceFrames);
  const auto size = static_cast<std::size_t>(pieceFrames);
  // Main channels come first and the side-chain follows; mainCount marks that boundary for
  // ReadInputs and Inputs.
  inputs.assign(static_cast<std::size_t>(mainCount + std::max(sideChainChannels, 0)), std::vector<double>(size));
  outputs.assign(static_cast<std::size_t>(std::max(outputChannels, 0)), std::vector<double>(size));
  inputStarts.clear();
  outputStarts.clear();
  // Starts are taken after assign, so they stay valid until the next Prepare reallocates the
  // vectors.
  for (auto& channel : inputs) inputStarts.push_back(channel.data());
  for (auto& channel : outputs) outputStarts.push_back(channel.data());
  // Copying sizes the pointer arrays now, so Inputs and Outputs only overwrite elements and never
  // allocate during processing.
  inputPointers = inputStarts;
  outputPointers = outputStarts;
}

bool Vst3AudioBuffers::BusesValid(const v3_process_data& data) {
  // Only the main input is checked: a side-chain bus without usable buffers
  // (an inactive one especially) is read as silence, never a reason to leave
  // the output unwritten.
  const bool is64Bit = data.symbolic_sample_size == V3_SAMPLE_64;
  // Negative bus counts, or a positive count with a null bus array, reject the call before any bus
  // is indexed.
  if (data.num_input_buses < 0 || data.num_output_buses < 0) return false;
  if (data.num_input_buses > 0 && data.inputs == nullptr) return false;
  if (data.num_output_buses > 0 && data.outputs == nullptr) return false;
  if (data.num_input_buses > 0 && !BusValid(data.inputs[0], is64Bit)) return false;
  // Every output bus is checked because WriteOutputs and SilenceBus write into all of them without
  // testing pointers again.
  for (int32_t b = 0; b < data.num_output_buses; ++b) {
    if (!BusValid(data.outputs[b], is64Bit)) return false;
  }
  return true;
}

// Every dest channel ends up with `frames` defined samples: copied when the host channel exists,
// zeros when it is beyond the bus's count or null. Float samples are widened by std::copy's
// element conversion.
void Vst3AudioBuffers::ReadBus(const v3_audio_bus_buffers& bus, double* const* dest, int32_t channels, int32_t first,
                               int32_t frames, bool is64Bit) {
  const auto n = static_cast<std::size_t>(frames);
  const bool hasArray = ChannelArray(bus, is64Bit) != nullptr;
  for (int32_t c = 0; c < channels; ++c) {
    double* to = dest[c];
    const bool present = hasArray && c < bus.num_channels &&
                         (is64Bit ? bus.channel_buffers_64[c] != nullptr : bus.channel_buffers_32[c] != nullptr);
    if (!present) {
      std::fill(to, to + n, 0.0);
    } else if (is64Bit) {
      const double* from = bus.channel_buffers_64[c] + first;
      std::copy(from, from + n, to);
    } else {
      const float* from = bus.channel_buffers_32[c] + first;
      std::copy(from, from + n, to);
    }
  }
}

void Vst3AudioBuffers::ReadInputs(const v3_process_data& data, int32_t first, int32_t frames, int32_t mainChannels,
                                  int32_t sideChainChannels, bool is64Bit) {
  // Clamping keeps both the copy and the zero fill inside one piece of the owned vectors.
  frames = std::clamp(frames, 0, pieceFrames);
  const auto sideCount = static_cast<int32_t>(inputs.size()) - mainCount;
  const v3_audio_bus_buffers empty{};
  // An absent bus is read through a zeroed bus, whose null arrays make ReadBus write silence.
  const v3_audio_bus_buffers& main = data.num_input_buses > 0 ? data.inputs[0] : empty;
  const v3_audio_bus_buffers& side = data.num_input_buses > 1 ? data.inputs[1] : empty;

  // Limiting num_channels on a copy ignores host channels beyond the current count and leaves our
  // extra channels silent. Example: mainCount 2, mainChannels 1, host bus with 2 channels gives
  // channel 0 copied and channel 1 zeroed.
  v3_audio_bus_buffers mainLimited = main;
  mainLimited.num_channels = std::min(main.num_channels, mainChannels);
  ReadBus(mainLimited, inputStarts.data(), mainCount, first, frames, is64Bit);
  v3_audio_bus_buffers sideLimited = side;
  sideLimited.num_channels = std::min(side.num_channels, sideChainChannels);
  ReadBus(sideLimited, inputStarts.data() + mainCount, sideCount, first, frames, is64Bit);
}

void Vst3AudioBuffers::WriteOutputs(v3_process_data& data, int32_t first, int32_t frames, int32_t outputChannels,
                                    bool is64Bit) const {
  if (data.num_output_buses < 1) return;
  const auto n = static_cast<std::size_t>(std::clamp(frames, 0, pieceFrames));
  v3_audio_bus_buffers& bus = data.outputs[0];
  // Example: host bus with 2 channels, outputChannels 1: channel 0 gets our audio and channel 1
  // gets zeros.
  const int32_t ours = std::min(outputChannels, static_cast<int32_t>(outputs.size()));
  for (int32_t c = 0; c < bus.num_channels; ++c) {
    const double* from = c < ours ? outputs[static_cast<std::size_t>(c)].data() : nullptr;
    if (is64Bit) {
      double* to = bus.channel_buffers_64[c] + first;
      if (from != nullptr)
        std::copy(from, from + n, to);
      else
        std::fill(to, to + n, 0.0);
    } else {
      float* to = bus.channel_buffers_32[c] + first;
      if (from != nullptr) {
        // Each double is narrowed to float for a 32-bit host.
        std::transform(from, from + n, to, [](double v) { return static_cast<float>(v); });
      } else {
        std::fill(to, to + n, 0.0f);
      }
    }
  }
  // No channel is flagged silent, even where zeros were written.
  bus.channel_silence_bitset = 0;
  // Further output buses are not ours to fill, but must not carry stale audio.
  for (int32_t b = 1; b < data.num_output_buses; ++b) SilenceBus(data.outputs[b], first, n, is64Bit);
}

void Vst3AudioBuffers::WriteSilence(v3_process_data& data) {
  const bool is64Bit = data.symbolic_sample_size == V3_SAMPLE_64;
  // A sample size that is neither 32 nor 64 bits is left untouched, since the element width is
  // unknown.
  if (!is64Bit && data.symbolic_sample_size != V3_SAMPLE_32) return;
  if (data.nframes <= 0 || data.num_output_buses <= 0 || data.outputs == nullptr) return;
  for (int32_t b = 0; b < data.num_output_buses; ++b) {
    // Buses that fail BusValid are skipped rather than written.
    if (BusValid(data.outputs[b], is64Bit))
      SilenceBus(data.outputs[b], 0, static_cast<std::size_t>(data.nframes), is64Bit);
  }
}

// The pointers are rebuilt from the fixed starts on each call, so frameOffset plus the frames
// processed must stay within pieceFrames.
double** Vst3AudioBuffers::Inputs(int32_t frameOffset) {
  for (std::size_t c = 0; c < inputPointers.size(); ++c) inputPointers[c] = inputStarts[c] + frameOffset;
  return inputPointers.data();
}

double** Vst3AudioBuffers::Outputs(int32_t frameOffset) {
  for (std::size_t c = 0; c < outputPointers.size(); ++c) outputPointers[c] = outputStarts[c] + frameOffset;
  return outputPointers.data();
}

} // namespace iplug::vst3
