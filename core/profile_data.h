#pragma once
// One device's profile as JSON documents, and the packed records the device layer sends.
#include <json/value.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/device_records.h"
#include "core/json_file_store.h"

// Group, preset and device indexes read from files must stay below this before they
// index or grow anything.
inline constexpr int kMaxProfileIndex = 64;
inline bool IsProfileIndex(int index) { return index >= 0 && index < kMaxProfileIndex; }

// Loading a profile file of n bytes, reading it and saving it holds at most this many
// bytes per byte of the file at once, whatever the file holds: the document and the file
// re-read by the save (about 50 bytes per byte each), the saved text (at most
// kMaxSaveGrowth per byte) and its check. Reads add at most a fixed number of null keys,
// never keys inside array elements. For the largest file read (2 MiB) that is below
// 400 MB; a save whose text would pass the cap is refused before its text is made.
inline constexpr size_t kMaxProfileMemoryPerTextByte = 200;

class CBasicProfiledata {
public:
    CBasicProfiledata() = default;
    virtual ~CBasicProfiledata() = default;
    CBasicProfiledata(const CBasicProfiledata&) = delete;
    CBasicProfiledata& operator=(const CBasicProfiledata&) = delete;

    void SetProfilePath(const std::wstring& path);         // an empty path is ignored
    void SetDefaultProfilePath(const std::wstring& path);  // an empty path is ignored
    const std::wstring& GetProfilePath() const { return profilePath_; }
    const std::wstring& GetDefaultProfilePath() const { return defaultProfilePath_; }
    void SetLightConfigPath(const std::wstring& path) { lightConfigPath_ = path; }
    const std::wstring& GetLightConfigPath() const { return lightConfigPath_; }
    void SetDeviceIndex(int index) { deviceIndex_ = index; }
    int GetDeviceIndex() const { return deviceIndex_; }

    // Loads "Device"[device index] of the file; when the file has none, copies the default
    // profile's element into it and writes the file. Returns a copy of the document.
    Json::Value LoadDeviceProfile(const std::wstring& path);
    Json::Value LoadOtherProfile(const std::wstring& path);

    // Each save re-reads the file and replaces only its device element. False when the
    // file could not be written (it then keeps its old content).
    virtual bool SaveDeviceProfile();
    virtual bool SaveProfileValue(const Json::Value& value, const std::wstring& path);
    virtual bool SaveOtherProfile(const std::wstring& path);
    virtual bool WriteDocument(const Json::Value& value, const std::wstring& path);

    LightInfo ReadLightInfo();
    void WriteLightInfo(uint32_t word0, uint32_t word1, uint32_t word2, uint32_t word3);
    AudioLightInfo ReadAudioLightInfo();
    void WriteAudioLightInfo(uint32_t word0, uint32_t word1, uint8_t colorType);
    std::vector<LightListEntry> ReadLightList();

    Json::Value LoadLightConfig(const std::wstring& path);
    // The user light sequence of the current light mode, from "<Guid>.light".
    std::vector<LedEffectStep> ReadCustomLightSteps();

    std::vector<KeyEntry> ReadKeyList();
    std::vector<KeyEntry> ReadRemoteKeyList();
    std::vector<KeyEntry> ReadOtherKeyList();
    // The other profile's remote keys (empty when it has none).
    std::vector<KeyEntry> ReadOtherRemoteKeyList();
    void WriteKeyList(const std::vector<KeyEntry>& entries);
    void WriteRemoteKeyList(const std::vector<KeyEntry>& entries);
    void WriteOtherKeyList(const std::vector<KeyEntry>& entries);
    void WriteOtherRemoteKeyList(const std::vector<KeyEntry>& entries);

    const Json::Value& CurrentDocument() const { return document_; }

protected:
    Json::Value& Document() { return document_; }
    // The document, when there is one to read from.
    Json::Value* ReadableDocument() { return document_.isNull() ? nullptr : &document_; }

private:
    Json::Value LoadInto(Json::Value& target, const std::wstring& path);
    // Saves element as "Device"[device index] of the file without copying it.
    bool SaveElement(Json::Value& element, const std::wstring& path);

    std::wstring profilePath_;
    std::wstring defaultProfilePath_;
    LightInfo lightInfo_{};
    AudioLightInfo audioLightInfo_{};
    std::vector<LightListEntry> lightList_;
    Json::Value document_;
    JsonFileStore store_;
    Json::Value otherDocument_;
    std::wstring lightConfigPath_;
    std::vector<LedEffectStep> effectSteps_;
    Json::Value lightConfig_;
    std::vector<KeyEntry> keyList_;
    std::vector<KeyEntry> remoteKeyList_;
    std::vector<KeyEntry> otherKeyList_;
    int deviceIndex_ = 0;
};

// A key function as a profile file stores it: type << 16 | param1 << 8 | param2.
int EncodeAssignment(const KeyFunction& f);
KeyFunction DecodeAssignment(int value, uint16_t id);

// A light sequence name must name a file in the current folder and nothing else.
bool IsSafeSequenceName(const std::string& name);
