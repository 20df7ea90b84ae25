/*
 * Gives the shared control factory one creator function per class, under the name by which a
 * skin's XML asks for it.
 */
#include "catalogue/catalogue_controls.h"

#include "catalogue/device_option.h"
#include "catalogue/device_power.h"
#include "platform/ui/dialog_builder.h"

void RegisterCatalogueControls() {
    tolv::ui::CControlFactory& factory = *tolv::ui::CControlFactory::GetInstance();
    factory.RegistControl(L"CDeviceOptionUI", &CDeviceOptionUI::CreateControl);
    factory.RegistControl(L"CMpDevicePowerUI", &CMpDevicePowerUI::CreateControl);
}
