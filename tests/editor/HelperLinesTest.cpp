// What reaches the Linux editor's web-view helper and how: which lines only
// carry the newest state, how they wait for a helper that falls behind or a
// page nobody sees, how often a failing helper is started again, and the
// helper's events as the plug-in takes them.
#include "EditorTestDoubles.h"

#include "framework/CoalescingQueue.h"
#include "framework/LineWebView.h"
#include "framework/RestartBudget.h"
#include "framework/WebViewHelperProcess.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using nlohmann::json;
using namespace std::chrono_literals;

std::vector<std::string> Drain(iplug::CoalescingQueue<std::string>& queue) {
  std::vector<std::string> lines;
  std::string line;
  while (queue.Pop(line)) lines.push_back(line);
  return lines;
}

TEST(CoalescingQueue, AKeyedLineReplacesTheUnsentOneOfItsKeyAndGoesAfterEverythingBefore) {
  iplug::CoalescingQueue<std::string> queue;
  queue.Push("set-up", 6);
  queue.PushLatest("spectrum", "spectrum 1", 10);
  queue.PushLatest("meter 101", "meter 1", 7);
  queue.Push("value", 5);
  queue.PushLatest("spectrum", "spectrum 2", 10);
  queue.PushLatest("meter 101", "meter 2", 7);
  EXPECT_EQ(queue.Bytes(), 6u + 5u + 10u + 7u);
  EXPECT_EQ(Drain(queue), (std::vector<std::string>{"set-up", "value", "spectrum 2", "meter 2"}));
  EXPECT_EQ(queue.Bytes(), 0u);

  // Once taken, a line is not replaced: the next one of its key queues anew.
  queue.PushLatest("spectrum", "spectrum 3", 10);
  std::string taken;
  ASSERT_TRUE(queue.Pop(taken));
  queue.PushLatest("spectrum", "spectrum 4", 10);
  EXPECT_EQ(taken, "spectrum 3");
  EXPECT_EQ(Drain(queue), (std::vector<std::string>{"spectrum 4"}));
}

TEST(CoalescingQueue, WhileHeldOnlyTheNewestOfEachKeyWaitsAndPlainLinesGoOn) {
  iplug::CoalescingQueue<std::string> queue;
  queue.PushLatest("spectrum", "spectrum 1", 10);
  queue.Hold(true);
  for (int tick = 2; tick <= 100; ++tick) {
    queue.PushLatest("spectrum", "spectrum " + std::to_string(tick), 10);
    queue.PushLatest("meter 101", "meter " + std::to_string(tick), 7);
  }
  queue.Push("value", 5);
  EXPECT_EQ(queue.Bytes(), 10u + 10u + 7u + 5u) << "held lines count, one per key";
  // The one sent before the hold still goes; of the held ones, nothing.
  EXPECT_EQ(Drain(queue), (std::vector<std::string>{"spectrum 1", "value"}));
  queue.Hold(false);
  EXPECT_EQ(Drain(queue), (std::vector<std::string>{"spectrum 100", "meter 100"}));
  EXPECT_EQ(queue.Bytes(), 0u);
}

TEST(RestartBudget, StopsAfterThreeFailuresWithinTenSecondsUntilReset) {
  using Clock = iplug::RestartBudget::Clock;
  const Clock::time_point t0{};
  struct Case {
    const char* what;
    std::vector<std::chrono::milliseconds> failures;
    bool allowed;
  };
  const Case cases[] = {
      {"none", {}, true},
      {"two at once", {0ms, 1ms}, true},
      {"three within ten seconds", {0ms, 4000ms, 9000ms}, false},
      {"three spread over more", {0ms, 6000ms, 10001ms}, true},
      {"the last three within ten seconds", {0ms, 20000ms, 21000ms, 22000ms}, false},
  };
  for (const Case& c : cases) {
    iplug::RestartBudget budget;
    for (const auto at : c.failures) budget.RecordFailure(t0 + at);
    const auto now = t0 + (c.failures.empty() ? 0ms : c.failures.back());
    EXPECT_EQ(budget.AllowsRestart(now), c.allowed) << c.what;
    budget.Reset();
    EXPECT_TRUE(budget.AllowsRestart(now)) << c.what << ", reset";
  }
}

class SinkWithKeys final : public iplug::LineSink {
public:
  void Send(const json& line) override { lines.push_back({"", line}); }
  void SendLatest(std::string_view key, const json& line) override { lines.push_back({std::string(key), line}); }
  struct Sent {
    std::string key;
    json line;
  };
  std::vector<Sent> lines;
};

// The delegate marks what only carries the newest state, and the line view
// passes the mark on.
TEST(LatestLines, ControlValuesAndLatestOnlyMessagesCarryAKeyPerTagAndNothingElseDoes) {
  editor_test::FakePlug plug;
  plug.AddParam(editor_test::LinearParam("Gain", -12.0, 12.0, 0.0), 0.5);
  iplug::WebViewEditorDelegate editor(plug);
  SinkWithKeys sink;
  iplug::LineWebView page(sink);
  editor.OpenWebView(page, {0, 0, 1024, 471});
  sink.lines.clear();
  const char data[] = "{}";
  editor.SendControlValueToUi(101, -12.5);
  editor.SendControlValueToUi(102, -20.0);
  editor.SendArbitraryMsgToUi(90, 2, data, iplug::UiDelivery::LatestOnly);
  editor.SendArbitraryMsgToUi(91, 2, data, iplug::UiDelivery::LatestOnly);
  editor.SendArbitraryMsgToUi(-2, 2, data);
  editor.SendParamValueToUi(0, 0.25, true);
  editor.EvaluateJavaScript("x()");
  std::vector<std::string> keys;
  for (const SinkWithKeys::Sent& sent : sink.lines) {
    EXPECT_EQ(sent.line.value("type", ""), "execute");
    keys.push_back(sent.key);
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"SCVFD 101", "SCVFD 102", "SAMFD 90", "SAMFD 91", "", "", ""}));
  EXPECT_EQ(sink.lines[0].line.value("script", ""), "SCVFD(101, -12.500000)");
  editor.CloseWebView();
}

// A helper of the test's own: a shell script that writes the given lines,
// then waits for its input to end.
class ScriptedHelper : public ::testing::Test {
protected:
  void SetUp() override {
    char pattern[] = "/tmp/zc-helper-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder = pattern;
    // The helper only needs to believe there is a display.
    if (std::getenv("DISPLAY") == nullptr) ::setenv("DISPLAY", ":0", 1);
  }
  void TearDown() override {
    helper.Stop();
    ::unlink((folder + "/helper").c_str());
    ::rmdir(folder.c_str());
  }

  void Start(const std::string& script) {
    const std::string program = folder + "/helper";
    std::ofstream(program) << "#!/bin/sh\n" << script << "\ncat > /dev/null\n";
    ::chmod(program.c_str(), 0700);
    std::string error;
    ASSERT_TRUE(helper.Start({program, 1, 1024, 471, 0xFFFFFF}, error)) << error;
  }

  // Every event that arrives within a while, or up to one of type `last`.
  std::vector<json> Events(std::chrono::milliseconds wait, const char* last = nullptr) {
    std::vector<json> events;
    const auto end = std::chrono::steady_clock::now() + wait;
    json event;
    while (std::chrono::steady_clock::now() < end) {
      if (helper.NextEvent(event)) {
        events.push_back(event);
        if (last != nullptr && event.value("type", "") == last) break;
      } else {
        std::this_thread::sleep_for(5ms);
      }
    }
    return events;
  }

  std::string folder;
  iplug::WebViewHelperProcess helper;
};

TEST_F(ScriptedHelper, EachLoadIsAnsweredOnceAndReadyIsTakenByTheProcess) {
  ASSERT_NO_FATAL_FAILURE(Start(R"(printf '{"type":"ready"}\n{"type":"navigationCompleted","success":true}\n'
read line
i=0; while [ $i -lt 50 ]; do printf '{"type":"navigationCompleted","success":true}\n'; i=$((i+1)); done
printf '{"type":"message","json":"{}"}\n')"));
  // A page set-up request before any document was sent answers nothing.
  EXPECT_TRUE(Events(300ms).empty());
  EXPECT_TRUE(helper.Ready());
  helper.Send({{"type", "load"}, {"html", "<p>"}});
  std::vector<std::string> types;
  // The helper writes the message last: once it is here, so is every
  // repeated navigationCompleted before it (a loaded machine may take a while).
  for (const json& event : Events(10s, "message")) types.push_back(event.value("type", ""));
  EXPECT_EQ(types, (std::vector<std::string>{"navigationCompleted", "message"}));
  EXPECT_EQ(helper.Check(iplug::WebViewHelperProcess::Clock::now()), iplug::WebViewHelperProcess::Health::Running);
}

TEST_F(ScriptedHelper, AHelperThatEndsIsReapedAndOneThatTakesNothingOverflows) {
  using Health = iplug::WebViewHelperProcess::Health;
  ASSERT_NO_FATAL_FAILURE(Start("exit 3"));
  Health health = Health::Running;
  for (int tries = 0; tries < 400 && health == Health::Running; ++tries) {
    std::this_thread::sleep_for(5ms);
    health = helper.Check(iplug::WebViewHelperProcess::Clock::now());
  }
  EXPECT_EQ(health, Health::Ended);
  EXPECT_FALSE(helper.Started()) << "not reaped";

  ASSERT_NO_FATAL_FAILURE(Start(R"(printf '{"type":"ready"}\n'; kill -STOP $$)"));
  const std::string megabyte(1 << 20, 'x');
  for (int i = 0; i < 20; ++i) helper.Send({{"type", "execute"}, {"script", megabyte}});
  EXPECT_EQ(helper.Check(iplug::WebViewHelperProcess::Clock::now()), Health::Overflowed);
  // Spectra sent to a stopped helper replace each other: never too much.
  ASSERT_NO_FATAL_FAILURE(Start(R"(printf '{"type":"ready"}\n'; kill -STOP $$)"));
  const std::string spectrum(std::size_t{64} << 10, 'x');
  for (int i = 0; i < 400; ++i) helper.SendLatest("SAMFD 90", {{"type", "execute"}, {"script", spectrum}});
  EXPECT_EQ(helper.Check(iplug::WebViewHelperProcess::Clock::now()), Health::Running);
}

} // namespace
