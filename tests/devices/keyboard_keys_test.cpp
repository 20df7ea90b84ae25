// The keyboard page's key tables, macros and key buttons against a simulated keyboard whose
// keys are numbered its own way: the keyboard's assignments taken into the profile, the layer
// and the macro image written back and read from the keyboard's memory byte for byte, the
// remote's layer, the refusals, and the texts, marks and selection of the key buttons.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/window_messages.h"
#include "catalogue/catalogue_controls.h"
#include "core/json_file_store.h"
#include "devices/keyboard/keyboard_key_tables.h"
#include "devices/keyboard/quandrel_keyboard_device.h"
#include "devices/mouse/mouse_device_writes.h"
#include "devices/mouse/packed_event_image.h"
#include "macro/macro_control.h"
#include "macro/macro_files.h"
#include "panels/device_picture.h"
#include "panels/key_function.h"
#include "panels/key_set_control.h"
#include "panels/panel_controls.h"
#include "panels/text_lookup.h"
#include "platform/base/clock.h"
#include "platform/base/text.h"
#include "platform/hid/hid.h"
#include "platform/ui/dialog_builder.h"
#include "platform/ui/paint_manager.h"
#include "platform/ui/resource_manager.h"
#include "platform/ui/test_driver.h"
#include "sim/command_firmware.h"
#include "sim/keyboard_firmware.h"
#include "sim/sim_bus.h"
#include "tests/core/test_support.h"
#include "tests/support/command_devices.h"

namespace {

using namespace tolv::ui;
namespace fs = std::filesystem;

// Open treats each model index other than kRemoteModel alike: it gets the plain keyboard's skin
// file, config index 0 and a simulated keyboard without the remote option.
constexpr int kGenericKeyboard = 1;
constexpr int kRemoteModel = KEYBOARD_REMOTE_MODEL;
constexpr uint8_t kMacroSlots = 2;  // 256 bytes of macro image
// WriteMacroFiles takes one entry per macro by its row, so a test can write at most seven macros.
constexpr const wchar_t* kGuids[] = {L"2026_01_01_00_00_00_001", L"2026_01_01_00_00_00_002",
                                     L"2026_01_01_00_00_00_003", L"2026_01_01_00_00_00_004",
                                     L"2026_01_01_00_00_00_005", L"2026_01_01_00_00_00_006",
                                     L"2026_01_01_00_00_00_007"};

// Fills just the three bytes that the keyboard stores per key and leaves the first and last fields
// at zero, so the same values can be compared with raw key memory.
KeyFunction Fn(uint8_t type, uint8_t p1, uint8_t p2) { return {0, type, p1, p2, 0}; }

// The simulated keyboard's keys per layer, in its own numbering.
const size_t kKeys = tolv::sim::SimKeyboardFactoryKeys(false).size();

// Key k of a layer, as the keyboard's memory holds it.
std::vector<uint8_t> KeyAt(const std::vector<uint8_t>& memory, int layer, size_t k) {
    // A layer takes kKeys * 3 bytes and the layers follow each other, so key 2 of layer 1 starts
    // at kKeys * 3 + 6. There is no range check: the memory passed in must reach that far.
    const size_t at = size_t(layer) * kKeys * 3 + 3 * k;
    return {memory.begin() + std::ptrdiff_t(at), memory.begin() + std::ptrdiff_t(at + 3)};
}

struct Message {
    uint32_t msg;
    tolv::WParam wParam;
};

class KeyboardKeys : public testing::Test {
protected:
    // The control classes are registered before a test builds its page from the skin. A failed
    // language load stops the test here, because later expectations compare English key names such
    // as "Left Ctrl+C".
    void SetUp() override {
        RegisterPanelControls();
        RegisterMacroControls();
        RegisterCatalogueControls();
        CPaintManagerUI::SetResourcePath(TOLV_SOURCE_DIR L"/skin/");
        ASSERT_TRUE(CResourceManager::GetInstance().LoadLanguage(L"Language/English.xml"));
    }

    // The model's page from its skin file, configured as the main window does, and a simulated
    // keyboard on its cable whose macro area holds kMacroSlots slots.
    void Open(int model) {
        model_ = model;
        window_ = std::make_unique<UiTestWindow>(
            L"<Window size=\"1200,700\"><Font id=\"0\" name=\"DejaVu Sans\" size=\"12\" default=\"true\"/>"
            L"<TabLayout name=\"device_switch\"/></Window>");
        // Supplies the page class for its tag in the skin file. Without it the cast of the built
        // control in Open would not yield a page.
        window_->onCreateControl = [](const wchar_t* tag) -> CControlUI* {
            if (std::wstring_view(tag) == L"QuandrelKeyboardDevice") return new CQuandrelKeyboardDevice;
            return nullptr;
        };
        // Keeps the page's "settings written" notifications so that a test can tell a successful
        // write, which posts one with wParam 1, from a refused one, which posts none. Other
        // messages keep their handled flag as it came.
        window_->onCustomMessage = [this](UINT msg, tolv::WParam w, tolv::LParam, bool& handled) -> tolv::LResult {
            if (msg == WM_DEVICE_SETTINGS_WRITTEN) {
                messages_.push_back({msg, w});
                handled = true;
            }
            return 0;
        };
        ASSERT_TRUE(window_->Open(1200, 700));
        auto* pages = dynamic_cast<CContainerUI*>(window_->GetPaintManager().FindControl(L"device_switch"));
        ASSERT_NE(pages, nullptr);
        const CDuiString file = model == kRemoteModel ? L"XML\\DeviceXml\\Otter.xml" : L"XML\\DeviceXml\\keyboarddevice.xml";
        CDialogBuilder builder;
        page_ = dynamic_cast<CQuandrelKeyboardDevice*>(
            builder.Create(file, nullptr, window_.get(), &window_->GetPaintManager(), pages));
        ASSERT_NE(page_, nullptr) << tolv::WideToUtf8(builder.GetError());
        page_->SetPageSkinFile(file);
        page_->SetMainWindow(window_->GetHWND());
        page_->SetKeyCount(KEY_POSITION_COUNT);
        page_->SetLedCount(KEY_POSITION_COUNT);
        page_->SetModelIndex(model);
        // The same name as the last part of Folder(), where WriteMacroFiles puts the macros that
        // the page is to load.
        page_->SetModelFolderName(L"keyboard");
        page_->SetConfigIndex(model == kRemoteModel ? 1 : 0);
        page_->SetLightConfigName(L"mirel_light");
        page_->InitDevicePage();

        tolv::sim::SimKeyboardOptions options;
        options.remote = model == kRemoteModel;
        // The test and the firmware share this state: tests set and read the keyboard's memory
        // through it directly, while the page reaches the same memory only by commands.
        state_ = tolv::sim::MakeSimulatedKeyboard(options);
        // A small macro memory, so that a few macros fill it.
        state_->SetMemory(HID_CMD_READ_INFO, DEVICE_INFO_MACRO_SLOTS, std::vector<uint8_t>{kMacroSlots});
        // Copied before a test changes any key. KeyOf searches this copy, so it works before
        // Connect, and the expected layers are built from it.
        factory_ = state_->Memory(HID_CMD_READ_DEFAULT_KEYS);
        keyboard_ = tolv::testsupport::AddCommandDevice(bus_, "keyboard", 0x5151,
                                                        std::make_unique<tolv::sim::CommandSetFirmware>(state_));
    }

    // What the connection does with the key tables: the keyboard's tables read, the profile
    // loaded and the keyboard's assignments taken into it.
    void Connect() {
        CUsbHidComm& comm = page_->GetCommandChannel();
        ASSERT_TRUE(tolv::testsupport::OpenCommandLink(comm, comm.WiredInterface(), *keyboard_, LINK_MODE_WIRED));
        // The order matters: the tables come over the link opened above, and the assignments can
        // only be merged into a profile that is already loaded.
        ASSERT_EQ(page_->ReadDeviceTables(0), 1);
        page_->ReloadProfile();
        page_->ReadKeyAssignments();
        // Drops the commands of the connection itself, so that a test's look at Commands() sees
        // only what it caused.
        state_->ClearRecords();
    }

    // The keyboard's own number of the key that carries a function in a factory layer.
    size_t KeyOf(const KeyFunction& fn, int layer) const {
        // The span starts at the layer's first key and runs to the end of the table; the count
        // kKeys is what keeps the search inside the layer. A function that is not found fails the
        // test but still returns KEY_INDEX_NONE.
        const uint8_t k = FindFactoryKey(std::span(factory_).subspan(size_t(layer) * kKeys * 3), int(kKeys), fn);
        EXPECT_NE(k, KEY_INDEX_NONE);
        return k;
    }

    fs::path Folder() const { return data_.Path() / "Tolv" / "keyboard"; }
    // "macro.config" with one macro per entry, each of that many key events.
    void WriteMacroFiles(const std::vector<int>& eventCounts) {
        Json::Value config;
        for (size_t m = 0; m < eventCounts.size(); ++m) {
            // The order of appending is the macro's row, the number that a macro assignment on the
            // host carries in param1.
            config["MacroInfo"].append(MakeMacroInfoElement({L"macro " + std::to_wstring(m), kGuids[m], 0}));
            std::vector<MacroFileEvent> events;
            // Code and delay tell where an event came from: row m has code 4 + m and its event e
            // has delay 10 * m + e. Row 5 thus has code 9, and row 2 starts with delay 20.
            for (int e = 0; e < eventCounts[m]; ++e) events.push_back({e % 2 == 0, 4 + int(m), MACRO_EVENT_KEY, uint16_t(10 * m + e)});
            ASSERT_TRUE(store_.WriteJsonFileChecked(MacroEventFilePath(tolv::FromFsPath(Folder()) + L"/", kGuids[m]),
                                                    MakeMacroEventFile(kGuids[m], L"m", events)));
        }
        ASSERT_TRUE(store_.WriteJsonFileChecked(tolv::FromFsPath(Folder() / "macro.config"), config));
        // The page works on the lists it has loaded, so they are loaded again once the event files
        // and macro.config are on disk.
        page_->LoadNameLists();
    }
    void SelectRemoteKeys(bool on) { page_->SetKeyModeSwitch(on ? 1 : 0); }
    // An index past the buttons throws instead of returning a stray pointer.
    CDeviceKeyButtonUI* Button(size_t p) const { return page_->GetKeyButtons().at(p); }

    TestFolder data_;
    ScopedEnv programDir_{"TOLV_PROGRAM_DIR", TOLV_SOURCE_DIR};
    tolv::ManualClock clock_;
    tolv::ScopedClock scoped_{clock_};
    tolv::sim::Bus bus_;
    tolv::hid::ScopedBackend backend_{bus_};
    JsonFileStore store_;
    int model_ = kGenericKeyboard;
    std::shared_ptr<tolv::sim::CommandSetState> state_;
    std::vector<uint8_t> factory_;
    std::shared_ptr<tolv::sim::SimDevice> keyboard_;
    // Declared after the bus, the backend and the clock, and so destroyed before them: the page
    // can still use them while its window goes away.
    std::unique_ptr<UiTestWindow> window_;
    // Set by Open and not deleted by the fixture; it is valid only as long as the window's
    // controls live.
    CQuandrelKeyboardDevice* page_ = nullptr;
    std::vector<Message> messages_;
};

TEST_F(KeyboardKeys, TheKeyboardsAssignmentsReachTheProfileButNotItsMacroNumbers) {
    Open(kGenericKeyboard);
    // On the keyboard: Escape plays C, A plays the keyboard's macro 0.
    state_->SetMemory(HID_CMD_WRITE_KEYS, uint32_t(3 * KeyOf(KeyPositionTable[0], 0)), std::vector<uint8_t>{0x20, 0, 0x06});
    state_->SetMemory(HID_CMD_WRITE_KEYS, uint32_t(3 * KeyOf(KeyPositionTable[64], 0)), std::vector<uint8_t>{0x70, 0, 1});
    Connect();
    const std::vector<KeyEntry> table = page_->GetKeyMapping();
    ASSERT_EQ(table.size(), KEYBOARD_KEY_POSITIONS);
    EXPECT_TRUE(table[0].current.Equals(Fn(0x20, 0, 0x06)));
    EXPECT_TRUE(table[0].defaults.Equals(KeyPositionTable[0]));
    // Macro 0 in the keyboard's image need not be row 0 of the host's list, so the key shows its
    // default rather than a macro chosen by that number.
    EXPECT_TRUE(table[64].current.Equals(KeyPositionTable[64]));
    const Json::Value saved = store_.ReadJsonFile(page_->GetProfileName());
    EXPECT_EQ(saved["Device"][0]["KeyList"][0]["Assignment"].asInt(), EncodeAssignment(Fn(0x20, 0, 0x06)));
}

// Keys at positions 10 and 3 play macro rows 5 and 2, a third key row 2 again, a fourth a row
// past the list: the keyboard receives macros 1, 0 and 0, the fourth key's default, and the
// image of rows 2 and 5 in that order. Every other key keeps the keyboard's factory code.
TEST_F(KeyboardKeys, LayerAndMacrosReachTheKeyboardByteForByte) {
    Open(kGenericKeyboard);
    Connect();
    // Seven macros make row 7 the first one past the list, and the different event counts of rows
    // 2 and 5 show which macro landed where in the image.
    WriteMacroFiles({1, 1, 3, 1, 1, 5, 1});
    std::vector<KeyEntry> table = page_->GetKeyMapping();
    table[10].current = Fn(KEYFUNC_MACRO, 5, 0);
    table[3].current = Fn(KEYFUNC_MACRO_REPEAT, 2, 3);
    table[43].current = Fn(KEYFUNC_MACRO, 2, 0);
    table[44].current = Fn(KEYFUNC_MACRO, 7, 0);
    table[45].current = Fn(0x20, 0x01, 0x06);
    page_->SetKeyMapping(table);

    // The keys in position order name rows 2, 5, 2 and 7. The repeated 2 counts once and 7 is
    // dropped, and a row's place in this list becomes its macro number on the keyboard.
    EXPECT_EQ(page_->CollectUsedMacros(), (std::vector<int>{2, 5}));
    ASSERT_EQ(page_->WriteCurrentKeyMapping(0), 1);
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0].wParam, 1u);

    std::vector<uint8_t> expected = factory_;
    // Finds the place of a code by the position's default function in the factory table, because
    // position numbers and the keyboard's key numbers differ.
    auto put = [&](const KeyFunction& position, std::vector<uint8_t> code) {
        std::copy(code.begin(), code.end(), expected.begin() + std::ptrdiff_t(3 * KeyOf(position, 0)));
    };
    // Row 2 is first in the used list and becomes macro 0; the last byte, the 3 set in param2,
    // goes over unchanged. Position 44 gets no such line, as its missing row leaves the factory
    // code in place.
    put(KeyPositionTable[3], {0x71, 0, 3});
    put(KeyPositionTable[10], {0x70, 1, 0});
    put(KeyPositionTable[43], {0x70, 0, 0});
    put(KeyPositionTable[45], {0x20, 0x01, 0x06});
    const std::vector<uint8_t> keys = state_->Memory(HID_CMD_WRITE_KEYS);
    EXPECT_TRUE(std::equal(keys.begin(), keys.begin() + std::ptrdiff_t(kKeys * 3), expected.begin()));
    // The host keeps its own macro rows.
    EXPECT_EQ(page_->GetKeyMapping()[10].current.param1, 5);

    // The image takes the same list that numbered the keys above. Another order here would make
    // keys play each other's macros.
    ASSERT_EQ(page_->WriteMacros(page_->CollectUsedMacros()), MACROS_WRITTEN);
    const auto image = ParsePackedImage(state_->Memory(HID_CMD_WRITE_MACROS));
    ASSERT_TRUE(image);
    ASSERT_EQ(image->size(), 2u);
    EXPECT_EQ((*image)[0].size(), 3u);
    EXPECT_EQ((*image)[1].size(), 5u);
    EXPECT_EQ((*image)[0][0].delay, 20);  // row 2's first event
    EXPECT_EQ((*image)[1][0].code, 4 + 5);
    const std::vector<uint8_t> area = state_->Memory(HID_CMD_WRITE_MACROS);
    // Bytes 2 and 3 hold the image's length, low byte first: 16 fixed bytes, 2 + 4 for each of two
    // macros and 4 for each of 3 + 5 events, 60 in all.
    EXPECT_EQ(area[2] | area[3] << 8, 16 + 2 * 2 + 2 * 4 + 4 * 8);
}

TEST_F(KeyboardKeys, MacrosThatDoNotFitAndAClosedChannelSendNothing) {
    Open(kGenericKeyboard);
    Connect();
    // 16 + 2 + 4 + 4 x 62 = 270 bytes for 256: (270 - 256) / 4 + 1.
    WriteMacroFiles({62});
    // The result is how many events are too many: 14 bytes over gives 14 / 4 + 1 = 4. With 58
    // events the image takes 254 bytes and fits, with 59 it would take 258.
    EXPECT_EQ(page_->WriteMacros({0}), 4);
    // An empty list counts as written although no macro command goes out, as the count below
    // shows.
    EXPECT_EQ(page_->WriteMacros({}), MACROS_WRITTEN);
    const std::vector<uint8_t> commands = state_->Commands();
    EXPECT_EQ(std::count(commands.begin(), commands.end(), HID_CMD_WRITE_MACROS), 0);

    CUsbHidComm& comm = page_->GetCommandChannel();
    comm.SetOpened(false);
    state_->ClearRecords();
    // This macro needs only 16 + 2 + 4 + 8 = 30 bytes, so the refusal comes from the closed
    // channel and not from the size.
    WriteMacroFiles({2});
    EXPECT_EQ(page_->WriteMacros({0}), MACROS_NOT_SENT);
    EXPECT_EQ(page_->WriteCurrentKeyMapping(0), 0);
    EXPECT_TRUE(state_->Commands().empty());
    EXPECT_TRUE(messages_.empty());
}

TEST_F(KeyboardKeys, ALayerBeforeTheKeyTablesWereReadIsRefused) {
    Open(kGenericKeyboard);
    CUsbHidComm& comm = page_->GetCommandChannel();
    // Opens the link by hand instead of calling Connect, which would also read the key tables; the
    // channel is open, so only the missing tables can cause the refusal.
    ASSERT_TRUE(tolv::testsupport::OpenCommandLink(comm, comm.WiredInterface(), *keyboard_, LINK_MODE_WIRED));
    page_->ReloadProfile();
    const std::vector<uint8_t> before = state_->Memory(HID_CMD_WRITE_KEYS);
    EXPECT_EQ(page_->WriteCurrentKeyMapping(0), 0);
    EXPECT_EQ(state_->Memory(HID_CMD_WRITE_KEYS), before) << "the keyboard's keys are never replaced by zeros";
    EXPECT_TRUE(messages_.empty());
}

// The remote model showing the remote's keys: layer 1 whatever the caller asks, built on the
// remote's own factory table.
TEST_F(KeyboardKeys, TheRemotesKeysGoToLayerOne) {
    Open(kRemoteModel);
    Connect();
    SelectRemoteKeys(true);
    std::vector<KeyEntry> remote = page_->GetKeyMapping();
    ASSERT_EQ(remote.size(), REMOTE_KEY_POSITIONS);
    remote[0].current = Fn(0x30, 0xCD, 0);  // like plays play/pause
    page_->SetKeyMapping(remote);
    // The argument asks for layer 0, but the remote's table is the one being edited, so the write
    // goes to layer 1.
    ASSERT_EQ(page_->WriteCurrentKeyMapping(0), 1);
    const std::vector<uint8_t> keys = state_->Memory(HID_CMD_WRITE_KEYS);
    EXPECT_TRUE(std::equal(keys.begin(), keys.begin() + std::ptrdiff_t(kKeys * 3), factory_.begin())) << "layer 0 untouched";
    EXPECT_EQ(KeyAt(keys, 1, KeyOf(RemoteKeyPositionTable[0], 1)), (std::vector<uint8_t>{0x30, 0xCD, 0}));
    // The remote's keys that no position names keep the remote's own factory codes.
    for (size_t k = 6; k < kKeys; ++k) EXPECT_EQ(KeyAt(keys, 1, k), KeyAt(factory_, 1, k)) << k;
    // Position 5 was not edited, and its key is still written with its own default.
    EXPECT_EQ(KeyAt(keys, 1, KeyOf(RemoteKeyPositionTable[5], 1)), (std::vector<uint8_t>{0x30, 0xEA, 0}));
    // The main table is not the one edited.
    SelectRemoteKeys(false);
    EXPECT_EQ(page_->GetKeyMapping().size(), KEYBOARD_KEY_POSITIONS);
    // The remote's assignments have a list of their own in the profile, apart from the main keys'
    // KeyList.
    const Json::Value document = page_->GetProfileData().CurrentDocument();
    EXPECT_EQ(document["RemoteKeyList"][0]["Assignment"].asInt(), EncodeAssignment(Fn(0x30, 0xCD, 0)));
}

TEST_F(KeyboardKeys, MissingMacrosGetTheirDefaultBack) {
    Open(kGenericKeyboard);
    Connect();
    WriteMacroFiles({1, 1});
    std::vector<KeyEntry> table = page_->GetKeyMapping();
    table[5].current = Fn(KEYFUNC_MACRO, 1, 0);
    // Only rows 0 and 1 exist, so row 2 is the first missing one, while the key before it names
    // the last valid row.
    table[6].current = Fn(KEYFUNC_MACRO, 2, 0);
    page_->SetKeyMapping(table);
    page_->FixMacroReferences();
    table = page_->GetKeyMapping();
    EXPECT_TRUE(table[5].current.Equals(Fn(KEYFUNC_MACRO, 1, 0)));
    EXPECT_TRUE(table[6].current.Equals(KeyPositionTable[6]));
    // The button shows the macro's name from the list without a call to UpdateKeyButtonTexts here.
    EXPECT_EQ(Button(5)->GetText(), L"macro 1");
}

TEST_F(KeyboardKeys, ButtonsShowTheirAssignmentAndMarkChangedKeys) {
    Open(kGenericKeyboard);
    Connect();
    std::vector<KeyEntry> table = page_->GetKeyMapping();
    table[21].current = Fn(0x20, 0x01, 0x06);  // ` plays Ctrl + C
    // An all-zero function also differs from the key's default, so this key must carry the mark as
    // well.
    table[22].current = Fn(0x00, 0, 0);
    page_->SetKeyMapping(table);
    page_->UpdateKeyButtonTexts();
    EXPECT_EQ(Button(21)->GetText(), L"Left Ctrl+C");
    EXPECT_EQ(Button(21)->GetToolTip(), L"Left Ctrl+C");
    EXPECT_EQ(Button(21)->GetUserToolTipTitle(), L"`");
    EXPECT_EQ(Button(21)->GetUserToolTipText(), L"` assigned to: Left Ctrl+C");
    EXPECT_FALSE(Button(21)->IsKeySetImageHidden());
    EXPECT_TRUE(Button(0)->IsKeySetImageHidden()) << "Escape does what its name says";
    EXPECT_FALSE(Button(22)->IsKeySetImageHidden());

    page_->MarkChangedKeys();
    EXPECT_FALSE(Button(21)->IsKeySetImageHidden());
    EXPECT_TRUE(Button(0)->IsKeySetImageHidden());
    // Marking the changed keys selects none, so the panel stays closed.
    EXPECT_EQ(page_->IsKeySetPanelVisible(), 0);
}

TEST_F(KeyboardKeys, ASecondClickOnTheSelectedKeyDeselectsIt) {
    Open(kGenericKeyboard);
    Connect();
    page_->SelectKey(30);
    EXPECT_TRUE(Button(30)->IsKeySelected());
    EXPECT_FALSE(Button(30)->IsKeyUnsetImageHidden());
    EXPECT_EQ(page_->IsKeySetPanelVisible(), 1);
    // Choosing another key moves the selection, so one key at a time is selected; only a click on
    // that same key clears it and closes the panel.
    page_->SelectKey(31);
    EXPECT_FALSE(Button(30)->IsKeySelected());
    EXPECT_TRUE(Button(31)->IsKeySelected());
    page_->SelectKey(31);
    EXPECT_FALSE(Button(31)->IsKeySelected());
    EXPECT_EQ(page_->IsKeySetPanelVisible(), 0);

    // The entry set goes to the selected key.
    page_->SelectKey(40);
    // The entry names no position: it lands on the key selected just before, so the selection has
    // to come first.
    page_->SetCurrentKeyEntry({Fn(0x30, 0xCD, 0), KeyPositionTable[40]});
    EXPECT_TRUE(page_->GetKeyMapping()[40].current.Equals(Fn(0x30, 0xCD, 0)));
    page_->ClearKeyMarks();
    EXPECT_FALSE(Button(40)->IsKeySelected());
}

TEST_F(KeyboardKeys, InRemoteModeClicksTextsAndMarksActOnTheRemoteOnly) {
    Open(kRemoteModel);
    Connect();
    SelectRemoteKeys(true);
    const std::vector<CDeviceKeyButtonUI*>& remote = page_->GetRemoteKeyButtons();
    ASSERT_GE(remote.size(), REMOTE_KEY_POSITIONS);
    ASSERT_TRUE(remote[0] && remote[1]);
    // Taken before the update, to show that refreshing texts in remote mode leaves the main
    // buttons as they were.
    const CDuiString mainText = Button(0)->GetText();
    page_->UpdateKeyButtonTexts();
    EXPECT_EQ(remote[0]->GetText(), TranslateWithLabel(nullptr, L"keyboard_key_Like"));
    EXPECT_TRUE(remote[0]->IsKeySetImageHidden());
    EXPECT_EQ(Button(0)->GetText(), mainText);

    // Index 1 exists in both button lists; the key mode decides which list a click means.
    page_->SelectKey(1);
    EXPECT_TRUE(remote[1]->IsKeySelected());
    EXPECT_FALSE(Button(1)->IsKeySelected());
    page_->SetCurrentKeyEntry({Fn(0x30, 0xE2, 0), RemoteKeyPositionTable[1]});
    EXPECT_TRUE(page_->GetKeyMapping()[1].current.Equals(Fn(0x30, 0xE2, 0)));
    page_->MarkChangedKeys();
    EXPECT_FALSE(remote[1]->IsKeySetImageHidden());
    // Marking the changed keys also ends the selection made above.
    EXPECT_FALSE(remote[1]->IsKeySelected());
    SelectRemoteKeys(false);
    // The same index in the main table still holds its default, so the entry set in remote mode
    // went to the remote's table alone.
    EXPECT_TRUE(page_->GetKeyMapping()[1].current.Equals(KeyPositionTable[1])) << "the keyboard's table is untouched";
}

}  // namespace
