// The keyboard's key positions, their maps to the keyboard's own key numbers, the device's
// codes taken into the host's key tables and the layer built from them, and the texts the
// keyboard page shows for an assignment and a physical key.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/json_file_store.h"
#include "core/profile_data.h"
#include "devices/keyboard/keyboard_key_mapping.h"
#include "devices/keyboard/keyboard_key_tables.h"
#include "devices/keyboard/keyboard_key_texts.h"
#include "devices/mouse/mouse_device_writes.h"
#include "panels/key_function.h"
#include "panels/key_tables.h"
#include "platform/base/paths.h"

namespace {

using tolv::ui::CDuiString;

// A factory layer holding the given functions as keys 0, 1, 2 ...
std::vector<uint8_t> Layer(const std::vector<KeyFunction>& keys) {
    std::vector<uint8_t> bytes(KEY_LAYER_BYTES, 0);
    for (size_t k = 0; k < keys.size(); ++k) {
        bytes[3 * k] = keys[k].type;
        bytes[3 * k + 1] = keys[k].param1;
        bytes[3 * k + 2] = keys[k].param2;
    }
    return bytes;
}

KeyFunction Fn(uint8_t type, uint8_t p1, uint8_t p2, uint8_t p3 = 0) { return {0, type, p1, p2, p3}; }

TEST(KeyPositionTables, KeysOnlyBelowTheLightOnlyPositionsAndEachFunctionOnce) {
    EXPECT_TRUE(KeyPositionTable[0].Equals(Fn(0x20, 0, 0x29)));  // Escape
    for (size_t p = 0; p < KEY_POSITION_COUNT; ++p) {
        EXPECT_EQ(KeyPositionTable[p].id, p);
        if (p >= KEYBOARD_KEY_POSITIONS) {
            EXPECT_FALSE(HasKey(KeyPositionTable[p])) << p;
        }
        if (p >= REMOTE_KEY_POSITIONS) {
            EXPECT_FALSE(HasKey(RemoteKeyPositionTable[p])) << p;
        }
        // Two positions of one function would both find the first key that carries it.
        for (size_t q = p + 1; q < KEY_POSITION_COUNT; ++q) {
            if (HasKey(KeyPositionTable[p])) {
                EXPECT_FALSE(KeyPositionTable[p].Equals(KeyPositionTable[q])) << p << " " << q;
            }
        }
    }
    const std::vector<KeyFunction> remote = {Fn(0x22, 3, 0),    Fn(0x22, 1, 0),    Fn(0x22, 2, 0),
                                             Fn(0x30, 0xE2, 0), Fn(0x30, 0xE9, 0), Fn(0x30, 0xEA, 0)};
    for (size_t p = 0; p < REMOTE_KEY_POSITIONS; ++p) {
        EXPECT_EQ(HasKey(RemoteKeyPositionTable[p]), p < remote.size()) << p;
        if (p < remote.size()) {
            EXPECT_TRUE(RemoteKeyPositionTable[p].Equals(remote[p])) << p;
        }
    }
}

TEST(KeyPositionTables, PositionsFindTheFirstFactoryKeyOfTheirFunction) {
    // Keys in the keyboard's own order: Escape is key 2 (and again key 4), F1 key 0.
    const std::vector<uint8_t> factory = Layer({KeyPositionTable[1], Fn(0xFF, 0xFF, 0xFF), KeyPositionTable[0],
                                                Fn(0, 0, 0), KeyPositionTable[0], KeyPositionTable[2]});
    const KeyIndexMap map = MapKeyPositions(factory, 5, KeyPositionTable);
    EXPECT_EQ(map[0], 2);
    EXPECT_EQ(map[1], 0);
    EXPECT_EQ(map[2], KEY_INDEX_NONE) << "key 5 lies past the key count";
    // Positions without a key never take one, not even a key whose bytes are all 0xFF.
    for (size_t p = 0; p < KEY_POSITION_COUNT; ++p) {
        if (!HasKey(KeyPositionTable[p])) {
            EXPECT_EQ(map[p], KEY_INDEX_NONE) << p;
        }
    }
    // A key count past the layer's bytes looks no further than the bytes.
    EXPECT_EQ(FindFactoryKey(std::span(factory).first(6), 200, KeyPositionTable[0]), KEY_INDEX_NONE);
    EXPECT_EQ(FindFactoryKey(factory, 0, KeyPositionTable[1]), KEY_INDEX_NONE);
}

TEST(KeyboardKeyMapping, DeviceCodesFillTheTableExceptMacroKeys) {
    KeyIndexMap map{};
    map.fill(KEY_INDEX_NONE);
    map[0] = 3;
    map[1] = 0;
    map[2] = 1;
    map[5] = 170;  // past the layer's 512 bytes
    std::vector<uint8_t> layer = Layer({Fn(0x70, 0, 1), Fn(0x30, 0xE9, 0), Fn(0, 0, 0), Fn(0x20, 0x01, 0x06)});
    std::vector<KeyEntry> table(6);
    for (size_t p = 0; p < table.size(); ++p) table[p] = {Fn(0x20, 0, 0x10, 7), Fn(0x20, 0, 0x11)};
    const std::vector<KeyEntry> before = table;
    TakeDeviceKeys(table, 2, map, layer);
    EXPECT_TRUE(table[0].current.Equals(Fn(0x20, 0x01, 0x06)));
    EXPECT_EQ(table[0].current.param3, 7) << "param3 and the default stay";
    EXPECT_TRUE(table[0].defaults.Equals(before[0].defaults));
    // Key 0 plays the device's macro 0, which is not the host's macro row 0.
    EXPECT_TRUE(table[1].current.Equals(before[1].current));
    EXPECT_TRUE(table[2].current.Equals(before[2].current)) << "only the first two positions";
    TakeDeviceKeys(table, KEYBOARD_KEY_POSITIONS, map, layer);
    EXPECT_TRUE(table[2].current.Equals(Fn(0x30, 0xE9, 0)));
    EXPECT_TRUE(table[5].current.Equals(before[5].current));
}

// The layer the keyboard receives: macros numbered by first use in position order, a macro
// that no longer exists sent as the key's default, and positions without a key never sent.
TEST(KeyboardKeyMapping, LayerRenumbersMacrosAndSkipsPositionsWithoutKeys) {
    std::vector<KeyFunction> keys;
    for (size_t p = 0; p < 60; ++p) keys.push_back(HasKey(KeyPositionTable[p]) ? KeyPositionTable[p] : Fn(0, 0, 0));
    std::reverse(keys.begin(), keys.end());  // key k carries position 59 - k
    const std::vector<uint8_t> factory = Layer(keys);
    KeyIndexMap map = MapKeyPositions(factory, int(keys.size()), KeyPositionTable);
    map[50] = KEY_INDEX_NONE;  // a keyboard without a key at position 50

    std::vector<KeyEntry> table(KEYBOARD_KEY_POSITIONS);
    for (size_t p = 0; p < table.size(); ++p) table[p] = {KeyPositionTable[p], KeyPositionTable[p]};
    table[10].current = Fn(KEYFUNC_MACRO, 5, 0);
    table[3].current = Fn(KEYFUNC_MACRO_REPEAT, 2, 4);
    table[20].current = Fn(KEYFUNC_MACRO, 2, 0);
    table[30].current = Fn(KEYFUNC_MACRO, 7, 0);  // "macro.config" lists 7 macros
    table[50].current = Fn(0x20, 0, 0x04);

    const KeyLayerImage image = EncodeKeyLayer(factory, int(keys.size()), KeyLayerPositions(map, KEYBOARD_KEY_POSITIONS),
                                               table, 7);
    EXPECT_EQ(image.usedMacros, (std::vector<int>{2, 5}));
    auto at = [&](size_t p) {
        const size_t k = map[p];
        return std::vector<uint8_t>(image.block.begin() + 3 * k, image.block.begin() + 3 * k + 3);
    };
    EXPECT_EQ(at(3), (std::vector<uint8_t>{0x71, 0, 4}));
    EXPECT_EQ(at(10), (std::vector<uint8_t>{0x70, 1, 0}));
    EXPECT_EQ(at(20), (std::vector<uint8_t>{0x70, 0, 0}));
    EXPECT_EQ(at(30), (std::vector<uint8_t>{0x20, 0, KeyPositionTable[30].param2}));
    // Position 50's key keeps its factory code.
    const size_t k50 = 59 - 50;
    EXPECT_EQ(std::vector<uint8_t>(image.block.begin() + 3 * k50, image.block.begin() + 3 * k50 + 3),
              (std::vector<uint8_t>{0x20, 0, KeyPositionTable[50].param2}));
    EXPECT_TRUE(std::all_of(image.block.begin() + 3 * keys.size(), image.block.end(), [](uint8_t b) { return b == 0; }));
}

CDuiString Bracket(std::wstring_view key) { return L"[" + CDuiString(key) + L"]"; }

TEST(KeyboardKeyTexts, AssignmentTextByType) {
    const std::vector<CDuiString> macros = {L"first", L"second"};
    struct Case {
        const char* what;
        KeyFunction fn;
        const wchar_t* text;  // empty: no text, the button keeps its texts
    };
    const Case cases[] = {
        {"modifier and key", Fn(0x20, 0x01, 0x06), L"[keyboard_key_LCtrl]+[keyboard_key_C]"},
        {"a plain key", Fn(0x20, 0, 0x29), L"[keyboard_key_Esc]"},
        {"a shortcut", Fn(0x20, 0x10, 0x06, 1), L"[custem_copy]"},
        {"nothing", Fn(0x00, 0, 0), L"[com_key_nothing]"},
        {"middle button", Fn(0x10, 4, 0), L"[mouse_key_middle]"},
        {"right swing", Fn(0x11, 0x21, 0x83), L"[mouse_key_right_Swing]"},
        {"left swing", Fn(0x11, 0x21, 0x03), L"[mouse_key_left_Swing]"},
        {"wheel up", Fn(0x12, 1, 0), L"[mouse_key_up_Swing]"},
        {"wheel down, page form", Fn(0x16, 0xFF, 9), L"[mouse_key_down_Swing]"},
        {"wheel of no direction", Fn(0x12, 5, 0), L""},
        {"DPI cycle", Fn(0x13, 3, 0), L"[mouse_key_DPI_loop]"},
        {"fire", Fn(0x14, 9, 9), L"[mouse_key_fire_key]"},
        {"special by its parameters", Fn(0x22, 0xEA, 0), L"[keyboard_key_Volume Down]"},
        {"show window", Fn(0x23, 0, 0), L"[show_window]"},
        {"media", Fn(0x30, 0xCD, 0), L"[media_play]"},
        {"system", Fn(0x40, 2, 0), L"[system_sleep]"},
        {"macro", Fn(0x70, 1, 0), L"second"},
        {"repeated macro past the list", Fn(0x71, 2, 3), L""},
        {"smart key", Fn(0xA0, 2, 0), L"[mouse_key_smart_key]"},
        {"FN", Fn(0xA0, 1, 0), L"[keyboard_key_FN]"},
        {"M3", Fn(0xD0, 0xA2, 3), L"[keyboard_key_M3]"},
        {"pointer move", Fn(0x15, 1, 1), L""},
        {"no shortcut", Fn(0xB0, 0, 0), L""},
        {"a gun on a keyboard", Fn(0x72, 1, 0), L"关闭"},
        {"unknown type", Fn(0x99, 0, 0), L"关闭"},
    };
    for (const Case& c : cases) EXPECT_EQ(KeyboardAssignmentText(c.fn, macros, Bracket), c.text) << c.what;
}

TEST(KeyboardKeyTexts, PhysicalKeyNames) {
    EXPECT_EQ(KeyPositionNameKey(0, false), L"keyboard_key_Esc");
    EXPECT_EQ(KeyPositionNameKey(105, false), L"keyboard_key_LCtrl");
    EXPECT_EQ(KeyPositionNameKey(104, false), L"keyboard_key_Rido");
    EXPECT_EQ(KeyPositionNameKey(124, false), L"keyboard_key_M5");
    EXPECT_EQ(KeyPositionNameKey(130, false), L"");
    EXPECT_EQ(KeyPositionNameKey(0, true), L"keyboard_key_Like");
    EXPECT_EQ(KeyPositionNameKey(3, true), L"keyboard_key_Volume Mute");
    EXPECT_EQ(KeyPositionNameKey(6, true), L"");
    EXPECT_EQ(KeyPositionNameKey(KEY_POSITION_COUNT, false), L"");
    // Every key of the keyboard has a name.
    for (size_t p = 0; p < KEYBOARD_KEY_POSITIONS; ++p) {
        if (HasKey(KeyPositionTable[p])) {
            EXPECT_FALSE(KeyPositionNameKey(p, false).empty()) << p;
        }
    }
}

// The shipped default profile lists every position's factory function as both its current and
// its default assignment, for the keyboard's and the remote's keys.
TEST(KeyboardDefaultProfile, KeyListsAreThePositionTables) {
    JsonFileStore store;
    const Json::Value profile = store.ReadJsonFile(tolv::FromFsPath(std::filesystem::path(TOLV_SOURCE_DIR) / "DefaultData/keyboard.Json"));
    const Json::Value& device = profile["Device"][0];
    auto check = [&](const char* list, const std::array<KeyFunction, KEY_POSITION_COUNT>& table, size_t count) {
        ASSERT_EQ(device[list].size(), count) << list;
        for (Json::ArrayIndex p = 0; p < count; ++p) {
            const int expected = HasKey(table[p]) ? EncodeAssignment(table[p]) : 0;
            EXPECT_EQ(device[list][p]["Assignment"].asInt(), expected) << list << " " << p;
            EXPECT_EQ(device[list][p]["DefaultAssignment"].asInt(), expected) << list << " " << p;
        }
    };
    check("KeyList", KeyPositionTable, KEYBOARD_KEY_POSITIONS);
    check("RemoteKeyList", RemoteKeyPositionTable, REMOTE_KEY_POSITIONS);
}

}  // namespace
