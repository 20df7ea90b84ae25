#include "panels/panel_controls.h"

#include "panels/device_picture.h"
#include "panels/light_control.h"
#include "platform/ui/dialog_builder.h"

namespace {

template <class T>
tolv::ui::CControlUI* Make() {
    return new T;
}

}  // namespace

void RegisterPanelControls() {
    tolv::ui::CControlFactory& factory = *tolv::ui::CControlFactory::GetInstance();
    factory.RegistControl(L"CSelectPanelUI", &Make<CSelectPanelUI>);
    factory.RegistControl(L"CDeviceKeyButtonUI", &Make<CDeviceKeyButtonUI>);
    factory.RegistControl(L"CLightControlUI", &CLightControlUI::CreateInstance);
}
