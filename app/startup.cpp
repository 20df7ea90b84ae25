/*
 * Runs the program from first step to exit code: fonts, the brand message and the link, the
 * single-instance test, then skin, messages and the main window, whose loop holds control until it
 * ends. A second instance needs the brand id and the link before it can call the first one
 * forward, so both come ahead of the lock. The control table reaches the kit's factory through
 * SetupSkinResources, before any window is created. A failed link or lock is only logged, and the
 * exit code stays 0.
 */
#include "app/startup.h"

#include <memory>

#include "app/empty_layouts.h"
#include "app/main_window.h"
#include "app/private_font.h"
#include "app/window_messages.h"
#include "catalogue/device_option.h"
#include "catalogue/device_power.h"
#include "core/quandrel_usb_device.h"
#include "devices/headset/quandrel_hs6533_device.h"
#include "devices/pad/quandrel_mouse_pad_device.h"
#include "macro/macro_action_row.h"
#include "macro/macro_control.h"
#include "panels/about_control.h"
#include "panels/chart_controls.h"
#include "panels/config_control.h"
#include "panels/device_picture.h"
#include "panels/device_profile.h"
#include "panels/edit_controls.h"
#include "panels/image_buttons.h"
#include "panels/key_set_control.h"
#include "panels/light_control.h"
#include "panels/option_layout.h"
#include "panels/shoot_control.h"
#include "panels/voice_controls.h"
#include "platform/base/debug_out.h"
#include "platform/base/instance_lock.h"
#include "platform/base/text.h"
#include "app/set_window.h"
#include "platform/ui/paint_manager.h"
#include "platform/ui/resource_manager.h"
#include "platform/winmsg/message_loop.h"
#include "platform/winmsg/process_link.h"

using tolv::ui::CControlUI;

namespace {

// The compiler checks each factory's signature but not the text beside it, so a misspelt class
// name still builds. Rows using NewControl are for classes without a static factory of their own.
constexpr ControlRegistration kRegistrations[] = {
    {L"CCircleProgressUI", &CCircleProgressUI::CreateInstance},
    {L"CChartViewUI", &CChartViewUI::CreateInstance},
    {L"CWndUI", &CWndUI::CreateInstance},
    {L"CSelectPanelUI", &NewControl<CSelectPanelUI>},
    {L"CDeviceKeyButtonUI", &NewControl<CDeviceKeyButtonUI>},
    {L"CCloudShareListItemUI", &CCloudShareListItemUI::CreateInstance},
    {L"CUpdateInfoListItemUI", &CUpdateInfoListItemUI::CreateInstance},
    {L"CDeviceOptionUI", &CDeviceOptionUI::CreateControl},
    {L"CMpDevicePowerUI", &CMpDevicePowerUI::CreateControl},
    {L"CComboEditContainerElementUI", &CComboEditContainerElementUI::CreateInstance},
    {L"CHandImgButtonUI", &CHandImgButtonUI::CreateInstance},
    {L"CHandImgSelectButtonUI", &CHandImgSelectButtonUI::CreateInstance},
    {L"CRedioMacroButtonUI", &CRedioMacroButtonUI::CreateInstance},
    {L"CAudioRecordUI", &CAudioRecordUI::CreateInstance},
    {L"CLightControlUI", &CLightControlUI::CreateInstance},
    {L"CMacroControlUI", &CMacroControlUI::CreateInstance},
    {L"CKeySetControlUI", &CKeySetControlUI::CreateInstance},
    {L"CDeviceProfileUI", &CDeviceProfileUI::CreateInstance},
    {L"CShootControlUI", &CShootControlUI::CreateInstance},
    {L"CMagicControlUI", &CMagicControlUI::CreateInstance},
    {L"CVoice6533ControlUI", &CVoice6533ControlUI::CreateInstance},
    {L"CPerformanceControlUI", &CPerformanceControlUI::CreateInstance},
    {L"COtherControlUI", &COtherControlUI::CreateInstance},
    {L"CAboutControlUI", &CAboutControlUI::CreateInstance},
    {L"CCustomEditUI", &CCustomEditUI::CreateInstance},
    {L"CConfigControlUI", &CConfigControlUI::CreateInstance},
    {L"CMacroActionControlUI", &CMacroActionControlUI::CreateInstance},
    {L"CMacroNameControlUI", &CMacroNameControlUI::CreateInstance},
    {L"CMacroActionControlUI", &CMacroActionControlUI::CreateInstance},
    {L"CHorizontalLayoutOptionUI", &NewControl<CHorizontalLayoutOptionUI>},
    {L"CConfigNameControlUI", &CConfigNameControlUI::CreateInstance},
    {L"CQuandrelUSBDevice", &CQuandrelUSBDevice::CreateControl},
    {L"CQuandrelMousePadDevice", &CQuandrelMousePadDevice::CreateControl},
    {L"CQuandrelHS6533Device", &CQuandrelHS6533Device::CreateControl},
};
// Adding or dropping a row stops the build until this count is changed with it; the repeated
// CMacroActionControlUI row counts as well.
static_assert(std::size(kRegistrations) == 34);

// Classes not in the program yet answer no control, so the kit skips their tags.
CControlUI* NoControlYet() { return nullptr; }

}  // namespace

// The span views a table of static storage, so callers may keep it for the life of the process.
std::span<const ControlRegistration> ProgramControlRegistrations() { return kRegistrations; }

// wWinMain calls this after SetInstance and before the main window is created, so the instance is
// set when GetInstancePath is asked and the classes are registered when the first window is built.
void SetupSkinResources() {
    tolv::ui::CPaintManagerUI::SetResourceType(1);
    tolv::ui::CPaintManagerUI::SetResourcePath(tolv::ui::CPaintManagerUI::GetInstancePath() + L"skin/");
    tolv::ui::CResourceManager::GetInstance().LoadResource(L"res.xml", nullptr);
    tolv::ui::CControlFactory& factory = *tolv::ui::CControlFactory::GetInstance();
    // A null Create is replaced by NoControlYet, so the factory is handed a real function for each
    // row.
    for (const ControlRegistration& r : kRegistrations) factory.RegistControl(r.ClassName, r.Create ? r.Create : &NoControlYet);
}

int wWinMain(void* hInstance, void*, wchar_t*, int) {
    ProgramFonts fonts;
    fonts.Load();
    // COM and OLE have no part here: nothing of the program uses them on this system.
    const uint32_t brand = RegisterBrandMessage();
    tolv::OutputDebugText(L"软件标示：" + std::to_wstring(brand));
    // Our programs reach each other's windows through the link: the broadcast below and the
    // messages of the other programs need it.
    tolv::ProcessLink link;
    // A missing link does not stop the start; the program goes on without reaching the others.
    if (!link.Listening()) tolv::OutputDebugText(L"no link to the other programs: " + tolv::Utf8ToWide(link.Error()));
    // The lock shares its name with the brand message. It is a local of wWinMain, so the object
    // lives through the whole message loop.
    const tolv::InstanceLock instance(BRAND_MESSAGE_NAME);
    if (instance.AlreadyExists()) {
        // The running instance comes to the front; this one ends with no window.
        tolv::BroadcastMessage(brand, 0, 1);
        // This early exit skips the teardown at the end, so the fonts loaded above are released
        // here too.
        fonts.Release();
        return 0;
    }
    // Reaching this line means no other instance was found; a lock that could not be taken is
    // logged and the program runs without it.
    if (!instance.Held()) tolv::OutputDebugText(L"single-instance lock not taken: " + tolv::Utf8ToWide(instance.Error()));
    tolv::ui::CPaintManagerUI::SetInstance(hInstance);
    SetupSkinResources();
    // The ids must exist before the main window does: until this runs they read 0, and
    // MainWindowFilterMessages leaves out ids that are 0.
    RegisterGuidMessages();
    auto main = std::make_unique<CMainWnd>();
    // When creation fails the loop is skipped, and control falls through to the same teardown and
    // the same exit code.
    if (main->Create(tolv::kNullHwnd, MAIN_WINDOW_TITLE, MAIN_WINDOW_STYLE, 0, 0, 0, MAIN_WINDOW_WIDTH,
                     MAIN_WINDOW_HEIGHT) != tolv::kNullHwnd) {
        main->SetIcon(IDI_MAIN_ICON);
        tolv::ui::CPaintManagerUI::MessageLoop();
    }
    // The window is destroyed by hand, while the resources and fonts are still loaded. Left to the
    // unique_ptr, it would go only at the return, after both had been released.
    main.reset();
    tolv::ui::CResourceManager::GetInstance().Release();
    fonts.Release();
    return 0;
}
