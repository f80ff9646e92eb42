/*
 * Checks that an open view hides the machine's registry and that closing it brings the earlier
 * state back, by reading a probe value and a machine value around and inside two nested views.
 * Where views are unsupported, only Open's refusal is tested.
 */
#include "platform/registry_view.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/env.h"

namespace platform {
namespace {

constexpr char kProbeKey[] = "Software\\VvRegistryViewProbe\\Cards";
// A value every Windows (and Wine) machine holds.
constexpr char kMachineKey[] = "Software\\Microsoft\\Windows NT\\CurrentVersion";

// Absence and other errors come back in angle brackets, so one string comparison tells them from a
// stored path.
std::string Probe() {
  std::string text;
  const int32_t rc =
      Env::Default()->ReadRegistryString(kProbeKey, "Path", 512, &text);
  return rc == 0 ? text : "<" + std::string(Env::Default()->IsNotFound(rc)
                                                ? "absent"
                                                : "error") + ">";
}

TEST(RegistryView, HidesTheMachinesValuesUntilItCloses) {
  std::string error;
  if (!RegistryView::Supported()) {
    RegistryView view;
    EXPECT_FALSE(view.Open(&error));
    EXPECT_NE(std::string::npos, error.find("registry file")) << error;
    return;
  }
  Env* env = Env::Default();
  std::string machine, seen;
  // Read before a view opens: it proves the value exists, so its absence inside the view means
  // hiding, and it is the reference for the last comparison.
  ASSERT_EQ(0, env->ReadRegistryString(kMachineKey, "CurrentVersion", 64,
                                       &machine));
  EXPECT_EQ("<absent>", Probe());
  {
    RegistryView outer;
    ASSERT_TRUE(outer.Open(&error)) << error;
    EXPECT_EQ("<absent>", Probe());
    EXPECT_TRUE(env->IsNotFound(
        env->ReadRegistryString(kMachineKey, "CurrentVersion", 64, &seen)));
    ASSERT_EQ(0, outer.SetString(kProbeKey, "Path", "C:\\outer\\Vocab.kkt"));
    EXPECT_EQ("C:\\outer\\Vocab.kkt", Probe());
    {
      // A view inside another takes its place until it closes.
      RegistryView inner;
      ASSERT_TRUE(inner.Open(&error)) << error;
      EXPECT_EQ("<absent>", Probe());
      ASSERT_EQ(0, inner.SetString(kProbeKey, "Path", "C:\\inner\\Vocab.kkt"));
      EXPECT_EQ("C:\\inner\\Vocab.kkt", Probe());
    }
    // The inner view's destructor has closed it at the brace above; the outer one is back with its
    // own value.
    EXPECT_EQ("C:\\outer\\Vocab.kkt", Probe());
    outer.Close();
    outer.Close();  // once is enough
    EXPECT_EQ("<absent>", Probe());
  }
  // The machine's registry as it was, and nothing written into it.
  ASSERT_EQ(0, env->ReadRegistryString(kMachineKey, "CurrentVersion", 64,
                                       &seen));
  EXPECT_EQ(machine, seen);
  EXPECT_EQ("<absent>", Probe());
}

}  // namespace
}  // namespace platform
