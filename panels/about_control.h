#pragma once
// The about tab of a device page: the device's name, firmware, receiver and software versions,
// the model's picture, and the program's start-on-boot switch. The switch is kept in step in
// three places: the "Tolv" value of the current user's start-up key (the desktop's autostart
// entry here), the option "start_on_boot" and "run_on_windows_startup" in "Setting.json"; the
// start-up value is the authority. The panel is passive: the device page and the main window
// call it. Every child control is looked up by name on first use; an operation whose control
// the skin lacks does nothing. UI thread only.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/ui/container.h"
#include "platform/ui/controls.h"

// The start-up key and the name of the program's value in it.
inline constexpr wchar_t kStartupRunKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr wchar_t kStartupValueName[] = L"Tolv";
// Access flag of the 64-bit registry view; this system has only the one view.
inline constexpr uint32_t KEY_WOW64_64KEY = 0x0100;

// Sets one boolean key of "Setting.json" in the user data folder, keeping its other keys.
// A file whose root is not an object, or that does not parse (kept aside first), starts
// again from an empty object.
void SaveBoolSetting(std::string_view key, bool value);

// The running program as its full path: the program folder and the executable's name.
std::wstring RunningProgramPath();

// The skin picture of a model index ("about_mouse.png", ...); any index without its own
// picture shows "Finch_mousea.png".
const wchar_t* AboutPictureName(int modelIndex);

class CAboutControlUI : public tolv::ui::CHorizontalLayoutUI {
public:
    using CDuiString = tolv::ui::CDuiString;

    ~CAboutControlUI() override;
    static tolv::ui::CControlUI* CreateInstance();

    // Reads the start-up value and brings the option and "Setting.json" in line with it.
    void LoadStartOnBootState();
    // Selects or clears "start_on_boot" without its change notification.
    void SetStartOnBootOption(bool selected);
    // The user switched "start_on_boot" to enable: changes the start-up value; on failure the
    // option and "Setting.json" go back to the previous state.
    void ApplyStartOnBoot(bool enable);
    // Writes (the quoted program path) or deletes the start-up value under keyPath; 0 on
    // success (deleting a value that is not there included), else the registry's code.
    int32_t SetStartOnBoot(bool enable, std::wstring_view keyPath, uint32_t extraAccess);
    // The text composed for the last failed change other than access denied; empty when none.
    const CDuiString& GetLastWriteErrorText() const { return m_lastWriteError; }

    void SetDeviceName(const CDuiString& nameKey);
    void SetFirmwareVersion(int version);
    void SetDongleVersion(int version);
    void SetSoftwareVersion(int version);
    void ShowFirmwareVersion(bool visible);
    void ShowDongleVersion(bool visible);
    void SetDevicePicture(int modelIndex);

    // The language text of key, through the hidden label "text_test" (of the panel, else of
    // its window), else straight from the language resources.
    CDuiString LocalText(const CDuiString& key);

private:
    template <class T>
    T* Part(T*& cache, const wchar_t* name) {
        return tolv::ui::FindKeptDescendant(*this, cache, name);
    }
    void SetVersionText(tolv::ui::CLabelUI*& cache, const wchar_t* name, const wchar_t* formatKey, int version);

    tolv::ui::CLabelUI* m_pDeviceName = nullptr;
    tolv::ui::CLabelUI* m_pFirmwareVersion = nullptr;
    tolv::ui::CLabelUI* m_pDongleVersion = nullptr;
    tolv::ui::CLabelUI* m_pCurrentVersion = nullptr;
    tolv::ui::CLabelUI* m_pDeviceImg = nullptr;
    tolv::ui::CLabelUI* m_pTextTest = nullptr;
    tolv::ui::COptionUI* m_pStartOnBoot = nullptr;
    CDuiString m_lastWriteError;
};
