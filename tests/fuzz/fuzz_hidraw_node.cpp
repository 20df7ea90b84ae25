// A hidraw node's sysfs attributes made from arbitrary bytes (the HID device's uevent, the USB
// device's serial, product and interface count, the interface number and the report
// descriptor, separated by 0x00 0xFF): what the device reports never breaks the node's paths,
// which always carry the node's own numbers for the path parsers and stay within the path limit.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "catalogue/device_path.h"
#include "platform/base/text.h"
#include "platform/hid/hid_hidraw.h"
#include "tests/fuzz/fuzz_scratch.h"

namespace fs = std::filesystem;

namespace {

void Put(const fs::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
}

void Check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const fs::path root = [] {
        const fs::path r = fs::path(FuzzScratch("fuzz_hidraw_node")) / "devices";
        fs::create_directories(r / "usb1/1-2/1-2:1.1/0003:1209:0007.0001/hidraw/hidraw5");
        Put(r / "usb1/1-2/1-2:1.1/0003:1209:0007.0001/hidraw/hidraw5/dev", "242:5\n");
        return r;
    }();
    const fs::path usbDevice = root / "usb1/1-2";
    const fs::path usbInterface = usbDevice / "1-2:1.1";
    const fs::path hidDevice = usbInterface / "0003:1209:0007.0001";

    std::vector<std::string> parts(6);
    size_t part = 0;
    for (size_t i = 0; i < size; ++i) {
        if (part + 1 < parts.size() && data[i] == 0x00 && i + 1 < size && data[i + 1] == 0xFF) {
            ++part;
            ++i;
            continue;
        }
        parts[part] += char(data[i]);
    }
    Put(hidDevice / "uevent", parts[0]);
    Put(usbDevice / "serial", parts[1]);
    Put(usbDevice / "product", parts[2]);
    Put(usbDevice / "bNumInterfaces", parts[3]);
    Put(usbInterface / "bInterfaceNumber", parts[4]);
    Put(hidDevice / "report_descriptor", parts[5]);

    tolv::hid::HidrawNodeInfo info;
    std::string error;
    if (!tolv::hid::ReadHidrawNode((hidDevice / "hidraw/hidraw5").string(), info, error)) return 0;
    Check(info.collectionCount > 0 && info.name == "hidraw5");
    for (size_t c = 0; c < info.collectionCount; ++c) {
        const std::string utf8 = tolv::hid::HidrawPath(info, c);
        const std::wstring path = tolv::Utf8ToWide(utf8);
        Check(path.size() < 260);
        Check(utf8.find_first_of(" \t\r\n") == std::string::npos);
        Check(ParseVidFromPath(path) == info.vendorId);
        Check(ParsePidFromPath(path) == info.productId);
        const bool composite = info.usb && info.interfaceCount > 1;
        Check(ParseInterfaceFromPath(path) == (composite ? info.interfaceNumber : 0));
        Check(ParseCollectionFromPath(path) == (info.collectionCount > 1 ? uint16_t(c + 1) : 0));
        Check(utf8.substr(utf8.rfind('#') + 1) == "hidraw5");
    }
    return 0;
}
