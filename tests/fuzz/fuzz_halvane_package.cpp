// Halvane's package resources: the first byte chooses what the rest is. Even: the
// configuration text, read into the dialog's members, whose ids must come from four hex digits
// only. Odd: the radio-chip image as a resource file, loaded back whole and cut into blocks
// whose chained CRC-32 must equal the CRC-32 of everything sent.
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/fuzz/fuzz_scratch.h"
#include "upgrade_package/package_config.h"
#include "upgrade_package/package_resources.h"
#include "upgrade_package/radio_chip.h"

using namespace halvane;

namespace {

void CheckConfig(std::string_view text) {
    const Json::Value document = ParseConfigDocument(text);
    const PackageConfig config = ReadPackageConfig(document);
    const Json::Value& device = document.isObject() && document["device"].isObject() ? document["device"] : Json::Value();
    auto idFrom = [&](const char* key, uint16_t id) {
        const Json::Value& v = device.isObject() ? device[key] : Json::Value();
        const bool hex = v.isString() && IsHexWord(v.asString());
        if (!hex && id != 0) std::abort();
        if (hex && id != std::stoul(v.asString(), nullptr, 16)) std::abort();
    };
    idFrom("device_VID", config.deviceVid);
    idFrom("device_PID", config.devicePid);
    idFrom("boot_VID", config.bootVid);
    idFrom("boot_PID", config.bootPid);
    if (!config.textsFromLanguage && config.texts != PackageConfig::DefaultTexts()) std::abort();
}

void CheckImage(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        ::setenv("TOLV_PROGRAM_DIR", FuzzScratch("fuzz_halvane_package").c_str(), 1);
        std::filesystem::create_directories(ResourceFolder() / "DOWNLOAD");
        return true;
    }();
    (void)ready;
    std::ofstream(ResourceFolder() / "DOWNLOAD" / "137", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    auto image = LoadResource("Download", kResRadioImage);
    if (size == 0) {
        if (image) std::abort();  // an empty resource is none
        return;
    }
    if (!image || image->size() != size || !std::equal(image->begin(), image->end(), data)) std::abort();
    image->push_back(0);
    const uint64_t blocks = RadioBlockCount(image->size());
    if (blocks * kRadioBlockBytes < image->size() || (blocks - 1) * kRadioBlockBytes >= image->size()) std::abort();
    std::optional<uint32_t> crc;
    uLong whole = crc32(0, Z_NULL, 0);
    for (uint64_t k = 0; k < blocks; ++k) {
        const auto block = RadioBlock(*image, k);
        crc = Crc32Block(block, crc);
        whole = crc32(whole, block.data(), static_cast<uInt>(block.size()));
        const int progress = RadioProgress(k, image->size());
        if (progress < 0 || progress >= 50) std::abort();
    }
    if (*crc != static_cast<uint32_t>(whole)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    if (data[0] % 2 == 0) {
        CheckConfig(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
    } else {
        CheckImage(data + 1, size - 1);
    }
    return 0;
}
