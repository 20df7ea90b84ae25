// The keyboard's macros: the ones its key table plays, in one packed image into its macro area.
#include "devices/keyboard/quandrel_keyboard_device.h"
#include "devices/mouse/mouse_device_writes.h"

int CQuandrelKeyboardDevice::WriteMacros(const std::vector<int>& macros) {
    return SendMacroArea(CommandChannel, DeviceInfo, Store, GetUserProfileFolder(), macros);
}
