/*
 * Checks that matching two catalogue rows depends on the nine fields that describe the device,
 * while the fields filled in on binding change only whether a row counts as free.
 */
#include "catalogue/hid_device_id.h"

#include <gtest/gtest.h>

namespace {

TEST(HidDeviceId, MatchesComparesIdentityNotBinding) {
    HidDeviceId row;
    row.VendorId = 0x1209;
    row.ProductId = 13;
    row.InterfaceNumber = 1;
    row.CollectionNumber = 2;
    row.DeviceKind = DEVICE_KIND_MOUSE;
    row.UsagePage = 0xFF00;
    row.Usage = 1;
    row.ModelIndex = 9;
    EXPECT_TRUE(row.IsFree());

    HidDeviceId bound = row;
    bound.Present = 1;
    bound.Path = L"sim:vid_1209&pid_000d&mi_01&col02#x";
    bound.Paired = 1;
    bound.Partner = 7;
    bound.DeviceId = 4;
    bound.DeviceIdIndex = 3;
    EXPECT_TRUE(row.Matches(bound));
    EXPECT_FALSE(bound.IsFree());

    using Field = uint16_t HidDeviceId::*;
    // Each pass takes a fresh copy of the row and raises one field by one, so exactly one
    // difference has to break the match. A new identity field belongs in this list.
    for (Field f : {&HidDeviceId::VendorId, &HidDeviceId::ProductId, &HidDeviceId::InterfaceNumber,
                    &HidDeviceId::CollectionNumber, &HidDeviceId::DeviceKind, &HidDeviceId::InterfaceRole,
                    &HidDeviceId::UsagePage, &HidDeviceId::Usage, &HidDeviceId::ModelIndex}) {
        HidDeviceId other = row;
        other.*f = static_cast<uint16_t>(other.*f + 1);
        EXPECT_FALSE(row.Matches(other));
    }
}

}  // namespace
