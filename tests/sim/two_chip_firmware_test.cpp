// The simulated radio chip of the two-chip device: what it refuses, and that only a verified
// image ever replaces the firmware it runs.
#include <zlib.h>

#include <gtest/gtest.h>

#include <array>

#include "sim/two_chip_firmware.h"

namespace tolv::sim {
namespace {

class NoPort final : public DevicePort {
public:
    uint8_t InterfaceNumber() const override { return 2; }
    const hid::ReportDescriptor& Descriptor() const override { return descriptor_; }
    uint16_t ReportLength(hid::ReportType, uint8_t) const override { return RADIO_REPORT_BYTES; }
    bool SendInput(std::span<const uint8_t>, std::string*) override { return false; }
    int64_t NowMs() const override { return now; }
    int64_t now = 0;  // stepped by a test

private:
    hid::ReportDescriptor descriptor_;
};

class TwoChipRadio : public ::testing::Test {
protected:
    // Sets a report with these payload bytes and answers the reply's payload.
    std::array<uint8_t, 64> Exchange(std::initializer_list<uint8_t> payload) {
        std::array<uint8_t, RADIO_REPORT_BYTES> report{};
        std::copy(payload.begin(), payload.end(), report.begin() + 1);
        EXPECT_TRUE(fw.OnSetFeature(port, report));
        std::array<uint8_t, RADIO_REPORT_BYTES> reply{};
        EXPECT_TRUE(fw.OnGetFeature(port, reply));
        std::array<uint8_t, 64> out{};
        std::copy(reply.begin() + 1, reply.end(), out.begin());
        return out;
    }
    void Block(uint8_t fill) {
        std::array<uint8_t, RADIO_REPORT_BYTES> report{};
        report.fill(fill);
        report[0] = 0;
        ASSERT_TRUE(fw.OnSetFeature(port, report));
    }
    // Begin, prepare, erase and a block count of n.
    void Start(uint8_t n) {
        Exchange({0x04, 0xEE, 0x00, 0xEE});
        Exchange({0x01, 0xAA, 0x55, 0x00});
        Exchange({0x02, 0xAA, 0x55, 0x00});
        EXPECT_EQ(Exchange({0x03, 0xAA, 0x55, 0x00, 0, 0, 1, 0, n, 0, 0, 0})[3], 0);
    }
    static uint32_t CrcOf(std::initializer_list<uint8_t> fills) {
        uLong crc = crc32(0, Z_NULL, 0);
        for (const uint8_t f : fills) {
            std::array<uint8_t, 64> b;
            b.fill(f);
            crc = crc32(crc, b.data(), 64);
        }
        return static_cast<uint32_t>(crc);
    }
    std::array<uint8_t, 64> Checksum(uint32_t crc) {
        return Exchange({0x04, 0xAA, 0x55, 0x00, 0, 0, 0, 0, static_cast<uint8_t>(crc), static_cast<uint8_t>(crc >> 8),
                         static_cast<uint8_t>(crc >> 16), static_cast<uint8_t>(crc >> 24)});
    }
    NoPort port;
    TwoChipRadioFirmware fw{0x0117, 0x0120};
};

TEST_F(TwoChipRadio, AVerifiedImageReplacesTheFirmwareAtFinish) {
    const auto version = Exchange({0x04, 0x00, 0x00, 0xC0});
    EXPECT_EQ(version[8], 0x01);
    EXPECT_EQ(version[9], 0x17);
    Start(2);
    Block(0x11);
    Block(0x22);
    const auto ack = Checksum(CrcOf({0x11, 0x22}));
    EXPECT_EQ((std::array<uint8_t, 8>{ack[0], ack[1], ack[2], ack[3], ack[4], ack[5], ack[6], ack[7]}),
              (std::array<uint8_t, 8>{0x04, 0xAA, 0x55, 0x00, 0x5A, 0xA5, 0x0F, 0xF0}));
    EXPECT_TRUE(fw.Image().empty());  // not before the finish command
    Exchange({0x05, 0xAA, 0x55, 0x00});
    EXPECT_EQ(fw.Version(), 0x0120);
    ASSERT_EQ(fw.Image().size(), 128u);
    EXPECT_EQ(fw.Image()[64], 0x22);
}

TEST_F(TwoChipRadio, KeepsItsFirmwareOnAWrongChecksumOrALostTransfer) {
    Start(1);
    Block(0x33);
    EXPECT_EQ(Checksum(CrcOf({0x44}))[3], RADIO_STATUS_BAD_CHECKSUM);
    EXPECT_NE(Exchange({0x05, 0xAA, 0x55, 0x00})[3], 0);
    EXPECT_EQ(fw.Version(), 0x0117);
    EXPECT_TRUE(fw.Image().empty());
    // Power lost after a good checksum, before the finish: the old firmware runs on.
    Start(1);
    Block(0x33);
    EXPECT_EQ(Checksum(CrcOf({0x33}))[3], 0);
    fw.OnPowerLost();
    Exchange({0x05, 0xAA, 0x55, 0x00});
    EXPECT_EQ(fw.Version(), 0x0117);
    EXPECT_TRUE(fw.Image().empty());
}

// A host that went away in the middle of the data leaves the chip in no state a new run cannot
// start from: past the lapse the next set is a command again, and the old firmware stays.
TEST_F(TwoChipRadio, ADataPhaseThatHearsNothingLapses) {
    Start(3);
    Block(0x11);
    port.now += RADIO_RECEIVE_LAPSE_MS;
    Block(0x22);  // still within the lapse: a block
    port.now += RADIO_RECEIVE_LAPSE_MS + 1;
    const auto begin = Exchange({0x04, 0xEE, 0x00, 0xEE});
    EXPECT_EQ((std::array<uint8_t, 4>{begin[0], begin[1], begin[2], begin[3]}),
              (std::array<uint8_t, 4>{0x04, 0xEE, 0x00, 0xEE}));
    EXPECT_TRUE(fw.ReceivedBlocks().empty());
    EXPECT_EQ(fw.Version(), 0x0117);
    // The run that follows upgrades it.
    Exchange({0x01, 0xAA, 0x55, 0x00});
    Exchange({0x02, 0xAA, 0x55, 0x00});
    EXPECT_EQ(Exchange({0x03, 0xAA, 0x55, 0x00, 0, 0, 1, 0, 1, 0, 0, 0})[3], 0);
    Block(0x33);
    EXPECT_EQ(Checksum(CrcOf({0x33}))[3], 0);
    Exchange({0x05, 0xAA, 0x55, 0x00});
    EXPECT_EQ(fw.Version(), 0x0120);
}

TEST_F(TwoChipRadio, RefusesCommandsOutOfOrder) {
    EXPECT_EQ(Exchange({0x02, 0xAA, 0x55, 0x00})[3], RADIO_STATUS_OUT_OF_ORDER);  // erase before begin
    Exchange({0x04, 0xEE, 0x00, 0xEE});
    EXPECT_EQ(Exchange({0x03, 0xAA, 0x55, 0x00, 0, 0, 1, 0, 1})[3], RADIO_STATUS_OUT_OF_ORDER);
    Start(3);
    Block(0);
    // The checksum before the last block has come is just another block.
    Checksum(0);
    EXPECT_EQ(fw.ReceivedBlocks().size(), 2u);
    // A report of another size or id is no report of this interface.
    std::array<uint8_t, 64> short_{};
    EXPECT_FALSE(fw.OnSetFeature(port, short_));
}

}  // namespace
}  // namespace tolv::sim
