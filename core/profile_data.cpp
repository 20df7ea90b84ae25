/*
 * Loads one device's element of a profile file, turns its sections into typed records and puts
 * edits back. LoadDeviceProfile fills document_, the Read methods decode from the readable
 * document and cache what they find, the Write methods change the document in memory, and only a
 * save reaches the disk. A second profile runs through otherDocument_ in the same way. The device
 * index and the paths must be set before loading or saving, since both rely on them. Custom light
 * steps also need LoadLightConfig and a current lightInfo_.
 */
#include "core/profile_data.h"

#include "core/diagnostics.h"
#include "core/json_edit.h"
#include "core/json_value.h"
#include "platform/base/text.h"

namespace {

// Any non-zero number gives 1. JsonByteOf would turn 256 into 0, because it keeps only the low 8
// bits.
uint8_t FlagOf(const Json::Value* v) { return v && JsonBool(*v) ? 1 : 0; }

// "Device"[index] of a profile file when it is a device object; null for any other shape.
Json::Value DeviceElement(const Json::Value& file, int index) {
    // The index is checked before the cast, since a negative one would turn into a huge unsigned
    // index.
    if (!IsProfileIndex(index)) return Json::Value();
    const Json::Value& element = JsonElement(JsonMember(file, "Device"), static_cast<Json::ArrayIndex>(index));
    return element.isObject() ? element : Json::Value();
}

// The same element moved out of the file, which is then used no further.
Json::Value TakeDeviceElement(Json::Value& file, int index) {
    // The check uses the const lookups, which add nothing. When null is returned the file is
    // therefore unchanged, and LoadInto can still rebuild it and write it back.
    if (!IsProfileIndex(index) || !JsonElement(JsonMember(file, "Device"), static_cast<Json::ArrayIndex>(index)).isObject()) {
        return Json::Value();
    }
    Json::Value element;
    // Swapping leaves null in the file's slot and avoids a deep copy of the element.
    element.swap(file["Device"][static_cast<Json::ArrayIndex>(index)]);
    return element;
}

// What a reader makes of a value: numbers and booleans read alike (a boolean as 0 or 1).
enum class Kind { Null, Number, Text, List, Object };
// Whatever is left at the end is a signed, unsigned or real number or a boolean, so true in the
// file matches 1 in the default.
Kind KindOf(const Json::Value& v) {
    if (v.isNull()) return Kind::Null;
    if (v.isString()) return Kind::Text;
    if (v.isArray()) return Kind::List;
    if (v.isObject()) return Kind::Object;
    return Kind::Number;
}
const char* KindName(Kind k) {
    switch (k) {
        case Kind::Null: return "null";
        case Kind::Number: return "a number";
        case Kind::Text: return "a text";
        case Kind::List: return "an array";
        case Kind::Object: return "an object";
    }
    return "";
}

// Members of the user's device element whose kind is not the kind the default profile
// holds under the same name would read as zeros: they take the default's value instead.
// Null and absent members stay (they read as 0 by the profile's own rule); members the
// default does not have are not judged. Each repair is described in repaired.
void RepairKinds(Json::Value& user, const Json::Value& def, const std::string& where, std::vector<std::string>& repaired);

// Compares one value with the default's and recurses into objects and arrays of matching kind. If
// "Red" holds "12" where the default holds 255, the text is replaced by 255, and the report reads
// "Device"[0]/"LightInfo"/"Red" is a text where the default profile has a number.
void RepairOne(Json::Value& user, const Json::Value& def, const std::string& where, std::vector<std::string>& repaired) {
    const Kind u = KindOf(user);
    const Kind d = KindOf(def);
    if (u == Kind::Null || d == Kind::Null) return;
    if (u != d) {
        repaired.push_back(where + " is " + KindName(u) + " where the default profile has " + KindName(d));
        // The whole value is replaced, with everything below it, so there is nothing left to
        // descend into.
        user = def;
    } else if (d == Kind::Object) {
        RepairKinds(user, def, where, repaired);
    } else if (d == Kind::List) {
        // Only positions present in both arrays are compared. Extra user elements stay, and a
        // shorter list is not filled up from the default.
        for (Json::ArrayIndex i = 0; i < user.size() && i < def.size(); ++i) {
            RepairOne(user[i], def[i], where + "[" + std::to_string(i) + "]", repaired);
        }
    }
}

void RepairKinds(Json::Value& user, const Json::Value& def, const std::string& where, std::vector<std::string>& repaired) {
    // Walks the default's names, not the user's, which is why members unknown to the default are
    // left alone.
    for (auto it = def.begin(); it != def.end(); ++it) {
        const char* end = nullptr;
        const char* name = it.memberName(&end);
        // Only members already there are judged; none is added.
        Json::Value* member = user.isObject() ? const_cast<Json::Value*>(user.find(name, end)) : nullptr;
        if (!member) continue;
        RepairOne(*member, *it, where + "/\"" + std::string(name, end) + "\"", repaired);
    }
}

// A profile file is an object whose "Device" (when present) is an array.
bool IsProfileShape(const Json::Value& file) {
    // isMember is asked first so that a profile without "Device" passes. A null document, as a
    // missing file gives, does not pass.
    return file.isObject() && (!file.isMember("Device") || file["Device"].isArray());
}

// Sets "Device"[index], rebuilding a file of the wrong shape but keeping its other keys.
void PutDeviceElement(Json::Value& file, int index, const Json::Value& value) {
    // The array grows as needed: index 2 in an empty list leaves elements 0 and 1 reading as null.
    ElementAt(ArrayMember(file, "Device"), static_cast<Json::ArrayIndex>(index)) = value;
}

// A missing or wrong-shaped list gives no entries. The position in the list becomes the key's id,
// so the order of the elements carries meaning.
std::vector<KeyEntry> ReadKeys(Json::Value* document, const char* key) {
    std::vector<KeyEntry> entries;
    Json::Value* list = TouchMember(document, key);
    if (!list || !list->isArray()) return entries;
    entries.reserve(list->size());
    // Elements are read, never added to: a list of many elements must not grow on reading.
    for (Json::ArrayIndex i = 0; i < list->size(); ++i) {
        // The const reference selects lookups that do not insert, so an element without
        // "Assignment" stays as it is and decodes from 0.
        const Json::Value& element = (*list)[i];
        const auto id = static_cast<uint16_t>(i);
        entries.push_back({DecodeAssignment(JsonInt(element, "Assignment"), id),
                           DecodeAssignment(JsonInt(element, "DefaultAssignment"), id)});
    }
    return entries;
}

// Sets only "Assignment", leaving "DefaultAssignment" and other members of an element as they
// were. With 8 entries for a list of 10, the last two elements are untouched.
void WriteKeys(Json::Value& document, const char* key, const std::vector<KeyEntry>& entries) {
    Json::Value& list = ArrayMember(document, key);
    for (size_t i = 0; i < entries.size(); ++i) {
        AsObject(list[static_cast<Json::ArrayIndex>(i)])["Assignment"] = EncodeAssignment(entries[i].current);
    }
}

}  // namespace

// Packs three parts into one integer: type 1, param1 2 and param2 3 give 65536 + 512 + 3 = 66051.
// The id is not stored, as the list position supplies it again on reading.
int EncodeAssignment(const KeyFunction& f) { return f.type * 65536 + f.param1 * 256 + f.param2; }

KeyFunction DecodeAssignment(int value, uint16_t id) {
    // Shifting the unsigned form keeps negative input well defined: -1 decodes to 255, 255, 255.
    // Bits above the low 24 are dropped, and 66051 splits back into 1, 2 and 3.
    const auto bits = static_cast<uint32_t>(value);
    return KeyFunction{id, static_cast<uint8_t>(bits >> 16), static_cast<uint8_t>(bits >> 8),
                       static_cast<uint8_t>(bits), 0};
}

// Refuses path separators, a colon and two dots in a row, even inside a name such as "a..b". The
// explicit length 4 keeps the final zero byte in the searched set; without it the view would end
// before that byte.
bool IsSafeSequenceName(const std::string& name) {
    // A zero byte would cut the name short and open some other file.
    return name.find_first_of(std::string_view("/\\:\0", 4)) == std::string::npos &&
           name.find("..") == std::string::npos;
}

void CBasicProfiledata::SetProfilePath(const std::wstring& path) {
    // An empty path is ignored and the previous one stays in force.
    if (!path.empty()) profilePath_ = path;
}

void CBasicProfiledata::SetDefaultProfilePath(const std::wstring& path) {
    if (!path.empty()) defaultProfilePath_ = path;
}

// Fills target from the file, or from the default profile when the file has no object for this
// device. The result is a copy, so changes a caller makes to it do not reach target.
Json::Value CBasicProfiledata::LoadInto(Json::Value& target, const std::wstring& path) {
    Json::Value file = store_.ReadJsonFile(path);
    // file may be short of its element after this, so it is written back below only when nothing
    // was taken.
    target = TakeDeviceElement(file, deviceIndex_);
    const Json::Value defaults = DeviceElement(store_.ReadJsonFile(defaultProfilePath_), deviceIndex_);
    if (target.isNull()) {
        target = defaults;
        if (IsProfileIndex(deviceIndex_)) {
            // A file that is not a profile is rebuilt, but only once what it held is kept aside.
            if (IsProfileShape(file) || store_.KeepDamagedCopy(path)) {
                // The other devices' elements and the other keys of a well-formed file are kept;
                // only this slot is filled.
                PutDeviceElement(file, deviceIndex_, target);
                // The outcome of the write does not change the result: the defaults are in target
                // either way.
                store_.WriteJsonFile(path, file);
            }
        }
        return target;
    }
    std::vector<std::string> repaired;
    // The repair happens in memory first. If no copy of the damaged file can be kept, the file
    // stays as it is, and the repaired values last only as long as target does.
    RepairOne(target, defaults, "\"Device\"[" + std::to_string(deviceIndex_) + "]", repaired);
    if (!repaired.empty()) {
        const std::string file8 = tolv::WideToUtf8(path);
        for (const auto& r : repaired) WriteLog("profile " + file8 + ": " + r + "; the default's value is used");
        // The user's own text is kept aside before the repaired element replaces it.
        if (store_.KeepDamagedCopy(path)) SaveElement(target, path);
    }
    return target;
}

// The path is not remembered. SaveDeviceProfile writes to profilePath_, so SetProfilePath must
// name the same file if edits are to go back where they came from.
Json::Value CBasicProfiledata::LoadDeviceProfile(const std::wstring& path) { return LoadInto(document_, path); }

Json::Value CBasicProfiledata::LoadOtherProfile(const std::wstring& path) { return LoadInto(otherDocument_, path); }

// Reads the file afresh and replaces just this device's element, so the rest is written as it now
// stands on disk. A missing file is built new; one of the wrong shape is rebuilt only after a copy
// was kept.
bool CBasicProfiledata::SaveElement(Json::Value& element, const std::wstring& path) {
    if (!IsProfileIndex(deviceIndex_)) return false;
    Json::Value file = store_.ReadJsonFile(path);
    if (!IsProfileShape(file) && !store_.KeepDamagedCopy(path)) return false;
    // The element is lent to the file for the write: a large document is never held twice.
    Json::Value& slot = ElementAt(ArrayMember(file, "Device"), static_cast<Json::ArrayIndex>(deviceIndex_));
    // The old element is freed before the new one is swapped in. During the write the caller's
    // element is therefore null.
    slot = Json::Value();
    slot.swap(element);
    const bool written = store_.WriteJsonFileChecked(path, file);
    // Must run whether or not the write succeeded; otherwise the caller's document, such as
    // document_, would stay empty.
    slot.swap(element);
    return written;
}

bool CBasicProfiledata::SaveProfileValue(const Json::Value& value, const std::wstring& path) {
    // SaveElement borrows its argument by swapping, which a const value does not allow, hence the
    // copy.
    Json::Value copy = value;
    return SaveElement(copy, path);
}

bool CBasicProfiledata::SaveDeviceProfile() { return SaveElement(document_, profilePath_); }

bool CBasicProfiledata::SaveOtherProfile(const std::wstring& path) { return SaveElement(otherDocument_, path); }

bool CBasicProfiledata::WriteDocument(const Json::Value& value, const std::wstring& path) {
    // Replaces the whole file with value, whereas SaveElement merges one element into it.
    return store_.WriteJsonFileChecked(path, value);
}

LightInfo CBasicProfiledata::ReadLightInfo() {
    // Reset first, so a document without the section gives the default record and not values left
    // from an earlier read.
    lightInfo_ = LightInfo{};
    Json::Value* light = TouchMember(ReadableDocument(), "LightInfo");
    if (light && !light->isNull()) {
        // JsonByteOf keeps the low 8 bits and does not clamp to 255: 300 becomes 44. If the
        // section is not an object, each lookup gives null and each field 0.
        lightInfo_.mode = JsonByteOf(TouchMember(light, "SelectItem"));
        lightInfo_.brightness = JsonByteOf(TouchMember(light, "Light"));
        lightInfo_.speed = JsonByteOf(TouchMember(light, "Speed"));
        lightInfo_.direction = JsonByteOf(TouchMember(light, "Fx"));
        lightInfo_.multiColor = FlagOf(TouchMember(light, "MultiColor"));
        lightInfo_.red = JsonByteOf(TouchMember(light, "Red"));
        lightInfo_.green = JsonByteOf(TouchMember(light, "Green"));
        lightInfo_.blue = JsonByteOf(TouchMember(light, "Blue"));
        lightInfo_.qrlxMode = JsonByteOf(TouchMember(light, "QRLXLedMode"));
        lightInfo_.customGroup = JsonByteOf(TouchMember(light, "CustomGroup"));
        lightInfo_.oldMode = JsonByteOf(TouchMember(light, "OldLedmode"));
    }
    return lightInfo_;
}

void CBasicProfiledata::WriteLightInfo(uint32_t word0, uint32_t word1, uint32_t word2, uint32_t word3) {
    lightInfo_ = LightInfo::FromWords(word0, word1, word2, word3);
    // Built from scratch, so a member of the old section that is not among those set below is gone
    // after this.
    Json::Value light(Json::objectValue);
    light["SelectItem"] = lightInfo_.mode;
    light["Light"] = lightInfo_.brightness;
    light["Speed"] = lightInfo_.speed;
    light["Fx"] = lightInfo_.direction;
    light["MultiColor"] = lightInfo_.multiColor;
    light["Red"] = lightInfo_.red;
    light["Green"] = lightInfo_.green;
    light["Blue"] = lightInfo_.blue;
    light["QRLXLedMode"] = lightInfo_.qrlxMode;
    light["CustomGroup"] = lightInfo_.customGroup;
    light["OldLedmode"] = lightInfo_.oldMode;
    // Changes only the document in memory; SaveDeviceProfile is what stores it.
    AsObject(document_)["LightInfo"] = light;
}

AudioLightInfo CBasicProfiledata::ReadAudioLightInfo() {
    audioLightInfo_ = AudioLightInfo{};
    Json::Value* audio = TouchMember(ReadableDocument(), "AudioLightInfo");
    if (audio && !audio->isNull()) {
        audioLightInfo_.audioMode = JsonByteOf(TouchMember(audio, "AudioMode"));
        audioLightInfo_.bkRed = JsonByteOf(TouchMember(audio, "BkColorR"));
        audioLightInfo_.bkGreen = JsonByteOf(TouchMember(audio, "BkColorG"));
        audioLightInfo_.bkBlue = JsonByteOf(TouchMember(audio, "BkColorB"));
        audioLightInfo_.fgRed = JsonByteOf(TouchMember(audio, "FgColorR"));
        audioLightInfo_.fgGreen = JsonByteOf(TouchMember(audio, "FgColorG"));
        audioLightInfo_.fgBlue = JsonByteOf(TouchMember(audio, "FgColorB"));
        // The two flags are reduced to 0 or 1, while the mode and colours keep their low 8 bits.
        audioLightInfo_.sevenColor = FlagOf(TouchMember(audio, "7ColorFlags"));
        audioLightInfo_.colorType = FlagOf(TouchMember(audio, "ColorTypeFlags"));
    }
    return audioLightInfo_;
}

void CBasicProfiledata::WriteAudioLightInfo(uint32_t word0, uint32_t word1, uint8_t colorType) {
    // The colour type does not fit the two words' unpacking alone and is passed on as its own
    // argument.
    audioLightInfo_ = AudioLightInfo::FromWords(word0, word1, colorType);
    Json::Value audio(Json::objectValue);
    audio["AudioMode"] = audioLightInfo_.audioMode;
    audio["BkColorR"] = audioLightInfo_.bkRed;
    audio["BkColorG"] = audioLightInfo_.bkGreen;
    audio["BkColorB"] = audioLightInfo_.bkBlue;
    audio["FgColorR"] = audioLightInfo_.fgRed;
    audio["FgColorG"] = audioLightInfo_.fgGreen;
    audio["FgColorB"] = audioLightInfo_.fgBlue;
    audio["7ColorFlags"] = audioLightInfo_.sevenColor;
    audio["ColorTypeFlags"] = audioLightInfo_.colorType;
    AsObject(document_)["AudioLightInfo"] = audio;
}

std::vector<LightListEntry> CBasicProfiledata::ReadLightList() {
    lightList_.clear();
    Json::Value* list = TouchMember(ReadableDocument(), "LightList");
    if (list && list->isArray()) {
        // One record per element must exist before ParseLedRecords is given the vector.
        lightList_.resize(list->size());
        ParseLedRecords(*list, lightList_);
    }
    return lightList_;
}

Json::Value CBasicProfiledata::LoadLightConfig(const std::wstring& path) {
    // A failed read leaves null here, and ReadCustomLightSteps then returns an empty list.
    lightConfig_ = store_.ReadJsonFile(path);
    return lightConfig_;
}

// Follows the light configuration to a second file: "LightInfo", then the device index, then the
// current mode, then "Guid", whose text names a ".light" file. lightInfo_.mode must be up to date,
// so ReadLightInfo or WriteLightInfo comes first. A break anywhere in the chain gives an empty
// list.
std::vector<LedEffectStep> CBasicProfiledata::ReadCustomLightSteps() {
    effectSteps_.clear();
    if (lightConfig_.isNull() || !IsProfileIndex(deviceIndex_)) return effectSteps_;
    const Json::Value& modes =
        JsonElement(JsonMember(lightConfig_, "LightInfo"), static_cast<Json::ArrayIndex>(deviceIndex_));
    // A Guid of digits may come as a JSON number; its text is the name all the same.
    const Json::Value& guidValue = JsonMember(JsonElement(modes, lightInfo_.mode), "Guid");
    // The number 12 leads to "12.light"; booleans and other kinds count as no name.
    const std::string guid = guidValue.isString() || (guidValue.isNumeric() && !guidValue.isBool())
                                 ? JsonScalarText(guidValue)
                                 : std::string();
    // The name comes from a data file: it may name a file beside the program's current
    // folder and nothing else.
    if (guid.empty() || !IsSafeSequenceName(guid)) return effectSteps_;

    const Json::Value sequence = store_.ReadJsonFile(tolv::Utf8ToWide(guid + ".light"));
    const Json::Value& list = JsonMember(sequence, "LEDEffectList");
    if (!list.isArray()) return effectSteps_;
    // Sized once before the loop, so the reference taken to each step stays valid.
    effectSteps_.resize(list.size());
    for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
        const Json::Value& e = list[i];
        LedEffectStep& step = effectSteps_[i];
        step.light.mode = static_cast<uint8_t>(JsonInt(e, "LEDREGMode"));
        step.light.brightness = static_cast<uint8_t>(JsonInt(e, "LEDBrightness"));
        step.light.speed = static_cast<uint8_t>(JsonInt(e, "LEDSpeed"));
        step.light.direction = static_cast<uint8_t>(JsonInt(e, "LEDDirection"));
        // Kept as a byte here, so 2 stays 2, whereas ReadLightInfo reduces its member to 0 or 1.
        step.light.multiColor = static_cast<uint8_t>(JsonInt(e, "LEDMultiColor"));
        step.light.red = static_cast<uint8_t>(JsonInt(e, "red"));
        step.light.green = static_cast<uint8_t>(JsonInt(e, "green"));
        step.light.blue = static_cast<uint8_t>(JsonInt(e, "blue"));
        step.time = JsonInt(e, "Time");
        // The key must stay spelled as it is, since a different spelling would not match the
        // files' member and would read 0.
        step.cycle = JsonInt(e, "Cyle");
    }
    return effectSteps_;
}

std::vector<KeyEntry> CBasicProfiledata::ReadKeyList() {
    keyList_ = ReadKeys(ReadableDocument(), "KeyList");
    return keyList_;
}

std::vector<KeyEntry> CBasicProfiledata::ReadRemoteKeyList() {
    remoteKeyList_ = ReadKeys(ReadableDocument(), "RemoteKeyList");
    return remoteKeyList_;
}

std::vector<KeyEntry> CBasicProfiledata::ReadOtherKeyList() {
    // A null other document is passed as no document, which gives an empty list and leaves
    // otherDocument_ null.
    otherKeyList_ = ReadKeys(otherDocument_.isNull() ? nullptr : &otherDocument_, "KeyList");
    return otherKeyList_;
}

std::vector<KeyEntry> CBasicProfiledata::ReadOtherRemoteKeyList() {
    // Decoded afresh on each call; unlike the other three lists, no copy is kept in a member.
    return ReadKeys(otherDocument_.isNull() ? nullptr : &otherDocument_, "RemoteKeyList");
}

void CBasicProfiledata::WriteKeyList(const std::vector<KeyEntry>& entries) {
    // The cached list takes the entries as given, while the document keeps any elements beyond
    // them, so a later ReadKeyList can return more entries than were written.
    keyList_ = entries;
    WriteKeys(document_, "KeyList", entries);
}

void CBasicProfiledata::WriteRemoteKeyList(const std::vector<KeyEntry>& entries) {
    remoteKeyList_ = entries;
    WriteKeys(document_, "RemoteKeyList", entries);
}

void CBasicProfiledata::WriteOtherKeyList(const std::vector<KeyEntry>& entries) {
    otherKeyList_ = entries;
    // If no other profile was loaded, this turns the null otherDocument_ into an object holding
    // just the list.
    WriteKeys(otherDocument_, "KeyList", entries);
}

void CBasicProfiledata::WriteOtherRemoteKeyList(const std::vector<KeyEntry>& entries) {
    WriteKeys(otherDocument_, "RemoteKeyList", entries);
}
