#pragma once
// The profile list file "ProfileList.ini" of one device model and the profile files beside
// it, shared by the profile list panel and the device page header. Every change re-reads
// the whole list, edits it and writes it back, so keys it does not touch survive.
//
// The files stay consistent across a kill at any moment: the list only ever names profile
// files that exist or that the next load makes from the default profile, and a profile file
// the list does not name (an add or a delete cut short) is removed by the next load of a
// sound list. UI thread only.
#include <json/value.h>

#include <string>
#include <string_view>

#include "core/json_file_store.h"

// Add, import and copy stop at this many profiles.
inline constexpr int kMaxProfiles = 50;

// The entries of a list document, read leniently: a missing or mistyped member reads as
// empty or 0 and is never added.
int ProfileCount(const Json::Value& list);
std::wstring ProfileNameAt(const Json::Value& list, int index);
std::wstring ProfileIdAt(const Json::Value& list, int index);
int ProfileSelectOf(const Json::Value& list);

class ProfileListFiles {
public:
    enum class Change { Done, Full, Failed };

    void SetFolders(const std::wstring& folder, const std::wstring& defaultProfile);
    const std::wstring& Folder() const { return folder_; }
    std::wstring ListPath() const;
    // folder + id + ".Json"; empty when id is no time-stamp identifier, so it names no file.
    std::wstring ProfilePath(std::wstring_view id) const;

    // The list as stored; null when it is missing or unusable.
    Json::Value ReadList();
    // The list for an edit: always an object whose "profilelist", when present, is an array.
    // A damaged file is kept aside first; false when it could not be, and it must stay.
    bool ReadListForChange(Json::Value& list);
    bool WriteList(const Json::Value& list);

    // Reads the list for a panel's load. A list that is missing, unusable or empty gets its
    // first profile "Configuration1" (a damaged file is kept aside before). A sound list gets
    // its profile files put right: a named file that is missing is made from the default
    // profile, a profile file it does not name is removed. False when a file could not be
    // written; list then holds what the files hold.
    bool LoadOrCreate(Json::Value& list);

    // A new time-stamp identifier that no profile file of the folder has.
    std::wstring NewProfileId();
    // The default profile document; an empty object when it is unusable.
    Json::Value ReadDefaultProfile();
    // The profile file of that identifier; null when missing, unusable or not named safely.
    Json::Value ReadProfile(std::wstring_view id);
    // Writes document as the profile file of id with its "profilename" and "profileUUID"
    // set (a document that is no object becomes one holding only those two).
    bool WriteProfile(std::wstring_view id, const std::wstring& name, Json::Value document);

    // Appends a profile named name whose file is document: the profile file first, then
    // the list. Full when the file already holds kMaxProfiles; Failed when a write failed
    // (nothing is then left behind). newIndex receives the new element's index.
    Change Append(const std::wstring& name, const Json::Value& document, int* newIndex = nullptr);
    // Removes element index, sets "profileselect" to select, then deletes its profile file
    // (only when its identifier is a time stamp). False when index names no element or the
    // list could not be written.
    bool Remove(int index, int select);

    JsonFileStore& Store() { return store_; }

private:
    bool CreateFirstProfile(Json::Value& list, bool keepDamaged);
    bool RepairProfileFiles(const Json::Value& list);

    std::wstring folder_;
    std::wstring defaultProfile_;
    JsonFileStore store_;
};
