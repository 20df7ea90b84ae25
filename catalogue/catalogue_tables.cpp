/*
 * Expands two compact constant lists, one of generic device kinds and one of real models, into the
 * five public tables, and searches two of them. A model's position in its list fixes its model
 * index, and that index in turn fixes its rows in the option, layout, update and slot tables. Slot
 * rows also carry the number of a device-id row, so the slot and device-id builders have to agree
 * on the order of kDeviceIdModels. The builders run once, during static initialisation; the two
 * find functions then scan the finished tables linearly and answer with a row number or -1.
 */
#include "catalogue/catalogue_tables.h"

#include <algorithm>

#include "catalogue/catalogue_ids.h"

namespace {

using tolv::ui::CDuiString;

// Negative because 0 is a real id (Gale has it). BuildSlotTable turns it into DEVICE_ID_ANY.
constexpr int kNoDeviceId = -1;

// One supported model, rows 4-37: everything its rows in the five tables are made of.
struct ModelEntry {
    const wchar_t* name;
    int kind;
    uint16_t vendor;
    // The wired id goes into the option row and the first two slot rows of the model, the receiver
    // id into the last two.
    uint16_t wiredPid;
    uint16_t receiverPid;
    // Tells apart models with the same product ids: Finch and Kite are both 16/17 but report 1 and
    // 3. No two rows here agree in both product ids and device id.
    int deviceId;          // the id a device must report; kNoDeviceId: none is read
    // Stem of the text keys, "Gale" giving "Gale_text" and "Gale_1_text". Models may share one, as
    // Finch_3950 uses that of Finch1.
    const wchar_t* keyBase;
    // File name only; BuildLayoutTable puts the folder in front.
    const wchar_t* pageFile;
    const wchar_t* updateName;
};

constexpr int M = DEVICE_KIND_MOUSE;
constexpr int K = DEVICE_KIND_KEYBOARD;
constexpr uint16_t A = CATALOGUE_VENDOR_A;
constexpr uint16_t B = CATALOGUE_VENDOR_B;

// Row k is model k + 4. Inserting or moving a row renumbers the models behind it, and with them
// the literal indices in kDeviceIdModels, kLowCollectionModels, kOtterModel and the key count test
// in BuildLayoutTable. A row added at the end leaves those as they are.
constexpr ModelEntry kModels[] = {
    {L"Gale", M, A, 11, 12, 0, L"Gale", L"mousedevice.xml", L"Gale"},
    {L"Shrew RF", K, B, 20817, 20818, kNoDeviceId, L"Shrew_RF", L"keyboarddevice.xml", L"Shrew RF"},
    {L"Badger", M, B, 8884, 8885, kNoDeviceId, L"Badger", L"Badger.xml", L"Badger"},
    {L"Finch", M, A, 16, 17, 1, L"Finch", L"Finch.xml", L"Finch"},
    {L"Kite", M, A, 16, 17, 3, L"Kite", L"Kite.xml", L"Kite"},
    {L"Finch1", M, A, 13, 15, 0, L"Finch1", L"Finch1.xml", L"Finch1"},
    {L"Ibis", M, A, 13, 15, 4, L"Ibis", L"Ibis2.xml", L"Ibis"},
    {L"Mole", K, A, 7, 8, kNoDeviceId, L"Mole", L"Mole.xml", L"Mole"},
    {L"Kite_3311", M, A, 11, 12, 2, L"Kite_3311", L"Kite_3311.xml", L"Kite_3311"},
    {L"Finch_3950", M, A, 35, 36, 5, L"Finch1", L"Finch_3950.xml", L"Finch"},
    {L"Kite_3950", M, A, 35, 36, 0, L"Ibis", L"Kite_3950.xml", L"Kite"},
    {L"Finch_3955", M, A, 13, 15, 5, L"Finch_3955", L"Finch_3955.xml", L"Finch"},
    {L"Kite_3955", M, A, 13, 15, 6, L"Kite_3955", L"Kite_3955.xml", L"Kite"},
    {L"Pipit", M, A, 13, 15, 1, L"Pipit", L"Pipit.xml", L"Pipit"},
    {L"Finch_3311", M, A, 11, 12, 3, L"Finch_3311", L"Finch_3311.xml", L"Finch_3311"},
    {L"Heron_3955", M, A, 13, 15, 7, L"Heron_3955", L"Heron_3955.xml", L"Heron_3955"},
    {L"Egret_3955", M, A, 13, 15, 8, L"Egret_3955", L"Egret_3955.xml", L"Egret_3955"},
    {L"Egret_3950", M, A, 13, 15, 9, L"Egret_3950", L"Egret_3950.xml", L"Egret_3950"},
    {L"Egret_3950_8762", M, A, 35, 36, 1, L"Egret_3950", L"Egret_3950_8762.xml", L"Egret_3950"},
    {L"Kite_3315", M, A, 11, 12, 4, L"Kite_3311", L"Kite_3315.xml", L"Kite_3311"},
    {L"Finch_3315", M, A, 11, 12, 5, L"Finch_3311", L"Finch_3315.xml", L"Finch_3311"},
    {L"Lark_Zeta", M, A, 18, 19, 0, L"Lark_Zeta", L"Lark_Zeta.xml", L"Lark_Zeta"},
    {L"Egret_3315", M, A, 11, 12, 6, L"Egret_3315", L"Egret_3315.xml", L"Egret_3315"},
    {L"Heron_3950_8762", M, A, 35, 36, 2, L"Heron_8762_3950", L"Heron_3950_8762.xml", L"Heron_8762_3950"},
    {L"Heron_54l15_3950", M, A, 13, 15, 10, L"Heron_8762_3950", L"Heron_54l15_3950.xml", L"Heron_54L15_3950"},
    {L"Finch_54H20_3955", M, A, 49, 50, 0, L"Finch_3955", L"Finch_54H20_3955.xml", L"Finch_54H20_3955"},
    {L"Egret_54LM20_3955", M, A, 39, 40, 0, L"Egret_3955", L"Egret_54LM20_3955.xml", L"Egret_54LM20_3955"},
    {L"Heron_54LM20_3955", M, A, 39, 40, 1, L"Heron_3955", L"Heron_54LM20_3955.xml", L"Egret_54LM20_3955"},
    {L"Finch_54LM20_3955", M, A, 39, 40, 2, L"Finch_3955", L"Finch_54LM20_3955.xml", L"Finch_54LM20_3955"},
    {L"Otter", K, A, 85, 86, kNoDeviceId, L"Otter", L"Otter.xml", L"Otter"},
    {L"Crane_54LM20A_3955", M, A, 83, 84, 0, L"Crane_54LM20A_3955", L"Crane_54LM20A_3955.xml", L"Crane_54LM20A_3955"},
    {L"Egret_54LM20A_3955", M, A, 83, 84, 1, L"Egret_3955", L"Egret_54LM20A_3955.xml", L"Egret_54LM20A_3955"},
    {L"Heron_54LM20A_3955", M, A, 83, 84, 2, L"Heron_3955", L"Heron_54LM20A_3955.xml", L"Heron_54LM20A_3955"},
    {L"Finch_54LM20A_3955", M, A, 83, 84, 3, L"Finch_3955", L"Finch_54LM20A_3955.xml", L"Finch_54LM20A_3955"},
};
// 38 - 4 = 34 models. A row added or removed without changing DEVICE_MODEL_COUNT stops the build.
static_assert(std::size(kModels) == DEVICE_MODEL_COUNT - FIRST_MODEL_INDEX);

// Takes a model index from 4 to 37. A smaller one would wrap round in the unsigned subtraction, so
// callers deal with the generic rows first.
const ModelEntry& Model(size_t modelIndex) { return kModels[modelIndex - FIRST_MODEL_INDEX]; }

// The mouse models that share product ids, in the order of their device-id rows: model n of
// this list owns rows 2n (wired) and 2n + 1 (receiver).
constexpr int kDeviceIdModels[] = {7,  8,  9,  10, 4,  12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
                                   22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 34, 35, 36, 37};
// 30 models with two rows each make the 60 rows. Left out are 5, 6, 11 and 33, the same models
// that have kNoDeviceId.
static_assert(std::size(kDeviceIdModels) * 2 == DEVICE_ID_ROW_COUNT);

// Models whose wired interfaces sit on collections 2 (command) and 1 (listening).
constexpr int kLowCollectionModels[] = {4, 6, 12, 18, 23, 24, 26};
// Entry 29 of kModels. This model gets config index 1 and receiver interfaces laid out unlike
// those of the others.
constexpr int kOtterModel = 33;

template <typename T, size_t N>
bool Contains(const T (&list)[N], int value) {
    return std::find(std::begin(list), std::end(list), value) != std::end(list);
}

// Generic rows 0-3: mouse, keyboard, mouse pad, headset.
struct GenericEntry {
    const wchar_t* name;
    int kind;
    int leds;
    int keys;
    // A full skin path, unlike ModelEntry::pageFile.
    const wchar_t* pageSkin;
    int configIndex;
    const wchar_t* updateName;
};
constexpr GenericEntry kGeneric[] = {
    {L"mouse", DEVICE_KIND_MOUSE, 15, 11, L"XML\\DeviceXml\\mousedevice.xml", 1, L"MS"},
    {L"keyboard", DEVICE_KIND_KEYBOARD, 170, 170, L"XML\\DeviceXml\\keyboarddevice.xml", 0, L"kb"},
    {L"MousePad", DEVICE_KIND_MOUSEPAD, 15, 0, L"XML\\DeviceXml\\mousepaddevice.xml", 2, L"Marten"},
    {L"HD", DEVICE_KIND_HEADSET, 13, 0, L"XML\\DeviceXml\\hs6533device.xml", 3, L"MS"},
};
static_assert(std::size(kGeneric) == FIRST_MODEL_INDEX);

// Variant and the reserved fields keep their default 0, so FindModelIndex can only succeed for
// variant 0.
DeviceOptionRow OptionRow(int index, const wchar_t* name, const CDuiString& nameKey, int configIndex, int vendor,
                          int product, int kind) {
    DeviceOptionRow row;
    row.OptionSkin = L"XML\\CustomControlXML\\DeviceOption.xml";
    row.OptionGroup = L"tab_header_device";
    row.PowerSwitchName = L"device_power_switch";
    row.DeviceName = name;
    row.NameTextKey = nameKey;
    row.ModelIndex = index;
    row.ConfigIndex = configIndex;
    row.VendorId = vendor;
    row.ProductId = product;
    row.DeviceKind = kind;
    return row;
}

std::array<DeviceOptionRow, DEVICE_MODEL_COUNT> BuildOptionTable() {
    std::array<DeviceOptionRow, DEVICE_MODEL_COUNT> t;
    for (int i = 0; i < FIRST_MODEL_INDEX; ++i) {
        const GenericEntry& g = kGeneric[i];
        // Generic pages stand for no particular USB device, hence vendor and product 0. The name
        // serves as its own text key.
        t[i] = OptionRow(i, g.name, g.name, g.configIndex, 0, 0, g.kind);
    }
    for (size_t i = FIRST_MODEL_INDEX; i < DEVICE_MODEL_COUNT; ++i) {
        const ModelEntry& m = Model(i);
        // Only the wired product id is stored, so a receiver's product id finds no model in
        // FindModelIndex.
        t[i] = OptionRow(int(i), m.name, CDuiString(m.keyBase) + L"_text", int(i) == kOtterModel ? 1 : 0, m.vendor,
                         m.wiredPid, m.kind);
    }
    return t;
}

// PreviewLedIndex stays at -1 in every row, and ShowPower stays 0 for the generic ones.
std::array<DeviceLayoutRow, DEVICE_MODEL_COUNT> BuildLayoutTable() {
    std::array<DeviceLayoutRow, DEVICE_MODEL_COUNT> t;
    for (size_t i = 0; i < DEVICE_MODEL_COUNT; ++i) {
        DeviceLayoutRow& row = t[i];
        row.LightConfigName = L"mirel_light";
        if (i < FIRST_MODEL_INDEX) {
            row.LedCount = kGeneric[i].leds;
            row.KeyCount = kGeneric[i].keys;
            row.PageSkin = kGeneric[i].pageSkin;
            // Has to leave before Model(i), which has no entry for indices below 4.
            continue;
        }
        const ModelEntry& m = Model(i);
        const bool keyboard = m.kind == DEVICE_KIND_KEYBOARD;
        row.LedCount = keyboard ? 170 : 15;
        // Mice have 11 keys, except model 25 (Lark_Zeta) with 13.
        row.KeyCount = keyboard ? 170 : (i == 25 ? 13 : 11);
        row.ShowPower = 1;
        row.PageSkin = CDuiString(L"XML\\DeviceXml\\") + m.pageFile;
    }
    return t;
}

// Row i belongs to model i, and one extra row at the end describes the program itself. Version
// stays 0 throughout, and only the last row gets a VersionText.
std::array<UpdateInfoRow, UPDATE_INFO_COUNT> BuildUpdateTable() {
    std::array<UpdateInfoRow, UPDATE_INFO_COUNT> t;
    for (size_t i = 0; i < DEVICE_MODEL_COUNT; ++i) {
        UpdateInfoRow& row = t[i];
        // Kind is 2 for the generic mouse pad, 1 for the other devices and 0 for the program's own
        // row below.
        row.Kind = i == 2 ? 2 : 1;
        row.LinkFlag = 1;
        if (i < FIRST_MODEL_INDEX) {
            row.Company = L"text";
            row.ChipCode = i == 1 ? L"Birch" : i == 2 ? L"Cedar_1" : L"Alder";
            // The generic entries use one string both as product name and as text key.
            row.ProductName = row.NameTextKey = kGeneric[i].updateName;
            continue;
        }
        row.Company = L"MIREL";
        row.ChipCode = L"Alder";
        row.ProductName = Model(i).updateName;
        // The "_1_text" ending keeps this key apart from the "_text" key of the option table.
        row.NameTextKey = CDuiString(Model(i).keyBase) + L"_1_text";
    }
    // Index 38, the last of the 39 rows.
    UpdateInfoRow& self = t[DEVICE_MODEL_COUNT];
    self.Kind = 0;
    self.LinkFlag = 1;
    self.Company = L"MIREL";
    self.ChipCode = L"ALL";
    self.ProductName = L"Tolv";
    // Holds the project code here rather than a text key.
    self.NameTextKey = CATALOGUE_PROJECT_CODE;
    self.VersionText = L"V0155";
    return t;
}

// The device-id rows of a model: its wired row; the receiver row follows it.
int DeviceIdRowOf(int modelIndex) {
    const auto* at = std::find(std::begin(kDeviceIdModels), std::end(kDeviceIdModels), modelIndex);
    // The position counts, not the model number: model 4 stands at position 4 behind 7 to 10, so
    // its rows are 8 and 9. A model that is not listed, such as 33, gives -1.
    return at == std::end(kDeviceIdModels) ? -1 : int(at - std::begin(kDeviceIdModels)) * 2;
}

// Fills one slot row with no device id and no device-id row. The pairing fields keep their
// defaults until PairGroup sets them, and BuildSlotTable overwrites the id fields for real models.
HidDeviceId SlotRow(uint16_t vendor, uint16_t product, uint16_t interfaceNumber, uint16_t collection, uint16_t kind,
                    uint16_t role, uint16_t usagePage, uint16_t usage, uint16_t model) {
    HidDeviceId row;
    row.VendorId = vendor;
    row.ProductId = product;
    row.InterfaceNumber = interfaceNumber;
    row.CollectionNumber = collection;
    row.DeviceKind = kind;
    row.InterfaceRole = role;
    row.UsagePage = usagePage;
    row.Usage = usage;
    row.ModelIndex = model;
    row.DeviceId = DEVICE_ID_ANY;
    row.DeviceIdIndex = DEVICE_ID_INDEX_NONE;
    return row;
}

// Pairs a group of four rows (wired command, wired listening, receiver command, receiver
// listening) with their counterparts on the other link.
void PairGroup(std::array<HidDeviceId, DEVICE_SLOT_COUNT>& t, size_t base) {
    // k = 0 links the two command rows and k = 1 the two listening rows. Partner is a row number
    // in the whole table, not an offset: with base 11, row 11 pairs with 13 and row 12 with 14.
    for (size_t k = 0; k < 2; ++k) {
        t[base + k].Paired = t[base + k + 2].Paired = 1;
        t[base + k].Partner = uint16_t(base + k + 2);
        t[base + k + 2].Partner = uint16_t(base + k);
    }
}

std::array<HidDeviceId, DEVICE_SLOT_COUNT> BuildSlotTable() {
    std::array<HidDeviceId, DEVICE_SLOT_COUNT> t;
    using R = HidDeviceId;
    const uint16_t cmd = INTERFACE_ROLE_COMMAND, sync = INTERFACE_ROLE_SYNC;
    // Placeholders: no real device reports vendor 0 and product 0, so they never bind.
    auto placeholderGroup = [&](size_t base, uint16_t wired, uint16_t receiver, uint16_t model) {
        t[base + 0] = SlotRow(0, 0, 1, 4, wired, cmd, COMMAND_USAGE_PAGE, COMMAND_USAGE, model);
        t[base + 1] = SlotRow(0, 0, 1, 3, wired, sync, SYNC_USAGE_PAGE, SYNC_USAGE, model);
        t[base + 2] = SlotRow(0, 0, 1, 4, receiver, cmd, COMMAND_USAGE_PAGE, COMMAND_USAGE, model);
        t[base + 3] = SlotRow(0, 0, 1, 3, receiver, sync, SYNC_USAGE_PAGE, SYNC_USAGE, model);
        // Pairing comes after the four assignments, because each of them replaces the whole row
        // and would wipe the partner.
        PairGroup(t, base);
    };
    // The keyboard group comes first although its generic model is 1; the mouse group, model 0,
    // follows in rows 4-7.
    placeholderGroup(0, DEVICE_KIND_KEYBOARD, DEVICE_KIND_KEYBOARD_RECEIVER, 1);
    placeholderGroup(4, DEVICE_KIND_MOUSE, DEVICE_KIND_MOUSE_RECEIVER, 0);
    // The mouse pad and the headset have no receiver rows and so stay unpaired. Their three rows
    // bring the placeholders to 11, which is FIRST_MODEL_SLOT.
    t[8] = SlotRow(0, 0, 1, 4, DEVICE_KIND_MOUSEPAD, cmd, COMMAND_USAGE_PAGE, COMMAND_USAGE, 2);
    t[9] = SlotRow(0, 0, 1, 3, DEVICE_KIND_MOUSEPAD, sync, SYNC_USAGE_PAGE, SYNC_USAGE, 2);
    t[10] = SlotRow(0, 0, 3, 0, DEVICE_KIND_HEADSET, cmd, SYNC_USAGE_PAGE, SYNC_USAGE, 3);

    for (size_t m = FIRST_MODEL_INDEX; m < DEVICE_MODEL_COUNT; ++m) {
        const ModelEntry& entry = Model(m);
        // Model 4 starts at 11, model 33 at 11 + 4 * 29 = 127, and model 37 at 143, ending on 146,
        // the last row of the table.
        const size_t base = FIRST_MODEL_SLOT + SLOTS_PER_MODEL * (m - FIRST_MODEL_INDEX);
        const bool keyboard = entry.kind == DEVICE_KIND_KEYBOARD;
        const uint16_t wiredKind = keyboard ? DEVICE_KIND_KEYBOARD : DEVICE_KIND_MOUSE;
        const uint16_t receiverKind = keyboard ? DEVICE_KIND_KEYBOARD_RECEIVER : DEVICE_KIND_MOUSE_RECEIVER;
        // Affects the wired rows only; the receiver rows of these models keep collections 4 and 3.
        const bool low = Contains(kLowCollectionModels, int(m));
        const uint16_t model = uint16_t(m);
        t[base + 0] = SlotRow(entry.vendor, entry.wiredPid, 1, low ? 2 : 4, wiredKind, cmd, COMMAND_USAGE_PAGE,
                              COMMAND_USAGE, model);
        t[base + 1] = SlotRow(entry.vendor, entry.wiredPid, 1, low ? 1 : 3, wiredKind, sync, SYNC_USAGE_PAGE, SYNC_USAGE,
                              model);
        // Here the receiver has its command and listening parts on separate interfaces, 4 and 3,
        // both at collection 2, and the command part has its own usage page and usage.
        if (int(m) == kOtterModel) {
            t[base + 2] = SlotRow(entry.vendor, entry.receiverPid, 4, 2, receiverKind, cmd, 0xFF01, 0, model);
            t[base + 3] = SlotRow(entry.vendor, entry.receiverPid, 3, 2, receiverKind, sync, SYNC_USAGE_PAGE, SYNC_USAGE,
                                  model);
        } else {
            t[base + 2] = SlotRow(entry.vendor, entry.receiverPid, 1, 4, receiverKind, cmd, COMMAND_USAGE_PAGE,
                                  COMMAND_USAGE, model);
            t[base + 3] = SlotRow(entry.vendor, entry.receiverPid, 1, 3, receiverKind, sync, SYNC_USAGE_PAGE, SYNC_USAGE,
                                  model);
        }
        PairGroup(t, base);
        const int idRow = DeviceIdRowOf(int(m));
        for (size_t k = 0; k < SLOTS_PER_MODEL; ++k) {
            R& row = t[base + k];
            // Both -1 markers are tested before narrowing, since a plain cast would turn them into
            // 65535. All four rows of a model carry the same device id.
            row.DeviceId = entry.deviceId == kNoDeviceId ? DEVICE_ID_ANY : uint16_t(entry.deviceId);
            // Rows 0 and 1 of the group point to the wired device-id row, rows 2 and 3 to the
            // receiver row behind it. Ibis, model 10, stands at position 3 and so gets 6, 6, 7, 7.
            row.DeviceIdIndex = idRow < 0 ? DEVICE_ID_INDEX_NONE : uint16_t(idRow + (k < 2 ? 0 : 1));
        }
    }
    return t;
}

// Writes the rows in the order DeviceIdRowOf counts them. Product ids repeat, since models that
// share them still own separate rows; each row starts unclaimed, and the id a model expects is
// kept in the slot table instead.
std::array<DeviceIdRow, DEVICE_ID_ROW_COUNT> BuildDeviceIdTable() {
    std::array<DeviceIdRow, DEVICE_ID_ROW_COUNT> t;
    for (size_t n = 0; n < std::size(kDeviceIdModels); ++n) {
        const ModelEntry& m = Model(size_t(kDeviceIdModels[n]));
        t[2 * n] = {m.vendor, m.wiredPid, DEVICE_ID_ANY, 0};
        t[2 * n + 1] = {m.vendor, m.receiverPid, DEVICE_ID_ANY, 0};
    }
    return t;
}

}  // namespace

// Built in this order within this file, so each is complete before anything can read it.
const std::array<DeviceOptionRow, DEVICE_MODEL_COUNT> DeviceOptionTable = BuildOptionTable();
// The builders read only the constant lists above, not one another's tables.
const std::array<DeviceLayoutRow, DEVICE_MODEL_COUNT> DeviceLayoutTable = BuildLayoutTable();
const std::array<UpdateInfoRow, UPDATE_INFO_COUNT> UpdateInfoTable = BuildUpdateTable();
const std::array<HidDeviceId, DEVICE_SLOT_COUNT> DeviceSlotTable = BuildSlotTable();
const std::array<DeviceIdRow, DEVICE_ID_ROW_COUNT> DeviceIdTable = BuildDeviceIdTable();

// ModelIndex equals the row number, so a hit returns modelIndex itself and the search really
// checks that the other fields belong to that model. Product 11 as a mouse with model 12 gives 12,
// while with model 7 it gives -1.
int FindModelIndex(int vendorId, int productId, int kind, int variant, int modelIndex) {
    for (size_t i = FIRST_MODEL_INDEX; i < DeviceOptionTable.size(); ++i) {
        const DeviceOptionRow& r = DeviceOptionTable[i];
        if (r.VendorId == vendorId && r.ProductId == productId && r.DeviceKind == kind && r.Variant == variant &&
            r.ModelIndex == modelIndex) {
            return int(i);
        }
    }
    return -1;
}

// Unlike FindModelIndex this starts at row 0, so vendor 0 and product 0 can match a placeholder.
// For Gale, product 12 as a mouse receiver with the command role and model 4 gives slot 13.
int FindSlotIndex(int vendorId, int productId, int kind, int role, int modelIndex) {
    for (size_t i = 0; i < DeviceSlotTable.size(); ++i) {
        const HidDeviceId& r = DeviceSlotTable[i];
        if (r.VendorId == vendorId && r.ProductId == productId && r.DeviceKind == kind && r.InterfaceRole == role &&
            r.ModelIndex == modelIndex) {
            return int(i);
        }
    }
    return -1;
}
