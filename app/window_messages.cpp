/*
 * Registers the message names shared between programs, keeps the ids this process got, and holds
 * the notification maps of the windows. Hook and game ids are registered during static
 * initialisation, while the brand and GUID ids are filled in by two calls from start-up and read 0
 * until then. Readers get them through RegisteredIds or as the main window's filter list. The maps
 * are constant tables that BindMessageMap looks up by window name and turns into bindings on a
 * pump.
 */
#include "app/window_messages.h"

#include <algorithm>
#include <cstring>

#include "platform/winmsg/registered_messages.h"

namespace {

// The static is made on the first call, so the ids can be used even while other globals are still
// being initialised.
RegisteredMessageIds& Ids() {
    static RegisteredMessageIds ids;
    return ids;
}

std::array<uint32_t, HOOK_AND_GAME_MESSAGE_NAMES.size()> RegisterHookAndGameMessages() {
    std::array<uint32_t, HOOK_AND_GAME_MESSAGE_NAMES.size()> ids{};
    // Slot i belongs to name i, and a failed registration keeps its slot, so later ids do not
    // shift.
    for (size_t i = 0; i < ids.size(); ++i) ids[i] = tolv::RegisterWindowMessage(HOOK_AND_GAME_MESSAGE_NAMES[i]);
    return ids;
}

// The hook and game messages are registered before main, as every module that uses them does.
const auto& g_hookIdsAtStart = HookAndGameMessageIds();

using tolv::ui::CNotifyPump;

constexpr NotifyBinding kMainWndMap[] = {{L"itemactivate", true}, {L"setfocus", true}};
constexpr NotifyBinding kMainPageMap[] = {{L"click", false}, {L"selectchanged", false}, {L"itemclick", false}};
constexpr NotifyBinding kAboutWndMap[] = {{L"click", true}, {L"itemselect", false}, {L"selectchanged", false}};
constexpr NotifyBinding kMsgWndMap[] = {{L"click", true}};
constexpr NotifyBinding kMusicWndMap[] = {
    {L"click", true}, {L"selectchanged", true}, {L"windowinit", true}, {L"valuechanged", true}, {L"itemselect", false}};
// "checkclick" goes to the palette's handler: it is what switches the seven-colour mode, and a
// binding that did nothing would leave that check box dead.
constexpr NotifyBinding kColorSelectWndMap[] = {{L"click", true},      {L"itemselect", true}, {L"selectchanged", true},
                                                {L"windowinit", true}, {L"killfocus", true},  {L"checkclick", true}};
constexpr NotifyBinding kPopWndMap[] = {{L"click", true}, {L"itemselect", false}, {L"selectchanged", false}};
constexpr NotifyBinding kSetWndMap[] = {
    {L"click", true}, {L"itemselect", true}, {L"selectchanged", true}, {L"windowinit", true}};
constexpr NotifyBinding kUpdateWndMap[] = {{L"click", true}, {L"itemselect", false}, {L"selectchanged", false}};

// The spans point at the arrays above, which last as long as the process. "MusicWnd" is the one
// name without a leading C, and the lookup needs that exact spelling.
constexpr WindowMessageMap kMaps[] = {
    {L"CMainWnd", kMainWndMap},      {L"CMainPage", kMainPageMap}, {L"CAboutWnd", kAboutWndMap},
    {L"CMsgWnd", kMsgWndMap},        {L"MusicWnd", kMusicWndMap},  {L"CColorSelectWnd", kColorSelectWndMap},
    {L"CPopWnd", kPopWndMap},        {L"CSetWnd", kSetWndMap},     {L"CUpdateWnd", kUpdateWndMap},
};

}  // namespace

const RegisteredMessageIds& RegisteredIds() { return Ids(); }

uint32_t RegisterBrandMessage() {
    Ids().brand = tolv::RegisterWindowMessage(BRAND_MESSAGE_NAME);
    return Ids().brand;
}

void RegisterGuidMessages() {
    RegisteredMessageIds& ids = Ids();
    ids.WM_UPDATER_STATUS_MSG = tolv::RegisterWindowMessage(UPDATER_STATUS_MSG_NAME);
    ids.WM_APP_STARTED_MSG = tolv::RegisterWindowMessage(APP_STARTED_MSG_NAME);
    ids.WM_LIGHT_CONTROL_MSG = tolv::RegisterWindowMessage(LIGHT_CONTROL_MSG_NAME);
    ids.WM_MODEL_TABLE_REQUEST_MSG = tolv::RegisterWindowMessage(MODEL_TABLE_REQUEST_MSG_NAME);
    ids.WM_AUDIO_HELPER_CMD_MSG = tolv::RegisterWindowMessage(AUDIO_HELPER_CMD_MSG_NAME);
}

const std::array<uint32_t, HOOK_AND_GAME_MESSAGE_NAMES.size()>& HookAndGameMessageIds() {
    // Registration runs once, on whichever call comes first; later calls return the same array.
    static const auto ids = RegisterHookAndGameMessages();
    return ids;
}

// Call it after RegisterBrandMessage and RegisterGuidMessages, or their ids are still 0 and drop
// out of the list.
std::vector<uint32_t> MainWindowFilterMessages() {
    const RegisteredMessageIds& ids = Ids();
    std::vector<uint32_t> out = {ids.brand, ids.WM_UPDATER_STATUS_MSG, ids.WM_APP_STARTED_MSG, ids.WM_MODEL_TABLE_REQUEST_MSG};
    const auto& hooks = HookAndGameMessageIds();
    out.insert(out.end(), hooks.begin(), hooks.begin() + HOOK_MESSAGE_COUNT);
    // With every name registered the list has 4 + 19 = 23 ids; each failed one shortens it, so
    // positions in the result are not fixed.
    std::erase(out, 0u);
    return out;
}

// For a 24-byte buffer, a 16-byte payload copies 16, zeroes the last 8 and answers 16. A 30-byte
// payload is cut to 24 and answers 24, so the result shows a short payload but not an overlong
// one.
size_t CopyDataPayload(const tolv::CopyDataStruct* cds, std::span<std::byte> buffer) {
    if (!cds || !cds->lpData || cds->cbData == 0 || buffer.empty()) return 0;
    const size_t n = std::min<size_t>(cds->cbData, buffer.size());
    std::memcpy(buffer.data(), cds->lpData, n);
    std::fill(buffer.begin() + static_cast<std::ptrdiff_t>(n), buffer.end(), std::byte{0});
    return n;
}

std::span<const WindowMessageMap> WindowMessageMaps() { return kMaps; }

std::span<const NotifyBinding> MessageMapOf(std::wstring_view window) {
    for (const WindowMessageMap& m : kMaps) {
        // Compares the text and not the pointers, and case counts.
        if (window == m.window) return m.bindings;
    }
    return {};
}

// A window name without a map binds nothing and reports nothing.
void BindMessageMap(CNotifyPump& pump, std::wstring_view window, const std::function<void(tolv::ui::TNotifyUI&)>& handler) {
    for (const NotifyBinding& b : MessageMapOf(window)) {
        if (b.handled) pump.BindNotify(b.type, handler);
        else pump.BindNotify(b.type, [](tolv::ui::TNotifyUI&) {});
    }
}
