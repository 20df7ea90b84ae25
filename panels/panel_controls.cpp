/*
 * Makes the panels' control classes known to the UI kit, so that a skin can create them by name.
 * Each entry pairs a name with a creation function: three classes use the Make template, the
 * others their own CreateInstance.
 */
#include "panels/panel_controls.h"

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
#include "platform/ui/dialog_builder.h"

namespace {

// Gives a class a creation function without writing one by hand. T needs a default constructor and
// must derive from CControlUI; the new object belongs to the caller, as nothing here keeps the
// pointer.
template <class T>
tolv::ui::CControlUI* Make() {
    return new T;
}

}  // namespace

void RegisterPanelControls() {
    tolv::ui::CControlFactory& factory = *tolv::ui::CControlFactory::GetInstance();
    // The compiler does not compare the text with the class beside it, so a misspelt name builds
    // and then fails to match when a skin asks for the control.
    factory.RegistControl(L"CSelectPanelUI", &Make<CSelectPanelUI>);
    factory.RegistControl(L"CDeviceKeyButtonUI", &Make<CDeviceKeyButtonUI>);
    factory.RegistControl(L"CLightControlUI", &CLightControlUI::CreateInstance);
    factory.RegistControl(L"CKeySetControlUI", &CKeySetControlUI::CreateInstance);
    factory.RegistControl(L"CShootControlUI", &CShootControlUI::CreateInstance);
    factory.RegistControl(L"CHandImgButtonUI", &CHandImgButtonUI::CreateInstance);
    factory.RegistControl(L"CHandImgSelectButtonUI", &CHandImgSelectButtonUI::CreateInstance);
    factory.RegistControl(L"CRedioMacroButtonUI", &CRedioMacroButtonUI::CreateInstance);
    factory.RegistControl(L"CCircleProgressUI", &CCircleProgressUI::CreateInstance);
    factory.RegistControl(L"CAudioRecordUI", &CAudioRecordUI::CreateInstance);
    factory.RegistControl(L"CChartViewUI", &CChartViewUI::CreateInstance);
    factory.RegistControl(L"CWndUI", &CWndUI::CreateInstance);
    // The text must stay equal to kClassName in option_layout.cpp, which GetClass returns and
    // GetInterface compares with.
    factory.RegistControl(L"CHorizontalLayoutOptionUI", &Make<CHorizontalLayoutOptionUI>);
    factory.RegistControl(L"CCustomEditUI", &CCustomEditUI::CreateInstance);
    factory.RegistControl(L"CComboEditContainerElementUI", &CComboEditContainerElementUI::CreateInstance);
    factory.RegistControl(L"CCloudShareListItemUI", &CCloudShareListItemUI::CreateInstance);
    factory.RegistControl(L"CConfigControlUI", &CConfigControlUI::CreateInstance);
    factory.RegistControl(L"CConfigNameControlUI", &CConfigNameControlUI::CreateInstance);
    factory.RegistControl(L"CDeviceProfileUI", &CDeviceProfileUI::CreateInstance);
    factory.RegistControl(L"CAboutControlUI", &CAboutControlUI::CreateInstance);
    factory.RegistControl(L"CVoice6533ControlUI", &CVoice6533ControlUI::CreateInstance);
    factory.RegistControl(L"CMagicControlUI", &CMagicControlUI::CreateInstance);
}
