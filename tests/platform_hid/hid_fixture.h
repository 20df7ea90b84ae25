/*
 * Loads recorded descriptors or hex text as bytes and parses them for the HID tests. Each helper
 * records a failed expectation and still returns a value, since the fatal gtest assertions cannot
 * be used in a function that returns one.
 */
#pragma once
// Report descriptors of tests/fixtures/hid, also the fuzz seeds of the descriptor parser.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/hid/report_descriptor.h"
#include "tests/support/fixtures_dir.h"

namespace tolv::hidtest {

inline std::vector<uint8_t> Fixture(const std::string& name) {
    std::ifstream in(TestFixturesDir() / "hid" / (name + ".bin"), std::ios::binary);
    // After a failed open the stream yields no bytes, so the caller goes on with an empty vector.
    EXPECT_TRUE(in.good()) << "missing fixture " << name;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::vector<uint8_t> Hex(std::string_view text) {
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(hid::ParseHexBytes(text, bytes)) << text;
    return bytes;
}

inline hid::ReportDescriptor Parse(const std::vector<uint8_t>& bytes) {
    hid::ReportDescriptor d;
    std::string error;
    EXPECT_TRUE(hid::ParseReportDescriptor(bytes, d, error)) << error;
    return d;
}

}  // namespace tolv::hidtest
