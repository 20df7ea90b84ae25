#pragma once
// The shoot (recoil pattern) editor of a mouse page: four guns of 30 bullets, each bullet a
// horizontal and a vertical move and a pause, kept in one file per gun in the device's user
// data folder (shoot_files.h), with a default copy of each in the program's "DefaultData".
// The editor is passive: its controls notify the main window, which calls the operations.
// Nothing is cached; every load and save reads the gun's file afresh. A control the skin
// lacks is skipped. UI thread only.
#include <array>
#include <string>

#include "core/json_file_store.h"
#include "platform/ui/container.h"
#include "platform/ui/controls.h"

class CShootControlUI : public tolv::ui::CHorizontalLayoutUI {
public:
    using CDuiString = tolv::ui::CDuiString;

    ~CShootControlUI() override;
    static tolv::ui::CControlUI* CreateInstance();

    // Folders with a trailing separator.
    void SetShootDataFolder(const CDuiString& folder) { m_userFolder = folder; }
    void SetDefaultShootDataFolder(const CDuiString& folder) { m_defaultFolder = folder; }
    // Looks up the named controls; then every gun whose user file reads as nothing (missing,
    // empty, not JSON) gets its default file.
    void InitControls();

    // Clamped to the guns 0-3 and the bullets 0-29; the options are set without notifying.
    void SelectGun(int gun);
    void SelectBullet(int bullet);  // shows bullet + 1 and loads it
    void SelectPreviousBullet() { SelectBullet(m_selectedBullet - 1); }
    void SelectNextBullet() { SelectBullet(m_selectedBullet + 1); }
    void SaveSelectedBullet() { SaveBulletEvents(m_selectedGun, m_selectedBullet); }
    void LoadSelectedBullet() { LoadShootData(m_selectedGun, m_selectedBullet); }
    // The three edits and the two direction checks into the bullet's six events of the gun's
    // file. False, logged, when the file could not be written.
    bool SaveBulletEvents(int gun, int bullet);
    // The bullet of the gun's file into the edits and the direction checks.
    void LoadShootData(int gun, int bullet);

    void ResetSelectedGun() { ResetShootData(m_selectedGun); }
    // The default file over the user's, then the selected bullet reloaded. False, with the
    // user's file kept, when the default cannot be read.
    bool ResetShootData(int gun);
    // The file at path over the selected gun's, then the bullet reloaded. An empty path does
    // nothing. The file must be a gun file (ShootDocumentProblem) before it replaces the
    // user's; otherwise false, the refusal logged with its reason and the user's file kept.
    bool ImportShootData(const CDuiString& path);
    // The selected gun's file to path byte for byte; an empty path does nothing.
    bool ExportShootData(const CDuiString& path);

    // The direction checks' texts by their state: to the left / right, upwards / downwards.
    void UpdateXDirectionText();
    void UpdateYDirectionText();

    int GetSelectedGun() const { return m_selectedGun; }
    int GetSelectedBullet() const { return m_selectedBullet; }
    CDuiString UserShootFile(int gun) const;

private:
    CDuiString DefaultShootFile(int gun) const;
    template <class T>
    T* Part(T*& cache, const wchar_t* name) {
        return tolv::ui::FindKeptDescendant(*this, cache, name);
    }
    tolv::ui::COptionUI* GunOption(int gun);
    tolv::ui::COptionUI* BulletOption(int bullet);
    tolv::ui::COptionUI* XCheck() { return Part(m_pXCheck, L"bullet_x_check"); }
    tolv::ui::COptionUI* YCheck() { return Part(m_pYCheck, L"bullet_y_check"); }
    tolv::ui::CEditUI* XEdit() { return Part(m_pXEdit, L"bullet_x_eidt"); }
    tolv::ui::CEditUI* YEdit() { return Part(m_pYEdit, L"bullet_y_eidt"); }
    tolv::ui::CEditUI* DelayEdit() { return Part(m_pDelayEdit, L"bullet_delay_eidt"); }

    static constexpr int kGuns = 4;
    static constexpr int kBullets = 30;
    std::array<tolv::ui::COptionUI*, kGuns> m_gunOptions{};
    std::array<tolv::ui::COptionUI*, kBullets> m_bulletOptions{};
    std::array<std::wstring, kGuns> m_gunOptionNames;
    std::array<std::wstring, kBullets> m_bulletOptionNames;
    tolv::ui::CTabLayoutUI* m_pImageSwitch = nullptr;
    tolv::ui::CLabelUI* m_pIndexLabel = nullptr;
    tolv::ui::COptionUI* m_pXCheck = nullptr;
    tolv::ui::COptionUI* m_pYCheck = nullptr;
    tolv::ui::CEditUI* m_pXEdit = nullptr;
    tolv::ui::CEditUI* m_pYEdit = nullptr;
    tolv::ui::CEditUI* m_pDelayEdit = nullptr;

    int m_selectedGun = 0;
    int m_selectedBullet = -1;
    int m_gunCount = kGuns;
    int m_bulletCount = kBullets;
    CDuiString m_userFolder;
    CDuiString m_defaultFolder;
    JsonFileStore m_store;
};
