/*
 * Runs the profile documents of the device kinds through load, read, write and save on real files
 * in a temporary folder. The fixture writes a small default and a user file, loads a document from
 * them, and reads the files back through its own store, so memory and disk are checked apart.
 * Reads and writes work on the document's element in memory, and a write reaches the file at the
 * next save. A load can write too: it rewrites the user file when it takes the default or repairs
 * a member.
 */
#include "core/profile_data.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <fstream>

#include "core/profile_kinds.h"
#include "test_support.h"
#include "tests/support/heap_peak.h"

namespace {

class ProfileTest : public testing::Test {
protected:
    // Truncates what was there, so a test can replace the user file behind the document's back.
    // The stream is a temporary and is closed when the statement ends.
    void WriteFile(const std::string& name, const std::string& text) {
        std::ofstream(dir_.Path() / name, std::ios::binary) << text;
    }
    // Reads from disk through a store of the fixture's own, so a change that stayed in the
    // document's memory does not show here.
    Json::Value ReadFile(const std::string& name) { return store_.ReadJsonFile(dir_.Wide(name)); }
    std::wstring Path(const std::string& name) { return dir_.Wide(name); }

    // A profile document loaded from the given user file text, with a small default.
    template <typename Doc>
    void Load(Doc& doc, const std::string& userText) {
        // The values 7 and 9 mark the default: a mode of 7 or a red of 9 in a result can then be
        // traced to this file, not to the user's text.
        WriteFile("default.Json", R"({"Device":[{"LightInfo":{"SelectItem":7,"Red":9}}]})");
        // An empty text leaves the user file alone. It stands for a missing file when the test has
        // removed it, and for the file of the last save when a second document loads again.
        if (!userText.empty()) WriteFile("user.Json", userText);
        // The default's path is set before the load, because the load itself falls back on that
        // file when the user file has no usable element.
        doc.SetDefaultProfilePath(Path("default.Json"));
        doc.SetProfilePath(Path("user.Json"));
        doc.LoadDeviceProfile(Path("user.Json"));
    }

    TestFolder dir_;
    JsonFileStore store_;
};

// The rule under test: the first element of Device must be an object, however empty, or the
// default takes its place. Where the top level is an object, its other keys outlive the
// replacement.
TEST_F(ProfileTest, LoadCopiesTheDefaultOnlyWhenTheUserFileHasNoDeviceObject) {
    const Json::Value defaultElement = ParseJson(R"({"LightInfo":{"SelectItem":7,"Red":9}})");
    struct Case {
        const char* name;
        std::string user;           // empty: no file
        bool takesDefault;
        const char* keptKey;        // a top-level key that must survive, or null
    };
    const Case cases[] = {
        {"missing file", "", true, nullptr},
        {"invalid file", "{", true, nullptr},
        {"empty device list", R"({"Device":[],"Other":1})", true, "Other"},
        {"null element", R"({"Device":[null],"Other":1})", true, "Other"},
        {"top level an array", R"([1,2,3])", true, nullptr},
        {"Device an object", R"({"Device":{"a":1},"Other":1})", true, "Other"},
        {"element a number", R"({"Device":[5],"Other":1})", true, "Other"},
        {"empty object is used", R"({"Device":[{}]})", false, nullptr},
    };
    for (const auto& c : cases) {
        // Each case starts without a user file, so the one with the empty text really loads from a
        // missing file.
        std::filesystem::remove(dir_.Path() / "user.Json");
        CBasicProfiledata doc;
        Load(doc, c.user);
        // Read straight after the load, with no save between, to show that taking the default
        // already writes it to disk.
        const Json::Value file = ReadFile("user.Json");
        if (c.takesDefault) {
            EXPECT_EQ(doc.CurrentDocument(), defaultElement) << c.name;
            EXPECT_EQ(file["Device"][0], defaultElement) << c.name << ": written into the user file";
            EXPECT_EQ(doc.ReadLightInfo().mode, 7) << c.name;
        } else {
            // An empty object counts as a profile. Its missing members are not filled from the
            // default, so the mode reads 0 here and not 7.
            EXPECT_EQ(doc.CurrentDocument(), Json::Value(Json::objectValue)) << c.name;
            EXPECT_EQ(doc.ReadLightInfo().mode, 0) << c.name;
            EXPECT_TRUE(doc.ReadKeyList().empty()) << c.name;
        }
        if (c.keptKey) {
            EXPECT_EQ(file[c.keptKey], 1) << c.name;
        }
    }
}

TEST_F(ProfileTest, DamagedFilesAreKeptBeforeTheyAreRebuilt) {
    // Returns the texts of the damaged copies and removes them, so each call reports just those
    // made since the call before.
    const auto damagedCopies = [&] {
        std::vector<std::string> texts;
        for (const auto& e : std::filesystem::directory_iterator(dir_.Path())) {
            if (e.path().filename().string().rfind("user.Json.damaged-", 0) == 0) {
                texts.push_back(store_.ReadFileText(tolv::FromFsPath(e.path())));
                std::filesystem::remove(e.path());
            }
        }
        return texts;
    };
    // Three kinds of damage: text that does not parse, a top level that is no object, and a Device
    // that is no array. Each load must leave exactly one copy with the user's text unchanged.
    for (const std::string text : {"{ broken", "[1,2,3]", R"({"Device":{"a":1}})"}) {
        CBasicProfiledata doc;
        Load(doc, text);
        EXPECT_EQ(damagedCopies(), std::vector<std::string>{text}) << text;
        // The copy belongs to the load. By the time of the save the file is a valid profile again,
        // and a second copy would be one too many.
        ASSERT_TRUE(doc.SaveDeviceProfile());
        EXPECT_TRUE(damagedCopies().empty()) << "the rebuilt file is a profile again";
    }
    CBasicProfiledata fine;
    Load(fine, R"({"Device":[],"Other":1})");
    EXPECT_TRUE(damagedCopies().empty()) << "an empty device list is not damage";
}

// Repair goes by the default's types. A member of the wrong type takes the default's value and its
// neighbours stay; a member that is missing or null is left so and reads 0.
TEST_F(ProfileTest, WrongTypedMembersTakeTheDefaultsValueAndAByteOrderMarkIsAccepted) {
    std::filesystem::create_directory(dir_.Path() / "Tolv");
    struct Case {
        const char* name;
        std::string user;
        int mode, red;
        const char* logged;  // null: nothing repaired, no copy kept
    };
    // In the first case the text "seven" gives way to 7 while Red keeps 3. In the second the whole
    // LightInfo is replaced, which gives 7 and 9. In the last Red is missing, so it reads 0
    // although the default has 9.
    const Case cases[] = {
        {"a text where a number belongs", R"({"Device":[{"LightInfo":{"SelectItem":"seven","Red":3}}]})", 7, 3,
         R"("Device"[0]/"LightInfo"/"SelectItem" is a text where the default profile has a number)"},
        {"an array where an object belongs", R"({"Device":[{"LightInfo":[1,2]}]})", 7, 9,
         R"("Device"[0]/"LightInfo" is an array where the default profile has an object)"},
        {"booleans and reals read as numbers", R"({"Device":[{"LightInfo":{"SelectItem":true,"Red":2.5}}]})", 1, 2, nullptr},
        {"null and unknown members stay", R"({"Device":[{"LightInfo":{"SelectItem":null,"Own":"x"}}]})", 0, 0, nullptr},
        {"byte-order mark", "\xEF\xBB\xBF" R"({"Device":[{"LightInfo":{"SelectItem":3}}]})", 3, 0, nullptr},
    };
    for (const auto& c : cases) {
        // The prefix also matches the damaged copies of the case before, which would otherwise be
        // counted again below.
        for (const auto& e : std::filesystem::directory_iterator(dir_.Path())) {
            if (e.path().filename().string().rfind("user.Json", 0) == 0) std::filesystem::remove(e.path());
        }
        // The log is removed for the same reason: a message of an earlier case must not satisfy
        // the search.
        std::filesystem::remove(dir_.Path() / "Tolv" / "Corvun.log");
        CBasicProfiledata doc;
        Load(doc, c.user);
        const LightInfo light = doc.ReadLightInfo();
        EXPECT_EQ(light.mode, c.mode) << c.name;
        EXPECT_EQ(light.red, c.red) << c.name;
        std::ifstream logFile(dir_.Path() / "Tolv" / "Corvun.log");
        // If nothing was logged the file may not exist; the stream then yields an empty text and
        // the searches still work.
        const std::string log((std::istreambuf_iterator<char>(logFile)), {});
        size_t copies = 0;
        for (const auto& e : std::filesystem::directory_iterator(dir_.Path())) {
            // The comparison adds 1 for each file name that begins with the prefix and 0 for the
            // others.
            copies += e.path().filename().string().rfind("user.Json.damaged-", 0) == 0;
        }
        if (c.logged) {
            EXPECT_NE(log.find(c.logged), std::string::npos) << c.name << ": " << log;
            EXPECT_EQ(copies, 1u) << c.name << ": the user's own text is kept";
            // No save has run, so the repaired value can only have been written by the load.
            EXPECT_EQ(ReadFile("user.Json")["Device"][0]["LightInfo"]["SelectItem"], c.mode) << c.name << ": the file is repaired";
        } else {
            EXPECT_EQ(copies, 0u) << c.name;
            EXPECT_EQ(log.find("default profile has"), std::string::npos) << c.name << ": " << log;
        }
    }
}

// With neither a user file nor a default the load still writes a well-formed file around a null
// element, and the reads on null give zeros and empty lists instead of failing.
TEST_F(ProfileTest, MissingDefaultWritesANullElement) {
    CBasicProfiledata doc;
    doc.SetDefaultProfilePath(Path("nowhere.Json"));
    EXPECT_TRUE(doc.LoadDeviceProfile(Path("user.Json")).isNull());
    EXPECT_EQ(ReadFile("user.Json"), ParseJson(R"({"Device":[null]})"));
    EXPECT_EQ(doc.ReadLightInfo().mode, 0);
    EXPECT_TRUE(doc.ReadLightList().empty());
}

TEST_F(ProfileTest, SaveReplacesOnlyTheDeviceElementOfTheCurrentFile) {
    CBasicProfiledata doc;
    Load(doc, R"({"Device":[{"a":1},{"second":2}],"profilename":"P"})");
    // The first word holds four bytes from the low end up, mode first: 0x01020304 carries mode 4,
    // which is the SelectItem checked after the save.
    doc.WriteLightInfo(0x01020304, 0, 0, 0);
    // Another program changes the file meanwhile.
    WriteFile("user.Json", R"({"Device":[{"a":1},{"second":3}],"profilename":"Renamed","extra":true})");
    // The save reads the file anew and puts its own element at Device[0]. Writing back what was
    // loaded would bring back the name P and the value 2 in the second element.
    ASSERT_TRUE(doc.SaveDeviceProfile());
    const Json::Value file = ReadFile("user.Json");
    EXPECT_EQ(file["profilename"], "Renamed");
    EXPECT_EQ(file["extra"], true);
    EXPECT_EQ(file["Device"][1]["second"], 3);
    EXPECT_EQ(file["Device"][0]["a"], 1);
    EXPECT_EQ(file["Device"][0]["LightInfo"]["SelectItem"], 4);

    // A file damaged in the meantime is rebuilt around the device element.
    WriteFile("user.Json", R"({"Device":"broken","profilename":"Kept"})");
    // A Device that is no array is made one again around the element in memory, and the top-level
    // keys beside it are kept.
    ASSERT_TRUE(doc.SaveDeviceProfile());
    EXPECT_EQ(ReadFile("user.Json")["profilename"], "Kept");
    EXPECT_EQ(ReadFile("user.Json")["Device"][0]["a"], 1);
}

TEST_F(ProfileTest, FailedSaveIsReportedAndKeepsTheFile) {
    CBasicProfiledata doc;
    Load(doc, R"({"Device":[{}]})");
    const std::string before = store_.ReadFileText(Path("user.Json"));
    // 500 entries make the text far longer than the 1024 bytes allowed below, so the write has to
    // fail.
    doc.WriteKeyList(std::vector<KeyEntry>(500, KeyEntry{{0, 0x10, 1, 0, 0}, {}}));

    // A file-size limit fails the write the way a full disk does.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit tiny = saved;
    // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft one
    // again without privileges.
    tiny.rlim_cur = 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tiny), 0);
    const bool ok = doc.SaveDeviceProfile();
    // Restored before the first check, as the limit holds for the whole process and would also hit
    // later writes and the second save.
    setrlimit(RLIMIT_FSIZE, &saved);

    EXPECT_FALSE(ok);
    // The old content must survive byte for byte, so a save that fails may not have cut or partly
    // overwritten the file.
    EXPECT_EQ(store_.ReadFileText(Path("user.Json")), before);
    EXPECT_TRUE(doc.SaveDeviceProfile()) << "the document kept its changes for a later save";
}

// Looking up a missing key in a JSON object that can be changed inserts it as null. The test fixes
// this as expected behaviour: KeyList and OldLedmode appear in the saved file although nobody
// wrote them.
TEST_F(ProfileTest, ReadsLeaveLookedUpKeysAsNullForTheNextSave) {
    CBasicProfiledata doc;
    Load(doc, R"({"Device":[{"LightInfo":{"SelectItem":3}}]})");
    doc.ReadLightInfo();
    doc.ReadKeyList();
    ASSERT_TRUE(doc.SaveDeviceProfile());
    const Json::Value element = ReadFile("user.Json")["Device"][0];
    EXPECT_TRUE(element.isMember("KeyList") && element["KeyList"].isNull());
    EXPECT_TRUE(element["LightInfo"].isMember("OldLedmode"));
    EXPECT_EQ(element["LightInfo"]["SelectItem"], 3);
}

TEST_F(ProfileTest, LightInfoAndAudioLightInfo) {
    CBasicProfiledata doc;
    Load(doc, R"({"Device":[{"LightInfo":{"SelectItem":2,"MultiColor":true,"Red":300,"Old":1},
                           "AudioLightInfo":{"AudioMode":3,"7ColorFlags":5,"FgColorB":"x"}}]})");
    const LightInfo light = doc.ReadLightInfo();
    EXPECT_EQ(light.mode, 2);
    EXPECT_EQ(light.multiColor, 1);
    // One byte holds the value, so 300 is cut to 300 - 256 = 44 and not limited to 255.
    EXPECT_EQ(light.red, 300 & 0xFF);
    const AudioLightInfo audio = doc.ReadAudioLightInfo();
    EXPECT_EQ(audio.audioMode, 3);
    EXPECT_EQ(audio.sevenColor, 1) << "read as a boolean";
    // The default has no AudioLightInfo to compare types with, so the load leaves the text in
    // place and the read has to cope with it.
    EXPECT_EQ(audio.fgBlue, 0) << "text where a number belongs reads as 0";

    // Bytes count from the low end. In 0xCCBBAA01 the colourful flag is 01, then come red AA,
    // green BB and blue CC; QRLXLedMode is the top byte 0x11 of the third word, and OldLedmode the
    // second byte 09 of 0x0907.
    doc.WriteLightInfo(0x01020304, 0xCCBBAA01, 0x11000000, 0x0907);
    const Json::Value& written = doc.CurrentDocument()["LightInfo"];
    EXPECT_FALSE(written.isMember("Old")) << "the object is replaced whole";
    EXPECT_EQ(written.size(), 11u);
    EXPECT_EQ(written["SelectItem"], 4);
    EXPECT_EQ(written["Blue"], 0xCC);
    EXPECT_EQ(written["QRLXLedMode"], 0x11);
    EXPECT_EQ(written["OldLedmode"], 9);
    EXPECT_EQ(doc.ReadLightInfo().ToWords(), (std::array<uint32_t, 4>{0x01020304, 0xCCBBAA01, 0x11000000, 0x0907}));

    doc.WriteAudioLightInfo(0x0C0B0A02, 0x01161514, 1);
    EXPECT_EQ(doc.ReadAudioLightInfo().ToWords(), (std::array<uint32_t, 2>{0x0C0B0A02, 0x01161514}));
    // The two words read back do not carry the third argument, so it is looked up in the document
    // itself.
    EXPECT_EQ(doc.CurrentDocument()["AudioLightInfo"]["ColorTypeFlags"], 1);
}

// A null element keeps its place in the list as an entry with present 0. Dropping it would move
// every later entry to a wrong index.
TEST_F(ProfileTest, LightList) {
    CBasicProfiledata doc;
    Load(doc, R"({"Device":[{"LightList":[null,{"LEDREGMode":2}]}]})");
    const auto list = doc.ReadLightList();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].present, 0);
    EXPECT_EQ(list[1].present, 1);
    EXPECT_EQ(list[1].mode, 2);
}

TEST_F(ProfileTest, KeyLists) {
    CBasicProfiledata doc;
    Load(doc, R"({"Device":[{
        "KeyList":[{"Assignment":0,"DefaultAssignment":1048577},
                   {"Assignment":1118213},
                   {"Assignment":"junk","DefaultAssignment":[1]}],
        "RemoteKeyList":[{"Assignment":2097152}]}]})");
    // An assignment packs type, first and second parameter as 0xTTPPQQ. 1118213 is 0x111005, so
    // type 0x11 with parameters 0x10 and 0x05; 1048577 is 0x100001, so type 0x10 with 0 and 1.
    const auto keys = doc.ReadKeyList();
    ASSERT_EQ(keys.size(), 3u);
    const KeyFunction expected{1, 0x11, 0x10, 0x05, 0};
    // Compares the whole structure at once, so the fields that are not part of the packed number
    // are checked too.
    EXPECT_EQ(std::memcmp(&keys[1].current, &expected, sizeof expected), 0);
    const KeyFunction noDefault{1, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(&keys[1].defaults, &noDefault, sizeof noDefault), 0);
    EXPECT_EQ(keys[0].defaults.type, 0x10);
    EXPECT_EQ(keys[0].defaults.param2, 0x01);
    // A text in place of the number gives type 0, and the entry still counts: the list keeps its
    // three entries.
    EXPECT_EQ(keys[2].current.type, 0);
    EXPECT_EQ(doc.ReadRemoteKeyList().at(0).current.type, 0x20);

    // Fewer entries than the file has: the rest stay as they were.
    KeyEntry changed = keys[0];
    // The first and last fields, here 0 and 7, have no place in the packed number. Only 0x13, 3
    // and 0 reach the file, as 0x130300.
    changed.current = {0, 0x13, 3, 0, 7};
    doc.WriteKeyList({changed});
    const Json::Value& list = doc.CurrentDocument()["KeyList"];
    EXPECT_EQ(list[0]["Assignment"], 0x13 * 65536 + 3 * 256);
    EXPECT_EQ(list[0]["DefaultAssignment"], 1048577) << "the default is never written";
    EXPECT_EQ(list[1]["Assignment"], 1118213);
    EXPECT_EQ(list.size(), 3u);

    // The other document: a different profile file, the current one untouched.
    WriteFile("other.Json", R"({"Device":[{"KeyList":[{"Assignment":7340033}]}],"profilename":"B"})");
    // One object holds two documents, each with its own reads, writes and save. The last check of
    // this test shows that the first still has its three keys.
    doc.LoadOtherProfile(Path("other.Json"));
    auto other = doc.ReadOtherKeyList();
    ASSERT_EQ(other.size(), 1u);
    EXPECT_EQ(other[0].current.type, 0x70);
    other[0].current = {0, 0, 0, 0, 0};
    doc.WriteOtherKeyList(other);
    ASSERT_TRUE(doc.SaveOtherProfile(Path("other.Json")));
    EXPECT_EQ(ReadFile("other.Json")["Device"][0]["KeyList"][0]["Assignment"], 0);
    EXPECT_EQ(ReadFile("other.Json")["profilename"], "B");
    EXPECT_EQ(doc.ReadKeyList().size(), 3u);
}

// The current folder for the lifetime of the object.
class ScopedCurrentFolder {
public:
    // The old folder is noted in the initialiser, before the body changes it. The current folder
    // belongs to the whole process, so relative paths in all threads follow it while the object
    // lives.
    explicit ScopedCurrentFolder(const std::filesystem::path& folder) : old_(std::filesystem::current_path()) {
        std::filesystem::current_path(folder);
    }
    ~ScopedCurrentFolder() { std::filesystem::current_path(old_); }
    // A copy would set the folder back a second time, perhaps in the middle of another scope.
    ScopedCurrentFolder(const ScopedCurrentFolder&) = delete;
    ScopedCurrentFolder& operator=(const ScopedCurrentFolder&) = delete;

private:
    std::filesystem::path old_;
};

TEST_F(ProfileTest, CustomLightStepsComeFromTheSequenceOfTheLightMode) {
    // Sequences are named without a folder, so they are found in the current folder. Every
    // name that would reach a file elsewhere names one that exists, so only the refusal
    // keeps it out.
    std::filesystem::create_directory(dir_.Path() / "sub");
    // Declared after the folder is made, as changing to a missing folder throws. As a local it is
    // destroyed before the fixture's members, so the process has left the temporary folder by
    // then.
    ScopedCurrentFolder inSub(dir_.Path() / "sub");
    const std::string absolute = (dir_.Path() / "abs").string();
    Json::Value config;
    // The position in this list is the light mode that selects the name: mode 1 takes "b", mode 4
    // takes "c:d". The explicit length 6 keeps the zero byte and what follows it in the string.
    for (const std::string& guid : std::vector<std::string>{"a", "b", "../x", absolute, "c:d", std::string("b\0tail", 6), "..\\x"}) {
        Json::Value mode;
        mode["Guid"] = guid;
        config["LightInfo"][0].append(mode);
    }
    store_.WriteJsonFile(Path("sub/light.config"), config);
    // Mode 9 marks the files that must not be reached: a refused name that slipped through would
    // give one step instead of an empty list.
    const std::string step = R"({"LEDEffectList":[{"LEDREGMode":9}]})";
    WriteFile("sub/a.light", R"({"LEDEffectList":[{"LEDREGMode":1}]})");
    WriteFile("sub/b.light", R"({"LEDEffectList":[{"LEDREGMode":3,"LEDDirection":2,"red":511,"Time":1500,"Cyle":-2},{"Time":10}]})");
    WriteFile("x.light", step);
    WriteFile("abs.light", step);
    WriteFile("sub/c:d.light", step);

    CBasicProfiledata doc;
    Load(doc, R"({"Device":[{"LightInfo":{"SelectItem":1}}]})");
    doc.ReadLightInfo();
    EXPECT_TRUE(doc.ReadCustomLightSteps().empty()) << "no light configuration loaded yet";
    doc.SetLightConfigPath(Path("sub/light.config"));
    doc.LoadLightConfig(doc.GetLightConfigPath());
    const auto steps = doc.ReadCustomLightSteps();
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps[0].light.mode, 3);
    EXPECT_EQ(steps[0].light.direction, 2) << "not reduced to 0 or 1";
    // 511 is 0x1FF, of which the low byte 0xFF remains.
    EXPECT_EQ(steps[0].light.red, 0xFF);
    EXPECT_EQ(steps[0].time, 1500);
    EXPECT_EQ(steps[0].cycle, -2);
    EXPECT_EQ(steps[1].time, 10);

    for (uint32_t mode : {2u, 3u, 4u, 5u, 6u, 200u}) {
        // The mode is changed in memory only. The steps follow the document's current mode, so no
        // save or reload is needed; 200 lies beyond the list and gives no steps.
        doc.WriteLightInfo(mode, 0, 0, 0);
        EXPECT_TRUE(doc.ReadCustomLightSteps().empty()) << "mode " << mode << ": refused or absent";
    }

    // A Guid of digits written as a JSON number names its file all the same.
    Json::Value numbered;
    numbered["Guid"] = 2024;
    // Appended behind the seven names, so the number is mode 7 and the boolean mode 8.
    config["LightInfo"][0].append(numbered);
    numbered["Guid"] = true;
    config["LightInfo"][0].append(numbered);
    store_.WriteJsonFile(Path("sub/light.config"), config);
    WriteFile("sub/2024.light", step);
    WriteFile("sub/true.light", step);
    // The document works with the configuration it loaded earlier, so the rewritten file has to be
    // loaded again before modes 7 and 8 exist.
    doc.LoadLightConfig(doc.GetLightConfigPath());
    doc.WriteLightInfo(7, 0, 0, 0);
    ASSERT_EQ(doc.ReadCustomLightSteps().size(), 1u);
    EXPECT_EQ(doc.ReadCustomLightSteps()[0].light.mode, 9);
    doc.WriteLightInfo(8, 0, 0, 0);
    EXPECT_TRUE(doc.ReadCustomLightSteps().empty()) << "a boolean is no name";
}

// A text of n empty elements, "{}" each, separated by commas.
std::string EmptyObjects(size_t n) {
    std::string text;
    // Two characters and a comma for each element; as the first has no comma, the text is one
    // shorter than reserved. Three elements give "{},{},{}", 8 characters, and none give an empty
    // text.
    text.reserve(n * 3);
    for (size_t i = 0; i < n; ++i) text += i ? ",{}" : "{}";
    return text;
}

// Every read and the save of a mouse profile, as a page does them on connection and change.
void LoadReadAndSave(CMouseProfiledata& doc, const std::wstring& user, const std::wstring& defaults, bool& saved) {
    // All reads come before the save, so whatever they add to the document ends up in the saved
    // file, where its size shows it.
    doc.SetDefaultProfilePath(defaults);
    doc.SetProfilePath(user);
    doc.LoadDeviceProfile(user);
    doc.ReadLightInfo();
    doc.ReadAudioLightInfo();
    doc.ReadLightList();
    doc.ReadKeyList();
    doc.ReadDpiStages();
    doc.ReadSystemStages();
    saved = doc.SaveDeviceProfile();
}

// The counterpart of the test on looked-up keys: members of objects may be added as null, but not
// inside array elements. With 60002 empty objects, a few null members in each would make the file
// many times larger.
TEST_F(ProfileTest, ReadsAddNothingToArrayElements) {
    const std::string text = R"({"Device":[{"DPIStages":{"StageActive":0,"StageDPIs":[)" + EmptyObjects(30001) +
                             R"(]},"KeyList":[)" + EmptyObjects(30001) + "]}]}";
    WriteFile("user.Json", text);
    WriteFile("default.Json", R"({"Device":[{}]})");
    CMouseProfiledata doc;
    bool saved = false;
    LoadReadAndSave(doc, Path("user.Json"), Path("default.Json"), saved);
    ASSERT_TRUE(saved);
    const auto size = std::filesystem::file_size(dir_.Path() / "user.Json");
    EXPECT_LE(size, kMaxSaveGrowth * text.size()) << "saved " << size << " bytes of " << text.size();
    const Json::Value element = ReadFile("user.Json")["Device"][0];
    ASSERT_EQ(element["DPIStages"]["StageDPIs"].size(), 30001u) << "the saved file loads again";
    // The last element is checked as well as the first, to show that the reads left even the far
    // end an empty object.
    EXPECT_EQ(element["DPIStages"]["StageDPIs"][30000], Json::Value(Json::objectValue));
    EXPECT_EQ(element["KeyList"][0], Json::Value(Json::objectValue));
    EXPECT_EQ(doc.ReadDpiStages().size(), 30001u);
}

// Outside files of any shape: the memory a load and save take and what the save writes
// stay within their stated bounds.
TEST_F(ProfileTest, HostileProfilesStayWithinTheMemoryAndSizeBounds) {
    // Builds an array nested to the given depth and fills the innermost with zeros up to the
    // wanted size. The 8 bytes held back cover the last zero, the closing "}]}" and the two bytes
    // a round adds, so the text ends just below the size.
    const auto nested = [](size_t depth, size_t bytes) {
        std::string text = R"({"Device":[{"x":)";
        text += std::string(depth, '[');
        while (text.size() + depth + 8 < bytes) text += "0,";
        text += "0" + std::string(depth, ']') + "}]}";
        return text;
    };
    // Slightly under the largest file, so the texts are not turned away for their size and really
    // test parsing, reading and saving.
    const size_t cap = kMaxJsonFileBytes - 16;
    struct Case {
        const char* name;
        std::string text;
        bool saves;
    };
    const Case cases[] = {
        {"empty stages and keys", R"({"Device":[{"DPIStages":{"StageDPIs":[)" + EmptyObjects(cap / 7) + R"(]},"KeyList":[)" +
                                     EmptyObjects(cap / 7) + "]}]}",
         false},
        {"zeros as deep as a file may nest", nested(kMaxJsonDepth - 3, cap), false},
        {"a smaller file of deep zeros", nested(kMaxJsonDepth - 3, cap / 40), true},
        {"control bytes that are written escaped", R"({"Device":[{"Note":")" + std::string(cap - 40, '\x01') + "\"}]}", false},
    };
    WriteFile("default.Json", store_.ReadFileText(tolv::FromFsPath(SourcePath("DefaultData/mouse.Json"))));
    for (const auto& c : cases) {
        WriteFile("user.Json", c.text);
        bool saved = false;
        // The document is created and destroyed inside the measured call, so the parsed tree, the
        // lists read and the text built for the save all count towards the peak.
        const size_t peak = HeapPeak::Measure([&] {
            CMouseProfiledata doc;
            LoadReadAndSave(doc, Path("user.Json"), Path("default.Json"), saved);
        });
        EXPECT_EQ(saved, c.saves) << c.name;
        const auto size = std::filesystem::file_size(dir_.Path() / "user.Json");
        EXPECT_LE(size, kMaxSaveGrowth * c.text.size() + 4096) << c.name;
        if (!c.saves) {
            // Refusal has to come before the file is touched, so the length is still that of the
            // text written above.
            EXPECT_EQ(size, c.text.size()) << c.name << ": a refused save leaves the file";
        }
        // Where the heap cannot be measured the size checks still hold, and only the memory bound
        // is passed over.
        if (HeapPeak::Available()) {
            EXPECT_LE(peak, kMaxProfileMemoryPerTextByte * c.text.size()) << c.name << ": " << peak << " bytes for a file of " << c.text.size();
        }
    }
}

TEST_F(ProfileTest, MouseDpiStagesMergeAndSystemStages) {
    CMouseProfiledata doc;
    Load(doc, R"({"Device":[{"DPIStages":{"StageActive":2,"StageDPIs":[
        {"StageActive":1,"StageDPIX":16,"StageDPIY":32,"StageColorR":255},{"StageXY":1},{},{"StageDPIX":70000}]},
        "SystemStages":{"Sleep":10,"Lod":2,"XYOpen":1,"DoubleClickTime":500}}]})");
    const std::vector<DpiStage> six(6, DpiStage{1, 1, 100, 100, 1, 2, 3});
    // Six stages go into the document's memory without a save, so the file keeps its four. After
    // the reload the read lays those four over the six, and entries 4 and 5 keep their 100.
    doc.WriteDpiStages(six);
    // The write went into the document; reload the file to read four stages again.
    doc.LoadDeviceProfile(Path("user.Json"));
    const auto stages = doc.ReadDpiStages();
    ASSERT_EQ(stages.size(), 6u);
    // The unary plus hands the macro a promoted copy of the value instead of a reference to the
    // field.
    EXPECT_EQ(+stages[0].dpiX, 16);
    EXPECT_EQ(+stages[0].dpiY, 32);
    EXPECT_EQ(stages[0].red, 255);
    EXPECT_EQ(stages[1].separateXY, 1);
    // The field holds 16 bits, so 70000 is cut to 70000 - 65536 = 4464.
    EXPECT_EQ(+stages[3].dpiX, 70000 & 0xFFFF);
    EXPECT_EQ(+stages[4].dpiX, 100) << "entries beyond the file's stay";
    EXPECT_EQ(doc.GetActiveDpiStage(), 2);

    const MouseSystemStages system = doc.ReadSystemStages();
    EXPECT_EQ(system.Sleep, 10);
    EXPECT_EQ(system.Lod, 2);
    EXPECT_EQ(system.XYOpen, 1);
    EXPECT_EQ(system.DoubleClickTime, 500);
    EXPECT_EQ(system.ReportStageActive, 0) << "no ReportStages";

    MouseSystemStages next = system;
    // This field is kept in an object of its own, ReportStages, beside SystemStages. The profile
    // had none, so the write has to create it.
    next.ReportStageActive = 3;
    doc.WriteSystemStages(next);
    doc.SetActiveDpiStage(4);
    ASSERT_TRUE(doc.SaveDeviceProfile());
    const Json::Value element = ReadFile("user.Json")["Device"][0];
    EXPECT_EQ(element["ReportStages"]["StageActive"], 3);
    EXPECT_EQ(element["SystemStages"]["Lod"], 2);
    EXPECT_EQ(element["DPIStages"]["StageActive"], 4);
    // Reading six merged stages must not lengthen the file's list, which still has four entries
    // after the save.
    EXPECT_EQ(element["DPIStages"]["StageDPIs"].size(), 4u);
    CMouseProfiledata again;
    Load(again, "");
    EXPECT_EQ(again.ReadSystemStages().ReportStageActive, 3);
}

TEST_F(ProfileTest, KeyboardCustomColoursAndHostileGroupIndexes) {
    CKeyboardProfiledata doc;
    Load(doc, R"({"Device":[{"SystemStages":{"Repeat":20,"RepeatDelay":2,"RemoteDownwardDisplacement":9}}]})");
    // Reading a group that does not exist creates it: the list grows to index 2 with null for the
    // groups before, and the group gets 104 colours of zeros, as many as were asked for.
    const auto colours = doc.ReadKeyColors(2, 104);
    EXPECT_EQ(colours.size(), 104u);
    const Json::Value& groups = doc.CurrentDocument()["CustomLightMode"]["LightColorInfo"];
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_TRUE(groups[0].isNull());
    EXPECT_TRUE(groups[1].isNull());
    ASSERT_EQ(groups[2].size(), 104u);
    EXPECT_EQ(groups[2][103], ParseJson(R"({"Red":0,"Green":0,"Blue":0,"Alpha":0})"));

    // Two colours replace the first two of the group. The third still holds the zeros from the
    // earlier read, which the check on index 2 relies on.
    doc.WriteKeyColors({{1, 2, 3, 4}, {255, 0, 0, 128}}, 2);
    const auto back = doc.ReadKeyColors(2, 3);
    EXPECT_EQ(back[1].red, 255);
    EXPECT_EQ(back[1].alpha, 128);
    EXPECT_EQ(back[2].red, 0);

    const Json::Value before = doc.CurrentDocument();
    // Below zero, just past the highest group and far past it. A growing list would reserve room
    // for a billion groups, so the index is checked first; the read still returns the 104 colours
    // asked for, and the write is dropped.
    for (int group : {-1, 64, 1000000000}) {
        EXPECT_EQ(doc.ReadKeyColors(group, 104).size(), 104u) << group;
        doc.WriteKeyColors({{1, 2, 3, 4}}, group);
    }
    EXPECT_EQ(doc.CurrentDocument(), before) << "out-of-range groups touch nothing";

    // The index comes from the file and may be any number, even one such as 1e30 that no integer
    // type holds. Out of range counts as group 0, and 3 is taken as it is.
    for (const char* index : {"-1", "1000000000", "1e30", "3"}) {
        CKeyboardProfiledata k;
        Load(k, std::string(R"({"Device":[{"CustomLightMode":{"CustomLightModeGroupIndex":)") + index + "}}]}");
        EXPECT_EQ(k.ReadCustomLightGroup(), std::string(index) == "3" ? 3 : 0) << index;
    }

    const KeyboardSystemStages system = doc.ReadSystemStages();
    EXPECT_EQ(system.Repeat, 20);
    EXPECT_EQ(system.RepeatDelay, 2);
    EXPECT_EQ(system.RemoteDownwardDisplacement, 9);
    KeyboardSystemStages next = system;
    next.WinFlag = 1;
    doc.WriteSystemStages(next);
    doc.WriteCustomLightGroup(1);
    EXPECT_EQ(doc.CurrentDocument()["SystemStages"]["WinFlag"], 1);
    EXPECT_EQ(doc.ReadCustomLightGroup(), 1);
}

TEST_F(ProfileTest, HeadsetEqualiserRowsAndCustomPresets) {
    CHs6533Profiledata doc;
    Load(doc, R"({"Device":[{"SystemSetStages":{"EqType":13,"CustomEqSeletIndex":-1,"MicInValue":80},
                           "EQHzValueInfo":[null,[{"value":1},{"value":2}]]}]})");
    const HeadsetSystemSetStages stages = doc.ReadSystemSetStages();
    EXPECT_EQ(stages.EqType, 13);
    EXPECT_EQ(stages.CustomEqSeletIndex, -1);
    EXPECT_EQ(stages.MicInValue, 80);

    // The preset type is itself the row's index, which is why row 0 is null here. The row has two
    // values and is filled up with zeros to ten.
    const auto row1 = doc.ReadEqValues(1);
    ASSERT_EQ(row1.size(), 10u);
    EXPECT_EQ(row1[0], 1);
    EXPECT_EQ(row1[1], 2);
    EXPECT_EQ(row1[9], 0);
    // Types outside 1 to 13 fall back to row 1. 13 is the custom preset, whose values are stored
    // elsewhere, so it reads as an empty list.
    for (int type : {0, 14, -5}) EXPECT_EQ(doc.ReadEqValues(type), row1) << type << " reads row 1";
    EXPECT_TRUE(doc.ReadEqValues(13).empty());

    // Taken after the reads above, which may themselves add to the document, so the comparison
    // sees the effect of the write alone.
    const Json::Value before = doc.CurrentDocument();
    doc.WriteEqValues(13, std::vector<int32_t>(10, 5));
    EXPECT_EQ(doc.CurrentDocument(), before) << "the custom preset has no row";

    const auto row4 = doc.ReadEqValues(4);
    EXPECT_EQ(row4, std::vector<int32_t>(10, 0));
    EXPECT_EQ(doc.CurrentDocument()["EQHzValueInfo"][4].size(), 10u) << "a missing row is written back as zeros";
    doc.WriteEqValues(4, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    EXPECT_EQ(doc.ReadEqValues(4)[9], 10);

    // The name occurs twice and must stay twice, since presets are told apart by position. The
    // headphone sign lies beyond 16 bits and tests the conversion to UTF-8 and back.
    doc.WriteCustomEqNames({L"Бас", L"低音 \U0001F3A7", L"Бас"});
    doc.WriteCustomEqValues(1, std::vector<int32_t>(10, 7));
    ASSERT_TRUE(doc.SaveDeviceProfile());
    CHs6533Profiledata again;
    Load(again, "");
    EXPECT_EQ(again.ReadCustomEqNames(), (std::vector<std::wstring>{L"Бас", L"低音 \U0001F3A7", L"Бас"}));
    EXPECT_EQ(again.ReadCustomEqValues(1), std::vector<int32_t>(10, 7));
    EXPECT_EQ(again.ReadCustomEqValues(0), std::vector<int32_t>(10, 0));

    // -1 means that no preset is selected: the read gives zeros and the write is dropped, as is
    // one at an index far too large. The document must equal this snapshot afterwards.
    const Json::Value untouched = again.CurrentDocument();
    EXPECT_EQ(again.ReadCustomEqValues(-1), std::vector<int32_t>(10, 0)) << "no preset selected";
    again.WriteCustomEqValues(-1, std::vector<int32_t>(10, 1));
    again.WriteCustomEqValues(1000000000, std::vector<int32_t>(10, 1));
    EXPECT_EQ(again.CurrentDocument(), untouched);

    again.WriteCustomEqNames({});
    // An empty list is stored as null and not as an empty array, and the read turns null back into
    // no names.
    EXPECT_TRUE(again.CurrentDocument()["CustomEQNameInfo"].isNull());
    EXPECT_TRUE(again.ReadCustomEqNames().empty());
}

// The program's own default profiles load through each kind and give sensible settings.
TEST_F(ProfileTest, DefaultDataOfEveryKind) {
    const auto defaults = [](const char* model) { return tolv::FromFsPath(SourcePath("DefaultData") / model); };
    {
        CMouseProfiledata mouse;
        mouse.SetDefaultProfilePath(defaults("mouse.Json"));
        // The user file does not exist yet, so the load takes the default. If that were not found
        // the element would be null, so isObject shows that the shipped file was read.
        ASSERT_TRUE(mouse.LoadDeviceProfile(Path("m.Json")).isObject());
        EXPECT_EQ(mouse.ReadKeyList().size(), 11u);
        EXPECT_EQ(mouse.ReadKeyList()[0].current.type, 0x10);
        EXPECT_EQ(mouse.ReadDpiStages().size(), 6u);
        EXPECT_EQ(mouse.GetActiveDpiStage(), 1);
        EXPECT_GT(mouse.ReadSystemStages().Sleep, 0);
        EXPECT_EQ(mouse.ReadLightInfo().brightness, 4);
    }
    {
        CKeyboardProfiledata keyboard;
        keyboard.SetDefaultProfilePath(defaults("keyboard.Json"));
        ASSERT_TRUE(keyboard.LoadDeviceProfile(Path("k.Json")).isObject());
        EXPECT_EQ(keyboard.ReadSystemStages().PollingRate, 3);
        EXPECT_EQ(keyboard.ReadCustomLightGroup(), 0);
    }
    {
        CBasicProfiledata pad;
        pad.SetDefaultProfilePath(defaults("MousePad.Json"));
        ASSERT_TRUE(pad.LoadDeviceProfile(Path("p.Json")).isObject());
        EXPECT_EQ(pad.ReadLightInfo().blue, 255);
    }
    {
        CHs6533Profiledata headset;
        headset.SetDefaultProfilePath(defaults("HD.Json"));
        ASSERT_TRUE(headset.LoadDeviceProfile(Path("h.Json")).isObject());
        const auto stages = headset.ReadSystemSetStages();
        EXPECT_EQ(stages.EqType, 1);
        EXPECT_EQ(stages.CustomEqSeletIndex, -1);
        // Types 1 to 12 have a row each; 13, the custom preset, is left out because it has none.
        // In the shipped data a flat curve is ten times 12, not zeros.
        for (int type = 1; type <= 12; ++type) EXPECT_EQ(headset.ReadEqValues(type).size(), 10u) << type;
        EXPECT_EQ(headset.ReadEqValues(1), std::vector<int32_t>(10, 12)) << "flat";
        EXPECT_TRUE(headset.ReadCustomEqNames().empty());
    }
}

}  // namespace
