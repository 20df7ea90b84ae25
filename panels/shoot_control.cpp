/*
 * Shows and edits the shooting patterns, one bullet at a time, from one JSON file per gun. The
 * user's files are the working copies; the default folder is only read, to restore them. The
 * selected gun and bullet are held as members, and import and export act on the selected gun.
 * SelectGun changes the selection and the picture but not the edit fields, while SelectBullet ends
 * by loading the bullet, so it should follow a change of gun.
 */
#include "panels/shoot_control.h"

#include <algorithm>

#include "core/diagnostics.h"
#include "core/text_util.h"
#include "panels/shoot_files.h"
#include "platform/base/text.h"

using namespace tolv::ui;

static_assert(SHOOT_GUN_COUNT == 4 && SHOOT_BULLET_COUNT == 30);

namespace {

constexpr const wchar_t* kLeftText = L"mouse_move_to_left_text";
constexpr const wchar_t* kRightText = L"mouse_move_to_right_text";
constexpr const wchar_t* kUpText = L"mouse_move_to_up_text";
constexpr const wchar_t* kDownText = L"mouse_move_to_down_text";

void SelectQuietly(COptionUI* option, bool selected) {
    if (option) option->Selected(selected, false);
}

// Selected and text are set together, and notify is off, so filling the panel from a file is not
// reported as a user's change.
void ShowCheck(COptionUI* check, bool selected, const wchar_t* selectedText, const wchar_t* clearedText) {
    if (!check) return;
    check->Selected(selected, false);
    check->SetText(selected ? selectedText : clearedText);
}

void SetEditNumber(CEditUI* edit, int value) {
    if (edit) edit->SetText(std::to_wstring(value));
}

// A missing edit counts as 0, and SaveBulletEvents then passes on 0 for that value.
int EditNumber(CEditUI* edit) { return edit ? ParseLeadingInt(edit->GetText()) : 0; }

}  // namespace

CShootControlUI::~CShootControlUI() = default;

CControlUI* CShootControlUI::CreateInstance() { return new CShootControlUI; }

CDuiString CShootControlUI::UserShootFile(int gun) const { return m_userFolder + ShootFileName(gun); }
CDuiString CShootControlUI::DefaultShootFile(int gun) const { return m_defaultFolder + ShootFileName(gun); }

// The name is built once, gun 2 giving "shoot_gun_op_2", and kept in a member, so the pointer
// handed to Part stays valid after the call. The index is not checked here; callers stay below
// m_gunCount.
COptionUI* CShootControlUI::GunOption(int gun) {
    if (m_gunOptionNames[size_t(gun)].empty()) m_gunOptionNames[size_t(gun)] = L"shoot_gun_op_" + std::to_wstring(gun);
    return Part(m_gunOptions[size_t(gun)], m_gunOptionNames[size_t(gun)].c_str());
}

COptionUI* CShootControlUI::BulletOption(int bullet) {
    auto& name = m_bulletOptionNames[size_t(bullet)];
    if (name.empty()) name = L"bullet_op_" + std::to_wstring(bullet);
    return Part(m_bulletOptions[size_t(bullet)], name.c_str());
}

void CShootControlUI::InitControls() {
    for (int g = 0; g < m_gunCount; ++g) GunOption(g);
    for (int b = 0; b < m_bulletCount; ++b) BulletOption(b);
    Part(m_pImageSwitch, L"shoot_image_display_switch");
    Part(m_pIndexLabel, L"bullet_select_index");
    XCheck();
    YCheck();
    XEdit();
    YEdit();
    DelayEdit();
    for (int g = 0; g < m_gunCount; ++g) {
        // A user file that reads as null gets a copy of the gun's default, so each gun has a
        // pattern to show from the start.
        if (m_store.ReadJsonFile(UserShootFile(g)).isNull()) ResetShootData(g);
    }
}

void CShootControlUI::SelectGun(int gun) {
    for (int g = 0; g < m_gunCount; ++g) SelectQuietly(GunOption(g), false);
    // A number out of range picks the nearest gun: with four guns, 7 becomes 3. std::clamp
    // requires m_gunCount to be at least 1.
    m_selectedGun = std::clamp(gun, 0, m_gunCount - 1);
    SelectQuietly(GunOption(m_selectedGun), true);
    if (CTabLayoutUI* pictures = Part(m_pImageSwitch, L"shoot_image_display_switch")) {
        pictures->SelectItem(m_selectedGun);
    }
}

void CShootControlUI::SelectBullet(int bullet) {
    for (int b = 0; b < m_bulletCount; ++b) SelectQuietly(BulletOption(b), false);
    m_selectedBullet = std::clamp(bullet, 0, m_bulletCount - 1);
    SelectQuietly(BulletOption(m_selectedBullet), true);
    if (CLabelUI* index = Part(m_pIndexLabel, L"bullet_select_index")) {
        // Bullets count from 0 inside and from 1 on screen, so with 30 bullets the last is index
        // 29 and shows as 30.
        index->SetText(std::to_wstring(m_selectedBullet + 1));
    }
    LoadSelectedBullet();
}

bool CShootControlUI::SaveBulletEvents(int gun, int bullet) {
    // Refused, not clamped as in SelectBullet, because a wrong number would otherwise overwrite
    // another bullet's values.
    if (gun < 0 || gun >= m_gunCount || bullet < 0 || bullet >= m_bulletCount) return false;
    const CDuiString file = UserShootFile(gun);
    // The whole document is read, one bullet changed and all of it written back, so the other
    // bullets survive. The values come from the controls whatever bullet is passed, so call this
    // while they still show that bullet.
    Json::Value doc = m_store.ReadJsonFile(file);
    ShootBullet values;
    values.x = EditNumber(XEdit());
    values.y = EditNumber(YEdit());
    values.delay = EditNumber(DelayEdit());
    // A cleared or missing check stores false, which LoadShootData shows as right for x and down
    // for y.
    values.xLeft = XCheck() && XCheck()->IsSelected();
    values.yUp = YCheck() && YCheck()->IsSelected();
    WriteShootBullet(doc, bullet, values);
    return m_store.WriteJsonFileChecked(file, doc);
}

void CShootControlUI::LoadShootData(int gun, int bullet) {
    if (gun < 0 || gun >= m_gunCount || bullet < 0 || bullet >= m_bulletCount) return;
    const ShootBullet b = ReadShootBullet(m_store.ReadJsonFile(UserShootFile(gun)), bullet);
    ShowCheck(XCheck(), b.xLeft, kLeftText, kRightText);
    ShowCheck(YCheck(), b.yUp, kUpText, kDownText);
    SetEditNumber(XEdit(), b.x);
    SetEditNumber(YEdit(), b.y);
    SetEditNumber(DelayEdit(), b.delay);
}

bool CShootControlUI::ResetShootData(int gun) {
    if (gun < 0 || gun >= m_gunCount) return false;
    // The copy reads the default before it touches the user's file: a missing default leaves it.
    const bool copied = m_store.CopyWholeFile(DefaultShootFile(gun), UserShootFile(gun));
    // Runs whether or not the copy succeeded, and refills the fields from the selected gun's file,
    // even when another gun was reset.
    SelectBullet(m_selectedBullet);
    return copied;
}

bool CShootControlUI::ImportShootData(const CDuiString& path) {
    if (path.empty()) return false;
    // One read: the bytes checked are the bytes stored, whatever happens to the file meanwhile.
    std::string refusal;
    std::string bytes;
    const Json::Value doc = m_store.ReadJsonFileWithBytes(path, bytes, &refusal);
    // The later tests run only if reading gave no reason, so the log names the first cause and not
    // its consequence.
    if (refusal.empty()) {
        if (doc.isNull()) {
            refusal = "it is missing or empty";
        } else if (auto problem = ShootDocumentProblem(doc)) {
            refusal = *problem;
        }
    }
    if (!refusal.empty()) {
        WriteLog("shoot file " + tolv::WideToUtf8(path) + " not imported, gun " + std::to_string(m_selectedGun) +
                 " keeps its pattern: " + refusal);
        return false;
    }
    // Stores the original bytes and not the parsed document, so the file's own layout and extra
    // keys are kept.
    const bool copied = m_store.WriteWholeFile(UserShootFile(m_selectedGun), bytes);
    SelectBullet(m_selectedBullet);
    return copied;
}

bool CShootControlUI::ExportShootData(const CDuiString& path) {
    if (path.empty()) return false;
    // Copies the file as last saved; values typed but not yet saved are not in the export.
    return m_store.CopyWholeFile(UserShootFile(m_selectedGun), path);
}

// Only adapts the text to the check's present state; the direction reaches the file through
// SaveBulletEvents.
void CShootControlUI::UpdateXDirectionText() {
    if (COptionUI* check = XCheck()) check->SetText(check->IsSelected() ? kLeftText : kRightText);
}

void CShootControlUI::UpdateYDirectionText() {
    if (COptionUI* check = YCheck()) check->SetText(check->IsSelected() ? kUpText : kDownText);
}
