/*
 * Checks the catalogue's tables against values written out by hand, then the lookups, path parsers
 * and claimable slots that go with them. The tables are tied together by position: one index names
 * the same model in the option, layout and update tables, and each model has four consecutive slot
 * rows, which point on to partner rows and, for most models, to the device id table. At run time
 * DeviceSlotTables marks a slot and its id row on a claim, and removal puts both back. The last
 * test ties the model names to files on disk.
 */
#include "catalogue/catalogue_tables.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include <json/json.h>

#include "catalogue/catalogue_ids.h"
#include "catalogue/device_path.h"
#include "catalogue/device_slots.h"
#include "platform/base/text.h"

namespace {

constexpr uint16_t A = CATALOGUE_VENDOR_A;
constexpr uint16_t B = CATALOGUE_VENDOR_B;

// Finds the first of a model's four slot rows. Models start at 4 and their slots at 11, so model
// 10 gives 11 + 4 * 6 = 35. The rows follow as cable command, cable sync, receiver command,
// receiver sync. A model below the first would make the difference negative and wrap in the cast.
size_t WiredCommandRow(int model) { return FIRST_MODEL_SLOT + SLOTS_PER_MODEL * size_t(model - FIRST_MODEL_INDEX); }

TEST(CatalogueTables, GenericRowsAndTheProgramRow) {
    struct Generic {
        const wchar_t* name;
        int kind, leds, keys, config;
        const wchar_t* skin;
        const wchar_t* updateName;
        const wchar_t* chip;
        int updateKind;
    };
    // Rows 0 to 3 stand for kinds of device rather than products, hence the zero vendor and
    // product ids below. Names differ between tables: the pad is MousePad in the option table but
    // Marten in the update table, and HD shares MS and Alder with the mouse.
    const Generic generic[] = {
        {L"mouse", 2, 15, 11, 1, L"XML\\DeviceXml\\mousedevice.xml", L"MS", L"Alder", 1},
        {L"keyboard", 1, 170, 170, 0, L"XML\\DeviceXml\\keyboarddevice.xml", L"kb", L"Birch", 1},
        {L"MousePad", 3, 15, 0, 2, L"XML\\DeviceXml\\mousepaddevice.xml", L"Marten", L"Cedar_1", 2},
        {L"HD", 7, 13, 0, 3, L"XML\\DeviceXml\\hs6533device.xml", L"MS", L"Alder", 1},
    };
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const Generic& g = generic[i];
        const DeviceOptionRow& o = DeviceOptionTable[i];
        EXPECT_EQ(o.DeviceName, g.name);
        EXPECT_EQ(o.NameTextKey, g.name);
        EXPECT_EQ(o.DeviceKind, g.kind);
        EXPECT_EQ(o.ConfigIndex, g.config);
        EXPECT_EQ(o.VendorId, 0);
        EXPECT_EQ(o.ProductId, 0);
        EXPECT_EQ(DeviceLayoutTable[i].LedCount, g.leds);
        EXPECT_EQ(DeviceLayoutTable[i].KeyCount, g.keys);
        EXPECT_EQ(DeviceLayoutTable[i].ShowPower, 0);
        EXPECT_EQ(DeviceLayoutTable[i].PageSkin, g.skin);
        EXPECT_EQ(UpdateInfoTable[i].ProductName, g.updateName);
        EXPECT_EQ(UpdateInfoTable[i].NameTextKey, g.updateName);
        EXPECT_EQ(UpdateInfoTable[i].Company, L"text");
        EXPECT_EQ(UpdateInfoTable[i].ChipCode, g.chip);
        EXPECT_EQ(UpdateInfoTable[i].Kind, g.updateKind);
    }
    // The program's own row stands after the last model, 37, and so outside the loops that run to
    // DEVICE_MODEL_COUNT.
    const UpdateInfoRow& self = UpdateInfoTable[38];
    EXPECT_EQ(self.Kind, 0);
    EXPECT_EQ(self.LinkFlag, 1);
    EXPECT_EQ(self.Company, L"MIREL");
    EXPECT_EQ(self.ChipCode, L"ALL");
    EXPECT_EQ(self.ProductName, L"Tolv");
    EXPECT_EQ(self.NameTextKey.size(), 2u);
    EXPECT_EQ(self.VersionText, L"V0155");
}

TEST(CatalogueTables, ModelRows) {
    // Rows the lookups of other windows depend on, including the key-base and update-name
    // exceptions, row 25's 13 keys and the three keyboards.
    struct Row {
        int index;
        const wchar_t* name;
        int kind;
        uint16_t vendor, pid;
        const wchar_t* nameKey;
        const wchar_t* updateKey;
        const wchar_t* updateName;
        const wchar_t* skin;
        int leds, keys, config;
    };
    // These rows show that names and ids cannot be derived from each other. Row 14 is Kite_3950
    // but takes Ibis' text keys, row 31 is Heron in the option table and Egret in the update
    // table, and rows 10 and 28 share product id 13.
    const Row rows[] = {
        {4, L"Gale", 2, A, 11, L"Gale_text", L"Gale_1_text", L"Gale", L"XML\\DeviceXml\\mousedevice.xml", 15, 11, 0},
        {5, L"Shrew RF", 1, B, 20817, L"Shrew_RF_text", L"Shrew_RF_1_text", L"Shrew RF",
         L"XML\\DeviceXml\\keyboarddevice.xml", 170, 170, 0},
        {6, L"Badger", 2, B, 8884, L"Badger_text", L"Badger_1_text", L"Badger", L"XML\\DeviceXml\\Badger.xml", 15, 11, 0},
        {10, L"Ibis", 2, A, 13, L"Ibis_text", L"Ibis_1_text", L"Ibis", L"XML\\DeviceXml\\Ibis2.xml", 15, 11, 0},
        {14, L"Kite_3950", 2, A, 35, L"Ibis_text", L"Ibis_1_text", L"Kite", L"XML\\DeviceXml\\Kite_3950.xml", 15, 11, 0},
        {25, L"Lark_Zeta", 2, A, 18, L"Lark_Zeta_text", L"Lark_Zeta_1_text", L"Lark_Zeta",
         L"XML\\DeviceXml\\Lark_Zeta.xml", 15, 13, 0},
        {28, L"Heron_54l15_3950", 2, A, 13, L"Heron_8762_3950_text", L"Heron_8762_3950_1_text", L"Heron_54L15_3950",
         L"XML\\DeviceXml\\Heron_54l15_3950.xml", 15, 11, 0},
        {31, L"Heron_54LM20_3955", 2, A, 39, L"Heron_3955_text", L"Heron_3955_1_text", L"Egret_54LM20_3955",
         L"XML\\DeviceXml\\Heron_54LM20_3955.xml", 15, 11, 0},
        {33, L"Otter", 1, A, 85, L"Otter_text", L"Otter_1_text", L"Otter", L"XML\\DeviceXml\\Otter.xml", 170, 170, 1},
        {37, L"Finch_54LM20A_3955", 2, A, 83, L"Finch_3955_text", L"Finch_3955_1_text", L"Finch_54LM20A_3955",
         L"XML\\DeviceXml\\Finch_54LM20A_3955.xml", 15, 11, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.index);
        const DeviceOptionRow& o = DeviceOptionTable[r.index];
        EXPECT_EQ(o.DeviceName, r.name);
        EXPECT_EQ(o.DeviceKind, r.kind);
        EXPECT_EQ(o.VendorId, r.vendor);
        EXPECT_EQ(o.ProductId, r.pid);
        EXPECT_EQ(o.NameTextKey, r.nameKey);
        EXPECT_EQ(o.ConfigIndex, r.config);
        EXPECT_EQ(UpdateInfoTable[r.index].NameTextKey, r.updateKey);
        EXPECT_EQ(UpdateInfoTable[r.index].ProductName, r.updateName);
        EXPECT_EQ(DeviceLayoutTable[r.index].PageSkin, r.skin);
        EXPECT_EQ(DeviceLayoutTable[r.index].LedCount, r.leds);
        EXPECT_EQ(DeviceLayoutTable[r.index].KeyCount, r.keys);
    }
    for (size_t i = 0; i < DEVICE_MODEL_COUNT; ++i) {
        SCOPED_TRACE(i);
        const DeviceOptionRow& o = DeviceOptionTable[i];
        EXPECT_EQ(o.ModelIndex, int(i));
        EXPECT_EQ(o.Variant, 0);
        EXPECT_EQ(o.OptionSkin, L"XML\\CustomControlXML\\DeviceOption.xml");
        EXPECT_EQ(o.OptionGroup, L"tab_header_device");
        EXPECT_EQ(o.PowerSwitchName, L"device_power_switch");
        EXPECT_EQ(DeviceLayoutTable[i].LightConfigName, L"mirel_light");
        EXPECT_EQ(DeviceLayoutTable[i].PreviewLedIndex, -1);
        EXPECT_EQ(DeviceLayoutTable[i].ShowPower, i < 4 ? 0 : 1);
        EXPECT_EQ(UpdateInfoTable[i].LinkFlag, 1);
        // The device rows start without a version, in number and in text; the program's row 38,
        // outside this loop, does have a text.
        EXPECT_EQ(UpdateInfoTable[i].Version, 0);
        EXPECT_TRUE(UpdateInfoTable[i].VersionText.empty());
        if (i >= 4) {
            EXPECT_EQ(UpdateInfoTable[i].Company, L"MIREL");
            EXPECT_EQ(UpdateInfoTable[i].ChipCode, L"Alder");
            EXPECT_EQ(UpdateInfoTable[i].Kind, 1);
        }
    }
}

// One slot row as the tests spell it out.
struct SlotCase {
    size_t row;
    // The cases are bare lists, so the order here has to match them: two swapped fields of the
    // same type would still compile. idIndex is a row of the device id table, partner a row of the
    // slot table.
    uint16_t vendor, pid, interfaceNumber, collection, kind, role, usagePage, usage, model, deviceId, idIndex, paired,
        partner;
};

TEST(CatalogueTables, SlotRowsAndTheirExceptions) {
    const uint16_t C = INTERFACE_ROLE_COMMAND, S = INTERFACE_ROLE_SYNC, N = DEVICE_ID_INDEX_NONE, X = DEVICE_ID_ANY;
    // Paired rows sit two apart, cable to receiver: 11 with 13, 12 with 14. The kind changes with
    // the connection, 2 to 6 for a mouse and 1 to 9 for a keyboard. Command rows here use
    // 0xFF1C/0x92 and sync rows 0x000C/0x0001, with two exceptions: row 10 is a command row on
    // 0x000C/0x0001, and Otter's receiver row 129 is on 0xFF01/0x0000.
    const SlotCase cases[] = {
        // Placeholders: keyboard, mouse, pad, headset.
        {0, 0, 0, 1, 4, 1, C, 0xFF1C, 0x92, 1, X, N, 1, 2},
        {3, 0, 0, 1, 3, 9, S, 0x000C, 0x0001, 1, X, N, 1, 1},
        {4, 0, 0, 1, 4, 2, C, 0xFF1C, 0x92, 0, X, N, 1, 6},
        {7, 0, 0, 1, 3, 6, S, 0x000C, 0x0001, 0, X, N, 1, 5},
        {8, 0, 0, 1, 4, 3, C, 0xFF1C, 0x92, 2, X, N, 0, 0},
        {9, 0, 0, 1, 3, 3, S, 0x000C, 0x0001, 2, X, N, 0, 0},
        {10, 0, 0, 3, 0, 7, C, 0x000C, 0x0001, 3, X, N, 0, 0},
        // Gale (model 4): wired rows on collections 2 and 1, receiver rows on 4 and 3.
        {11, A, 11, 1, 2, 2, C, 0xFF1C, 0x92, 4, 0, 8, 1, 13},
        {12, A, 11, 1, 1, 2, S, 0x000C, 0x0001, 4, 0, 8, 1, 14},
        {13, A, 12, 1, 4, 6, C, 0xFF1C, 0x92, 4, 0, 9, 1, 11},
        {14, A, 12, 1, 3, 6, S, 0x000C, 0x0001, 4, 0, 9, 1, 12},
        // Shrew RF (model 5): a keyboard of vendor B, no device id.
        {15, B, 20817, 1, 4, 1, C, 0xFF1C, 0x92, 5, X, N, 1, 17},
        {17, B, 20818, 1, 4, 9, C, 0xFF1C, 0x92, 5, X, N, 1, 15},
        // Badger (model 6): low collections on the cable, no device id.
        {19, B, 8884, 1, 2, 2, C, 0xFF1C, 0x92, 6, X, N, 1, 21},
        {20, B, 8884, 1, 1, 2, S, 0x000C, 0x0001, 6, X, N, 1, 22},
        // Finch (model 7) owns device-id rows 0 and 1.
        {23, A, 16, 1, 4, 2, C, 0xFF1C, 0x92, 7, 1, 0, 1, 25},
        {26, A, 17, 1, 3, 6, S, 0x000C, 0x0001, 7, 1, 1, 1, 24},
        // Ibis (model 10).
        {35, A, 13, 1, 4, 2, C, 0xFF1C, 0x92, 10, 4, 6, 1, 37},
        // Kite_3315 (model 23): low collections, device-id rows 32 and 33.
        {87, A, 11, 1, 2, 2, C, 0xFF1C, 0x92, 23, 4, 32, 1, 89},
        {90, A, 12, 1, 3, 6, S, 0x000C, 0x0001, 23, 4, 33, 1, 88},
        // Otter (model 33): its receiver's interfaces 4 and 3.
        {127, A, 85, 1, 4, 1, C, 0xFF1C, 0x92, 33, X, N, 1, 129},
        {128, A, 85, 1, 3, 1, S, 0x000C, 0x0001, 33, X, N, 1, 130},
        {129, A, 86, 4, 2, 9, C, 0xFF01, 0x0000, 33, X, N, 1, 127},
        {130, A, 86, 3, 2, 9, S, 0x000C, 0x0001, 33, X, N, 1, 128},
        // The last model, 37: device-id rows 58 and 59.
        {143, A, 83, 1, 4, 2, C, 0xFF1C, 0x92, 37, 3, 58, 1, 145},
        {146, A, 84, 1, 3, 6, S, 0x000C, 0x0001, 37, 3, 59, 1, 144},
    };
    for (const SlotCase& c : cases) {
        SCOPED_TRACE(c.row);
        const HidDeviceId& r = DeviceSlotTable[c.row];
        EXPECT_EQ(r.VendorId, c.vendor);
        EXPECT_EQ(r.ProductId, c.pid);
        EXPECT_EQ(r.InterfaceNumber, c.interfaceNumber);
        EXPECT_EQ(r.CollectionNumber, c.collection);
        EXPECT_EQ(r.DeviceKind, c.kind);
        EXPECT_EQ(r.InterfaceRole, c.role);
        EXPECT_EQ(r.UsagePage, c.usagePage);
        EXPECT_EQ(r.Usage, c.usage);
        EXPECT_EQ(r.ModelIndex, c.model);
        EXPECT_EQ(r.DeviceId, c.deviceId);
        EXPECT_EQ(r.DeviceIdIndex, c.idIndex);
        EXPECT_EQ(r.Paired, c.paired);
        // An unpaired case has 0 in its partner field only as filler; read as a row number it
        // would point at the keyboard's placeholder.
        if (c.paired) {
            EXPECT_EQ(r.Partner, c.partner);
        }
    }
    // Every model group: the option row's identity on its wired command row, partners both
    // ways, every slot free.
    for (int m = FIRST_MODEL_INDEX; m < int(DEVICE_MODEL_COUNT); ++m) {
        SCOPED_TRACE(m);
        const size_t base = WiredCommandRow(m);
        EXPECT_EQ(DeviceSlotTable[base].VendorId, DeviceOptionTable[m].VendorId);
        EXPECT_EQ(DeviceSlotTable[base].ProductId, DeviceOptionTable[m].ProductId);
        EXPECT_EQ(DeviceSlotTable[base].DeviceKind, DeviceOptionTable[m].DeviceKind);
        for (size_t k = 0; k < SLOTS_PER_MODEL; ++k) {
            const HidDeviceId& r = DeviceSlotTable[base + k];
            EXPECT_EQ(r.ModelIndex, m);
            EXPECT_EQ(DeviceSlotTable[r.Partner].Partner, base + k);
            EXPECT_TRUE(r.IsFree());
        }
    }
}

TEST(CatalogueTables, DeviceIdRowsInModelOrder) {
    // The id table keeps its own order: model 4 comes fifth, after 10, so its rows are 8 and 9.
    // Models 5, 6, 11 and 33 are left out, which leaves 30 models with two rows each, 0 to 59.
    const int order[] = {7,  8,  9,  10, 4,  12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
                         22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 34, 35, 36, 37};
    for (size_t n = 0; n < std::size(order); ++n) {
        SCOPED_TRACE(order[n]);
        const size_t base = WiredCommandRow(order[n]);
        const DeviceIdRow wired{A, DeviceSlotTable[base].ProductId, DEVICE_ID_ANY, 0};
        const DeviceIdRow receiver{A, DeviceSlotTable[base + 2].ProductId, DEVICE_ID_ANY, 0};
        EXPECT_EQ(DeviceIdTable[2 * n], wired);
        EXPECT_EQ(DeviceIdTable[2 * n + 1], receiver);
        // The sync row uses the same id row as the command row before it: slots 11 and 12 both
        // point to row 8, and the receiver's slots 13 and 14 to row 9.
        EXPECT_EQ(DeviceSlotTable[base + 1].DeviceIdIndex, 2 * n);
        EXPECT_EQ(DeviceSlotTable[base + 3].DeviceIdIndex, 2 * n + 1);
    }
    EXPECT_EQ(DeviceIdTable[8].ProductId, 11);   // model 4
    EXPECT_EQ(DeviceIdTable[59].ProductId, 84);  // model 37
    for (int m : {5, 6, 11, 33}) EXPECT_EQ(DeviceSlotTable[WiredCommandRow(m)].DeviceIdIndex, DEVICE_ID_INDEX_NONE);
    // Within a product id family, each model has its own device id.
    std::set<std::pair<uint16_t, uint16_t>> seen;
    // Steps by two to visit command rows only, since a sync row repeats its command row's product
    // and device id. A repeated pair would leave a claim with two models to choose from: product
    // 13 is told apart by 4 for Ibis, 7 for model 19 and 0 for model 9.
    for (size_t i = FIRST_MODEL_SLOT; i < DEVICE_SLOT_COUNT; i += 2) {
        const HidDeviceId& r = DeviceSlotTable[i];
        EXPECT_TRUE(seen.insert({r.ProductId, r.DeviceId}).second) << i;
    }
}

TEST(CatalogueTables, FindModelIndex) {
    struct Case {
        int vendor, pid, kind, variant, model, expected;
    };
    // The caller already names a model, and the lookup confirms it: the index comes back only if
    // vendor, product, kind and variant agree with that row, otherwise -1. Product 13 therefore
    // gives 9 or 10 depending on the model asked for, and -1 for 11.
    const Case cases[] = {
        {0, 0, 2, 0, 0, -1},  // a generic row is never answered
        {0, 0, 1, 0, 1, -1},
        {A, 11, 2, 0, 4, 4},
        {A, 13, 2, 0, 10, 10},
        {A, 13, 2, 0, 9, 9},
        {B, 20817, 1, 0, 5, 5},
        {A, 85, 1, 0, 33, 33},
        {A, 13, 2, 1, 10, -1},  // another variant
        {A, 13, 1, 0, 10, -1},  // another kind
        {A, 15, 6, 0, 10, -1},  // the receiver's identity is not the model's
        {A, 13, 2, 0, 11, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FindModelIndex(c.vendor, c.pid, c.kind, c.variant, c.model), c.expected)
            << c.pid << " model " << c.model;
    }
}

TEST(CatalogueTables, FindSlotIndex) {
    struct Case {
        int vendor, pid, kind, role, model, expected;
    };
    // Role 0 finds the command row and 255 the sync row. Unlike FindModelIndex, this lookup does
    // answer for the generic rows, whose zero ids match the placeholders. The last case asks for
    // role 1, which no row of that model has.
    const Case cases[] = {
        {A, 13, 2, 0, 10, 35},     // Ibis' wired command row
        {A, 13, 2, 255, 10, 36},
        {A, 15, 6, 0, 10, 37},
        {A, 86, 9, 0, 33, 129},
        {0, 0, 2, 0, 0, 4},        // the generic mouse's placeholder
        {0, 0, 7, 0, 3, 10},
        {A, 13, 2, 0, 4, -1},
        {A, 13, 6, 0, 10, -1},
        {A, 13, 2, 1, 10, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FindSlotIndex(c.vendor, c.pid, c.kind, c.role, c.model), c.expected)
            << c.pid << " model " << c.model;
    }
    // What the window initialisation does for every model row: the variant as the role
    // finds the wired command row.
    for (int m = FIRST_MODEL_INDEX; m < int(DEVICE_MODEL_COUNT); ++m) {
        const DeviceOptionRow& o = DeviceOptionTable[m];
        // Works because the variant is 0 in each option row and 0 is also the command role; a row
        // with another variant would not lead to its command row here.
        EXPECT_EQ(FindSlotIndex(o.VendorId, o.ProductId, o.DeviceKind, o.Variant, o.ModelIndex), int(WiredCommandRow(m)));
    }
}

TEST(DevicePath, Parsers) {
    struct Case {
        const wchar_t* name;
        const wchar_t* path;
        uint16_t vid, pid, interfaceNumber, collection;
    };
    // Each parser reads hexadecimal digits from the end of its marker to the first other
    // character, so vid_12g9 gives 0x12 and COL0F gives 15. Markers match in either case. Longer
    // numbers keep their low 16 bits, 0x123456 becoming 0x3456. The interface and collection
    // markers need their ampersand, and a missing marker gives 0, the same as a marker without
    // digits.
    const Case cases[] = {
        {L"sim path", L"sim:vid_1209&pid_000d&mi_01&col04#TV10W", 0x1209, 13, 1, 4},
        {L"upper case markers and digits", L"\\\\?\\HID#VID_1209&PID_00AB&MI_03&COL0F#7&1a2b#{4d1e55b2}", 0x1209,
         0xAB, 3, 15},
        {L"mixed case", L"Vid_aBcD&PiD_Ef01&Mi_0a&CoL02", 0xABCD, 0xEF01, 10, 2},
        {L"no interface marker", L"sim:vid_1209&pid_000d#TV10W", 0x1209, 13, 0, 0},
        {L"no markers at all", L"hidraw:/dev/hidraw3", 0, 0, 0, 0},
        {L"marker without digits", L"vid_&pid_x1&mi_&col", 0, 0, 0, 0},
        {L"trailing non-hex", L"vid_12g9&pid_00dz&mi_1q&col4_", 0x12, 0xD, 1, 4},
        {L"only the low 16 bits", L"vid_123456&pid_fffff", 0x3456, 0xFFFF, 0, 0},
        {L"first marker counts", L"vid_0001&vid_0002&mi_01&mi_02", 1, 0, 1, 0},
        {L"mi without the ampersand", L"vid_1&pid_2mi_05col06", 1, 2, 0, 0},
        {L"empty", L"", 0, 0, 0, 0},
        {L"cut inside a marker", L"vid", 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::string(c.name, c.name + wcslen(c.name)));
        EXPECT_EQ(ParseVidFromPath(c.path), c.vid);
        EXPECT_EQ(ParsePidFromPath(c.path), c.pid);
        EXPECT_EQ(ParseInterfaceFromPath(c.path), c.interfaceNumber);
        EXPECT_EQ(ParseCollectionFromPath(c.path), c.collection);
    }
}

// The choice among the models of one product id by the device id a device reported.
TEST(DeviceSlotTables, ClaimPicksTheModelOfTheDeviceId) {
    struct Case {
        const char* name;
        uint16_t pid, collection, usagePage, usage, deviceId;
        bool claimed;
        size_t slot;
    };
    // The model follows from the product id, the collection, the usage and the reported device id
    // together. Product 13 with id 0 leads to model 9 and row 11 + 4 * 5 = 31, with id 7 to model
    // 19 and row 71. Without a reported id a shared product id fits several models, and the claim
    // is refused rather than guessed.
    const Case cases[] = {
        {"product 13, id 4: Ibis", 13, 4, 0xFF1C, 0x92, 4, true, 35},
        {"product 13, id 7: Heron_3955", 13, 4, 0xFF1C, 0x92, 7, true, WiredCommandRow(19)},
        {"product 13, id 0: Finch1", 13, 4, 0xFF1C, 0x92, 0, true, WiredCommandRow(9)},
        {"product 11 on collection 2: Gale", 11, 2, 0xFF1C, 0x92, 0, true, 11},
        {"product 12 through the receiver, id 2: Kite_3311", 12, 4, 0xFF1C, 0x92, 2, true, WiredCommandRow(12) + 2},
        {"no model with that id", 13, 4, 0xFF1C, 0x92, 11, false, 0},
        {"no id for a shared product id", 13, 4, 0xFF1C, 0x92, DEVICE_ID_ANY, false, 0},
        {"wrong usage", 13, 4, 0xFF00, 0x92, 4, false, 0},
        {"the listening collection of Ibis", 13, 3, 0x000C, 0x0001, 4, true, 36},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeviceSlotTables tables;
        HidDeviceId candidate;
        candidate.VendorId = A;
        candidate.ProductId = c.pid;
        candidate.InterfaceNumber = 1;
        candidate.CollectionNumber = c.collection;
        candidate.UsagePage = c.usagePage;
        candidate.Usage = c.usage;
        candidate.DeviceId = c.deviceId;
        // The path names product 13 even where the case claims 11 or 12, so a claim has to go by
        // the fields and take the path only as the slot's label.
        candidate.Path = L"sim:vid_1209&pid_000d&mi_01&col04#x";
        size_t slot = 999;
        ASSERT_EQ(tables.ClaimDeviceSlot(candidate, slot), c.claimed);
        if (!c.claimed) continue;
        EXPECT_EQ(slot, c.slot);
        // A copy, so the id row's number is still at hand after the slot has been freed below.
        const HidDeviceId bound = tables.Slot(slot);
        EXPECT_EQ(bound.Present, 1);
        EXPECT_EQ(bound.Path, candidate.Path);
        EXPECT_EQ(candidate.DeviceKind, bound.DeviceKind);
        EXPECT_EQ(candidate.InterfaceRole, bound.InterfaceRole);
        const DeviceIdRow claimed = tables.DeviceIds()[bound.DeviceIdIndex];
        EXPECT_EQ(claimed.DeviceId, c.deviceId);
        EXPECT_EQ(claimed.Claimed, 1);

        // The same slot cannot take a second device; the removal frees it and its id row.
        HidDeviceId second = candidate;
        second.Path += L"2";
        EXPECT_FALSE(tables.ClaimDeviceSlot(second, slot));
        // Freeing asks for the path that holds the slot; with another path the slot stays bound.
        EXPECT_FALSE(tables.FreeSlot(c.slot, second.Path));
        EXPECT_TRUE(tables.FreeSlot(c.slot, candidate.Path));
        // Removal takes two calls, one for the slot and one for its id row, which must then equal
        // the catalogue's again: DEVICE_ID_ANY and unclaimed. c.slot is used because slot was also
        // passed to the refused claim.
        tables.ReleaseDeviceId(c.slot);
        EXPECT_EQ(tables.DeviceIds()[bound.DeviceIdIndex], DeviceIdTable[bound.DeviceIdIndex]);
        EXPECT_TRUE(tables.Slot(c.slot).IsFree());
    }
}

TEST(DeviceSlotTables, RowsGivenInPlaceOfTheCatalogues) {
    // A pad's two interfaces named by a simulated device's identity.
    HidDeviceId command = DeviceSlotTable[8];
    command.VendorId = 0x1209;
    command.ProductId = 0x7a30;
    HidDeviceId listening = DeviceSlotTable[9];
    listening.VendorId = command.VendorId;
    listening.ProductId = command.ProductId;
    // The pad rows carry no device id index, so the list of id rows can be empty.
    DeviceSlotTables tables({command, listening}, {});
    EXPECT_EQ(tables.SlotCount(), 2u);
    HidDeviceId candidate = listening;
    candidate.Path = L"sim:vid_1209&pid_7a30&mi_01&col03#pad";
    size_t slot = 9;
    ASSERT_TRUE(tables.ClaimDeviceSlot(candidate, slot));
    // The slot is an index into the rows given, 1 for the listening interface, and not its
    // catalogue row 9, the value slot starts with.
    EXPECT_EQ(slot, 1u);
    EXPECT_EQ(candidate.DeviceKind, DEVICE_KIND_MOUSEPAD);
    EXPECT_TRUE(tables.IsBound(candidate.Path));
    // The catalogue's own rows are not among them.
    HidDeviceId ibis = DeviceSlotTable[35];
    ibis.Path = L"sim:vid_1209&pid_000d&mi_01&col04#x";
    EXPECT_FALSE(tables.ClaimDeviceSlot(ibis, slot));
}

TEST(DeviceSlotTables, FreeSlotsAndRoles) {
    DeviceSlotTables tables;
    EXPECT_FALSE(tables.AllDeviceSlotsTaken());
    HidDeviceId listening;
    listening.VendorId = A;
    listening.ProductId = 11;
    listening.InterfaceNumber = 1;
    listening.CollectionNumber = 1;
    // Not the role of this interface: the search goes by vendor, product, interface and
    // collection, and writes back the role of the row it finds, here the sync row of collection 1.
    listening.InterfaceRole = INTERFACE_ROLE_COMMAND;
    EXPECT_TRUE(tables.FindFreeDeviceSlot(listening));
    EXPECT_EQ(listening.InterfaceRole, INTERFACE_ROLE_SYNC);

    HidDeviceId unknown = listening;
    unknown.InterfaceNumber = 0;  // a path without "&mi_"
    EXPECT_FALSE(tables.FindFreeDeviceSlot(unknown));
    unknown = listening;
    unknown.CollectionNumber = 4;  // Gale's cable has no collection 4
    EXPECT_FALSE(tables.FindFreeDeviceSlot(unknown));
    EXPECT_TRUE(tables.Slot(DEVICE_SLOT_COUNT).IsFree());  // beyond the table: a default row
}

}  // namespace

// Every catalogued model's page starts from a default profile of the program's own.
TEST(CatalogueTables, EveryModelHasItsDefaultProfile) {
    for (size_t m = FIRST_MODEL_INDEX; m < DEVICE_MODEL_COUNT; ++m) {
        // The file name is the option row's DeviceName with .Json, so renaming a model means
        // renaming its file; the capital J counts on a case-sensitive file system.
        const std::filesystem::path file = std::filesystem::path(TOLV_SOURCE_DIR) / "DefaultData" /
                                           (tolv::WideToUtf8(DeviceOptionTable[m].DeviceName) + ".Json");
        std::ifstream in(file);
        Json::Value profile;
        ASSERT_TRUE(in && Json::parseFromStream(Json::CharReaderBuilder(), in, &profile, nullptr)) << file;
        EXPECT_TRUE(profile["Device"].isArray() && !profile["Device"].empty()) << file;
    }
}
