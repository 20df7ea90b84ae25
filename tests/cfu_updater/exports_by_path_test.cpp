// The enumeration exports as an outside program reaches them: the shared library loaded by
// path, its C functions called from C, the devices served by a simulator on a socket.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "cfu_updater/hid_enumeration.h"
#include "platform/hid/hid_backend.h"
#include "sim/devsim_server.h"
#include "tests/cfu_updater/cfu_test_devices.h"
#include "tests/support/scoped_env.h"

// The definition is compiled as C, so the declaration needs C linkage to link. After a return of 0
// the caller owns the records and must release them with free.
extern "C" int CallHidExportsByPath(const char* libraryPath, uint32_t* count, HidDeviceInfo** records, uint8_t* result,
                                    char* error, size_t errorSize);
extern "C" int LibraryExportsSymbol(const char* libraryPath, const char* name);

namespace tolv::cfu {
namespace {

using cfutest::PathOf;

// Holds what one call hands back and frees the records with free, matching their calloc. It must
// not be copied, or two objects would free the same block.
struct Loaded {
    uint32_t count = 0;
    HidDeviceInfo* records = nullptr;
    // A start value other than 0 shows that the later 0 was really written by the call.
    uint8_t result = 0xEE;
    ~Loaded() { std::free(records); }
};

TEST(ExportsByPathThreads, AnOutsideProgramCountsAndReadsTheServedDevices) {
    // The library is given no backend by the test, so the environment must be set before it first
    // looks for devices.
    ScopedEnvFolder runtime("TOLV_RUNTIME_DIR");
    ScopedEnv backend("TOLV_HID", "sim");
    sim::Bus bus;
    auto cfu = cfutest::AddCfu(bus);
    ASSERT_TRUE(cfu);
    sim::DevsimServer server(bus, [](const std::string&, std::string& answer) {
        answer = "no commands here";
        return false;
    });
    std::string error;
    ASSERT_TRUE(server.Start(hid::DevsimSocketPath(), error)) << error;

    char why[256] = "";
    {
        Loaded got;
        ASSERT_EQ(CallHidExportsByPath(TOLV_KESTRUP_HID_LIBRARY, &got.count, &got.records, &got.result, why, sizeof why), 0)
            << why;
        ASSERT_EQ(got.count, 2u);
        EXPECT_EQ(got.result, 0);
        // Interface 1 is the CFU collection. Widening the path char by char is right only because
        // it is plain ASCII.
        const std::string path = cfu->Paths()[1];
        EXPECT_EQ(PathOf(got.records[1]), std::u16string(path.begin(), path.end()));
        EXPECT_EQ(+got.records[1].usagePage, 0xFF0B);
        EXPECT_EQ(+got.records[1].usage, 0x0104);
        EXPECT_EQ(+got.records[1].outputReportLength, 61);
        EXPECT_EQ(+got.records[1].listCount, 3);
        EXPECT_EQ(+got.records[0].usagePage, 0x01);
    }
    // Added while the server runs: two devices with two interfaces each must now give 4.
    ASSERT_TRUE(cfutest::AddCfu(bus, "second", 0xC0F1));
    {
        Loaded got;
        ASSERT_EQ(CallHidExportsByPath(TOLV_KESTRUP_HID_LIBRARY, &got.count, &got.records, &got.result, why, sizeof why), 0)
            << why;
        EXPECT_EQ(got.count, 4u);
        EXPECT_EQ(PathOf(got.records[3]), u"sim:vid_1209&pid_c0f1&mi_01#second");
    }
    server.Stop();
}

TEST(ExportsByPathThreads, OnlyTheTwoExportsLeaveTheLibrary) {
    EXPECT_EQ(LibraryExportsSymbol(TOLV_KESTRUP_HID_LIBRARY, "HIDGetAllDeviceNumber"), 1);
    EXPECT_EQ(LibraryExportsSymbol(TOLV_KESTRUP_HID_LIBRARY, "HIDGetAllDeviceInfo"), 1);
    // These are mangled C++ names. A library that failed to load would give -1, so it cannot pass
    // for a hidden symbol.
    EXPECT_EQ(LibraryExportsSymbol(TOLV_KESTRUP_HID_LIBRARY, "_Z11FindDevicesv"), 0);
    EXPECT_EQ(LibraryExportsSymbol(TOLV_KESTRUP_HID_LIBRARY, "_ZN4tolv3hid13ActiveBackendEv"), 0);
}

}  // namespace
}  // namespace tolv::cfu
