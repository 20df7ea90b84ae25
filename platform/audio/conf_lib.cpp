// The stand-in audio-chip configuration library (see conf_lib.h): a shared library with the
// entry points of the vendor's, over a state file.
#include "platform/audio/conf_lib.h"

#include <json/json.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <string_view>

// Gives each entry point an unmangled C name and keeps it visible even if the library is built
// with hidden symbols, so it can be looked up by name at run time.
#define CONF_LIB_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr int kOk = 0;
constexpr int kFailed = 1;

std::mutex gMutex;
Json::Value gState;  // under gMutex; what the state file held at the last CreateDeviceList
bool gListed = false;

// The environment is read afresh on each call, so a changed variable takes effect at the next read
// or write.
std::string StatePath() {
    const char* path = std::getenv("TOLV_AUDIO_CHIP_STATE");
    return path ? path : "";
}

// Leaves into untouched on failure; a root that is no object counts as failure, since callers
// index it by name.
bool ReadState(Json::Value& into) {
    const std::string path = StatePath();
    // An empty path is a valid state without endpoints, so initialising and listing succeed,
    // whereas WriteState fails for it.
    if (path.empty()) {
        into = Json::Value(Json::objectValue);
        return true;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    Json::CharReaderBuilder builder;
    std::string errors;
    Json::Value root;
    if (!Json::parseFromStream(builder, in, &root, &errors) || !root.isObject()) return false;
    into = std::move(root);
    return true;
}

// Written whole to a file beside it, then renamed over it: a reader never sees half a file.
bool WriteState(const Json::Value& state) {
    const std::string path = StatePath();
    if (path.empty()) return false;
    const std::string temporary = path + ".writing";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        Json::StreamWriterBuilder builder;
        builder["indentation"] = " ";
        out << Json::writeString(builder, state);
        // Flushed and tested here so that a failed write, such as on a full disk, returns before
        // the rename and leaves the old file in place.
        if (!out.flush()) return false;
    }
    std::error_code error;
    std::filesystem::rename(temporary, path, error);
    return !error;
}

// Doubles as the check of the flow argument: callers treat null as a failure.
const char* FlowName(int flow) {
    if (flow == CONF_LIB_FLOW_PLAYBACK) return "playback";
    if (flow == CONF_LIB_FLOW_CAPTURE) return "capture";
    return nullptr;
}

// The endpoint must be an object, which callers check first, because JsonCpp does not allow a
// lookup by name on other kinds of value. A missing or non-integer word reads as 0, so an endpoint
// without an "id" is matched by id 0.
int Word(const Json::Value& endpoint, const char* name) {
    const Json::Value& v = endpoint[name];
    return v.isInt() ? v.asInt() : 0;
}

// The endpoint of the listing that the four words name, or null.
Json::Value* FindEndpoint(int32_t id, int32_t type) {
    // Only id and type are compared, and playback is searched first, so it wins when both lists
    // hold the same pair. The caller must hold gMutex for as long as it uses the pointer, which
    // points into gState.
    for (const char* flow : {"playback", "capture"}) {
        Json::Value& list = gState[flow];
        if (!list.isArray()) continue;
        for (Json::Value& endpoint : list) {
            if (endpoint.isObject() && Word(endpoint, "id") == id && Word(endpoint, "type") == type) return &endpoint;
        }
    }
    return nullptr;
}

// Keys that can be read but not set; PropertyControl consults this only when writing.
bool IsReadOnly(std::string_view key) {
    return key == "GetSupportFeature" || key.starts_with("GetMax") || key.starts_with("GetMin") ||
           key.starts_with("GetVol") || key.starts_with("GetAA");
}

bool IsScalar(std::string_view key) { return key == "VolumeScalarControl" || key == "AAVolumeScalarControl"; }

// The surround properties are one control told apart by its parameter's first word.
std::string StoredKey(std::string_view key, const void* second) {
    std::string stored(key);
    if (key == "VirtualSurroundEffectControl" && second) {
        int32_t selector = 0;
        std::memcpy(&selector, second, sizeof selector);
        stored += ":" + std::to_string(selector);
    }
    return stored;
}

// Reads exactly four bytes from first, as a float for the scalar keys and as an integer otherwise:
// 0.5f gives "0.5" and 7 gives "7". Copying with memcpy makes no demand on the caller's alignment.
std::string ValueText(std::string_view key, const void* first) {
    if (IsScalar(key)) {
        float value = 0;
        std::memcpy(&value, first, sizeof value);
        std::ostringstream out;
        out << value;
        return out.str();
    }
    int32_t value = 0;
    std::memcpy(&value, first, sizeof value);
    return std::to_string(value);
}

}  // namespace

CONF_LIB_EXPORT int ConfLibInit() {
    std::lock_guard lock(gMutex);
    Json::Value state;
    if (!ReadState(state)) return kFailed;
    // An integer "initResult" in the state file becomes the return value, so a file can make
    // initialising fail. The state read here is local; endpoints appear only after
    // CreateDeviceList.
    const Json::Value& result = state["initResult"];
    return result.isInt() ? result.asInt() : kOk;
}

// The listing is kept, so the device calls go on answering from it.
CONF_LIB_EXPORT int ConfLibUnInit() { return kOk; }

CONF_LIB_EXPORT int CreateDeviceList() {
    std::lock_guard lock(gMutex);
    Json::Value state;
    if (!ReadState(state)) {
        // A damaged state file: the chip shows no endpoints rather than half of them.
        gState = Json::Value(Json::objectValue);
        gListed = false;
        return kFailed;
    }
    gState = std::move(state);
    gListed = true;
    return kOk;
}

// Before a successful listing the count is 0 with kOk, whereas GetDeviceById fails outright.
CONF_LIB_EXPORT int GetDeviceCount(int flow, int* count) {
    std::lock_guard lock(gMutex);
    const char* name = FlowName(flow);
    if (!count || !name) return kFailed;
    const Json::Value& list = gState[name];
    *count = gListed && list.isArray() ? int(list.size()) : 0;
    return kOk;
}

CONF_LIB_EXPORT int GetDeviceById(int flow, int index, ConfLibDeviceInfo* info) {
    std::lock_guard lock(gMutex);
    const char* name = FlowName(flow);
    if (!info || !name || !gListed) return kFailed;
    const Json::Value& list = gState[name];
    // The negative test must come before the cast, which would turn -1 into a huge unsigned index.
    if (!list.isArray() || index < 0 || Json::ArrayIndex(index) >= list.size()) return kFailed;
    const Json::Value& endpoint = list[Json::ArrayIndex(index)];
    if (!endpoint.isObject()) return kFailed;
    *info = {Word(endpoint, "id"), Word(endpoint, "type"), Word(endpoint, "word"), Word(endpoint, "state")};
    return kOk;
}

// Works on the endpoints of the last CreateDeviceList. A set of 0 reads the property as text into
// first; any other value stores first's four bytes as text and writes the whole state out.
CONF_LIB_EXPORT int PropertyControl(int32_t id, int32_t type, int32_t /*word*/, int32_t /*state*/, const char* key,
                                    void* first, void* second, int set) {
    if (!key || !first) return kFailed;
    std::lock_guard lock(gMutex);
    Json::Value* endpoint = FindEndpoint(id, type);
    if (!endpoint) return kFailed;
    Json::Value& properties = (*endpoint)["properties"];
    if (!properties.isObject()) properties = Json::Value(Json::objectValue);
    const std::string stored = StoredKey(key, second);
    // The two directions use first differently: a read needs room for up to CONF_LIB_BUFFER_SIZE
    // bytes, a write only supplies one 32-bit word. Reading a property with no stored string fails
    // and leaves the buffer alone.
    if (set == 0) {
        const Json::Value& value = properties[stored];
        if (!value.isString()) return kFailed;
        const std::string& text = value.asString();
        // One byte is held back for the terminator, so longer text is cut, not refused.
        const size_t length = std::min<size_t>(text.size(), CONF_LIB_BUFFER_SIZE - 1);
        std::memcpy(first, text.data(), length);
        static_cast<char*>(first)[length] = '\0';
        return kOk;
    }
    if (IsReadOnly(key)) return kFailed;
    properties[stored] = ValueText(key, first);
    return WriteState(gState) ? kOk : kFailed;
}

// The callback is accepted but not stored, so it is never called.
CONF_LIB_EXPORT int RegisterCallbackFunction(void (*)(int, void*), void*) { return kOk; }
CONF_LIB_EXPORT int ShowAsioPanel() { return kFailed; }
CONF_LIB_EXPORT int PlayTestSound(int) { return kFailed; }
CONF_LIB_EXPORT int StopTestSound() { return kOk; }
CONF_LIB_EXPORT int CloseTestSound() { return kOk; }
