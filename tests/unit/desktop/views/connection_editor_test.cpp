#include <gtest/gtest.h>

#include "desktop/views/connection_editor.hpp"

namespace tavrel::views {
namespace {

// A settings file in memory that can be made to refuse writes.
struct MemoryFile {
  settings::Settings file;
  bool refuse = false;
  int writes = 0;

  SettingsStore store() {
    return SettingsStore(
        [this](const settings::Change& change) -> Result<> {
          if (refuse) return fail("the file is locked");
          ++writes;
          change(file);
          return {};
        },
        [this] { return file; }, "C:\\Users\\p\\client.json");
  }
};

TEST(ConnectionEditor, SaveTrimsAndNormalisesOrSaysWhy) {
  ConnectionEditor editor;
  editor.draft.name = "  Lab box  ";
  editor.draft.broker = " 127.0.0.1:7000 ";
  EXPECT_TRUE(shows_broker_fields(editor));
  auto saved = press_save(editor);
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->name, "Lab box");
  EXPECT_EQ(saved->broker, "127.0.0.1:7000");
  EXPECT_EQ(saved->portal, std::nullopt);

  editor.portal_text = "  Portal.Test ";
  EXPECT_FALSE(shows_broker_fields(editor));
  saved = press_save(editor);
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->portal, "https://portal.test");
  EXPECT_EQ(saved->broker, "127.0.0.1:7000");  // hidden, kept

  editor.portal_text = "http://portal.test";
  EXPECT_FALSE(press_save(editor));
  ASSERT_TRUE(editor.error);
  EXPECT_NE(*editor.error, "A connection needs a display name.");

  editor.draft.name = "   ";
  EXPECT_FALSE(press_save(editor));
  EXPECT_EQ(editor.error, "A connection needs a display name.");
}

TEST(ConnectionEditor, ShowsThePortalWithoutItsSchemeAndSavesItWhole) {
  const portal::Desktop listed{"h-1", std::nullopt, "Build box", "tavrel", true, std::nullopt};
  auto editor = ConnectionEditor::for_desktop(listed, "https://portal.test:8443", "acme", "p@example.com");
  EXPECT_EQ(editor.portal_text, "portal.test:8443");
  const auto saved = press_save(editor);
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->portal, "https://portal.test:8443");
  EXPECT_EQ(ConnectionEditor::for_saved(*saved).portal_text, "portal.test:8443");
}

TEST(ConnectionEditor, RemoveQuestionNamesTheEntry) {
  EXPECT_EQ(remove_question(" Lab "),
            "Remove \u201cLab\u201d? Its saved details go; the machine and anything on it are untouched.");
  EXPECT_EQ(remove_question("  "),
            "Remove this connection? Its saved details go; the machine and anything on it are untouched.");
}

TEST(ConnectionEditor, MachineValuesComeFromItsOwnThenThePersons) {
  settings::Settings s;
  EXPECT_EQ(machine_screens(s, "m"), 1);
  s.max_monitors = 2;
  EXPECT_EQ(machine_screens(s, "m"), 2);
  s.destinations["m"].max_monitors = 3;
  s.destinations["m"].codec = "av1";
  EXPECT_EQ(machine_screens(s, "m"), 3);
  EXPECT_EQ(machine_codec(s, "m"), "av1");
  EXPECT_EQ(machine_codec(s, "other"), std::nullopt);
}

TEST(ConnectionEditor, OutputsAreWrittenInOrderAndCloseThePage) {
  MemoryFile memory;
  SettingsStore store = memory.store();
  Notes notes{{NoteKey::of_entry("c-old"), {"Session starting for Lab.", false}}};
  ConnectionEditor editor;
  editor.draft.host_id = "m";

  EditorOutputs screens_only;
  screens_only.screens = 2;
  screens_only.codec = std::optional<std::string>("hevc");
  EXPECT_FALSE(apply_editor_outputs(screens_only, editor, store, notes, UnixMs(1'000), 1));
  EXPECT_EQ(memory.file.destinations["m"].max_monitors, 2);
  EXPECT_EQ(memory.file.destinations["m"].codec, "hevc");
  EXPECT_EQ(memory.file.destinations["m"].last_used_unix_ms, 1'000u);
  EXPECT_EQ(memory.writes, 2);

  EditorOutputs save;
  save.save = settings::Connection{};
  save.save->name = "Lab";
  EXPECT_TRUE(apply_editor_outputs(save, editor, store, notes, UnixMs(1'000), 0xabc));
  ASSERT_EQ(memory.file.connections.size(), 1u);
  EXPECT_TRUE(memory.file.connections.begin()->first.starts_with("c-abc-"));
  EXPECT_EQ(memory.file.connections.begin()->second.id, memory.file.connections.begin()->first);

  memory.refuse = true;
  EditorOutputs remove;
  remove.remove = "c-old";
  EXPECT_FALSE(apply_editor_outputs(remove, editor, store, notes, UnixMs(1'000), 1));
  EXPECT_EQ(store.status(), "Could not save to C:\\Users\\p\\client.json: the file is locked");
  EXPECT_EQ(notes.size(), 1u);
  memory.refuse = false;
  EXPECT_TRUE(apply_editor_outputs(remove, editor, store, notes, UnixMs(1'000), 1));
  EXPECT_EQ(store.status(), std::nullopt);
  EXPECT_TRUE(notes.empty());
}

TEST(ConnectionEditor, NewIdsDifferWithinOneInstant) {
  EXPECT_NE(new_connection_id(5), new_connection_id(5));
  EXPECT_TRUE(new_connection_id(255).starts_with("c-ff-"));
}

}  // namespace
}  // namespace tavrel::views
