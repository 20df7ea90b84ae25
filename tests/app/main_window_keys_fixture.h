#pragma once
// The main window over the simulated Badger mouse, plugged in and current, for the key page
// and the profile commands: the input pop-up and the file dialogs are answered by the
// test, and the program folder is a temp folder with the program's skin and
// default data and the model's default profile (the generic mouse's).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/message_box.h"
#include "app/pop_window.h"
#include "catalogue/catalogue_tables.h"
#include "catalogue/device_option.h"
#include "core/json_file_store.h"
#include "core/quandrel_usb_device.h"
#include "devices/mouse/quandrel_mouse_device.h"
#include "macro/macro_files.h"
#include "panels/config_control.h"
#include "panels/device_profile.h"
#include "panels/key_set_control.h"
#include "panels/profile_list_file.h"
#include "platform/base/clock.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"
#include "platform/hid/hid.h"
#include "platform/ui/dialog.h"
#include "platform/ui/list.h"
#include "platform/winmsg/message_loop.h"
#include "platform/winmsg/timers.h"
#include "sim/command_firmware.h"
#include "sim/device_file.h"
#include "sim/mouse_firmware.h"
#include "sim/sim_bus.h"
#include "tests/app/main_window_mouse_fixture.h"

namespace keypage {

namespace fs = std::filesystem;


// Its calls into the secondary windows' parts answer as the test says.
class MouseMainWnd : public CMainWnd {
public:
    using CMainWnd::ApplySelectedProfile;
    using CMainWnd::ShowMessageLayer;
    void OpenPopWindow(int mode) override {
        popModes.push_back(mode);
        PopInputConfirmed = popAnswer.has_value();
        PopInputText = popAnswer.value_or(L"");
    }
    void ResetMusicStyles() override { ++musicResets; }

    std::optional<std::wstring> popAnswer;
    std::vector<int> popModes;
    int musicResets = 0;
};

// The key's function becomes type, param1, param2; its id stays.
inline void Assign(KeyEntry& e, uint8_t type, uint8_t p1, uint8_t p2) {
    e.current.type = type;
    e.current.param1 = p1;
    e.current.param2 = p2;
}

// "macro.config" of a model's user folder listing the macros, and one event file per macro.
inline void WriteMacroFilesIn(JsonFileStore& store, const fs::path& folder,
                              const std::vector<std::vector<MacroFileEvent>>& macros) {
    fs::create_directories(folder);
    const std::wstring wfolder = tolv::FromFsPath(folder) + L"/";
    Json::Value config;
    for (size_t m = 0; m < macros.size(); ++m) {
        const std::wstring guid = L"2026_01_01_00_00_00_00" + std::to_wstring(m + 1);
        config["MacroInfo"].append(MakeMacroInfoElement({L"macro " + std::to_wstring(m), guid, 0}));
        ASSERT_TRUE(store.WriteJsonFileChecked(MacroEventFilePath(wfolder, guid), MakeMacroEventFile(guid, L"m", macros[m])));
    }
    ASSERT_TRUE(store.WriteJsonFileChecked(tolv::FromFsPath(folder / "macro.config"), config));
}

inline std::string FileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Layer 0 of the mouse's keys as it stores them.
inline std::vector<uint8_t> StoredKeyLayer(const CQuandrelMouseDevice& mouse, const tolv::sim::CommandSetState& state) {
    std::vector<uint8_t> layer = state.Memory(HID_CMD_WRITE_KEYS);
    layer.resize(size_t(mouse.GetDeviceInfo()[DEVICE_INFO_KEY_COUNT]) * MOUSE_KEY_CODE_SIZE);
    return layer;
}

// The layer the table makes: the factory codes, each key of the table at its position, then
// the given keys' codes.
inline std::vector<uint8_t> KeyLayerOf(const CQuandrelMouseDevice& mouse, const std::vector<KeyEntry>& table,
                                       const std::vector<std::pair<int, std::array<uint8_t, 3>>>& keys = {}) {
    const size_t n = size_t(mouse.GetDeviceInfo()[DEVICE_INFO_KEY_COUNT]) * MOUSE_KEY_CODE_SIZE;
    std::vector<uint8_t> layer(mouse.GetFactoryKeyBlock().begin(), mouse.GetFactoryKeyBlock().begin() + long(n));
    auto put = [&](int key, std::array<uint8_t, 3> code) {
        const auto at = mouse.GetKeyPositionMap().find(key);
        if (at == mouse.GetKeyPositionMap().end() || at->second == KEY_POSITION_NONE) return;
        std::copy(code.begin(), code.end(), layer.begin() + long(size_t(at->second) * MOUSE_KEY_CODE_SIZE));
    };
    for (size_t k = 0; k < table.size(); ++k) {
        const KeyFunction& f = table[k].current;
        put(int(k), {f.type, f.param1, f.param2});
    }
    for (const auto& [key, code] : keys) put(key, code);
    return layer;
}

class KeyPageFixture : public MainWindowMouseFixture<MouseMainWnd> {
protected:
    void SetUp() override {
        MainWindowMouseFixture::SetUp();
        if (HasFatalFailure()) return;
        tolv::ui::SetOpenFilePresenter([this](const tolv::ui::OpenFileRequest& r) -> std::optional<std::wstring> {
            dialogs_.push_back(r);
            return dialogAnswer_;
        });
        mouse_ = PlugMouse("Badger");
        ASSERT_NE(mouse_, nullptr);
        ASSERT_EQ(main_->GetCurrentDevice(), mouse_);
        ASSERT_NE(mouse_->GetDeviceInfo(), DeviceInfoBlock{}) << "the mouse was read";
        ASSERT_NE(mouse_->GetConfigControlItem(), nullptr);
        ASSERT_NE(mouse_->GetDeviceProfileItem(), nullptr);
        ASSERT_NE(mouse_->GetKeySetPanel(), nullptr);
        state_ = &CommandState("Badger");
        asked_.clear();
    }
    void TearDown() override {
        MainWindowMouseFixture::TearDown();
        tolv::ui::SetOpenFilePresenter({});
        PopInputConfirmed = false;
        PopInputText.clear();
    }
    // A program folder of the program's own skin and default data, then what the suite
    // needs in the user's folder before the page binds.
    void BeforeOpen() override {
        const fs::path source(TOLV_SOURCE_DIR);
        fs::create_directory_symlink(source / "skin", program_.Path() / "skin");
        fs::copy(source / "DefaultData", program_.Path() / "DefaultData");
        // The model's own default profile when the program has one, the generic mouse's otherwise.
        fs::copy_file(source / "DefaultData" / "mouse.Json", program_.Path() / "DefaultData" / "Badger.Json",
                      fs::copy_options::skip_existing);
        programDir_.reset();
        programDir_.emplace("TOLV_PROGRAM_DIR", program_.Path().c_str());
        BeforeBinding();
    }
    virtual void BeforeBinding() {}

    fs::path Folder() const { return data_.Path() / "Tolv" / "Badger"; }
    std::wstring WFolder() const { return tolv::FromFsPath(Folder()) + L"/"; }
    Json::Value List() { return store_.ReadJsonFile(tolv::FromFsPath(Folder() / "ProfileList.ini")); }
    Json::Value Profile(int index) {
        const Json::Value list = List();
        return store_.ReadJsonFile(WFolder() + ProfileIdAt(list, index) + L".Json");
    }
    fs::path ProfilePath(int index) { return Folder() / (tolv::WideToUtf8(ProfileIdAt(List(), index)) + ".Json"); }
    CConfigControlUI& ProfileList() { return *mouse_->GetConfigControlItem(); }
    CKeySetControlUI& KeySet() { return *mouse_->GetKeySetPanel(); }
    // The language key the message layer shows, empty while it is hidden.
    std::wstring Layer() {
        tolv::ui::CControlUI* layer = main_->GetPaintManager().FindControl(L"msg_bos_layout");
        tolv::ui::CControlUI* text = main_->GetPaintManager().FindControl(L"MessageText");
        return layer && text && layer->IsVisible() ? std::wstring(text->GetText()) : std::wstring();
    }

    void WriteMacroFiles(const std::vector<std::vector<MacroFileEvent>>& macros) {
        WriteMacroFilesIn(store_, Folder(), macros);
    }

    std::vector<uint8_t> DeviceKeyLayer() const { return StoredKeyLayer(*mouse_, *state_); }
    std::vector<uint8_t> LayerOf(const std::vector<KeyEntry>& table,
                                 const std::vector<std::pair<int, std::array<uint8_t, 3>>>& keys = {}) const {
        return KeyLayerOf(*mouse_, table, keys);
    }
    size_t Sent(uint8_t command) const {
        const std::vector<uint8_t> commands = state_->Commands();
        return size_t(std::count(commands.begin(), commands.end(), command));
    }

    ScopedEnvFolder program_{"TOLV_KEY_PAGE_TEST_PROGRAM"};
    tolv::sim::CommandSetState* state_ = nullptr;
    CQuandrelMouseDevice* mouse_ = nullptr;
    JsonFileStore store_;
    std::vector<tolv::ui::OpenFileRequest> dialogs_;
    std::optional<std::wstring> dialogAnswer_;
};

}  // namespace keypage
