// The HotSync action dialog driven by its messages through a recording
// dialog system built from the same layouts as the real dialogs, and the
// exports' argument checks through the conduit library itself.
#include "conduit/config_dialog.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/env.h"
#include "support/result_codes.h"

namespace {

using platform::DialogHandle;

// The control IDs of each template, from the layouts the resources use.
std::map<int32_t, std::set<int32_t>> TemplateControls() {
  // Builds the map by expanding the layout list inside this function: each macro below becomes a
  // statement, so including the list runs those statements in order. A dialog's begin line selects
  // the template, and the controls after it are added to that template.
  std::map<int32_t, std::set<int32_t>> controls;
  int32_t current = 0;
  auto add = [&](int32_t id) {
    // Controls numbered -1 cannot be told apart by ID, so they are left out and HasItem never
    // finds them.
    if (id != -1) controls[current].insert(id);
  };
  (void)add;
// The bare controls[id] creates the entry at once, so even a template without numbered controls is
// known to RunModal.
#define VV_DIALOG_BEGIN(id, width, height) current = id; controls[id];
#define VV_DIALOG_END()
#define VV_GROUP_BOX(id, text, x, y, w, h) add(id);
#define VV_LABEL(id, text, x, y, w, h) add(id);
#define VV_BITMAP(id, bitmap, x, y, w, h) add(id);
#define VV_RADIO_FIRST(id, text, x, y, w, h) add(id);
#define VV_RADIO(id, text, x, y, w, h) add(id);
#define VV_DEFAULT_BUTTON(id, text, x, y, w, h) add(id);
#define VV_BUTTON(id, text, x, y, w, h) add(id);
#define VV_CHECK_BOX(id, text, x, y, w, h) add(id);
// Expands to nothing, because a picture entry adds no control to a template.
#define VV_PICTURE(bitmap, top, bottom)
#include "conduit/dialog_layouts.inc"
  return controls;
}

// Records what the dialog procedure does; "the user" is a script that runs
// once the dialog is initialized.
class RecordingDialogs : public platform::DialogSystem {
 public:
  // Keeps the arguments of one load. The object's address serves as the bitmap handle, so tests
  // can follow a picture from loading to deletion by comparing pointers.
  struct Bitmap {
    int32_t id;
    uint32_t from_color;
  };

  // Runs inside RunModal, after the initialization message and before the return, so checks made
  // in it see the open dialog.
  std::function<void(RecordingDialogs&)> user;
  int32_t shown_template = 0;
  std::string title;
  std::map<int32_t, std::string> texts;
  std::set<int32_t> text_attempts;  // every SetItemText, present or not
  std::set<int32_t> checked;
  bool ended = false;
  intptr_t result = -1;
  // Owns the bitmaps; images and deleted merely point to the same objects.
  std::vector<Bitmap*> loaded;
  std::map<int32_t, Bitmap*> images;
  std::vector<Bitmap*> deleted;
  std::vector<std::string> help_files;
  std::vector<uint32_t> help_commands, help_data;

  // Sends a message to the procedure of the dialog on "screen".
  intptr_t Send(uint32_t message, uintptr_t wparam, intptr_t lparam = 0) {
    // The recorder passes itself as the dialog handle. Its overrides ignore the handle, since one
    // recorder plays one dialog at a time.
    return proc_(context_, this, message, wparam, lparam);
  }
  intptr_t Click(int32_t id) {
    if (id == CConfigDialog::kSetAsDefault) {
      // An automatic check box toggles itself before it notifies.
      if (!checked.erase(id)) checked.insert(id);
    }
    // A plain click has nothing in the high word, so the control ID alone is the whole command
    // value.
    return Send(platform::kWmCommand, static_cast<uintptr_t>(id));
  }

  // Follows the order of a modal dialog: find the template, send the initialization message, let
  // the user act, then return the end value.
  intptr_t RunModal(platform::ModuleHandle, int32_t template_id,
                    platform::DialogProc proc, void* context,
                    intptr_t param) override {
    shown_template = template_id;
    auto all = TemplateControls();
    // An unknown template fails before the procedure has received any message.
    if (all.count(template_id) == 0) return -1;
    controls_ = all[template_id];
    proc_ = proc;
    context_ = context;
    Send(platform::kWmInitDialog, 0, param);
    // Tests that care only about the initial state give no script. The dialog is then never ended
    // and RunModal returns -1, but what was recorded stays available.
    if (user) user(*this);
    return ended ? result : -1;
  }
  // Answers from the template actually shown, so the code under test meets the same missing
  // controls as with the real layout.
  bool HasItem(DialogHandle, int32_t id) override { return controls_.count(id) > 0; }
  bool SetItemText(DialogHandle, int32_t id, const char* text) override {
    // Recorded before the presence check, so a test can prove that a text was not even tried.
    text_attempts.insert(id);
    if (!controls_.count(id)) return false;
    texts[id] = text;
    return true;
  }
  bool SetTitle(DialogHandle, const char* text) override {
    title = text;
    return true;
  }
  void CheckRadio(DialogHandle, int32_t first, int32_t last, int32_t id) override {
    // Clears the whole group before checking one button, so checked holds at most one radio button
    // of the range. The check box lies outside it and keeps its state.
    for (int32_t i = first; i <= last; ++i) checked.erase(i);
    checked.insert(id);
  }
  bool IsChecked(DialogHandle, int32_t id) override { return checked.count(id) > 0; }
  void EndModal(DialogHandle, intptr_t value) override {
    ended = true;
    result = value;
  }
  platform::BitmapHandle LoadMappedBitmap(platform::ModuleHandle, int32_t id,
                                          uint32_t from_color) override {
    loaded.push_back(new Bitmap{id, from_color});
    return loaded.back();
  }
  platform::BitmapHandle SetItemBitmap(DialogHandle, int32_t id,
                                       platform::BitmapHandle bitmap) override {
    // Indexing creates a null entry at first use, so the first picture given to a control reports
    // no previous one.
    Bitmap* previous = images[id];
    images[id] = static_cast<Bitmap*>(bitmap);
    return previous;
  }
  // Only notes the request. The object stays alive until the destructor, so pointers in deleted
  // can still be compared and a second deletion would show up as a duplicate entry.
  void DeleteBitmap(platform::BitmapHandle bitmap) override {
    deleted.push_back(static_cast<Bitmap*>(bitmap));
  }
  bool OpenHelp(DialogHandle, const std::string& file, uint32_t command,
                uint32_t data) override {
    help_files.push_back(file);
    help_commands.push_back(command);
    help_data.push_back(data);
    return true;
  }

  ~RecordingDialogs() override {
    for (Bitmap* b : loaded) delete b;
  }

 private:
  std::set<int32_t> controls_;
  platform::DialogProc proc_ = nullptr;
  void* context_ = nullptr;
};

// Builds a valid version 1 record. The third argument goes into value1, which decides whether the
// dialog fills in the current settings.
ActionConfig MakeConfig(int32_t next, int32_t default_action = 0,
                        uint32_t show_settings = 0) {
  ActionConfig config;
  std::memset(&config, 0, sizeof config);
  config.version = 1;
  config.size = sizeof config;
  config.value1 = show_settings;
  config.default_action = default_action;
  config.next_action = next;
  config.chosen_action = -7;   // marks "not written"
  config.default_choice = -7;
  return config;
}

// Holds one recorder for each test. It outlives the dialog object created in Show, so tests can
// examine it after the dialog has returned.
class ConfigDialogTest : public ::testing::Test {
 protected:
  // Shows the full layout; the user does what script says.
  intptr_t Show(ActionConfig* config,
                std::function<void(RecordingDialogs&)> script,
                int32_t layout = CConfigDialog::kFullLayout) {
    // Passing nullptr as the script leaves user empty, and RunModal then skips it.
    dialogs_.user = std::move(script);
    CConfigDialog dialog(&dialogs_, platform::ThisModule());
    return dialog.Show(layout, config);
  }

  RecordingDialogs dialogs_;
};

// Covers both sides of the mapping: 0 to 3 have buttons of their own or share one, and anything
// outside that range, down to INT32_MIN, falls back to do nothing.
TEST_F(ConfigDialogTest, NextActionPreselectsItsChoice) {
  struct Case {
    int32_t next;
    int32_t radio;
  } cases[] = {
      {0, CConfigDialog::kSynchronize},         {1, CConfigDialog::kSynchronize},
      {2, CConfigDialog::kHandheldOverwrites},  {3, CConfigDialog::kDesktopOverwrites},
      {4, CConfigDialog::kDoNothing},           {5, CConfigDialog::kDoNothing},
      {6, CConfigDialog::kDoNothing},           {7, CConfigDialog::kDoNothing},
      {-1, CConfigDialog::kDoNothing},          {INT32_MIN, CConfigDialog::kDoNothing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.next);
    // A fresh recorder for each case keeps the buttons checked by an earlier one out of the
    // comparison.
    RecordingDialogs dialogs;
    ActionConfig config = MakeConfig(c.next);
    CConfigDialog dialog(&dialogs, platform::ThisModule());
    dialog.Show(CConfigDialog::kFullLayout, &config);
    // Comparing the whole set also shows that no second button and no default box is checked.
    EXPECT_EQ(std::set<int32_t>{c.radio}, dialogs.checked);
  }
}

// Follows a choice from preselection through clicks to the written record. The first two rows
// click no button and show the renumbering on OK: 5 comes out as 6, and 1 as 0.
TEST_F(ConfigDialogTest, OkWritesTheCheckedChoice) {
  struct Case {
    int32_t next;
    int32_t click;  // 0: nothing
    bool tick_default;
    int32_t chosen;
    int32_t default_choice;
  } cases[] = {
      {5, 0, false, 6, 2},  // "Do nothing" preselected and kept
      {1, 0, false, 0, 2},
      {5, CConfigDialog::kSynchronize, false, 0, 2},
      {0, CConfigDialog::kDesktopOverwrites, false, 3, 2},
      {0, CConfigDialog::kHandheldOverwrites, true, 2, 1},
      {2, CConfigDialog::kDoNothing, true, 6, 1},
  };
  for (const Case& c : cases) {
    // Packs both inputs into one number: next action 5 with a click on 404 is traced as 5404.
    SCOPED_TRACE(c.next * 1000 + c.click);
    RecordingDialogs dialogs;
    dialogs.user = [&c](RecordingDialogs& d) {
      if (c.click != 0) {
        // Radio clicks return 0, while OK returns 1 as a finished command.
        EXPECT_EQ(0, d.Click(c.click));
      }
      if (c.tick_default) d.Click(CConfigDialog::kSetAsDefault);
      EXPECT_EQ(1, d.Click(platform::kIdOk));
    };
    ActionConfig config = MakeConfig(c.next);
    CConfigDialog dialog(&dialogs, platform::ThisModule());
    EXPECT_EQ(CConfigDialog::kConfirmed,
              dialog.Show(CConfigDialog::kFullLayout, &config));
    EXPECT_EQ(c.chosen, config.chosen_action);
    EXPECT_EQ(c.default_choice, config.default_choice);
    // The choice goes into chosen_action; next_action is input and must stay as it was.
    EXPECT_EQ(c.next, config.next_action);
  }
}

// Changes both the button and the default box before cancelling, so a write made at click time
// would be caught as well as one made on closing.
TEST_F(ConfigDialogTest, CancelWritesNothing) {
  ActionConfig config = MakeConfig(1, 3, 1);
  ActionConfig before = config;
  intptr_t r = Show(&config, [](RecordingDialogs& d) {
    d.Click(CConfigDialog::kHandheldOverwrites);
    d.Click(CConfigDialog::kSetAsDefault);
    EXPECT_EQ(1, d.Click(platform::kIdCancel));
  });
  EXPECT_EQ(CConfigDialog::kCancelled, r);
  // Comparing the whole record covers the fields that no other test looks at.
  EXPECT_EQ(0, std::memcmp(&before, &config, sizeof config));
}

TEST_F(ConfigDialogTest, InitializationTextsOfTheFullLayout) {
  // Next and default actions differ on purpose: with 2 and 3, texts swapped between the two
  // controls would fail below.
  ActionConfig config = MakeConfig(2, 3, 1);
  std::strcpy(config.user_name, "Ada");
  Show(&config, nullptr);
  EXPECT_EQ("VavavadEdadure", dialogs_.title);
  EXPECT_EQ("HotSync Action for Generic Conduit",
            dialogs_.texts[CConfigDialog::kChoiceGroup]);
  EXPECT_EQ("Ada's Current Settings:", dialogs_.texts[CConfigDialog::kSettingsGroup]);
  EXPECT_EQ("Desktop overwrites Palm organizer.",
            dialogs_.texts[CConfigDialog::kDefaultActionText]);
  EXPECT_EQ("Palm organizer overwrites Desktop.",
            dialogs_.texts[CConfigDialog::kNextActionText]);
}

// Each number goes through ChoiceOf to a button and from there to a string: 3 gives button 405 and
// string 405 + 7601 = 8006. Unknown numbers such as -3 share the text of do nothing.
TEST_F(ConfigDialogTest, ActionTextsFollowTheChoiceMapping) {
  struct Case {
    int32_t action;
    const char* text;
  } cases[] = {
      {0, "Synchronize the files."}, {1, "Synchronize the files."},
      {2, "Palm organizer overwrites Desktop."},
      {3, "Desktop overwrites Palm organizer."},
      {5, "Do Nothing."}, {-3, "Do Nothing."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    RecordingDialogs dialogs;
    ActionConfig config = MakeConfig(c.action, c.action, 1);
    CConfigDialog(&dialogs, platform::ThisModule())
        .Show(CConfigDialog::kFullLayout, &config);
    EXPECT_EQ(c.text, dialogs.texts[CConfigDialog::kNextActionText]);
    EXPECT_EQ(c.text, dialogs.texts[CConfigDialog::kDefaultActionText]);
  }
}

// A zero value1 suppresses the three settings texts but not the preselection, which the last check
// confirms: action 3 still selects desktop overwrites.
TEST_F(ConfigDialogTest, NoCurrentSettingsWithoutTheFirstValue) {
  ActionConfig config = MakeConfig(3, 2, 0);
  std::strcpy(config.user_name, "Ada");
  Show(&config, nullptr);
  // Asks the attempts, not the texts, so that trying to set a control the layout lacks would also
  // fail.
  EXPECT_EQ(0u, dialogs_.text_attempts.count(CConfigDialog::kSettingsGroup));
  EXPECT_EQ(0u, dialogs_.text_attempts.count(CConfigDialog::kDefaultActionText));
  EXPECT_EQ(0u, dialogs_.text_attempts.count(CConfigDialog::kNextActionText));
  EXPECT_EQ(std::set<int32_t>{CConfigDialog::kDesktopOverwrites}, dialogs_.checked);
}

TEST_F(ConfigDialogTest, UnterminatedUserNameStaysInsideItsField) {
  ActionConfig config = MakeConfig(0, 0, 1);
  // No terminator anywhere in the field. The block of 'y' filled in next would appear in the title
  // if the name were read past its 64 characters.
  std::memset(config.user_name, 'x', sizeof config.user_name);
  std::memset(config.text_block, 'y', sizeof config.text_block);
  Show(&config, nullptr);
  EXPECT_EQ(std::string(64, 'x') + "'s Current Settings:",
            dialogs_.texts[CConfigDialog::kSettingsGroup]);
}

// Follows the ownership of the pictures through their life: loaded and placed at the start,
// replaced on a colour change, taken back on OK.
TEST_F(ConfigDialogTest, BitmapsPlacedWithLightGreyMappedAndReplacedOnColourChange) {
  ActionConfig config = MakeConfig(0);
  Show(&config, [](RecordingDialogs& d) {
    // A failed ASSERT leaves only this lambda. The dialog then returns unended and the checks
    // after Show still run.
    ASSERT_EQ(4u, d.loaded.size());
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(103 + i, d.loaded[i]->id);
      EXPECT_EQ(0x00C0C0C0u, d.loaded[i]->from_color);
      EXPECT_EQ(d.loaded[i], d.images[1000 + i]);
    }
    EXPECT_TRUE(d.deleted.empty());
    EXPECT_EQ(0, d.Send(platform::kWmSysColorChange, 0));
    // The colour change loads a second set of four, so entries 4 to 7 are the new pictures for
    // controls 1000 to 1003.
    ASSERT_EQ(8u, d.loaded.size());
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(d.loaded[4 + i], d.images[1000 + i]);
      // PlaceBitmaps handles one control at a time, so the old pictures are deleted in the order
      // in which they were loaded.
      EXPECT_EQ(d.loaded[i], d.deleted[i]);  // the old picture goes
    }
    d.Click(platform::kIdOk);
  });
  // Closing takes the last pictures back: every one deleted exactly once.
  std::set<RecordingDialogs::Bitmap*> deleted(dialogs_.deleted.begin(),
                                              dialogs_.deleted.end());
  // As many deletions as loads, with no pointer repeated in the set, means that nothing leaks and
  // nothing is deleted twice.
  EXPECT_EQ(dialogs_.loaded.size(), dialogs_.deleted.size());
  EXPECT_EQ(dialogs_.loaded.size(), deleted.size());
}

TEST_F(ConfigDialogTest, HelpOpensTheFileBesideTheLibrary) {
  std::string module_file;
  ASSERT_TRUE(platform::ModuleFileName(platform::ThisModule(), &module_file));
  std::string expected;
  // The expected path comes from the same function the dialog uses, so this test shows that the
  // dialog starts from its module's own file. The path rules themselves are tested separately.
  ASSERT_TRUE(CConfigDialog::HelpFilePath(module_file, platform::PathSeparator(),
                                          &expected));
  ActionConfig config = MakeConfig(0);
  Show(&config, [](RecordingDialogs& d) {
    EXPECT_EQ(1, d.Click(platform::kIdHelp));
    // The help message and the Help button must open the same page, and neither may close the
    // dialog.
    EXPECT_EQ(1, d.Send(platform::kWmHelp, 0));
    EXPECT_FALSE(d.ended);
  });
  ASSERT_EQ(2u, dialogs_.help_files.size());
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(expected, dialogs_.help_files[i]);
    EXPECT_EQ(platform::kHelpContext, dialogs_.help_commands[i]);
    EXPECT_EQ(131471u, dialogs_.help_data[i]);
  }
}

// The separator is an argument, so Windows and POSIX paths are both tested on whatever platform
// runs this. In the last row the result would have 3 + 252 + 1 + 11 = 267 characters, above the
// limit of 259.
TEST(ConfigDialogHelp, HelpFilePathCutsAfterTheLastSeparator) {
  struct Case {
    std::string library;
    char separator;
    bool ok;
    std::string help;
  } cases[] = {
      {"C:\\Conduits\\Zozeziv.dll", '\\', true, "C:\\Conduits\\hotsync.hlp"},
      {"/opt/palm/conduits/Zozeziv.so", '/', true, "/opt/palm/conduits/hotsync.hlp"},
      {"Zozeziv.dll", '\\', false, ""},
      {"C:\\" + std::string(252, 'd') + "\\Zozeziv.dll", '\\', false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.library);
    std::string help = "untouched";
    EXPECT_EQ(c.ok, CConfigDialog::HelpFilePath(c.library, c.separator, &help));
    // On failure the output string must keep its old content.
    EXPECT_EQ(c.ok ? c.help : "untouched", help);
  }
}

// Messages and commands the dialog does not know must return 0 and change nothing. The button
// preselected for action 1 is therefore still the only one checked after all of them.
TEST_F(ConfigDialogTest, OtherMessagesAndCommandsAreNotHandled) {
  ActionConfig config = MakeConfig(1);
  Show(&config, [](RecordingDialogs& d) {
    EXPECT_EQ(0, d.Send(0x0010, 0));  // WM_CLOSE is the dialog manager's
    EXPECT_EQ(0, d.Send(platform::kWmCommand, 1234));
    // A notification other than a click carries a high word: no command.
    EXPECT_EQ(0, d.Send(platform::kWmCommand,
                        (uintptr_t{1} << 16) | CConfigDialog::kDoNothing));
    // The low word alone would be the ID of OK, so a handler that masked off the high word would
    // close the dialog here.
    EXPECT_EQ(0, d.Send(platform::kWmCommand, (uintptr_t{1} << 16) | 1u));
    EXPECT_EQ(std::set<int32_t>{CConfigDialog::kSynchronize}, d.checked);
    EXPECT_FALSE(d.ended);
    // Ends the dialog without a choice, so the marker checked below can have been overwritten only
    // by one of the ignored messages.
    d.Click(platform::kIdCancel);
  });
  EXPECT_EQ(-7, config.chosen_action);
}

// ConfigureConduit and CfgConduit as the host calls them, with the
// recording system in place of the real dialogs.
class ConfigExportsTest : public ConfigDialogTest {
 protected:
  // The exports find their dialog system through DialogSystem::Current(), so the recorder has to
  // be installed before they are called.
  void SetUp() override { platform::DialogSystem::SetForTesting(&dialogs_); }
  // The recorder dies with the fixture, so the pointer to it must be withdrawn after each test.
  void TearDown() override { platform::DialogSystem::SetForTesting(nullptr); }

  // Copies bytes because an int32_t at some offset of a char array need not be aligned.
  static int32_t Get32(const unsigned char* record, size_t offset) {
    int32_t v;
    std::memcpy(&v, record + offset, 4);
    return v;
  }
  static void Put32(unsigned char* record, size_t offset, int32_t v) {
    std::memcpy(record + offset, &v, 4);
  }
};

// Starts from action 5, so a plain OK must write 6, the number for do nothing, and 2 for a default
// box left clear.
TEST_F(ConfigExportsTest, ConfigureConduitShowsTheShortLayoutAndWritesOnOk) {
  unsigned char record[600];
  std::memset(record, 0x5A, sizeof record);
  Put32(record, kConfigureCurrentActionOffset, 5);
  dialogs_.user = [](RecordingDialogs& d) { d.Click(platform::kIdOk); };
  EXPECT_EQ(0, ConfigureConduit(record));
  EXPECT_EQ(CConfigDialog::kShortLayout, dialogs_.shown_template);
  EXPECT_EQ(std::set<int32_t>{CConfigDialog::kDoNothing}, dialogs_.checked);
  EXPECT_EQ(6, Get32(record, kConfigureCurrentActionOffset));
  EXPECT_EQ(2, Get32(record, kConfigureDefaultChoiceOffset));
  // The two results fill offsets 516 to 523. The bytes just before and just after must keep the
  // fill pattern, which shows that nothing wider was written.
  EXPECT_EQ(0x5A, record[515]);
  EXPECT_EQ(0x5A, record[524]);
  // The short layout never shows current settings.
  EXPECT_EQ(0u, dialogs_.text_attempts.count(CConfigDialog::kSettingsGroup));
  // Configure leaves value1 at 0, so the texts are not even attempted.
  EXPECT_EQ(0u, dialogs_.text_attempts.count(CConfigDialog::kNextActionText));
  EXPECT_EQ("HotSync Action for Generic Conduit",
            dialogs_.texts[CConfigDialog::kChoiceGroup]);
}

TEST_F(ConfigExportsTest, ConfigureConduitChoiceAndDefault) {
  unsigned char record[600] = {};
  Put32(record, kConfigureCurrentActionOffset, 0);
  dialogs_.user = [](RecordingDialogs& d) {
    d.Click(CConfigDialog::kHandheldOverwrites);
    d.Click(CConfigDialog::kSetAsDefault);
    d.Click(platform::kIdOk);
  };
  EXPECT_EQ(0, ConfigureConduit(record));
  // Handheld overwrites is written as 2 over the initial 0, and the ticked box as 1 in the field
  // before it.
  EXPECT_EQ(2, Get32(record, kConfigureCurrentActionOffset));
  EXPECT_EQ(1, Get32(record, kConfigureDefaultChoiceOffset));
}

// The user selects another button before cancelling, so the unchanged record shows that clicks
// stay inside the dialog.
TEST_F(ConfigExportsTest, ConfigureConduitCancelLeavesTheRecord) {
  unsigned char record[600];
  std::memset(record, 0x33, sizeof record);
  Put32(record, kConfigureCurrentActionOffset, 3);
  unsigned char before[600];
  std::memcpy(before, record, sizeof record);
  dialogs_.user = [](RecordingDialogs& d) {
    d.Click(CConfigDialog::kSynchronize);
    d.Click(platform::kIdCancel);
  };
  // Cancel is reported as -1 here, whereas CfgConduit returns 0 for it.
  EXPECT_EQ(-1, ConfigureConduit(record));
  EXPECT_EQ(0, std::memcmp(before, record, sizeof record));
  // Nothing to edit, nothing shown.
  EXPECT_EQ(-1, ConfigureConduit(nullptr));
}

// CfgConduit edits the caller's record directly, so the choice is read from config after the call.
// The return value cannot tell OK from Cancel; the markers in chosen_action do.
TEST_F(ConfigExportsTest, CfgConduitShowsTheFullLayoutAndReturnsZero) {
  ActionConfig config = MakeConfig(3, 0, 1);
  std::strcpy(config.user_name, "Ada");
  uint32_t size = sizeof config;
  dialogs_.user = [](RecordingDialogs& d) {
    d.Click(CConfigDialog::kDoNothing);
    d.Click(platform::kIdOk);
  };
  EXPECT_EQ(0, CfgConduit(0, &config, &size));
  EXPECT_EQ(CConfigDialog::kFullLayout, dialogs_.shown_template);
  EXPECT_EQ("Ada's Current Settings:", dialogs_.texts[CConfigDialog::kSettingsGroup]);
  EXPECT_EQ(6, config.chosen_action);
  EXPECT_EQ(2, config.default_choice);

  // Cancel is no error either, and writes nothing.
  config = MakeConfig(3, 0, 1);
  // The record was rebuilt just before, so chosen_action holds its marker again and a write on
  // Cancel would show.
  dialogs_.user = [](RecordingDialogs& d) { d.Click(platform::kIdCancel); };
  EXPECT_EQ(0, CfgConduit(0, &config, &size));
  EXPECT_EQ(-7, config.chosen_action);
}

// Must match the export's signature and calling convention, as the looked-up symbol is simply cast
// to it.
typedef int32_t(VV_CDECL* CfgConduitFn)(int32_t, void*, uint32_t*);

// The checks of the library's own export, in their order: none of these
// reaches the dialog.
TEST(ConfigDialogLibrary, CfgConduitChecksInOrder) {
  platform::Env* env = platform::Env::Default();
  std::string dir;
  if (!env->GetVariable("VV_BINARY_DIR", &dir)) dir = "..";
  const char sep = platform::PathSeparator();
  platform::Library* library = nullptr;
  ASSERT_EQ(0, env->LoadLibrary(dir + sep + "bin" + sep + VV_CONDUIT_FILE, &library));
  auto cfg = reinterpret_cast<CfgConduitFn>(library->Symbol("CfgConduit"));
  ASSERT_NE(nullptr, cfg);
  // Only the presence of this export is checked; calling it with a record would open a real
  // dialog.
  EXPECT_NE(nullptr, library->Symbol("ConfigureConduit"));

  ActionConfig good = MakeConfig(0);
  ActionConfig bad_version = good;
  bad_version.version = 2;
  // The record is the same size in every case; only the claimed size differs, and 300 must be
  // refused before anything in the record is examined.
  uint32_t size352 = 352, size300 = 300;
  struct Case {
    int32_t kind;
    ActionConfig* config;
    uint32_t* size;
    int32_t rc;
  } cases[] = {
      {0, nullptr, nullptr, rc::kInfoNullRequest},      // 4212 first
      {1, nullptr, &size352, rc::kInfoNullRequest},
      {0, &good, nullptr, rc::kCfgNullSize},            // 4216
      {1, &good, &size300, rc::kCfgBadSize},            // 4218 before the kind
      {0, &good, &size300, rc::kCfgBadSize},
      {1, &good, &size352, rc::kCfgBadKind},            // 4217
      {-1, &bad_version, &size352, rc::kCfgBadKind},
      {0, &bad_version, &size352, rc::kCfgBadVersion},  // 4219
  };
  // Rows with two faults fix the order: kind 1 with size 300 reports the size, and kind -1 with
  // version 2 reports the kind.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rc);
    EXPECT_EQ(c.rc, cfg(c.kind, c.config, c.size));
  }
  // The marker is still there, so no refused call wrote a choice.
  EXPECT_EQ(-7, good.chosen_action);
  delete library;
}

// Appends to bytes without clearing it, so the caller passes an empty string. On a read error it
// returns false and leaves what was read so far in bytes.
bool ReadWhole(const std::string& path, std::string* bytes) {
  platform::File* file = nullptr;
  if (platform::Env::Default()->OpenFile(path, platform::FileAccess::kRead,
                                         platform::FileDisposition::kOpenExisting,
                                         &file) != 0)
    return false;
  char buffer[4096];
  uint32_t got = 0;
  bool ok = true;
  // A successful read of zero bytes marks the end and leaves ok true; a failed read sets ok to
  // false and ends the loop as well.
  while ((ok = file->Read(buffer, sizeof buffer, &got) == 0) && got > 0)
    bytes->append(buffer, got);
  delete file;
  return ok;
}

// The real dialog of the library, for a look at it: shown only when
// VV_SHOW_DIALOG names a layout (101 through CfgConduit with current
// settings, 399 through ConfigureConduit), as dialog_screenshot.sh does
// under Wine on a virtual display. It stays up until it is closed.
// Natively the terminal dialog reads its keys from the standard input.
TEST(ConfigDialogLibrary, ShowsTheRealDialog) {
  platform::Env* env = platform::Env::Default();
  std::string layout;
  if (!env->GetVariable("VV_SHOW_DIALOG", &layout)) {
    GTEST_SKIP() << "VV_SHOW_DIALOG is not set";
  }
  // VV_EXPECT_RESULT: "result,chosen action,default choice" after the user
  // is done (the terminal dialog natively reads the user's keys from the
  // standard input).
  std::string expected;
  env->GetVariable("VV_EXPECT_RESULT", &expected);
  std::string dir;
  if (!env->GetVariable("VV_BINARY_DIR", &dir)) dir = "..";
  const char sep = platform::PathSeparator();
  platform::Library* library = nullptr;
  ASSERT_EQ(0, env->LoadLibrary(dir + sep + "bin" + sep + VV_CONDUIT_FILE, &library));
  // Any value other than 399 takes the CfgConduit branch, not just 101.
  if (layout == "399") {
    typedef int32_t(VV_CDECL * ConfigureFn)(void*);
    auto configure =
        reinterpret_cast<ConfigureFn>(library->Symbol("ConfigureConduit"));
    ASSERT_NE(nullptr, configure);
    unsigned char record[600] = {};
    // Sets just the lowest byte of the field. The array is zeroed, so on a little-endian machine
    // the current action reads as 3.
    record[kConfigureCurrentActionOffset] = 3;
    int32_t result = configure(record);
    // An empty expectation turns the comparison off, and the dialog is then only shown.
    if (!expected.empty()) {
      int32_t chosen, default_choice;
      std::memcpy(&chosen, record + kConfigureCurrentActionOffset, 4);
      std::memcpy(&default_choice, record + kConfigureDefaultChoiceOffset, 4);
      // Pressing OK at once, with the default box clear, gives "0,3,2": result 0, desktop
      // overwrites as 3, and 2 for not the default.
      EXPECT_EQ(expected, std::to_string(result) + "," + std::to_string(chosen) +
                              "," + std::to_string(default_choice));
    }
  } else {
    auto cfg = reinterpret_cast<CfgConduitFn>(library->Symbol("CfgConduit"));
    ASSERT_NE(nullptr, cfg);
    // Preselects handheld overwrites, with synchronize as the default action and the current
    // settings switched on.
    ActionConfig config = MakeConfig(2, 0, 1);
    std::strcpy(config.user_name, "Ada Lovelace");
    uint32_t size = sizeof config;
    EXPECT_EQ(0, cfg(0, &config, &size));
    if (!expected.empty()) {
      // The result is already known to be 0, so it is written as a constant. OK without any change
      // gives "0,2,2", and Cancel leaves the markers: "0,-7,-7".
      EXPECT_EQ(expected, "0," + std::to_string(config.chosen_action) + "," +
                              std::to_string(config.default_choice));
    }
  }
  delete library;
}

// The four pictures: 48 x 24, 16 colours, uncompressed, light grey
// background, handheld left and desktop right.
TEST(ConfigDialogBitmaps, FourUncompressedSixteenColourPictures) {
  std::string source;
  ASSERT_TRUE(platform::Env::Default()->GetVariable("VV_SOURCE_DIR", &source));
  const char* names[] = {"synchronize", "desktop_overwrites",
                         "handheld_overwrites", "do_nothing"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    const char sep = platform::PathSeparator();
    std::string path = source + sep + "conduit" + sep + "bitmaps" + sep + name + ".bmp";
    std::string bytes;
    ASSERT_TRUE(ReadWhole(path, &bytes));
    // File header 14, info header 40, palette 16 entries of 4 bytes, then 24 rows. A row has 48
    // pixels of 4 bits, which is 24 bytes and needs no padding, so the file has 694 bytes.
    ASSERT_EQ(14u + 40 + 64 + 24 * 24, bytes.size());
    // Through uint8_t, because a plain char may be signed and bytes from 0x80 up would turn
    // negative.
    auto u8 = [&bytes](size_t at) { return static_cast<uint8_t>(bytes[at]); };
    // BMP fields are little-endian; putting them together by bytes gives the same value on any
    // machine and at any alignment.
    auto u16 = [&](size_t at) { return static_cast<uint32_t>(u8(at) | u8(at + 1) << 8); };
    auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
    EXPECT_EQ('B', bytes[0]);
    EXPECT_EQ('M', bytes[1]);
    EXPECT_EQ(bytes.size(), u32(2));
    // The pixels start right after the headers and the palette: 14 + 40 + 64 = 118.
    EXPECT_EQ(118u, u32(10));
    EXPECT_EQ(40u, u32(14));
    EXPECT_EQ(48u, u32(18));
    // A positive height means that rows are stored bottom up, so the top row is the last one in
    // the file.
    EXPECT_EQ(24u, u32(22));
    EXPECT_EQ(1u, u16(26));
    EXPECT_EQ(4u, u16(28));
    EXPECT_EQ(0u, u32(30));  // BI_RGB
    // Pixel (0, 0) is the background, and the background is light grey.
    const size_t top_row = 118 + 23 * 24;
    // The top row starts at 118 + 23 * 24 = 670, and the high half of a byte is its left pixel.
    uint8_t index = u8(top_row) >> 4;
    // The palette follows the two headers at 54 with 4 bytes an entry, so index 7, for example,
    // would lie at 82.
    const size_t entry = 54 + 4 * index;
    // 192 is 0xC0, so the three components together are the 0x00C0C0C0 that PlaceBitmaps asks to
    // have mapped.
    EXPECT_EQ(192, u8(entry));
    EXPECT_EQ(192, u8(entry + 1));
    EXPECT_EQ(192, u8(entry + 2));
  }
}

}  // namespace
