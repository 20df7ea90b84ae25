/*
 * Gives a test a reset library, a device filter for product 0xC0F0 and a folder of its own. Offers
 * and payloads are built in memory, written to files by Add and handed to the library by path;
 * Images does this for a whole list between a start and a stop. ImageOf works out from the same
 * payload bytes what the device must hold afterwards. A device has to be on the bus before Open is
 * called, and the filter in force at that moment decides which reports are looked up.
 */
#pragma once
// The CFU library's test fixture: the library state reset, image files in a temp folder, the
// simulated CFU device on an in-process bus, and payloads whose image is known.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "cfu_updater/cfu_library.h"
#include "cfu_updater/device_discovery.h"
#include "cfu_updater/download_procedure.h"
#include "platform/hid/hid.h"
#include "tests/cfu_updater/cfu_test_devices.h"

namespace tolv::cfu::test {

inline constexpr uint32_t kWaitMs = 60000;  // an upper bound for what an event delivers, on a loaded machine too
inline constexpr uint16_t kProduct = 0xC0F0;
using Answer = sim::CfuScriptedAnswer;

// The segment sits in the low half of byte 1 and the bank tag in the high half of byte 12, so bank
// tag 2 is stored as 0x20. The version is little-endian in bytes 4 to 7: 0x02000000 becomes 00 00
// 00 02.
inline std::vector<uint8_t> Offer(uint8_t component, uint32_t version, uint8_t bankTag, uint8_t segment = 0) {
    std::vector<uint8_t> o(16, 0);
    o[1] = segment & 0x0F;
    o[2] = component;
    for (int k = 0; k < 4; ++k) o[4 + k] = static_cast<uint8_t>(version >> (8 * k));
    o[12] = static_cast<uint8_t>(bankTag << 4);
    return o;
}

// Records at 0x8000, 0x8034, ... with data that differs per record.
inline std::vector<uint8_t> Payload(size_t records, uint8_t seed = 1) {
    // A record is 57 bytes: a four-byte little-endian address, the length 52, and 52 data bytes.
    std::vector<uint8_t> p(records * 57, 0);
    for (size_t i = 0; i < records; ++i) {
        const uint32_t address = 0x8000 + static_cast<uint32_t>(i * 52);
        for (int k = 0; k < 4; ++k) p[i * 57 + k] = static_cast<uint8_t>(address >> (8 * k));
        p[i * 57 + 4] = 52;
        // The sum wraps at 256. With seed 1, record 0 starts at 1 and record 1 at 8, so swapped
        // neighbours show up in the image.
        for (size_t d = 0; d < 52; ++d) p[i * 57 + 5 + d] = static_cast<uint8_t>(seed + i * 7 + d);
    }
    return p;
}

// The image the device should hold after taking the payload, by offset from its first record.
inline std::map<uint32_t, uint8_t> ImageOf(const std::vector<uint8_t>& payload) {
    std::map<uint32_t, uint8_t> image;
    for (size_t i = 0; i < payload.size() / 57; ++i) {
        for (size_t d = 0; d < 52; ++d) image[static_cast<uint32_t>(i * 52 + d)] = payload[i * 57 + 5 + d];
    }
    return image;
}

inline std::vector<Answer> Repeat(Answer a, size_t n) { return std::vector<Answer>(n, a); }
inline std::vector<Answer> Then(std::vector<Answer> a, const std::vector<Answer>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
inline const Answer kOwn{.own = true};
inline const Answer kSilent{.silent = true};

class CfuLibraryFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // Ends an adding that an earlier test left open; with none open the call returns an error,
        // which is ignored here.
        StopAddCfuImage();
        InitUpdater(1);
        SetFlags({0, 0, 0, 0});
        // The process id and a random number keep test processes that run side by side out of each
        // other's files.
        folder_ = std::filesystem::temp_directory_path() /
                  ("cfu_library_test_" + std::to_string(::getpid()) + "_" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(folder_);
        DeviceFilter filter = GetDefaultDeviceFilter();
        filter.productId = kProduct;
        filter.reportLookup = 1;
        SetDeviceFilterChecked(&filter);
    }
    void TearDown() override {
        DeinitUpdater();
        StopAddCfuImage();
        std::error_code ec;
        // The overload with an error code does not throw when the removal fails.
        std::filesystem::remove_all(folder_, ec);
    }
    static void SetFlags(std::array<uint8_t, 4> f) {
        const uint8_t bytes[4] = {f[0], f[1], f[2], f[3]};
        SetUpdateFlags(bytes);
    }
    std::filesystem::path File(const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::filesystem::path p = folder_ / name;
        // The temporary stream is closed at the end of this statement, so the bytes are written
        // out before the library opens the path.
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                 static_cast<std::streamsize>(bytes.size()));
        return p;
    }
    UpdateResult Add(const std::vector<uint8_t>& offer, const std::vector<uint8_t>& payload) {
        const std::string n = std::to_string(files_++);
        return AddCfuImage(File("offer" + n + ".bin", offer), File("payload" + n + ".bin", payload));
    }
    // Replaces the image list with these images.
    void Images(const std::vector<std::pair<std::vector<uint8_t>, std::vector<uint8_t>>>& images) {
        // The start empties the list. A failed ASSERT leaves only this helper, not the test that
        // called it.
        ASSERT_EQ(StartAddCfuImage(), UPDATE_OK);
        for (const auto& [offer, payload] : images) ASSERT_EQ(Add(offer, payload), UPDATE_OK);
        ASSERT_EQ(StopAddCfuImage(), UPDATE_OK);
    }
    EndpointHandle Open(sim::SimDevice& device) {
        EndpointHandle h = INVALID_ENDPOINT;
        EXPECT_EQ(OpenDeviceEndpoint(cfutest::CfuPath(device), &h), UPDATE_OK);
        return h;
    }

    // The bus is declared before the backend that refers to it, so it is destroyed after it.
    // TearDown runs earlier still, while both exist.
    sim::Bus bus;
    hid::ScopedBackend use{bus};
    std::filesystem::path folder_;
    int files_ = 0;
};

}  // namespace tolv::cfu::test
