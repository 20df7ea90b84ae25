#pragma once
// Simulated devices for tests: report descriptors from tests/fixtures/hid and a bus helper.
#include <gtest/gtest.h>

#include <string>
#include <vector>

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

}  // namespace tolv::simtest
