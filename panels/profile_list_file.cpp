/*
 * Keeps one list document and one JSON file per profile in agreement. Each list entry holds a name
 * and an identifier, and the identifier, once accepted as a time stamp, gives the file its name.
 * LoadOrCreate either makes a first profile or lets RepairProfileFiles match the folder to the
 * list. Append and Remove order their writes so that an interruption leaves only a stray file,
 * which that repair clears away. SetFolders must be called before any of this, because all paths
 * are built from its two strings.
 */
#include "panels/profile_list_file.h"

#include <filesystem>
#include <set>
#include <system_error>

#include "core/diagnostics.h"
#include "core/json_value.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"

namespace {

constexpr const char* kList = "profilelist";
constexpr const char* kSelect = "profileselect";
constexpr const char* kName = "profilename";
constexpr const char* kId = "profileUUID";
// RepairProfileFiles counts on this being five characters long and compares it with case, so a
// change here needs a change there.
constexpr const wchar_t* kProfileExtension = L".Json";
// Time stamps are unique per process; another process (or a file restored by the user) may
// still hold one, so a taken one is skipped, a bounded number of times.
constexpr int kIdAttempts = 1000;

Json::Value NewEntry(const std::wstring& name, const std::wstring& id) {
    Json::Value entry(Json::objectValue);
    entry[kName] = tolv::WideToUtf8(name);
    entry[kId] = tolv::WideToUtf8(id);
    entry["profileislink"] = 0;
    entry["profilelinkmame"] = "";
    return entry;
}

// An error other than "not found" counts as existing. In doubt a file is then neither replaced by
// the default profile nor has its identifier given out again.
bool Exists(const std::wstring& path) {
    std::error_code ec;
    return std::filesystem::exists(tolv::ToFsPath(path), ec) || ec;
}

// A file that is already gone is no error for std::filesystem::remove and is not logged.
void RemoveFile(const std::wstring& path) {
    std::error_code ec;
    std::filesystem::remove(tolv::ToFsPath(path), ec);
    if (ec) WriteLog("cannot remove the profile file " + tolv::WideToUtf8(path) + ": " + ec.message());
}

}  // namespace

int ProfileCount(const Json::Value& list) {
    const Json::Value& profiles = JsonMember(list, kList);
    return profiles.isArray() ? static_cast<int>(profiles.size()) : 0;
}

std::wstring ProfileNameAt(const Json::Value& list, int index) {
    // A negative index would turn into a huge unsigned one in the cast below.
    if (index < 0) return {};
    return tolv::Utf8ToWide(JsonString(JsonElement(JsonMember(list, kList), static_cast<Json::ArrayIndex>(index)), kName));
}

std::wstring ProfileIdAt(const Json::Value& list, int index) {
    if (index < 0) return {};
    return tolv::Utf8ToWide(JsonString(JsonElement(JsonMember(list, kList), static_cast<Json::ArrayIndex>(index)), kId));
}

int ProfileSelectOf(const Json::Value& list) { return JsonInt(list, kSelect); }

// The folder must end with its separator, since file names are appended to it directly.
void ProfileListFiles::SetFolders(const std::wstring& folder, const std::wstring& defaultProfile) {
    folder_ = folder;
    defaultProfile_ = defaultProfile;
}

std::wstring ProfileListFiles::ListPath() const { return folder_ + L"ProfileList.ini"; }

std::wstring ProfileListFiles::ProfilePath(std::wstring_view id) const {
    // The identifier may come straight from the list file, so it is tested before it becomes part
    // of a path. Callers have to check for the empty result.
    if (!IsTimeStampName(id)) return {};
    return folder_ + std::wstring(id) + kProfileExtension;
}

Json::Value ProfileListFiles::ReadList() { return store_.ReadJsonFile(ListPath()); }

bool ProfileListFiles::ReadListForChange(Json::Value& list) {
    list = ReadList();
    // An object without "profilelist" is usable and passes as it is; Append adds the array when it
    // needs one.
    const bool usable = list.isObject() && (!list.isMember(kList) || list[kList].isArray());
    if (usable) return true;
    if (!store_.KeepDamagedCopy(ListPath())) return false;
    // An object whose "profilelist" has the wrong type keeps its other keys and loses only that
    // member. The file itself changes only when the caller writes the list.
    if (!list.isObject()) list = Json::Value(Json::objectValue);
    list[kList] = Json::Value(Json::arrayValue);
    return true;
}

bool ProfileListFiles::WriteList(const Json::Value& list) { return store_.WriteJsonFileChecked(ListPath(), list); }

bool ProfileListFiles::LoadOrCreate(Json::Value& list) {
    list = ReadList();
    if (ProfileCount(list) > 0) return RepairProfileFiles(list);
    // A file that is there but holds no usable list may be a damaged one worth keeping.
    const bool damaged = !list.isObject() || (list.isMember(kList) && !list[kList].isArray());
    return CreateFirstProfile(list, damaged);
}

bool ProfileListFiles::CreateFirstProfile(Json::Value& list, bool keepDamaged) {
    // If the copy cannot be kept, nothing is written over the file and the caller gets a null
    // list.
    if (keepDamaged && !store_.KeepDamagedCopy(ListPath())) {
        list = Json::Value();
        return false;
    }
    if (!list.isObject()) list = Json::Value(Json::objectValue);
    const std::wstring id = NewProfileId();
    list[kList] = Json::Value(Json::arrayValue);
    list[kList].append(NewEntry(L"Configuration1", id));
    list[kSelect] = 0;
    // The list first: a kill before the profile file is written leaves a named file missing,
    // which the next load makes from the default profile.
    if (!WriteList(list)) return false;
    return WriteProfile(id, L"Configuration1", ReadDefaultProfile());
}

// Works in two passes: the first collects the file names the list uses and makes the missing
// files, the second removes time-stamp files outside that set. The set must be complete before the
// second pass starts.
bool ProfileListFiles::RepairProfileFiles(const Json::Value& list) {
    bool ok = true;
    std::set<std::wstring> named;
    for (int i = 0; i < ProfileCount(list); ++i) {
        const std::wstring id = ProfileIdAt(list, i);
        const std::wstring path = ProfilePath(id);
        if (path.empty()) continue;
        // Entered even for entries past kMaxProfiles. The entry at index 50 gets no new file, but
        // if its file exists, this line keeps the second pass from deleting it.
        named.insert(id + kProfileExtension);
        // Only as many as a list can hold get made: a hostile list cannot make the load write
        // thousands of files.
        if (i < kMaxProfiles && !Exists(path)) {
            WriteLog("profile file " + tolv::WideToUtf8(path) + " was missing; made from the default profile");
            // The call stands left of the && so that it runs even after an earlier entry has
            // failed.
            ok = WriteProfile(id, ProfileNameAt(list, i), ReadDefaultProfile()) && ok;
        }
    }
    std::error_code ec;
    // With the error code passed, a folder that cannot be opened gives an empty loop, and nothing
    // is removed.
    for (const auto& entry : std::filesystem::directory_iterator(tolv::ToFsPath(folder_), ec)) {
        const std::wstring file = tolv::FromFsPath(entry.path().filename());
        // Splits off the extension: "ab.Json" has 7 characters, so ext is 2 and the stem "ab". A
        // file called just ".Json" has 5 and is skipped on the next line.
        const size_t ext = file.size() >= 5 ? file.size() - 5 : 0;
        if (file.size() <= 5 || file.compare(ext, 5, kProfileExtension) != 0) continue;
        // Only a stem that is a time stamp marks a file as one of ours; other .Json files in the
        // folder stay.
        if (!IsTimeStampName(std::wstring_view(file).substr(0, ext)) || named.count(file)) continue;
        WriteLog("profile file " + entry.path().string() + " is named by no list entry; removed");
        RemoveFile(tolv::FromFsPath(entry.path()));
    }
    return ok;
}

std::wstring ProfileListFiles::NewProfileId() {
    std::wstring id = store_.MakeTimeStamp();
    for (int i = 0; i < kIdAttempts && Exists(ProfilePath(id)); ++i) id = store_.MakeTimeStamp();
    return id;
}

Json::Value ProfileListFiles::ReadDefaultProfile() {
    Json::Value document = store_.ReadJsonFile(defaultProfile_);
    // The empty object lets the caller go on: WriteProfile then stores a profile with just its
    // name and identifier.
    if (!document.isObject()) {
        WriteLog("default profile " + tolv::WideToUtf8(defaultProfile_) + " is missing or no object");
        document = Json::Value(Json::objectValue);
    }
    return document;
}

Json::Value ProfileListFiles::ReadProfile(std::wstring_view id) {
    const std::wstring path = ProfilePath(id);
    if (path.empty()) return Json::Value();
    return store_.ReadJsonFile(path);
}

// The document is taken by value, so setting the name and identifier does not alter the caller's
// copy. The same default document can thus serve for several profiles.
bool ProfileListFiles::WriteProfile(std::wstring_view id, const std::wstring& name, Json::Value document) {
    const std::wstring path = ProfilePath(id);
    if (path.empty()) return false;
    // JsonCpp allows named members only on an object or null, so an array or number is replaced
    // before the two assignments.
    if (!document.isObject()) document = Json::Value(Json::objectValue);
    document[kName] = tolv::WideToUtf8(name);
    document[kId] = tolv::WideToUtf8(id);
    return store_.WriteJsonFileChecked(path, document);
}

ProfileListFiles::Change ProfileListFiles::Append(const std::wstring& name, const Json::Value& document,
                                                  int* newIndex) {
    Json::Value list;
    if (!ReadListForChange(list)) return Change::Failed;
    // Decided before an identifier or file is made, so there is nothing to undo. With 49 entries
    // one more is accepted, with 50 none.
    if (ProfileCount(list) >= kMaxProfiles) return Change::Full;
    const std::wstring id = NewProfileId();
    // The profile file first: a kill before the list names it leaves a file that the next
    // load removes, never an entry without its settings.
    if (!WriteProfile(id, name, document)) {
        RemoveFile(ProfilePath(id));
        return Change::Failed;
    }
    if (!list.isMember(kList)) list[kList] = Json::Value(Json::arrayValue);
    list[kList].append(NewEntry(name, id));
    if (!WriteList(list)) {
        RemoveFile(ProfilePath(id));
        return Change::Failed;
    }
    // The new entry is already counted: three profiles before give four now, and index 3. On Full
    // or Failed the caller's variable is not touched.
    if (newIndex) *newIndex = ProfileCount(list) - 1;
    return Change::Done;
}

bool ProfileListFiles::Remove(int index, int select) {
    Json::Value list;
    if (!ReadListForChange(list)) return false;
    // A list without the array counts 0 profiles, so every index is refused here and removeIndex
    // runs only on an array.
    if (index < 0 || index >= ProfileCount(list)) return false;
    // Taken before the removal, after which index would name the following entry.
    const std::wstring path = ProfilePath(ProfileIdAt(list, index));
    Json::Value removed;
    list[kList].removeIndex(static_cast<Json::ArrayIndex>(index), &removed);
    // Stored unchecked. It is read against the list without the removed entry, so the caller has
    // to allow for the shift.
    list[kSelect] = select;
    if (!WriteList(list)) return false;
    // The list no longer names it; a kill before this line leaves a file the next load removes.
    if (!path.empty()) RemoveFile(path);
    return true;
}
