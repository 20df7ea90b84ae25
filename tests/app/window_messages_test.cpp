// The message table: what the main window admits through the filter, the WM_COPYDATA copy of
// outside payloads, and the windows' message maps.
#include "app/window_messages.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "platform/winmsg/registered_messages.h"

namespace {

// The ids are handed out at run time, so the test turns them back into names and compares those,
// order included. Four names come first, then the table's first nineteen, 23 in all. The loop
// reads its names from the tested table itself, so only the last check, on the nineteenth name,
// notices a shift within that table.
TEST(MessageTable, FilterAdmitsBrandGuidsAndFirstNineteenHooksInOrder) {
    RegisterBrandMessage();
    RegisterGuidMessages();
    std::vector<std::wstring> expected = {L"Tolv", L"{4695579F-999A-41d4-9FAF-EFFCE93EBF15}",
                                          L"{4695579F-999A-41d4-9FAF-EFFCE93EBF16}",
                                          L"{4695579F-999A-41d4-9FAF-EFFCE93EBF18}"};
    for (size_t i = 0; i < 19; ++i) expected.push_back(HOOK_AND_GAME_MESSAGE_NAMES[i]);
    std::vector<std::wstring> names;
    for (uint32_t id : MainWindowFilterMessages()) names.push_back(tolv::RegisteredMessageName(id));
    EXPECT_EQ(names, expected);
    EXPECT_EQ(names.back(), L"UWM_MOUSEMOVE_USER_MSG");
}

TEST(MessageTable, HookAndGameMessagesRegisteredBeforeMain) {
    // Registered by a static initialiser: found without asking for them.
    EXPECT_NE(tolv::FindRegisteredMessage(L"WM_HOOK_KEY_SINGLEKEY_MSG"), 0u);
    EXPECT_NE(tolv::FindRegisteredMessage(L"Game_Death"), 0u);
    // Ties position 22 of the id array to this name; a name inserted or removed ahead of it moves
    // the position and fails here.
    EXPECT_EQ(HookAndGameMessageIds()[22], tolv::FindRegisteredMessage(L"Game_Death"));
}

TEST(MessageTable, GuidMessagesGetTheirNamedIds) {
    RegisterGuidMessages();
    const RegisteredMessageIds& ids = RegisteredIds();
    EXPECT_EQ(ids.WM_UPDATER_STATUS_MSG, tolv::FindRegisteredMessage(L"{4695579F-999A-41d4-9FAF-EFFCE93EBF15}"));
    EXPECT_EQ(ids.WM_LIGHT_CONTROL_MSG, tolv::FindRegisteredMessage(L"{4695579F-999A-41d4-9FAF-EFFCE93EBF17}"));
    // The audio helper's name differs in one letter from the others' pattern.
    EXPECT_EQ(ids.WM_AUDIO_HELPER_CMD_MSG, tolv::FindRegisteredMessage(L"{4695579F-999A-41d4-9FAF-EFFCE93EBE19}"));
    // Zero is the answer for a name that was not registered, so this fails if the odd letter is
    // evened out to match the pattern.
    EXPECT_EQ(tolv::FindRegisteredMessage(L"{4695579F-999A-41d4-9FAF-EFFCE93EBF19}"), 0u);
}

TEST(MessageTable, CopyDataCopiesAtMostTheBufferAndChecksItsPointer) {
    std::array<uint8_t, 3000> source{};
    // Starting at 1 makes the first eight bytes 1 to 8, which differ both from the 0xEE fill and
    // from the zeroed rest; the cast wraps every 256 bytes.
    for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint8_t>(i + 1);
    struct Case {
        const char* name;
        uint32_t cbData;
        bool withData;
        size_t copied;
    };
    const Case cases[] = {
        {"full spectrum", 2000, true, 2000},
        {"longer than the buffer is cut", 3000, true, 2000},
        {"short payload, the rest zeroed", 8, true, 8},
        {"claims bytes but carries no pointer", 2000, false, 0},
        {"empty payload does nothing", 0, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::array<std::byte, AUDIO_SPECTRUM_BYTES> buffer;
        buffer.fill(std::byte{0xEE});
        const tolv::CopyDataStruct cds{COPYDATA_AUDIO_SPECTRUM, c.cbData, c.withData ? source.data() : nullptr};
        EXPECT_EQ(CopyDataPayload(&cds, buffer), c.copied);
        if (c.copied == 0) {
            EXPECT_EQ(buffer[0], std::byte{0xEE});  // untouched
            // The zero check below would fail on a buffer that still holds 0xEE.
            continue;
        }
        EXPECT_EQ(std::memcmp(buffer.data(), source.data(), c.copied), 0);
        // After the 8-byte payload, bytes 8 to 1999 must be zero and no longer 0xEE, so nothing
        // old survives behind a short payload; at 2000 copied bytes the loop has nothing to do.
        for (size_t i = c.copied; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], std::byte{0}) << i;
    }
    std::array<std::byte, 4> small{};
    EXPECT_EQ(CopyDataPayload(nullptr, small), 0u);
}

TEST(MessageTable, MessageMapsBindTheirTypes) {
    // Nine maps match the nine rows below, so a new map fails here until it gets its row.
    EXPECT_EQ(WindowMessageMaps().size(), 9u);
    struct Row {
        const wchar_t* window;
        std::vector<std::wstring> handled;
        std::vector<std::wstring> empty;
    };
    const Row rows[] = {
        {L"CMainWnd", {L"itemactivate", L"setfocus"}, {}},
        {L"CMainPage", {}, {L"click", L"selectchanged", L"itemclick"}},
        {L"CAboutWnd", {L"click"}, {L"itemselect", L"selectchanged"}},
        {L"CMsgWnd", {L"click"}, {}},
        {L"MusicWnd", {L"click", L"selectchanged", L"windowinit", L"valuechanged"}, {L"itemselect"}},
        {L"CColorSelectWnd", {L"click", L"itemselect", L"selectchanged", L"windowinit", L"killfocus", L"checkclick"}, {}},
        {L"CPopWnd", {L"click"}, {L"itemselect", L"selectchanged"}},
        {L"CSetWnd", {L"click", L"itemselect", L"selectchanged", L"windowinit"}, {}},
        {L"CUpdateWnd", {L"click"}, {L"itemselect", L"selectchanged"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::wstring(r.window));
        std::vector<std::wstring> handled, empty;
        // The conditional picks one of the two vectors, so a single pass sorts the bindings and
        // keeps their order, which the comparisons check too.
        for (const NotifyBinding& b : MessageMapOf(r.window)) (b.handled ? handled : empty).push_back(b.type);
        EXPECT_EQ(handled, r.handled);
        EXPECT_EQ(empty, r.empty);
    }
    EXPECT_TRUE(MessageMapOf(L"NoSuchWnd").empty());
}

TEST(MessageTable, BoundMapRoutesHandledTypesOnlyAndFallsBackOtherwise) {
    tolv::ui::CNotifyPump pump;
    std::vector<std::wstring> seen;
    BindMessageMap(pump, L"CPopWnd", [&](tolv::ui::TNotifyUI& msg) { seen.push_back(msg.sType); });
    for (const wchar_t* type : {L"click", L"itemselect", L"selectchanged", L"textchanged"}) {
        tolv::ui::TNotifyUI msg;
        msg.sType = type;
        // True means the map has an entry for the type, not that a handler ran: itemselect is
        // bound but empty, so it returns true and leaves seen alone, while textchanged has no
        // entry and returns false.
        const bool bound = pump.LoopDispatch(msg);
        EXPECT_EQ(bound, std::wstring(type) != L"textchanged") << type;
    }
    EXPECT_EQ(seen, std::vector<std::wstring>{L"click"});
}

}  // namespace
