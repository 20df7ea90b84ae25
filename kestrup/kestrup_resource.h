#pragma once
// Kestrup's resource ids: dialogs, their controls, the icon, the string and the firmware
// resources (files of the program folder, platform/base/program_resources.h).
namespace kestrup {

inline constexpr int IDD_ABOUTBOX = 100;
inline constexpr int IDD_KESTRUP_DIALOG = 102;
inline constexpr int IDD_ADMIN_PASSWORD = 130;
inline constexpr int IDR_MAINFRAME = 128;
inline constexpr int IDS_UPDATER_STATUS_MSG = 101;

// The main dialog.
inline constexpr int IDC_START = 1000;
inline constexpr int IDC_STATUS_TEXT = 1001;
inline constexpr int IDC_ADMIN = 1003;
inline constexpr int IDC_OFFER_LABEL = 1004;
inline constexpr int IDC_OFFER_PATH = 1005;
inline constexpr int IDC_SELECT_OFFER = 1006;
inline constexpr int IDC_PAYLOAD_LABEL = 1007;
inline constexpr int IDC_PAYLOAD_PATH = 1008;
inline constexpr int IDC_SELECT_PAYLOAD = 1009;
inline constexpr int IDC_LOG = 1010;
inline constexpr int IDC_PID_LABEL = 1011;
inline constexpr int IDC_PID = 1012;
inline constexpr int IDC_VID_LABEL = 1013;
inline constexpr int IDC_VID = 1014;
inline constexpr int IDC_USAGE_PAGE_LABEL = 1015;
inline constexpr int IDC_USAGE_PAGE = 1016;
inline constexpr int IDC_USAGE_LABEL = 1017;
inline constexpr int IDC_USAGE = 1018;
inline constexpr int IDC_MI_LABEL = 1019;
inline constexpr int IDC_VERSION_CAP_CHECK = 1020;
inline constexpr int IDC_SET = 1021;
inline constexpr int IDC_HIDE_WINDOW = 1022;

// The password dialog.
inline constexpr int IDC_PASSWORD_LABEL = 1001;
inline constexpr int IDC_PASSWORD = 1002;

// The system menu's item that opens the About box.
inline constexpr int IDM_ABOUTBOX = 16;

// Firmware resources: type, id, and the file each is extracted to in the run's folder.
inline constexpr const char* KESTRUP_RESOURCE_MODULE = "kestrup";
struct FirmwareResource {
    const char* type;
    int id;
    const char* fileName;
};
inline constexpr FirmwareResource OFFER_RESOURCE{"FIRE_WARE", 139, "ImgPacketFile.offer.bin"};
inline constexpr FirmwareResource PAYLOAD_RESOURCE{"FIRE_WARE2", 140, "ImgPacketFile.payload.bin"};
inline constexpr FirmwareResource DEVICE_INFO_RESOURCE{"FIRE_DEVICEINFO", 141, "DeviceInfo.txt"};

// The resource tool started at the end, from the program folder.
inline constexpr const wchar_t* RESOURCE_ADDER_FILE = L"pwx_resource_adder.exe";

// A file an administrator may choose: above this size, or empty, it is dropped.
inline constexpr unsigned long long ADMIN_FILE_MAX_BYTES = 0xFFFFF;

}  // namespace kestrup
