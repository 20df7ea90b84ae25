#pragma once
// The header of every device page: the combo box of the model's profiles (from the list
// file), the selected profile and its identifier, the copy of the selected profile, and the
// operation tabs chosen by number and by device kind. UI thread only.
#include <json/value.h>

#include <array>
#include <string>

#include "panels/profile_list_file.h"
#include "platform/ui/container.h"
#include "platform/ui/controls.h"
#include "platform/ui/list.h"

class CDeviceProfileUI : public tolv::ui::CHorizontalLayoutUI {
public:
    // Operation tab numbers, shared with the device page and the main window.
    static constexpr int kTabLighting = 1;
    static constexpr int kTabKeys = 2;
    static constexpr int kTabDpi = 3;
    static constexpr int kTabMacros = 4;
    static constexpr int kTabOther = 5;
    static constexpr int kTabAbout = 6;
    static constexpr int kTabVoice = 8;
    static constexpr int kTabMagic = 9;
    static constexpr int kTabVirtual71 = 10;
    static constexpr int kTabQuay = 11;
    static constexpr int kTabProfiles = 12;
    static constexpr int kTabSystem = 13;
    // Device types of ShowOperationTabs.
    static constexpr int kTabsKeyboard = 1;
    static constexpr int kTabsMouse = 2;

    ~CDeviceProfileUI() override;
    static tolv::ui::CControlUI* CreateInstance();

    void SetDeviceKind(int kind) { m_nDeviceKind = kind; }
    void SetProfileFolders(const std::wstring& userProfileFolder, const std::wstring& defaultProfileFile);
    void SetModelIndex(int modelIndex) { m_nModelIndex = modelIndex; }

    // Reads the list file (making the first profile when needed), fills the combo box,
    // selects "profileselect" and hides the tabs the device kind has not. False when a file
    // could not be written.
    bool LoadProfileCombo();
    // Makes the profile at index the selected one in the list file and remembers its
    // identifier. An index that names no profile selects element 0. False when the list
    // could not be written or holds no profile with a usable identifier.
    bool SelectProfile(int index);
    std::wstring GetSelectedProfileUUID() const { return m_sSelectedProfileId; }
    int GetSelectedProfileIndex();
    int GetProfileCount();
    // folder + identifier + ".Json" of element index as GetProfileCount read it; empty when
    // that element has no usable identifier.
    std::wstring GetProfileFilePath(int index);
    // Fills the combo box again from the list file after the profile list panel changed it,
    // so that item i stays element i; the chosen profile stays chosen (by name, without a
    // notification) while the list still holds it.
    void ReloadProfileCombo();
    // Appends a copy of the combo box's selected profile named "<name> copy" (made unique);
    // with no item chosen yet, of the selected profile ("profileselect"). False, changing
    // nothing, with no combo box, a list already holding 50 profiles, or a file that could
    // not be written.
    bool CopySelectedProfile();
    void ShowProfileMenu(bool show);
    bool IsProfileMenuVisible();
    void SelectOperationTab(int number);
    void ShowOperationTabs(int deviceType);

private:
    static constexpr int kTabCount = 12;
    tolv::ui::CComboUI* Combo();
    tolv::ui::CControlUI* ProfileMenu();
    // All twelve tab options, or false when one is missing.
    bool Tabs(std::array<tolv::ui::COptionUI*, kTabCount>& tabs);
    void ShowKindTabs();
    void AddComboItem(const tolv::ui::CDuiString& name);

    int m_nModelIndex = -1;
    int m_nDeviceKind = 0;
    std::wstring m_sSelectedProfileId;
    Json::Value m_list;
    ProfileListFiles m_files;
    Json::Value m_countList;
    tolv::ui::CComboUI* m_pCombo = nullptr;
    std::array<tolv::ui::COptionUI*, kTabCount> m_tabs{};
    tolv::ui::CControlUI* m_pProfileMenu = nullptr;
};
