#pragma once

#include <algorithm>
#include <cstddef>
#include <deque>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace iplug {

// Lines waiting for a reader that may fall behind, in order, each with its
// size in bytes. A line given with a key carries a state that the next line
// of that key replaces whole (a spectrum, a meter): it drops an unsent line
// of the same key, so that such lines never pile up, and goes to the end,
// after everything sent before it. While keyed lines are held (nobody looks
// at what they show), only the newest of each key is kept, and they go out
// with the next Hold(false).
// Plain data: not thread-safe; whoever shares it guards it.
template <class Line> class CoalescingQueue {
public:
  void Push(Line line, std::size_t size) { Append({std::string(), std::move(line), size}); }

  void PushLatest(std::string_view key, Line line, std::size_t size) {
    Entry entry{std::string(key), std::move(line), size};
    if (!holding) {
      Append(std::move(entry));
      return;
    }
    const auto same = std::find_if(held.begin(), held.end(), [&](const Entry& e) { return e.key == entry.key; });
    bytes += entry.size;
    if (same == held.end()) {
      held.push_back(std::move(entry));
    } else {
      bytes -= same->size;
      *same = std::move(entry);
    }
  }

  void Hold(bool hold) {
    holding = hold;
    if (hold) return;
    std::vector<Entry> released;
    released.swap(held);
    for (Entry& entry : released) {
      bytes -= entry.size;
      Append(std::move(entry));
    }
  }
  bool Held() const { return holding; }

  // The oldest waiting line; false when none waits (held lines do not).
  bool Pop(Line& line) {
    if (lines.empty()) return false;
    line = std::move(lines.front().line);
    bytes -= lines.front().size;
    lines.pop_front();
    return true;
  }
  bool Empty() const { return lines.empty(); }
  // The sizes of every line kept, held ones included.
  std::size_t Bytes() const { return bytes; }
  void Clear() {
    lines.clear();
    held.clear();
    bytes = 0;
  }

private:
  struct Entry {
    std::string key; // empty: a plain line
    Line line;
    std::size_t size;
  };

  void Append(Entry entry) {
    if (!entry.key.empty()) {
      // The line it replaces came from the same kind of sender, usually
      // lately: look from the newest end.
      const auto same = std::find_if(lines.rbegin(), lines.rend(), [&](const Entry& e) { return e.key == entry.key; });
      if (same != lines.rend()) {
        bytes -= same->size;
        lines.erase(std::next(same).base());
      }
    }
    bytes += entry.size;
    lines.push_back(std::move(entry));
  }

  std::deque<Entry> lines;
  std::vector<Entry> held;
  std::size_t bytes = 0;
  bool holding = false;
};

} // namespace iplug
