#pragma once
// Simulated devices of the 64-byte command set for tests: a device with one command
// interface on a bus, a command channel opened on it, and the frames it received.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/command_frame.h"
#include "core/usb_hid_comm.h"
#include "sim/firmware_model.h"
#include "sim/sim_bus.h"
#include "tests/platform_hid/hid_fixture.h"

namespace tolv::testsupport {

// A plugged-in device whose interface 1 is the vendor command collection, answered by model.
inline std::shared_ptr<sim::SimDevice> AddCommandDevice(sim::Bus& bus, const std::string& name, uint16_t productId,
                                                        std::unique_ptr<sim::FirmwareModel> model) {
    sim::DeviceSetup device;
    device.name = name;
    device.vendorId = 0x1209;
    device.productId = productId;
    device.interfaces = {{1, hidtest::Fixture("vendor64_id4"), ""}};
    std::vector<std::unique_ptr<sim::FirmwareModel>> models;
    models.push_back(std::move(model));
    std::string error;
    auto added = bus.Add(device, std::move(models), true, error);
    EXPECT_TRUE(added) << error;
    return added;
}

// What the connect code does: open the record on the device's path under the I/O lock,
// mark the channel opened and choose the link. False when the record does not open.
inline bool OpenCommandLink(CUsbHidComm& comm, HidInterface& record, const sim::SimDevice& device, int mode) {
    std::lock_guard io(comm.IoLock());
    const std::wstring path(device.Paths().at(0).begin(), device.Paths().at(0).end());
    if (record.OpenPath(path.c_str(), true, true, true, false) != 1) return false;
    comm.SetOpened(true);
    comm.SetLinkMode(mode);
    return true;
}

// The command reports the device received, in order.
inline std::vector<CommandFrame> SentFrames(const sim::SimDevice& device) {
    std::vector<CommandFrame> frames;
    for (const auto& r : device.Records()) {
        if (r.direction == sim::Direction::ToDevice) frames.push_back(CommandFrame::FromBytes(r.bytes));
    }
    return frames;
}

}  // namespace tolv::testsupport
