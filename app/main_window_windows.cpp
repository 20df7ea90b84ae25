// The main window's openers of the secondary windows, the update-information list and the
// firmware information of a device page, and the storage of the music-lighting settings.
#include <algorithm>

#include "platform/ui/controls.h"
#include "platform/ui/list.h"

#include "app/about_window.h"
#include "app/color_select_window.h"
#include "app/main_window.h"
#include "app/music_window.h"
#include "app/pop_window.h"
#include "app/set_window.h"
#include "app/skin_frame.h"
#include "app/update_window.h"
#include "catalogue/device_option.h"
#include "core/quandrel_usb_device.h"
#include "devices/mouse/mouse_settings_block.h"
#include "devices/mouse/quandrel_mouse_device.h"
#include "panels/about_control.h"
#include "panels/key_set_control.h"

using namespace tolv::ui;

namespace {

// Runs the secondary windows as modal windows over the main one and keeps the version list and
// music styles that they show or change. The modal openers give up if a handle of their window is
// already kept, create the window, register it through HandleKeeper, fill it and enter its modal
// loop. What the user chose is read from the local window object afterwards and passed to the
// device or to a file. BuildUpdateInfoList must run before m_updateInfoList is read, because it
// merges the catalogue rows with the versions of the devices in the bar.
constexpr DWORD kSecondaryStyle = 0x90000000;  // popup, visible
constexpr DWORD kSecondaryExStyle = 0x80;      // tool window
constexpr const wchar_t* kTwoSpaces = L"  ";
// The settings window's distance from the main window's right and top edges, before scaling.
constexpr int kSettingsRightGap = 30;
constexpr int kSettingsTopGap = 60;

// The common run of an opener: the handle is kept while the modal loop runs.
class HandleKeeper {
public:
    HandleKeeper(CMainWnd& main, SecondaryWindow which, tolv::Hwnd hwnd) : main_(main), which_(which) {
        main_.SetSecondaryWindow(which_, hwnd);
    }
    // The openers refuse to run while a handle is kept, so without this reset a window could be
    // opened only once. The keeper is declared after the window object and is therefore destroyed
    // before it.
    ~HandleKeeper() { main_.SetSecondaryWindow(which_, tolv::kNullHwnd); }

private:
    CMainWnd& main_;
    SecondaryWindow which_;
};

}  // namespace

void CMainWnd::OpenSettingsWindow(int centred) {
    // The modal loop dispatches messages, so this function can be entered again while the window
    // is open; the kept handle makes the second call end here.
    if (GetSecondaryWindow(SecondaryWindow::Settings) != tolv::kNullHwnd) return;
    CSetWnd wnd;
    if (wnd.Create(GetHWND(), L"SetWnd", kSecondaryStyle, kSecondaryExStyle, 0, 0, SET_WINDOW_WIDTH,
                   SET_WINDOW_HEIGHT) == tolv::kNullHwnd) {
        return;
    }
    HandleKeeper keep(*this, SecondaryWindow::Settings, wnd.GetHWND());
    wnd.SetDpi(m_nWindowDpi);
    wnd.SetMainWindow(GetHWND(), m_nLanguage);
    BuildUpdateInfoList();
    std::vector<UpdateInfoRow> rows;
    for (const UpdateInfoRow& row : m_updateInfoList) {
        // BuildUpdateInfoList gives version 0 to a model whose channel is not open, and such rows
        // are not passed on.
        if (row.Version != 0) rows.push_back(row);
    }
    wnd.SetUpdateRows(rows);
    if (centred) {
        wnd.CenterWindow();
    } else {
        const RECT main = GetWindowRect();
        const CDPI& dpi = *m_pm.GetDPIObj();
        const SIZE size = wnd.GetWindowSize();
        // The window's size is already in real pixels and only the gap is scaled. With a right
        // edge at 1600, a width of 600 and a scale of 150 percent, x is 1600 - 600 - 45 = 955.
        const int x = main.right - size.cx - dpi.Scale(kSettingsRightGap);
        const int y = main.top + dpi.Scale(kSettingsTopGap);
        // Hidden until the modal loop shows it there.
        wnd.MoveWindow({x, y, x + size.cx, y + size.cy});
        wnd.ShowWindow(false, false);
    }
    wnd.ShowModal();
}

void CMainWnd::OpenAboutWindow() {
    if (GetSecondaryWindow(SecondaryWindow::About) != tolv::kNullHwnd) return;
    CAboutWnd wnd;
    if (wnd.Create(GetHWND(), kTwoSpaces, kSecondaryStyle, kSecondaryExStyle, 0, 0, ABOUT_WINDOW_WIDTH,
                   ABOUT_WINDOW_HEIGHT) == tolv::kNullHwnd) {
        return;
    }
    HandleKeeper keep(*this, SecondaryWindow::About, wnd.GetHWND());
    // The table's last row describes the program itself; BuildUpdateInfoList puts the installed
    // version in the same place. Rows for models therefore have to be added before it.
    wnd.SetSoftwareVersion(UpdateInfoTable.back().VersionText);
    wnd.CenterWindow();
    wnd.ShowModal();
}

void CMainWnd::OpenPopWindow(int mode) {
    if (GetSecondaryWindow(SecondaryWindow::Pop) != tolv::kNullHwnd) return;
    CPopWnd wnd;
    if (wnd.Create(GetHWND(), kTwoSpaces, kSecondaryStyle, kSecondaryExStyle, 0, 0, POP_WINDOW_WIDTH,
                   POP_WINDOW_HEIGHT) == tolv::kNullHwnd) {
        return;
    }
    HandleKeeper keep(*this, SecondaryWindow::Pop, wnd.GetHWND());
    wnd.SetDpi(m_nWindowDpi);
    // Has to be set before ShowModal, which returns only after the window has closed.
    wnd.SetMode(mode);
    wnd.CenterWindow();
    wnd.ShowModal();
}

void CMainWnd::OpenUpdateWindow(int side, int modelIndex) {
    if (GetSecondaryWindow(SecondaryWindow::Update) != tolv::kNullHwnd) return;
    // The page whose I/O the window switches off is the one current now, whatever is current
    // when it closes.
    CQuandrelUSBDevice* page = GetCurrentDevice();
    {
        // The inner scope destroys the window and clears its handle before the page's I/O is
        // switched on again.
        CUpdateWnd wnd;
        if (wnd.Create(GetHWND(), kTwoSpaces, kSecondaryStyle, kSecondaryExStyle, 0, 0, UPDATE_WINDOW_WIDTH,
                       UPDATE_WINDOW_HEIGHT) == tolv::kNullHwnd) {
            return;
        }
        HandleKeeper keep(*this, SecondaryWindow::Update, wnd.GetHWND());
        wnd.SetDpi(m_nWindowDpi);
        wnd.SetModelIndex(modelIndex);
        wnd.SetSideAndOwner(side, GetHWND());
        wnd.CenterWindow();
        wnd.ShowModal();
    }
    // The page may have left the window meanwhile: only a page still in the bar is touched.
    if (!page) return;
    // Only addresses are compared here: page is not dereferenced until it has been found in one of
    // the window's lists, since it may have been deleted during the modal loop.
    for (CQuandrelUSBDevice* p : m_mousePages) {
        if (p == page) return page->GetCommandChannel().SetIoEnabled(true);
    }
    for (const auto* list : {&m_keyboardPages, &m_mousePadPages, &m_headsetPages}) {
        if (std::find(list->begin(), list->end(), page) != list->end()) return page->GetCommandChannel().SetIoEnabled(true);
    }
}

void CMainWnd::OpenMusicWindow() {
    if (GetSecondaryWindow(SecondaryWindow::Music) != tolv::kNullHwnd) return;
    MusicWnd wnd;
    if (wnd.Create(GetHWND(), kTwoSpaces, kSecondaryStyle, kSecondaryExStyle, 0, 0, MUSIC_WINDOW_WIDTH,
                   MUSIC_WINDOW_HEIGHT) == tolv::kNullHwnd) {
        return;
    }
    // Declared outside the block so that it outlasts the keeper. The window object lives on too,
    // which lets GetStyles be called after the window has closed.
    int result = 0;
    {
        HandleKeeper keep(*this, SecondaryWindow::Music, wnd.GetHWND());
        wnd.SetDpi(m_nWindowDpi);
        wnd.SetStyles(GetMusicStyles());
        wnd.CenterWindow();
        result = wnd.ShowModal();
    }
    // Any result but 1 leaves the styles unsent and unsaved.
    if (result != 1) return;
    const MusicStyleSet styles = wnd.GetStyles();
    SendStyleColour(styles);
    // Must come before the save, because SaveMusicSettings writes m_musicStyles, which this call
    // updates.
    SetMusicStyles(styles);
    SaveMusicSettings();
}

void CMainWnd::OpenColorWindow(int stage) {
    if (GetSecondaryWindow(SecondaryWindow::ColourPalette) != tolv::kNullHwnd) return;
    // The cast gives null for a page of another kind and also when there is no current page.
    auto* mouse = dynamic_cast<CQuandrelMouseDevice*>(GetCurrentDevice());
    if (!mouse) return;
    // The stage comes from a control name: only a stage the settings block has room for.
    if (stage < 0 || stage >= static_cast<int>(MOUSE_STAGES_A)) return;
    CColorSelectWnd wnd;
    if (wnd.Create(GetHWND(), L"PalletDialog", kSecondaryStyle, kSecondaryExStyle, 0, 0, COLOR_WINDOW_WIDTH,
                   COLOR_WINDOW_HEIGHT) == tolv::kNullHwnd) {
        return;
    }
    int result = 0;
    {
        HandleKeeper keep(*this, SecondaryWindow::ColourPalette, wnd.GetHWND());
        wnd.SetDpi(m_nWindowDpi);
        wnd.SetCurrentColor(mouse->GetDpiStageColor(stage));
        wnd.EnableSevenColor(false);
        wnd.CenterWindow();
        result = wnd.ShowModal();
    }
    if (result != COLOR_RESULT_CONFIRMED) return;
    // The page may have gone while the window was open.
    if (std::find(m_mousePages.begin(), m_mousePages.end(), mouse) == m_mousePages.end()) return;
    const DWORD c = wnd.GetCurrentColor();
    mouse->SetDpiStageColor(stage, c);
    std::vector<DpiStage> stages = mouse->GetDpiStages();
    // stage counts from zero, so stage 1 needs two entries. A shorter list is filled up with
    // default stages, and entries already there are kept.
    if (stages.size() < static_cast<size_t>(stage) + 1) stages.resize(static_cast<size_t>(stage) + 1, DpiStage{});
    // The colour is laid out as 0xRRGGBB and each cast keeps the lowest byte: 0xFF8040 gives red
    // 0xFF, green 0x80 and blue 0x40. Bits above the red byte are dropped.
    stages[static_cast<size_t>(stage)].red = static_cast<uint8_t>(c >> 16);
    stages[static_cast<size_t>(stage)].green = static_cast<uint8_t>(c >> 8);
    stages[static_cast<size_t>(stage)].blue = static_cast<uint8_t>(c);
    mouse->SetDpiStages(stages);
    mouse->CommitSettings(m_szScreen.cx, m_szScreen.cy);
}

void CMainWnd::BuildUpdateInfoList() {
    if (m_updateInfoList.size() < UpdateInfoTable.size()) m_updateInfoList.resize(UpdateInfoTable.size());
    for (size_t i = 0; i < UpdateInfoTable.size(); ++i) {
        // The catalogue row overwrites every field, so the version is saved and put back. A model
        // with no page in the bar thus keeps the version it was last given.
        const int version = m_updateInfoList[i].Version;
        m_updateInfoList[i] = UpdateInfoTable[i];
        m_updateInfoList[i].Version = version;
    }
    CContainerUI* bar = Container(L"device_select_layout");
    for (int i = 0; bar && i < bar->GetCount(); ++i) {
        CDeviceOptionUI* entry = BarEntry(i);
        CQuandrelUSBDevice* page = entry ? entry->GetDevice() : nullptr;
        if (!page) continue;
        // A page of no catalogued model has no row; the pages after it still get theirs.
        const int model = page->GetModelIndex();
        // The + 1 also shuts out the last row, which belongs to the program. With 10 rows the
        // highest model accepted is 8, as 8 + 1 is still below 10.
        if (model < 0 || static_cast<size_t>(model) + 1 >= m_updateInfoList.size()) continue;
        UpdateInfoRow& row = m_updateInfoList[static_cast<size_t>(model)];
        CUsbHidComm& channel = page->GetCommandChannel();
        if (!channel.IsOpened()) {
            row.Version = 0;
        } else if (channel.IsReceiverMode()) {
            // While its entry is hidden, a receiver's row keeps the version carried over from the
            // previous build and the catalogue's LinkFlag.
            if (entry->IsShown()) {
                row.Version = channel.ReceiverInterface().Attributes().VersionNumber;
                row.LinkFlag = -1;
            }
        } else {
            row.Version = channel.WiredInterface().Attributes().VersionNumber;
        }
    }
    m_updateInfoList.back().Version = GetInstalledVersion();
}

void CMainWnd::ShowFirmwareInfo(int modelIndex) {
    // Comes before row is bound: a rebuild can resize the list and would leave an older reference
    // dangling.
    BuildUpdateInfoList();
    CQuandrelUSBDevice* page = GetDeviceByModel(modelIndex);
    if (!page || modelIndex < 0 || static_cast<size_t>(modelIndex) >= m_updateInfoList.size()) return;
    const UpdateInfoRow& row = m_updateInfoList[static_cast<size_t>(modelIndex)];
    if (CAboutControlUI* about = page->GetAboutControlItem()) {
        // Exactly one of the two version lines is shown, the dongle's while the page is online
        // without a cable and the firmware's otherwise.
        const bool wireless = page->IsWirelessOnline();
        about->ShowDongleVersion(wireless);
        about->ShowFirmwareVersion(!wireless);
        about->SetFirmwareVersion(row.Version);
        about->SetDongleVersion(row.Version);
        about->SetSoftwareVersion(row.Version);
        about->SetDeviceName(row.NameTextKey);
    }
    // Mouse and keyboard pages: their key names in the window's language.
    if (CKeySetControlUI* keys = KeySetPanelOf(page)) keys->SetLanguageIndex(m_nLanguage);
}

// Returns 1 when an update was offered for either side and 0 when there is no page or nothing to
// offer. If both sides qualify, the second window opens after the first has closed.
int CMainWnd::CheckFirmwareUpdate() {
    CQuandrelUSBDevice* page = GetCurrentDevice();
    if (!page) return 0;
    // The model and both versions are copied before a window opens, because the page may be gone
    // when the modal loop returns. After these lines page is not used again.
    const int model = page->GetModelIndex();
    const uint32_t wired = page->GetWiredHidVersion();
    const uint32_t receiver = page->GetReceiverHidVersion();
    int opened = 0;
    if (IsUpdateOffered(model, UPDATE_SIDE_DEVICE, wired)) {
        OpenUpdateWindow(UPDATE_SIDE_DEVICE, model);
        opened = 1;
    }
    if (IsUpdateOffered(model, UPDATE_SIDE_RECEIVER, receiver)) {
        OpenUpdateWindow(UPDATE_SIDE_RECEIVER, model);
        opened = 1;
    }
    return opened;
}

void CMainWnd::SetMusicSettingsPath(const std::wstring& path) {
    // An empty path is ignored, so a path set earlier stays in force.
    if (!path.empty()) m_sMusicSettingsPath = path;
}

void CMainWnd::SaveMusicSettings() { WriteMusicSettingsFile(m_musicStyles, m_sMusicSettingsPath); }

// value becomes the file's "Device" member, the same part that ResetMusicStyles loads into
// m_musicStyles.
void CMainWnd::WriteMusicSettingsFile(const Json::Value& value, const std::wstring& path) {
    if (path.empty()) return;
    Json::Value doc = m_store.ReadJsonFile(path);
    // Other members of an existing file are kept. A file that holds no object is replaced by a new
    // document with this one member.
    if (!doc.isObject()) doc = Json::Value(Json::objectValue);
    doc["Device"] = value;
    m_store.WriteJsonFile(path, doc);
}

void CMainWnd::SetMusicStyles(const MusicStyleSet& styles) {
    m_musicStyleSet = styles;
    // jsoncpp refuses a lookup by name in a value such as a string or an array, so anything that
    // is no object is replaced before the styles are stored. The struct and the JSON form are set
    // together to stay in step.
    if (!m_musicStyles.isObject()) m_musicStyles = Json::Value(Json::objectValue);
    m_musicStyles["AudioLightInfo"] = MusicStylesToJson(styles);
}

void CMainWnd::ResetMusicStyles() {
    const Json::Value defaults = m_store.ReadJsonFile(GetDefaultDataFolder() + L"AudioFile.json");
    // Without a default file the user's stays as it is.
    if (!defaults.isObject()) return;
    // The defaults replace the whole file here, unlike WriteMusicSettingsFile, which changes one
    // member. Without a path only the copy in memory is reset.
    if (!m_sMusicSettingsPath.empty()) m_store.WriteJsonFile(m_sMusicSettingsPath, defaults);
    m_musicStyles = defaults["Device"];
    GetMusicStyles();
}

void CMainWnd::OpenSkinFrame(CControlUI* skinButton) {
    // On the heap: it deletes itself when it closes.
    new CSkinFrame(GetHWND(), skinButton);
}
