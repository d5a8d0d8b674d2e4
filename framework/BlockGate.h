#pragma once
// Keeps a format layer's set-up calls (activation, a new rate, block size or
// channel layout) from changing what an audio call in progress uses. Each
// audio call passes the gate and never waits at it; a set-up closes the gate,
// waits for the call inside to leave and opens it again once the plug-in may
// process. An audio call that arrives while the gate is closed is turned away
// at once.
//
// A call that only carries parameter changes also passes while the plug-in
// is inactive, as long as no set-up runs: then no block can run either.

#include <atomic>
#include <cstdint>

namespace iplug {

class BlockGate {
public:
  enum class Call { Block, ChangesOnly };

  // The audio thread's pass for one call; it leaves the gate when destroyed.
  class Pass {
  public:
    Pass(BlockGate& passed, Call call) : gate(passed), admitted(passed.Enter(call)) {}
    ~Pass() {
      if (admitted) gate.Leave();
    }
    Pass(const Pass&) = delete;
    Pass& operator=(const Pass&) = delete;
    bool Admitted() const { return admitted; }

  private:
    BlockGate& gate;
    const bool admitted;
  };

  // One set-up, from its start (the gate closes once the call inside has
  // left) to its end (the gate stays closed unless opened for blocks). Set-up
  // threads take turns: their caller serialises them.
  class SetUp {
  public:
    explicit SetUp(BlockGate& closed) : gate(closed) { gate.BeginSetUp(); }
    ~SetUp() { gate.EndSetUp(openForBlocks); }
    SetUp(const SetUp&) = delete;
    SetUp& operator=(const SetUp&) = delete;
    void OpenForBlocks() { openForBlocks = true; }

  private:
    BlockGate& gate;
    bool openForBlocks = false;
  };

private:
  // One word: the gate is open for blocks, a set-up runs, and how many calls
  // are inside (from bit 2), so that each call enters in one step.
  static constexpr std::uint32_t kOpen = 1;
  static constexpr std::uint32_t kSettingUp = 2;
  static constexpr std::uint32_t kOneInside = 4;

  bool Enter(Call call);
  void Leave() { state.fetch_sub(kOneInside, std::memory_order_release); }
  void BeginSetUp();
  void EndSetUp(bool open);

  std::atomic<std::uint32_t> state{0};
};

} // namespace iplug
