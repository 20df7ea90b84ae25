/*
 * Moves settings between the JSON document kept by the base class and plain records or vectors,
 * one document section per kind of setting. Writes change the document in memory only, so a caller
 * must still use one of the base class's saves to keep them. Most reads also refresh a cached
 * member and return a copy of it, while the equaliser functions work on the document alone.
 * Records of many fields go through key tables that reading and writing share. Reading key colours
 * or equaliser bands can itself change the document, because missing rows are filled with zeros.
 */
#include "core/profile_kinds.h"

#include <array>

#include "core/json_edit.h"
#include "core/json_value.h"
#include "platform/base/text.h"

namespace {

// Keeps the low 16 bits only: 65537 becomes 1 and -1 becomes 65535.
uint16_t U16Of(const Json::Value* v) { return static_cast<uint16_t>(JsonIntOf(v)); }

// Keys of the mouse's "SystemStages", in record order; the sixth value lives elsewhere.
struct MouseStageKey {
    const char* key;
    // A pointer to member lets one loop read or write any field, so a key and its field are paired
    // in a single place.
    uint16_t MouseSystemStages::*field;
};
// The strings are the keys in the profile file, so changing one loses the value stored under the
// old spelling. The row count must match: a thirteenth row does not compile until 12 is raised,
// and a count above the rows leaves entries with a null key for the loops to use.
constexpr std::array<MouseStageKey, 12> kMouseSystemKeys{{
    {"DoubleClickTime", &MouseSystemStages::DoubleClickTime},
    {"MouseSpeed", &MouseSystemStages::MouseSpeed},
    {"Sleep", &MouseSystemStages::Sleep},
    {"Lod", &MouseSystemStages::Lod},
    {"Stabilization", &MouseSystemStages::Stabilization},
    {"LinearCalibration", &MouseSystemStages::LinearCalibration},
    {"RippleControl", &MouseSystemStages::RippleControl},
    {"MobileSynchronization", &MouseSystemStages::MobileSynchronization},
    {"QuicklySwitchDpi", &MouseSystemStages::QuicklySwitchDpi},
    {"FpsSwitch", &MouseSystemStages::FpsSwitch},
    {"MouseQuay", &MouseSystemStages::MouseQuay},
    {"XYOpen", &MouseSystemStages::XYOpen},
}};

struct KeyboardStageKey {
    const char* key;
    uint16_t KeyboardSystemStages::*field;
};
constexpr std::array<KeyboardStageKey, 11> kKeyboardSystemKeys{{
    {"Repeat", &KeyboardSystemStages::Repeat},
    {"RepeatDelay", &KeyboardSystemStages::RepeatDelay},
    {"Key6Flag", &KeyboardSystemStages::Key6Flag},
    {"PollingRate", &KeyboardSystemStages::PollingRate},
    {"WFlag", &KeyboardSystemStages::WFlag},
    {"WinFlag", &KeyboardSystemStages::WinFlag},
    {"KeyModeSwitsh", &KeyboardSystemStages::KeyModeSwitsh},
    {"RemoteHorizontalPositioning", &KeyboardSystemStages::RemoteHorizontalPositioning},
    {"RemoteVerticalPositioning", &KeyboardSystemStages::RemoteVerticalPositioning},
    {"RemoteUpwardDisplacement", &KeyboardSystemStages::RemoteUpwardDisplacement},
    {"RemoteDownwardDisplacement", &KeyboardSystemStages::RemoteDownwardDisplacement},
}};

struct HeadsetStageKey {
    const char* key;
    // Signed 32-bit, unlike the mouse and keyboard tables, so the -1 that marks no custom preset
    // survives a read.
    int32_t HeadsetSystemSetStages::*field;
};
constexpr std::array<HeadsetStageKey, 8> kHeadsetKeys{{
    {"MagicEnable", &HeadsetSystemSetStages::MagicEnable},
    {"MagicType", &HeadsetSystemSetStages::MagicType},
    {"EqType", &HeadsetSystemSetStages::EqType},
    {"CustomEqSeletIndex", &HeadsetSystemSetStages::CustomEqSeletIndex},
    {"MicInSelect", &HeadsetSystemSetStages::MicInSelect},
    {"MicInValue", &HeadsetSystemSetStages::MicInValue},
    {"MicMoniterSelect", &HeadsetSystemSetStages::MicMoniterSelect},
    {"MicMoniterValue", &HeadsetSystemSetStages::MicMoniterValue},
}};

Json::Value ZeroColor() {
    Json::Value c(Json::objectValue);
    c["Red"] = 0;
    c["Green"] = 0;
    c["Blue"] = 0;
    c["Alpha"] = 0;
    return c;
}

// A band is stored as an object with a "value" member, not as a bare number; ReadBands looks for
// that member.
Json::Value BandValue(int value) {
    Json::Value v(Json::objectValue);
    v["value"] = value;
    return v;
}

// Ten band values of section[row]; a missing section or row is written back as zeros.
std::vector<int32_t> ReadBands(Json::Value& document, const char* section, int row) {
    std::vector<int32_t> values(EQ_BAND_COUNT, 0);
    Json::Value* rows = TouchMember(&document, section);
    Json::Value* bands = ExistingElement(rows, static_cast<Json::ArrayIndex>(row));
    // A row that exists but is not an array counts as missing, and its content is replaced below.
    if (!bands || !bands->isArray()) {
        Json::Value& fresh = ElementAt(ArrayMember(document, section), static_cast<Json::ArrayIndex>(row));
        fresh = Json::Value(Json::arrayValue);
        for (int i = 0; i < EQ_BAND_COUNT; ++i) fresh[i] = BandValue(0);
        return values;
    }
    // Exactly ten bands are read; further elements of a longer row are ignored and stay in the
    // document.
    for (int i = 0; i < EQ_BAND_COUNT; ++i) {
        values[static_cast<size_t>(i)] = JsonInt(JsonElement(*bands, static_cast<Json::ArrayIndex>(i)), "value");
    }
    return values;
}

// Overwrites bands from the first one up and never more than ten. With three values, bands 0 to 2
// change and 3 to 9 keep what they held.
void WriteBands(Json::Value& document, const char* section, int row, const std::vector<int32_t>& values) {
    Json::Value& bands = ElementAt(ArrayMember(document, section), static_cast<Json::ArrayIndex>(row));
    for (size_t i = 0; i < values.size() && i < EQ_BAND_COUNT; ++i) {
        AsObject(ElementAt(bands, static_cast<Json::ArrayIndex>(i)))["value"] = values[i];
    }
}

}  // namespace

// ---- mouse ----

std::vector<DpiStage> CMouseProfiledata::ReadDpiStages() {
    Json::Value* dpi = TouchMember(ReadableDocument(), "DPIStages");
    if (dpi && !dpi->isNull()) {
        // The section's own "StageActive" is the number of the selected stage; the key of the same
        // name inside a list element is that stage's enabled flag. GetActiveDpiStage reflects the
        // document only after this read has run.
        activeDpiStage_ = JsonIntOf(TouchMember(dpi, "StageActive"));
        Json::Value* list = TouchMember(dpi, "StageDPIs");
        if (list && list->isArray()) {
            // Stages are read, never added to: a list of many stages must not grow on reading.
            for (Json::ArrayIndex i = 0; i < list->size(); ++i) {
                const Json::Value& e = (*list)[i];
                const DpiStage stage{static_cast<uint8_t>(JsonInt(e, "StageActive")),
                                     static_cast<uint8_t>(JsonInt(e, "StageXY")),
                                     static_cast<uint16_t>(JsonInt(e, "StageDPIX")),
                                     static_cast<uint16_t>(JsonInt(e, "StageDPIY")),
                                     static_cast<uint8_t>(JsonInt(e, "StageColorR")),
                                     static_cast<uint8_t>(JsonInt(e, "StageColorG")),
                                     static_cast<uint8_t>(JsonInt(e, "StageColorB"))};
                // With five stages held, a file list of three replaces 0 to 2 and keeps 3 and 4,
                // and a list of seven replaces all five and appends two. Because i rises by one,
                // an appended stage lands at index i.
                if (i < dpiStages_.size()) {
                    dpiStages_[i] = stage;
                } else {
                    dpiStages_.push_back(stage);
                }
            }
        }
    }
    return dpiStages_;
}

void CMouseProfiledata::WriteDpiStages(const std::vector<DpiStage>& stages) {
    dpiStages_ = stages;
    // Creates the section and list when needed, then updates elements by position. Elements past
    // the last stage given are not touched.
    Json::Value& list = ArrayMember(ObjectMember(Document(), "DPIStages"), "StageDPIs");
    for (size_t i = 0; i < stages.size(); ++i) {
        Json::Value& e = AsObject(list[static_cast<Json::ArrayIndex>(i)]);
        e["StageActive"] = stages[i].enabled;
        e["StageXY"] = stages[i].separateXY;
        e["StageDPIX"] = stages[i].dpiX;
        e["StageDPIY"] = stages[i].dpiY;
        e["StageColorR"] = stages[i].red;
        e["StageColorG"] = stages[i].green;
        e["StageColorB"] = stages[i].blue;
    }
}

void CMouseProfiledata::SetActiveDpiStage(int stage) {
    activeDpiStage_ = stage;
    ObjectMember(Document(), "DPIStages")["StageActive"] = stage;
}

MouseSystemStages CMouseProfiledata::ReadSystemStages() {
    // Start from zeros so that values from an earlier read cannot show through when the section is
    // absent.
    systemStages_ = MouseSystemStages{};
    Json::Value* system = TouchMember(ReadableDocument(), "SystemStages");
    if (system && !system->isNull()) {
        for (const auto& k : kMouseSystemKeys) systemStages_.*k.field = U16Of(TouchMember(system, k.key));
        // Looked up only when "SystemStages" is present; without that section the polling-rate
        // stage stays 0 too.
        Json::Value* report = TouchMember(ReadableDocument(), "ReportStages");
        if (report && !report->isNull()) systemStages_.ReportStageActive = U16Of(TouchMember(report, "StageActive"));
    }
    return systemStages_;
}

void CMouseProfiledata::WriteSystemStages(const MouseSystemStages& stages) {
    systemStages_ = stages;
    Json::Value& system = ObjectMember(Document(), "SystemStages");
    for (const auto& k : kMouseSystemKeys) system[k.key] = stages.*k.field;
    // The one field outside the table, since it belongs to another section.
    ObjectMember(Document(), "ReportStages")["StageActive"] = stages.ReportStageActive;
}

// ---- keyboard ----

KeyboardSystemStages CKeyboardProfiledata::ReadSystemStages() {
    systemStages_ = KeyboardSystemStages{};
    Json::Value* system = TouchMember(ReadableDocument(), "SystemStages");
    if (system && !system->isNull()) {
        for (const auto& k : kKeyboardSystemKeys) systemStages_.*k.field = U16Of(TouchMember(system, k.key));
    }
    return systemStages_;
}

void CKeyboardProfiledata::WriteSystemStages(const KeyboardSystemStages& stages) {
    systemStages_ = stages;
    Json::Value& system = ObjectMember(Document(), "SystemStages");
    for (const auto& k : kKeyboardSystemKeys) system[k.key] = stages.*k.field;
}

std::vector<LedColor> CKeyboardProfiledata::ReadKeyColors(int group, int count) {
    // The result has count entries whatever the document holds, all zero until a stored colour is
    // found; a negative count gives an empty list.
    keyColors_.assign(static_cast<size_t>(count > 0 ? count : 0), LedColor{});
    // A group number from a file must not grow the document without bound.
    if (!IsProfileIndex(group) || count <= 0) return keyColors_;

    // Uses Document() and not ReadableDocument(), because this read may have to create the
    // sections and the row.
    Json::Value& groups = ArrayMember(ObjectMember(Document(), "CustomLightMode"), "LightColorInfo");
    Json::Value& colors = ElementAt(groups, static_cast<Json::ArrayIndex>(group));
    if (!colors.isArray()) {
        colors = Json::Value(Json::arrayValue);
        for (int i = 0; i < count; ++i) colors[i] = ZeroColor();
        return keyColors_;
    }
    for (int i = 0; i < count; ++i) {
        // Indexing past the end of a JSON array adds a null element, which the next test turns
        // into a zero colour. A row of 80 read with a count of 104 thus grows by 24 colours.
        Json::Value& c = colors[i];
        if (c.isNull()) {
            c = ZeroColor();
            continue;
        }
        LedColor& out = keyColors_[static_cast<size_t>(i)];
        out.red = static_cast<uint8_t>(JsonInt(c, "Red"));
        out.green = static_cast<uint8_t>(JsonInt(c, "Green"));
        out.blue = static_cast<uint8_t>(JsonInt(c, "Blue"));
        out.alpha = static_cast<uint8_t>(JsonInt(c, "Alpha"));
    }
    return keyColors_;
}

void CKeyboardProfiledata::WriteKeyColors(const std::vector<LedColor>& colors, int group) {
    // The cache takes the colours even when the group is out of range and the document is left
    // alone.
    keyColors_ = colors;
    if (!IsProfileIndex(group)) return;
    Json::Value& groups = ArrayMember(ObjectMember(Document(), "CustomLightMode"), "LightColorInfo");
    Json::Value& row = ElementAt(groups, static_cast<Json::ArrayIndex>(group));
    for (size_t i = 0; i < colors.size(); ++i) {
        Json::Value& c = AsObject(ElementAt(row, static_cast<Json::ArrayIndex>(i)));
        c["Red"] = colors[i].red;
        c["Green"] = colors[i].green;
        c["Blue"] = colors[i].blue;
        c["Alpha"] = colors[i].alpha;
    }
}

int CKeyboardProfiledata::ReadCustomLightGroup() {
    const int group = JsonIntOf(TouchMember(TouchMember(ReadableDocument(), "CustomLightMode"), "CustomLightModeGroupIndex"));
    // Any group outside 0 to 63 is reported as 0, so callers can index with the result; the number
    // in the document is not corrected.
    customLightGroup_ = IsProfileIndex(group) ? group : 0;
    return customLightGroup_;
}

void CKeyboardProfiledata::WriteCustomLightGroup(int group) {
    customLightGroup_ = group;
    ObjectMember(Document(), "CustomLightMode")["CustomLightModeGroupIndex"] = group;
}

// ---- headset ----

int EqRowOf(int eqType) {
    // Must come before the range test, which would otherwise turn the custom type 13 into row 1.
    if (eqType == EQ_TYPE_CUSTOM) return -1;
    // Types 1 to 12 are their own row numbers, so row 0 is never chosen; others, such as 0 or 14,
    // fall back to row 1.
    return eqType >= 1 && eqType <= 12 ? eqType : 1;
}

HeadsetSystemSetStages CHs6533Profiledata::ReadSystemSetStages() {
    systemSetStages_ = HeadsetSystemSetStages{};
    Json::Value* stages = TouchMember(ReadableDocument(), "SystemSetStages");
    if (stages && !stages->isNull()) {
        for (const auto& k : kHeadsetKeys) systemSetStages_.*k.field = JsonIntOf(TouchMember(stages, k.key));
    }
    return systemSetStages_;
}

void CHs6533Profiledata::WriteSystemSetStages(const HeadsetSystemSetStages& stages) {
    systemSetStages_ = stages;
    Json::Value& object = ObjectMember(Document(), "SystemSetStages");
    for (const auto& k : kHeadsetKeys) object[k.key] = stages.*k.field;
}

std::vector<int32_t> CHs6533Profiledata::ReadEqValues(int eqType) {
    const int row = EqRowOf(eqType);
    if (row < 0) return {};
    return ReadBands(Document(), "EQHzValueInfo", row);
}

void CHs6533Profiledata::WriteEqValues(int eqType, const std::vector<int32_t>& values) {
    const int row = EqRowOf(eqType);
    // The custom preset has no row here, so the call does nothing for it; its values go through
    // WriteCustomEqValues.
    if (row >= 0) WriteBands(Document(), "EQHzValueInfo", row, values);
}

std::vector<std::wstring> CHs6533Profiledata::ReadCustomEqNames() {
    std::vector<std::wstring> names;
    Json::Value* list = TouchMember(ReadableDocument(), "CustomEQNameInfo");
    if (!list || !list->isArray()) return names;
    for (Json::ArrayIndex i = 0; i < list->size(); ++i) {
        // One name per element, in order, so a name's position is also the index of its row in
        // "CustomEQHzValueInfo".
        names.push_back(tolv::Utf8ToWide(JsonString((*list)[i], "Name")));
    }
    return names;
}

void CHs6533Profiledata::WriteCustomEqNames(const std::vector<std::wstring>& names) {
    Json::Value list;  // an empty list leaves the key null
    for (const auto& name : names) {
        Json::Value entry(Json::objectValue);
        entry["Name"] = tolv::WideToUtf8(name);
        list.append(entry);
    }
    // Replaces the whole name list but leaves the band rows alone, so the new order must still
    // match them.
    AsObject(Document())["CustomEQNameInfo"] = list;
}

std::vector<int32_t> CHs6533Profiledata::ReadCustomEqValues(int index) {
    // -1 means no custom preset is selected; indexes from files are bounded.
    if (!IsProfileIndex(index)) return std::vector<int32_t>(EQ_BAND_COUNT, 0);
    return ReadBands(Document(), "CustomEQHzValueInfo", index);
}

void CHs6533Profiledata::WriteCustomEqValues(int index, const std::vector<int32_t>& values) {
    if (IsProfileIndex(index)) WriteBands(Document(), "CustomEQHzValueInfo", index, values);
}

void CHs6533Profiledata::RemoveCustomEq(int index) {
    if (index < 0) return;
    // Names and bands are tied only by position, so both lists must lose the same index.
    for (const char* section : {"CustomEQNameInfo", "CustomEQHzValueInfo"}) {
        Json::Value* list = TouchMember(&Document(), section);
        // Each list is tested separately because they can differ in length: with three names and
        // one band row, removing index 2 drops just the name.
        if (!list || !list->isArray() || Json::ArrayIndex(index) >= list->size()) continue;
        Json::Value removed;
        // Later elements shift down by one, so removing index 1 moves the preset at 2 to 1. The
        // removed value is not used.
        list->removeIndex(Json::ArrayIndex(index), &removed);
    }
}
