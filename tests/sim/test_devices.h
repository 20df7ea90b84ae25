#pragma once
// Simulated devices for tests: report descriptors from tests/fixtures/hid and a bus helper.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/hid/hid.h"
#include "sim/firmware_model.h"
#include "sim/sim_bus.h"
#include "tests/platform_hid/hid_fixture.h"

namespace tolv::simtest {

using hidtest::Fixture;

inline sim::InterfaceSetup Interface(uint8_t number, const std::string& fixture, const std::string& model = "echo") {
    return {number, Fixture(fixture), model};
}

inline sim::DeviceSetup Device(const std::string& name, uint16_t productId, std::vector<sim::InterfaceSetup> interfaces,
                              const std::string& serial = "") {
    sim::DeviceSetup setup;
    setup.name = name;
    setup.vendorId = 0x1209;
    setup.productId = productId;
    setup.version = 0x0102;
    setup.serial = serial;
    setup.interfaces = std::move(interfaces);
    return setup;
}

inline const sim::ModelRegistry& Models() {
    static const sim::ModelRegistry registry = [] {
        sim::ModelRegistry r;
        sim::RegisterBuiltinModels(r);
        return r;
    }();
    return registry;
}

// Adds a plugged-in device; fails the test when the bus refuses it.
inline std::shared_ptr<sim::SimDevice> Add(sim::Bus& bus, sim::DeviceSetup setup, bool plugged = true) {
    std::string error;
    auto device = bus.Add(std::move(setup), Models(), plugged, error);
    EXPECT_TRUE(device) << error;
    return device;
}

// A handle opened before its device was unplugged, once the device is back: every transfer
// fails as disconnected, as a real handle dies with its device. The collection has the 64-byte
// vendor reports and the 33-byte feature report of id 4.
inline void ExpectDeadHandle(hid::Device& d) {
    std::vector<uint8_t> buffer(64), report(64, 0), feature(33, 0);
    report[0] = feature[0] = 4;
    struct Case {
        const char* name;
        hid::IoResult result;
    };
    // The write goes first: through tolv-devsim it is a round trip that the server answers for
    // the dead handle, so the handle knows of the unplug before the read looks, whichever of the
    // server's sockets the test heard from first.
    const Case cases[] = {
        {"write", d.WriteReport(report, 100, nullptr)},
        {"read", d.ReadReport(buffer, 0, nullptr)},
        {"output report by control", d.SetOutputReport(report, 100, nullptr)},
        {"set feature", d.SetFeature(feature, 100, nullptr)},
        {"get feature", d.GetFeature(feature, 100, nullptr)},
        {"flush", d.FlushQueue()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.result.status, hid::IoStatus::Disconnected) << c.name << ": " << c.result.error;
    }
}

}  // namespace tolv::simtest
