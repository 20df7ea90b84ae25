/*
 * Checks the conversions between a packed key function, the state of the key settings panel and
 * the name key of a function. Code and argument words are unpacked by DecodeKeyFunction into a
 * KeySetState, and EncodeKeyFunction reads such a state back into a KeyFunction; the round trip
 * test joins the two over the function tables. Most tests are tables of cases, and the encode and
 * decode cases each start from a new FreshPanel so that nothing set by one reaches the next. Both
 * directions also write to objects passed in: encoding can change the panel state, and decoding
 * can change the current function. An encode must therefore be given the current function as the
 * decode left it.
 */
#include "panels/key_function.h"

#include <gtest/gtest.h>

#include <functional>
#include <span>
#include <string>
#include <vector>

#include "key_test_support.h"
#include "panels/key_tables.h"

namespace {

// Takes the id last, because most cases leave it 0, while the braces below follow the field order
// of KeyFunction, where the id comes first. Swapping the two orders would still compile for small
// constants and shift every value by one field.
KeyFunction Fn(uint8_t type, uint8_t p1, uint8_t p2 = 0, uint8_t p3 = 0, uint16_t id = 0) {
    return {id, type, p1, p2, p3};
}

// The panel after its controls are reset: combos at item 0, fire "50" and "2", cycle "1",
// no page checked, empty key text; every page offered by the function combo.
KeySetState FreshPanel() {
    KeySetState s;
    s.offeredPages.set();
    // Direction 0 is left for the swing and up for the wheel; 1 is right and down. KEYSET_NONE
    // stands for no direction chosen, which is a different case from 0.
    s.swingDirection = 0;
    s.wheelDirection = 0;
    s.macroOverItem = 0;
    s.gunItem = 0;
    s.fireInterval = L"50";
    s.fireCount = L"2";
    s.macroCycle = L"1";
    return s;
}

TEST(KeyFunctionCode, PacksAndUnpacks) {
    const KeyFunction fn{0x1234, 0x20, 0x10, 0x12, 0x01};
    // The code holds param1 in bits 24 to 31, the type in bits 16 to 23 and the id in the low 16
    // bits: 0x10, 0x20 and 0x1234 give 0x10201234.
    EXPECT_EQ(KeyFunctionCode(fn), 0x10201234u);
    // The argument holds param3 in the high byte and param2 in the low byte, so 0x01 and 0x12 give
    // 0x0112. Code and argument together carry all five fields.
    EXPECT_EQ(KeyFunctionArgument(fn), 0x0112);
    EXPECT_TRUE(SameFunction(KeyFunctionFromCode(0x10201234u, 0x0112), fn));
    // The top byte of the code is param1; nothing of it spills into the id or type.
    EXPECT_TRUE(SameFunction(KeyFunctionFromCode(0xFFFF0000u, 0xFFFF), Fn(0xFF, 0xFF, 0xFF, 0xFF)));
}

// Two functions of five fields fit in three 32-bit words. Each field here has a value of its own,
// apart from the zero high bytes of the ids, so a swapped field shows up in the words and not only
// after the way back.
TEST(KeyFunctionCode, KeyEntryWords) {
    const KeyEntry entry{{0x0007, 0x11, 0x37, 0x85, 0x02}, {0x0009, 0x72, 0x03, 0x04, 0x05}};
    const auto words = KeyEntryToWords(entry);
    // The first word is the plain function code of the current function.
    EXPECT_EQ(words[0], 0x37110007u);
    // The middle word is shared: the id of the default function, 0x0009, is in the upper half, and
    // the argument of the current function, 0x0285, in the lower half.
    EXPECT_EQ(words[1], 0x00090285u);
    // The type of the default function is in the lowest byte here, followed upwards by param1,
    // param2 and param3. This differs from the function code, where the type sits above the id.
    EXPECT_EQ(words[2], 0x05040372u);
    const KeyEntry back = KeyEntryFromWords(words[0], words[1], words[2]);
    EXPECT_TRUE(SameFunction(back.current, entry.current)) << Describe(back.current);
    EXPECT_TRUE(SameFunction(back.defaults, entry.defaults)) << Describe(back.defaults);
}

TEST(KeyFunctionCode, LeadingNumber) {
    struct Case {
        std::wstring_view text;
        uint32_t value;
    };
    // Digits count only from the very first character: a leading space or minus sign gives 0, and
    // reading stops at the first character that is no digit, so "12ab" is 12. Leading zeros do not
    // switch to octal, as "0300" is 300. The last case is 2^32 + 1, which leaves 1 in 32 bits.
    const Case cases[] = {
        {L"", 0}, {L"abc", 0}, {L"12ab", 12}, {L" 5", 0}, {L"-5", 0}, {L"0300", 300},
        // Only the low bits travel, so a long entry wraps rather than overflowing.
        {L"4294967297", 1},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(LeadingNumber(cases[i].text), cases[i].value) << "case " << i;
    }
}

// One panel setup and the function it must encode to. The setup runs on a fresh panel and so names
// only the controls that matter; macroTypes is the list of types by macro row and stays empty
// outside the macro cases.
struct EncodeCase {
    const char* name;
    std::function<void(KeySetState&)> setup;
    KeyFunction expected;
    std::vector<int> macroTypes = {};
};

TEST(KeyFunctionEncode, Pages) {
    // Current and default function differ in type, so a case can tell "keeps the current function"
    // from "gives the default". Both have id 5, which is why the expected functions carry 5 as
    // well. The key 0x1E in param2 of the current function is what the keyboard cases expect to be
    // kept.
    const KeyEntry entry{{0x0005, 0x20, 0x04, 0x1E, 0x01}, {0x0005, 0x10, 0x01, 0, 0}};
    const KeyFunction& current = entry.current;
    const KeyFunction& defaults = entry.defaults;
    // Param1 takes the delay in its high four bits and the speed in its low four: delay 19 (0x13)
    // and speed 18 (0x12) give 0x32. Param2 has the count in seven bits and sets bit 7 for right,
    // so right 5 is 0x85 and left 200 is 200 - 128 = 72. Without a direction the count is dropped
    // too.
    auto swing = [](int dir, const wchar_t* count, const wchar_t* delay, const wchar_t* speed) {
        // The captures must be copies, since the returned function runs after this call has ended.
        // The copied text pointers stay valid because the callers pass string literals.
        return [=](KeySetState& s) {
            s.page = KEYSET_PAGE_SWING_HORIZONTAL;
            s.swingDirection = dir;
            s.swingCount = count;
            s.swingDelay = delay;
            s.swingSpeed = speed;
        };
    };
    // Down is the negated count cut to a byte, with bit 7 set: 5 gives 0xFB, 0 gives 0x80, and 200
    // gives 0x38, which becomes 0xB8. Bit 7 is what keeps "down 0" apart from "up 0". Delay 3 and
    // speed 7 are fixed, hence 0x37 in the wheel cases.
    auto wheel = [](int dir, const wchar_t* count) {
        return [=](KeySetState& s) {
            s.page = KEYSET_PAGE_SWING_VERTICAL;
            s.wheelDirection = dir;
            s.wheelCount = count;
            s.wheelDelay = L"3";
            s.wheelSpeed = L"7";
        };
    };
    // The row count of the list and the macroTypes of the case are separate inputs and may
    // disagree. A row is encoded only if macroTypes reaches it: row 2 of 3 with two types keeps
    // the current function. The type normally goes into param2 under 0x70; type 4 selects 0x71
    // instead, with the cycle count 3 in param2.
    auto macro = [](int rows, int row) {
        return [=](KeySetState& s) {
            s.page = KEYSET_PAGE_MACRO;
            s.macroRows = rows;
            s.macroRow = row;
            s.macroCycle = L"3";
        };
    };
    // Modifier option n stands for bit n - 1 of param1, so option 2 is 0x02 and option 8 is 0x80,
    // while option 0 means no modifier. The text is not parsed: "x" keeps the key 0x1E of the
    // current function just as a real key name does, and only an empty text turns the key into 0.
    auto keyboard = [](std::vector<int> modifiers, const wchar_t* text) {
        return [=](KeySetState& s) {
            s.page = KEYSET_PAGE_KEYBOARD;
            for (int m : modifiers) s.modifierOptions.set(static_cast<size_t>(m));
            s.keyText = text;
        };
    };
    // The pointer to member lets one helper serve the pages whose choice is a single option index,
    // such as mouse key, DPI and media.
    auto option = [](int page, int KeySetState::*group, int n) {
        return [=](KeySetState& s) {
            s.page = page;
            s.*group = n;
        };
    };
    const EncodeCase cases[] = {
        {"swing right 5, delay 3, speed 7", swing(1, L"5", L"3", L"7"), Fn(0x11, 0x37, 0x85, 0, 5)},
        {"swing keeps four bits of delay and speed", swing(1, L"5", L"19", L"18"),
         Fn(0x11, 0x32, 0x85, 0, 5)},
        {"swing left count 200 cut to seven bits", swing(0, L"200", L"0", L"0"),
         Fn(0x11, 0x00, 72, 0, 5)},
        {"swing without direction leaves param2 0", swing(KEYSET_NONE, L"5", L"3", L"7"),
         Fn(0x11, 0x37, 0, 0, 5)},
        {"swing with text that is no number", swing(0, L"x9", L"", L"abc"), Fn(0x11, 0, 0, 0, 5)},
        {"wheel down 5", wheel(1, L"5"), Fn(0x12, 0x37, 0xFB, 0, 5)},
        {"wheel down 0", wheel(1, L"0"), Fn(0x12, 0x37, 0x80, 0, 5)},
        {"wheel up 5", wheel(0, L"5"), Fn(0x12, 0x37, 0x05, 0, 5)},
        {"wheel down 200 wraps as a signed byte", wheel(1, L"200"), Fn(0x12, 0x37, 0xB8, 0, 5)},
        {"no page checked gives the default", [](KeySetState&) {}, defaults},
        {"page 0 gives the default", option(KEYSET_PAGE_DEFAULT, &KeySetState::mouseKeyOption, 3),
         defaults},
        {"page 12 gives the default", [](KeySetState& s) { s.page = 12; }, defaults},
        {"mouse key option 8", option(KEYSET_PAGE_MOUSE_KEY, &KeySetState::mouseKeyOption, 8),
         Fn(0x12, 0xFF, 0, 0, 5)},
        {"mouse key with no option takes row 0",
         option(KEYSET_PAGE_MOUSE_KEY, &KeySetState::mouseKeyOption, KEYSET_NONE),
         Fn(0x10, 0x01, 0, 0, 5)},
        {"mouse key option past the table takes row 0",
         option(KEYSET_PAGE_MOUSE_KEY, &KeySetState::mouseKeyOption, 12), Fn(0x10, 0x01, 0, 0, 5)},
        {"DPI option 2", option(KEYSET_PAGE_DPI, &KeySetState::dpiOption, 2), Fn(0x13, 3, 0, 0, 5)},
        {"media option 17", option(KEYSET_PAGE_MEDIA, &KeySetState::mediaOption, 17),
         Fn(0x30, 0x8A, 0x01, 0, 5)},
        {"system option 1", option(KEYSET_PAGE_SYSTEM, &KeySetState::systemOption, 1),
         Fn(0x40, 0x02, 0, 0, 5)},
        {"shortcut option 4 keeps its mark",
         option(KEYSET_PAGE_SHORTCUT, &KeySetState::shortcutOption, 4), Fn(0x20, 0x10, 0x06, 1, 5)},
        {"fire cuts to eight bits",
         [](KeySetState& s) {
             s.page = KEYSET_PAGE_FIRE;
             // The interval is cut to 300 - 256 = 44, and "2 shots" counts as 2 because only the
             // leading digits are read.
             s.fireInterval = L"300";
             s.fireCount = L"2 shots";
         },
         Fn(0x14, 44, 2, 0, 5)},
        {"keyboard keeps the captured key", keyboard({}, L"keyboard_key_3"),
         Fn(0x20, 0, 0x1E, 0, 5)},
        {"keyboard with the key text emptied", keyboard({}, L""), Fn(0x20, 0, 0, 0, 5)},
        {"keyboard: only the lowest modifier counts", keyboard({2, 5}, L"x"),
         Fn(0x20, 0x02, 0x1E, 0, 5)},
        {"keyboard: modifier option 0 first means none", keyboard({0, 8}, L"x"),
         Fn(0x20, 0, 0x1E, 0, 5)},
        {"keyboard: RWin", keyboard({8}, L"x"), Fn(0x20, 0x80, 0x1E, 0, 5)},
        {"macro list empty keeps the current function", macro(0, KEYSET_NONE), current, {2}},
        {"macro row 1", macro(3, 1), Fn(0x70, 1, 2, 0, 5), {0, 2, 0}},
        {"macro none selected is row 0, repeated", macro(3, KEYSET_NONE), Fn(0x71, 0, 3, 0, 5),
         {4, 2, 0}},
        {"macro without MacroType is type 0", macro(2, 1), Fn(0x70, 1, 0, 0, 5), {3, 0}},
        // A row that "macro.config" does not hold would point the device at no macro.
        {"macro row beyond macro.config keeps the current function", macro(3, 2), current, {1, 1}},
        {"gun item 3", [](KeySetState& s) { s.page = KEYSET_PAGE_GUN; s.gunItem = 3; },
         Fn(0x72, 3, 0, 0, 5)},
        {"gun without selection is 0xFF",
         [](KeySetState& s) { s.page = KEYSET_PAGE_GUN; s.gunItem = KEYSET_NONE; },
         Fn(0x72, 0xFF, 0, 0, 5)},
    };
    for (const EncodeCase& c : cases) {
        // A new state for each case is needed because the setup and the encoder both write to it.
        // The entry can be shared, as it is const.
        KeySetState state = FreshPanel();
        c.setup(state);
        const KeyFunction got = EncodeKeyFunction(state, entry, c.macroTypes);
        EXPECT_TRUE(SameFunction(got, c.expected))
            << c.name << ": " << Describe(got) << " expected " << Describe(c.expected);
    }
}

// Encoding is not a pure read of the panel: on the keyboard page it also marks the on-screen
// keyboard as shown. The returned functions are ignored here since only this flag is tested.
TEST(KeyFunctionEncode, KeyboardPageShowsTheOnScreenKeyboard) {
    const KeyEntry entry{Fn(0x20, 0, 4), Fn(0x20, 0, 4)};
    KeySetState state = FreshPanel();
    // The media page comes first, on the same state, to prove that encoding as such leaves the
    // flag off.
    state.page = KEYSET_PAGE_MEDIA;
    EncodeKeyFunction(state, entry, {});
    EXPECT_FALSE(state.virtualKeyboardShown);
    state.page = KEYSET_PAGE_KEYBOARD;
    EncodeKeyFunction(state, entry, {});
    EXPECT_TRUE(state.virtualKeyboardShown);
}

// One packed function, the panel before it is shown, and the checks afterwards. The setup can put
// stale values into the controls, to prove that they are cleared or kept, and can replace the
// current function, which otherwise equals fn. The keyboardPanel flag changes how the type 0x16 is
// shown.
struct DecodeCase {
    const char* name;
    KeyFunction fn;
    std::function<void(KeySetState&, KeyFunction& current)> setup;
    std::function<void(const KeySetState&, const KeyFunction& current)> check;
    bool keyboardPanel = false;
};

void NoSetup(KeySetState&, KeyFunction&) {}

TEST(KeyFunctionDecode, Cases) {
    const DecodeCase cases[] = {
        {"vertical swing of the page shows wheel down", Fn(0x12, 0x37, 0xFB), NoSetup,
         [](const KeySetState& s, const KeyFunction&) {
             // Type 0x12 is shown on the mouse key page, although the encoder can also produce it
             // from the vertical swing page. Bit 7 of 0xFB marks it as down, which is option 8; up
             // is option 7.
             EXPECT_EQ(s.page, KEYSET_PAGE_MOUSE_KEY);
             EXPECT_EQ(s.mouseKeyOption, 8);
         }},
        {"table wheel up", Fn(0x12, 0x01, 0x00), NoSetup,
         [](const KeySetState& s, const KeyFunction&) { EXPECT_EQ(s.mouseKeyOption, 7); }},
        {"mouse extra on a keyboard panel shows wheel down", Fn(0x16, 0x01), NoSetup,
         [](const KeySetState& s, const KeyFunction&) { EXPECT_EQ(s.mouseKeyOption, 8); }, true},
        {"mouse extra on a mouse panel finds its row", Fn(0x16, 0x01), NoSetup,
         [](const KeySetState& s, const KeyFunction&) { EXPECT_EQ(s.mouseKeyOption, 5); }},
        {"mouse button 0x02 is the right button", Fn(0x10, 0x02), NoSetup,
         [](const KeySetState& s, const KeyFunction&) { EXPECT_EQ(s.mouseKeyOption, 2); }},
        {"an unknown button selects no option", Fn(0x10, 0x20),
         [](KeySetState& s, KeyFunction&) { s.mouseKeyOption = 3; },
         [](const KeySetState& s, const KeyFunction&) {
             EXPECT_EQ(s.page, KEYSET_PAGE_MOUSE_KEY);
             // A failed lookup must clear the option. If the earlier 3 stayed, saving the panel
             // would assign a button that the key does not have.
             EXPECT_EQ(s.mouseKeyOption, KEYSET_NONE);
         }},
        {"two modifiers and A", Fn(0x20, 0x03, 0x04),
         [](KeySetState& s, KeyFunction&) { s.modifierOptions.set(0).set(3); },
         [](const KeySetState& s, const KeyFunction&) {
             EXPECT_EQ(s.page, KEYSET_PAGE_KEYBOARD);
             // With more than one modifier bit set, no option is selected for them; only option 0,
             // "none", is cleared. The options chosen before stay as they are, so 0x03 leaves
             // option 3 alone set.
             EXPECT_FALSE(s.modifierOptions[0]);
             EXPECT_TRUE(s.modifierOptions[3]);  // selected before, kept
             EXPECT_EQ(s.modifierOptions.count(), 1u);
             EXPECT_EQ(s.keyText, L"keyboard_key_A");
         }},
        {"one modifier shows that modifier alone", Fn(0x20, 0x04, 0x04),
         [](KeySetState& s, KeyFunction&) { s.modifierOptions.set(0).set(2); },
         [](const KeySetState& s, const KeyFunction&) {
             // A single bit replaces the earlier selection: 0x04 is bit 2 and therefore option 3.
             EXPECT_TRUE(s.modifierOptions[3]);
             EXPECT_EQ(s.modifierOptions.count(), 1u);
         }},
        {"a plain key shows no modifier left from the last key", Fn(0x20, 0, 0x05),
         [](KeySetState& s, KeyFunction&) { s.modifierOptions.set(2); },
         [](const KeySetState& s, const KeyFunction&) {
             // Unlike the case with no key at all, a plain key does not select option 0 either.
             EXPECT_TRUE(s.modifierOptions.none());
             EXPECT_EQ(s.keyText, L"keyboard_key_B");
         }},
        {"shortcut with its mark", Fn(0x20, 0x10, 0x12, 1), NoSetup,
         [](const KeySetState& s, const KeyFunction&) {
             // Param3 alone decides the page here. With the mark 1 this modifier and key are a
             // shortcut; the next case has the same two bytes with param3 0 and lands on the
             // keyboard page as modifier option 5 (0x10 is bit 4) and the key O.
             EXPECT_EQ(s.page, KEYSET_PAGE_SHORTCUT);
             EXPECT_EQ(s.shortcutOption, 0);
             EXPECT_EQ(s.tabPage, KEYSET_PAGE_SHORTCUT);
             EXPECT_FALSE(s.virtualKeyboardShown);
         }},
        {"shortcut as read back from a profile file", Fn(0x20, 0x10, 0x12, 0), NoSetup,
         [](const KeySetState& s, const KeyFunction&) {
             EXPECT_EQ(s.page, KEYSET_PAGE_KEYBOARD);
             EXPECT_TRUE(s.modifierOptions[5]);
             EXPECT_EQ(s.keyText, L"keyboard_key_O");
             EXPECT_TRUE(s.virtualKeyboardShown);
         }},
        {"no key clears the current function's key", Fn(0x20, 0, 0),
         [](KeySetState& s, KeyFunction& current) {
             s.keyText = L"keyboard_key_B";
             // Each field is nonzero, so the check can see which ones the decoder resets.
             current = {9, 0x20, 0x02, 0x05, 0x01};
         },
         [](const KeySetState& s, const KeyFunction& current) {
             EXPECT_TRUE(s.modifierOptions[0]);
             EXPECT_EQ(s.keyText, L"");
             // Param1 and param2 are zeroed in the caller's current function, while id and param3
             // survive. Without this, the encoder could take the old key 0x05 from the current
             // function on the next save.
             EXPECT_TRUE(SameFunction(current, {9, 0x20, 0, 0, 0x01})) << Describe(current);
         }},
        {"plain key searches param1 and param2 only: K42", Fn(0x20, 0, 0x32), NoSetup,
         [](const KeySetState& s, const KeyFunction&) {
             EXPECT_EQ(s.keyText, L"keyboard_key_K42");
         }},
        {"plain key: backslash", Fn(0x20, 0, 0x31), NoSetup,
         [](const KeySetState& s, const KeyFunction&) {
             EXPECT_EQ(s.keyText, L"keyboard_key_xiegang");
         }},
        {"keyboard page also selects DPI option 0", Fn(0x20, 0, 0x04),
         [](KeySetState& s, KeyFunction&) { s.dpiOption = 2; },
         [](const KeySetState& s, const KeyFunction&) { EXPECT_EQ(s.dpiOption, 0); }},
        {"modifiers above 0x80 leave the key and options", Fn(0x20, 0x81, 0x04),
         [](KeySetState& s, KeyFunction&) {
             s.keyText = L"keyboard_key_B";
             s.modifierOptions.set(0);
         },
         [](const KeySetState& s, const KeyFunction&) {
             // The page still changes, but key text and modifier options keep their values from
             // before.
             EXPECT_EQ(s.page, KEYSET_PAGE_KEYBOARD);
             EXPECT_EQ(s.keyText, L"keyboard_key_B");
             EXPECT_TRUE(s.modifierOptions[0]);
         }},
        {"horizontal swing right", Fn(0x11, 0x37, 0x85), NoSetup,
         [](const KeySetState& s, const KeyFunction&) {
             EXPECT_EQ(s.page, KEYSET_PAGE_SWING_HORIZONTAL);
             // This is the reverse of the encoder: 0x37 splits into delay 3 and speed 7, and 0x85
             // into direction 1 and count 5. The next case takes the limits, 15 for four bits and
             // 127 for seven.
             EXPECT_EQ(s.swingDelay, L"3");
             EXPECT_EQ(s.swingSpeed, L"7");
             EXPECT_EQ(s.swingCount, L"5");
             EXPECT_EQ(s.swingDirection, 1);
         }},
        {"horizontal swing left", Fn(0x11, 0xF0, 0x7F), NoSetup,
         [](const KeySetState& s, const KeyFunction&) {
             EXPECT_EQ(s.swingDelay, L"15");
             EXPECT_EQ(s.swingSpeed, L"0");
             EXPECT_EQ(s.swingCount, L"127");
             EXPECT_EQ(s.swingDirection, 0);
         }},
        {"DPI with an unknown step selects none", Fn(0x13, 9),
         [](KeySetState& s, KeyFunction&) { s.dpiOption = 1; },
         [](const KeySetState& s, const KeyFunction&) {
             EXPECT_EQ(s.page, KEYSET_PAGE_DPI);
             EXPECT_EQ(s.dpiOption, KEYSET_NONE);
         }},
        {"fire", Fn(0x14, 80, 3), NoSetup,
         [](const KeySetState& s, const KeyFunction&) {
             EXPECT_EQ(s.page, KEYSET_PAGE_FIRE);
             EXPECT_EQ(s.fireInterval, L"80");
             EXPECT_EQ(s.fireCount, L"3");
         }},
        {"media", Fn(0x30, 0x26, 0x02), NoSetup,
         [](const KeySetState& s, const KeyFunction&) {
             EXPECT_EQ(s.page, KEYSET_PAGE_MEDIA);
             EXPECT_EQ(s.mediaOption, 10);
         }},
        {"system", Fn(0x40, 0x04), NoSetup,
         [](const KeySetState& s, const KeyFunction&) {
             EXPECT_EQ(s.page, KEYSET_PAGE_SYSTEM);
             EXPECT_EQ(s.systemOption, 2);
         }},
        {"macro row 1 of 3", Fn(0x70, 1, 2),
         [](KeySetState& s, KeyFunction&) { s.macroRows = 3; s.macroCycleShown = true; },
         [](const KeySetState& s, const KeyFunction&) {
             EXPECT_EQ(s.page, KEYSET_PAGE_MACRO);
             EXPECT_EQ(s.macroRow, 1);
             // For type 0x70 the item comes from param2, and the cycle control that was shown
             // before is hidden.
             EXPECT_EQ(s.macroOverItem, 2);
             EXPECT_FALSE(s.macroCycleShown);
         }},
        {"macro one past the rows: no row, its item", Fn(0x70, 3, 2),
         [](KeySetState& s, KeyFunction&) { s.macroRows = 3; s.macroRow = 0; },
         [](const KeySetState& s, const KeyFunction&) {
             // Rows count from 0, so 3 is already outside a list of 3 and nothing is selected. The
             // item is still taken from param2 at this one index; from 4 on it is cleared as well,
             // as the next case shows.
             EXPECT_EQ(s.macroRow, KEYSET_NONE);
             EXPECT_EQ(s.macroOverItem, 2);
         }},
        {"macro beyond the rows: no row, no item", Fn(0x70, 4, 2),
         [](KeySetState& s, KeyFunction&) { s.macroRows = 3; s.macroRow = 0; },
         [](const KeySetState& s, const KeyFunction&) {
             EXPECT_EQ(s.macroRow, KEYSET_NONE);
             EXPECT_EQ(s.macroOverItem, KEYSET_NONE);
         }},
        {"repeated macro", Fn(0x71, 0, 7), [](KeySetState& s, KeyFunction&) { s.macroRows = 1; },
         [](const KeySetState& s, const KeyFunction&) {
             EXPECT_EQ(s.macroRow, 0);
             EXPECT_TRUE(s.macroCycleShown);
             // For type 0x71 param2 is the cycle count and not an item, so the item is always the
             // repeat entry.
             EXPECT_EQ(s.macroCycle, L"7");
             EXPECT_EQ(s.macroOverItem, MACRO_TYPE_REPEAT);
         }},
        {"repeated macro beyond the rows", Fn(0x71, 2, 7),
         [](KeySetState& s, KeyFunction&) { s.macroRows = 1; s.macroCycleShown = true; },
         [](const KeySetState& s, const KeyFunction&) {
             // The missing row hides the cycle control, yet its text and the repeat item are still
             // filled in from the function.
             EXPECT_EQ(s.macroRow, KEYSET_NONE);
             EXPECT_FALSE(s.macroCycleShown);
             EXPECT_EQ(s.macroCycle, L"7");
             EXPECT_EQ(s.macroOverItem, MACRO_TYPE_REPEAT);
         }},
        {"gun", Fn(0x72, 3), NoSetup,
         [](const KeySetState& s, const KeyFunction&) {
             EXPECT_EQ(s.page, KEYSET_PAGE_GUN);
             EXPECT_EQ(s.gunItem, 3);
         }},
        {"shortcut page with no row", Fn(0xB0, 0),
         [](KeySetState& s, KeyFunction&) { s.shortcutOption = 4; },
         [](const KeySetState& s, const KeyFunction&) {
             EXPECT_EQ(s.page, KEYSET_PAGE_SHORTCUT);
             EXPECT_EQ(s.shortcutOption, KEYSET_NONE);
             EXPECT_TRUE(s.keySetLayoutShown);
         }},
        {"type without a page leaves the controls", Fn(0xA0, 0x01),
         [](KeySetState& s, KeyFunction&) {
             s.page = KEYSET_PAGE_MEDIA;
             s.tabPage = KEYSET_PAGE_MEDIA;
             s.mediaOption = 3;
             s.keySetLayoutShown = true;
         },
         [](const KeySetState& s, const KeyFunction&) {
             // An unmapped type only hides the layout. The page, tab and option of the function
             // shown before remain.
             EXPECT_EQ(s.page, KEYSET_PAGE_MEDIA);
             EXPECT_EQ(s.tabPage, KEYSET_PAGE_MEDIA);
             EXPECT_EQ(s.mediaOption, 3);
             EXPECT_FALSE(s.keySetLayoutShown);
         }},
        {"page the function combo does not offer hides the layout", Fn(0x72, 1),
         [](KeySetState& s, KeyFunction&) {
             s.offeredPages.reset(KEYSET_PAGE_GUN);
             s.keySetLayoutShown = true;
         },
         [](const KeySetState& s, const KeyFunction&) {
             // The page is recorded even though it is not offered; the tab is what gets cleared,
             // together with the layout.
             EXPECT_EQ(s.page, KEYSET_PAGE_GUN);
             EXPECT_FALSE(s.keySetLayoutShown);
             EXPECT_EQ(s.tabPage, KEYSET_NONE);
         }},
        {"none", Fn(0x00, 0), NoSetup,
         [](const KeySetState& s, const KeyFunction&) {
             EXPECT_EQ(s.page, KEYSET_PAGE_DEFAULT);
             EXPECT_EQ(s.functionComboPage, KEYSET_PAGE_DEFAULT);
             EXPECT_TRUE(s.keySetLayoutShown);
         }},
    };
    for (const DecodeCase& c : cases) {
        // The checks run inside lambdas whose failure messages show only the line there; the trace
        // adds the name of the case.
        SCOPED_TRACE(c.name);
        KeySetState state = FreshPanel();
        // The current function is set before the setup runs, so that a case may overwrite it. The
        // decoder gets the function itself only in packed form, through code and argument.
        KeyFunction current = c.fn;
        c.setup(state, current);
        DecodeKeyFunction(KeyFunctionCode(c.fn), KeyFunctionArgument(c.fn), c.keyboardPanel, state,
                          current);
        c.check(state, current);
    }
}

// Every function a table offers comes back unchanged from the panel: shown as a device
// page would hand it over, then saved. Functions whose type has no page, the mouse pages'
// office functions and DPI shift are not on the panel's pages and stay out.
TEST(KeyFunctionRoundTrip, EveryTableRow) {
    struct Table {
        const char* name;
        std::span<const KeyFunction> rows;
    };
    const Table tables[] = {
        {"MouseKeyTable", MouseKeyTable},   {"SwingKeyTable", SwingKeyTable},
        {"DpiKeyTable", DpiKeyTable},       {"SystemKeyTable", SystemKeyTable},
        {"MediaKeyTable", MediaKeyTable},   {"OfficeKeyTable", OfficeKeyTable},
        {"KeyboardKeyTable", KeyboardKeyTable}, {"SpecialKeyTable", SpecialKeyTable},
        {"MouseFunctionTable", MouseFunctionTable},
    };
    // Tells whether a row can be shown and saved again through a page. A new function type without
    // a page has to be listed here, or its rows fail the comparison below.
    auto onPanel = [](const KeyFunction& fn) {
        switch (fn.type) {
        case KEYFUNC_POINTER_MOVE:
        case KEYFUNC_SHOW_WINDOW:
        case KEYFUNC_DEVICE_KEY:
        case KEYFUNC_M_KEY:
            return false;
        case KEYFUNC_MOUSE_EXTRA:
            return fn.param1 != 0;  // DPI shift
        default:
            return true;
        }
    };
    size_t checked = 0;
    for (const Table& table : tables) {
        for (size_t i = 0; i < table.rows.size(); ++i) {
            const KeyFunction& row = table.rows[i];
            if (!onPanel(row)) continue;
            KeySetState state = FreshPanel();
            // The default has a type and parameters that are unlike the rows, so an encode that
            // falls back to the default cannot pass as a match. Only the id is the same, because
            // it belongs to the key.
            const KeyEntry entry{row, Fn(0x99, 0x99, 0x99, 0x99, row.id)};
            KeyFunction current = entry.current;
            DecodeKeyFunction(KeyFunctionCode(row), KeyFunctionArgument(row), false, state,
                              current);
            // The current function must be the one the decoder has worked on: the keyboard page
            // takes its key from there and not from the text. The macro types can be empty as long
            // as the rows do not encode through the macro page.
            const KeyFunction back = EncodeKeyFunction(state, {current, entry.defaults}, {});
            EXPECT_TRUE(SameFunction(back, row))
                << table.name << " row " << i << ": " << Describe(back) << " from "
                << Describe(row);
            ++checked;
        }
    }
    // Guards against a filter that silently skips too much. The nine addends stand for the nine
    // tables and make 204 rows; adding a row that a page can show means raising the sum.
    EXPECT_EQ(checked, 12u + 2 + 3 + 3 + 18 + 11 + 135 + 7 + 13);
}

// A function with the name key it must give; an empty text means that there is no name. The pages
// value matters for type 0x22, where param2 8 has a name on the mouse pages and none on the
// keyboard pages.
struct NameCase {
    KeyFunction fn;
    std::wstring_view expected;
    KeyPages pages = KeyPages::Mouse;
};

TEST(KeyFunctionName, EveryType) {
    // Param1 of a macro function is an index into this list, from 0, and the entry is returned as
    // it stands. Index 2 is past the end and gives an empty name. Gun names count from 1 instead,
    // so param1 3 gives "gun_4_txt".
    const std::vector<std::wstring> macros = {L"Reload", L"Combo 2"};
    const NameCase cases[] = {
        {Fn(0x00, 0), L"com_key_nothing"},
        {Fn(0x10, 0x04), L"mouse_key_middle"},
        {Fn(0x10, 0x02), L"mouse_key_right"},
        {Fn(0x10, 0x20), L""},
        {Fn(0x11, 0x37, 0x85), L"mouse_key_right_Swing"},
        {Fn(0x11, 0x37, 0x05), L"mouse_key_left_Swing"},
        {Fn(0x12, 0x01, 0x00), L"mouse_key_up_Swing"},
        {Fn(0x12, 0xFF, 0x00), L"mouse_key_down_Swing"},
        {Fn(0x12, 0x37, 0xFB), L"mouse_key_down_Swing"},
        {Fn(0x12, 0x37, 0x05), L"mouse_key_up_Swing"},
        {Fn(0x13, 1), L"mouse_key_DPI_add"},
        {Fn(0x13, 2), L"mouse_key_DPI_sub"},
        {Fn(0x13, 3), L"mouse_key_DPI_loop"},
        {Fn(0x13, 4), L""},
        {Fn(0x14, 80, 2), L"mouse_key_fire_key"},
        {Fn(0x15, 1), L""},
        {Fn(0x16, 0), L"mouse_key_DPI_shift"},
        {Fn(0x16, 1), L"mouse_key_left_Swing"},
        {Fn(0x16, 2), L"mouse_key_right_Swing"},
        {Fn(0x20, 0, 0x04), L"keyboard_key_A"},
        {Fn(0x20, 0x20, 0), L"keyboard_key_RShift"},
        {Fn(0x20, 0x10, 0x12, 1), L"custem_open"},
        {Fn(0x20, 0x10, 0x12, 0), L""},  // a modifier with a key has no single name
        {Fn(0x20, 0xFF, 0), L""},        // all modifiers, not the down swing row
        {Fn(0x20, 0, 0), L""},           // keyboard keys are named by their rows only
        {Fn(0x22, 2), L"keyboard_key_Flip Down", KeyPages::Keyboard},
        {Fn(0x22, 0, 8), L"custem_select_all", KeyPages::Mouse},
        {Fn(0x22, 0, 9), L"", KeyPages::Mouse},
        {Fn(0x22, 0, 8), L"", KeyPages::Keyboard},
        {Fn(0x23, 0), L"show_window"},
        {Fn(0x30, 0xE9, 0x00), L"media_vol_add"},
        {Fn(0x30, 0x8A, 0x01), L"media_mail"},
        {Fn(0x40, 0x04), L"system_wake_up"},
        {Fn(0x70, 1, 0), L"Combo 2"},
        {Fn(0x70, 2, 0), L""},
        {Fn(0x71, 0, 5), L"Reload"},
        {Fn(0x72, 3), L"gun_4_txt"},
        {Fn(0x72, 4), L""},
        {Fn(0xA0, 0x01), L"keyboard_key_FN"},
        {Fn(0xA0, 0x1B), L"keyboard_key_GM"},
        {Fn(0xA0, 0x02), L"mouse_key_smart_key"},
        {Fn(0xA0, 0x00), L"com_key_nothing"},
        {Fn(0xD0, 0xA2, 3), L"keyboard_key_M3"},
        {Fn(0xD0, 0xA2, 6), L""},
        {Fn(0xB0, 0), L""},
        {Fn(0x99, 0), L""},
    };
    for (const NameCase& c : cases) {
        EXPECT_EQ(KeyFunctionNameKey(c.fn, c.pages, macros), c.expected) << Describe(c.fn);
    }
}

}  // namespace
