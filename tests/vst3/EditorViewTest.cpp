// The editor view as a host sees it before and without any window: what it
// takes as a size.

#include "tests/vst3/BundleFixture.h"

#include <travesty/view.h>

#include <climits>

namespace zc::vst3host::testing {
namespace {

#if defined(__linux__)

TEST_F(Vst3Binary, EditorViewRefusesSizesItCannotHoldAndKeepsItsOwn) {
  auto instance = NewInstance();
  ASSERT_TRUE(instance);
  v3_edit_controller** controller = instance->Controller();
  v3_plugin_view** view = v3_cpp_obj(controller)->create_view(controller, "editor");
  ASSERT_NE(view, nullptr);
  v3_view_rect start{};
  ASSERT_EQ(v3_cpp_obj(view)->get_size(view, &start), V3_OK);
  // The view's own size before any on_size call, against which every refusal is checked.
  EXPECT_EQ(start.right - start.left, 1024);
  EXPECT_EQ(start.bottom - start.top, 471);

  struct Case {
    const char* what;
    v3_view_rect rect;
  };
  // Extents whose difference would not fit an int, zero or negative extents, and sides above 16384
  // must all be refused.
  const Case refused[] = {
      {"width overflowing an int", {-2147483647, 0, 2147483647, 10}},
      {"height overflowing an int", {0, INT_MIN, 10, INT_MAX}},
      {"negative width", {0, 0, -5, 10}},
      {"right left of left", {100, 0, 50, 10}},
      {"empty", {10, 10, 10, 10}},
      {"wider than any screen", {0, 0, 100000, 100}},
      {"taller than any screen", {0, 0, 100, 16385}},
  };
  for (const Case& c : refused) {
    v3_view_rect rect = c.rect;
    EXPECT_EQ(v3_cpp_obj(view)->on_size(view, &rect), iplug::vst3::kInvalidArgument) << c.what;
    // After each refusal get_size must report the starting rectangle unchanged, position included.
    v3_view_rect kept{};
    ASSERT_EQ(v3_cpp_obj(view)->get_size(view, &kept), V3_OK);
    EXPECT_TRUE(kept.left == start.left && kept.top == start.top && kept.right == start.right &&
                kept.bottom == start.bottom)
        << c.what << ": the size changed";
  }

  // One and 16384 are the accepted bounds on each side.
  const Case taken[] = {
      {"the smallest", {0, 0, 1, 1}},
      {"the largest", {0, 0, 16384, 16384}},
      {"placed far from the origin", {2147400000, 2147400000, 2147400900, 2147400420}},
  };
  for (const Case& c : taken) {
    v3_view_rect rect = c.rect;
    EXPECT_EQ(v3_cpp_obj(view)->on_size(view, &rect), V3_OK) << c.what;
    v3_view_rect now{};
    ASSERT_EQ(v3_cpp_obj(view)->get_size(view, &now), V3_OK);
    EXPECT_EQ(now.right - now.left, c.rect.right - c.rect.left) << c.what;
    EXPECT_EQ(now.bottom - now.top, c.rect.bottom - c.rect.top) << c.what;
  }
  ReleaseOf(view);
}

#endif

} // namespace
} // namespace zc::vst3host::testing
