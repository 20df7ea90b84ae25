// Kestrup's dialog without an update: the device description file, the administrator
// password and panel, the language, the file choices and the resource tool at the end.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "kestrup/device_info.h"
#include "platform/base/process_start.h"
#include "platform/registry/registry.h"
#include "tests/kestrup/kestrup_fixture.h"

namespace kestrup::test {
namespace {

using tolv::ui::IDCANCEL;
using tolv::ui::IDOK;

TEST(KestrupDeviceInfo, NumbersByTheirLine) {
    struct Case {
        const wchar_t* line;
        // No value means that the line holds no usable number. That differs from 0, which "0x"
        // gives.
        std::optional<int64_t> value;
    };
    // The prefix alone decides the base: "0x0104" is 1 * 256 + 4 = 260, while "0104" is 104. The
    // last case does not fit into 64 bits and gives no value instead of the largest one.
    const Case cases[] = {
        {L"0x0104", 260},       // hexadecimal with the prefix
        {L"260", 260},          // decimal
        {L"0104", 104},         // no prefix: decimal, the leading zero is no octal mark
        {L"  0x1209\r", 0x1209},
        {L"0xFF0B", 0xFF0B},
        {L"12abc", 12},         // reading stops at the first non-digit
        {L"-3", -3},
        {L"", std::nullopt},
        {L"abc", std::nullopt},
        {L"0x", 0},             // the prefix alone: its 0, as "%x" reads it
        {L"99999999999999999999999", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseDeviceInfoNumber(c.line), c.value) << testing::PrintToString(std::wstring(c.line));
}

TEST(KestrupDeviceInfo, ValuesAreRangeCheckedBeforeTheyAreKept) {
    // Each parse replaces the text: after "1, 2, 3, 5" the next call leaves just "3, 4".
    std::string bad;
    DeviceInfoValues v = ParseDeviceInfo({L"0x1209", L"0x5055", L"0xFF0B", L"0x0104", L"2", L"0"}, &bad);
    EXPECT_EQ(v, (DeviceInfoValues{0x1209, 0x5055, 0xFF0B, 0x0104, 2, false}));
    EXPECT_EQ(bad, "");
    // A value too wide for its field is not cut to fit: the field stays 0 and the line is named.
    v = ParseDeviceInfo({L"0x11209", L"65536", L"-1", L"0x0104", L"256", L"7"}, &bad);
    // The first three fields end at 0xFFFF and the fifth at 255, so 0x11209, 65536, -1 and 256 all
    // miss by being outside. The sixth is a yes or no, and 7 counts as yes.
    EXPECT_EQ(v, (DeviceInfoValues{0, 0, 0, 0x0104, 0, true}));
    EXPECT_EQ(bad, "1, 2, 3, 5");
    v = ParseDeviceInfo({L"65535", L"0xffff", L"", L"x", L"255", L"x"}, &bad);
    // The largest values still fit. An unreadable sixth line means false and is not named among
    // the bad ones, unlike the empty third and the "x" in the fourth.
    EXPECT_EQ(v, (DeviceInfoValues{0xFFFF, 0xFFFF, 0, 0, 255, false}));
    EXPECT_EQ(bad, "3, 4");
}

// The description has exactly six lines, and their position gives them their meaning. Splitting
// drops the seventh and the carriage return, and fills missing lines with empty ones.
TEST(KestrupDeviceInfo, LinesSplitAndJoin) {
    const DeviceInfoLines lines = SplitDeviceInfo("0x1209\r\n0x5055\n0xFF0B\n0x0104\n2\n1\nextra\n");
    EXPECT_EQ(lines, (DeviceInfoLines{L"0x1209", L"0x5055", L"0xFF0B", L"0x0104", L"2", L"1"}));
    EXPECT_EQ(SplitDeviceInfo("0x1"), (DeviceInfoLines{L"0x1", L"", L"", L"", L"", L""}));
    // A line break inside a value becomes a space. Kept as it was, it would push every later value
    // one line down and into the wrong field.
    EXPECT_EQ(JoinDeviceInfo({L"1", L"2\n3", L"", L"", L"", L"0"}), "1\n2 3\n\n\n\n0\n");
}

class KestrupDialog : public KestrupFixture {
protected:
    // Tells the file presenter of the last test which of its two files to answer with.
    bool offerNext_ = false;
};

TEST_F(KestrupDialog, ResourcesGoToThePrivateRunFolder) {
    struct stat st {};
    ASSERT_EQ(::stat(run_.Path().c_str(), &st), 0);
    // Only the owner may enter the folder, so other users can't swap the extracted image before it
    // is sent to the device.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    CKestrupDlg dialog(Env());
    ASSERT_TRUE(dialog.ExtractFirmwareResources());
    EXPECT_EQ(dialog.ExtractedOffer(), run_.Path() / "ImgPacketFile.offer.bin");
    EXPECT_EQ(dialog.ExtractedPayload(), run_.Path() / "ImgPacketFile.payload.bin");
    EXPECT_EQ(dialog.DeviceInfoPath(), run_.Path() / "DeviceInfo.txt");
    EXPECT_EQ(ReadFile(dialog.ExtractedOffer()).size(), 16u);
    // A payload is made of whole records of 57 bytes. The flow tests use 58 bytes as a size that
    // has to be refused.
    EXPECT_EQ(ReadFile(dialog.ExtractedPayload()).size() % 57, 0u);
}

// Both resources are broken in different ways, and both messages are expected: the extraction goes
// on after the first failure instead of stopping there.
TEST_F(KestrupDialog, MissingOrEmptyResourceIsReportedAndNotExtracted) {
    RemoveResource(OFFER_RESOURCE);
    WriteResource(PAYLOAD_RESOURCE, {});
    CKestrupDlg dialog(Env());
    EXPECT_FALSE(dialog.ExtractFirmwareResources());
    EXPECT_TRUE(dialog.ExtractedOffer().empty());
    EXPECT_TRUE(dialog.ExtractedPayload().empty());
    // An empty resource leaves no file behind, so nothing later can take an empty image for a real
    // one.
    EXPECT_FALSE(std::filesystem::exists(run_.Path() / "ImgPacketFile.payload.bin"));
    EXPECT_EQ(dialog.GetItemText(IDC_LOG),
              L"can't find the user define resource，please check code\n"
              L"the resource user defined is error,please check resource\n");
    EXPECT_EQ(dialog.RichText(IDC_LOG).front().colour, LOG_RED);
    EXPECT_EQ(Printed(),
              "can't find the user define resource，please check code\n"
              "the resource user defined is error,please check resource\n");
}

// The edits hold the text of the lines and DeviceInfo() holds the numbers read from them. Saving
// writes the text, so the notation a user typed survives.
TEST_F(KestrupDialog, DeviceInfoLoadsIntoTheEditsAndSavesBack) {
    DeviceInfoResource("0x1209\n0x5055\n0xFF0B\n0x0104\n2\n0\n");
    auto dialog = PreparedDialog();
    EXPECT_EQ(dialog->GetItemText(IDC_VID), L"0x1209");
    EXPECT_EQ(dialog->GetItemText(IDC_PID), L"0x5055");
    EXPECT_EQ(dialog->GetItemText(IDC_USAGE_PAGE), L"0xFF0B");
    EXPECT_EQ(dialog->GetItemText(IDC_USAGE), L"0x0104");
    EXPECT_EQ(dialog->GetItemText(IDC_VERSION_CAP_CHECK), L"2");
    EXPECT_FALSE(dialog->IsChecked(IDC_HIDE_WINDOW));
    EXPECT_EQ(dialog->DeviceInfo(), (DeviceInfoValues{0x1209, 0x5055, 0xFF0B, 0x0104, 2, false}));

    dialog->SetItemText(IDC_PID, L"260");
    dialog->SetItemText(IDC_USAGE, L"0104");
    dialog->SetCheck(IDC_HIDE_WINDOW, true);
    dialog->OnBnClickedSet();
    // The file gets "260" and "0104" just as they were typed, with no change to hexadecimal.
    EXPECT_EQ(ReadFile(run_.Path() / "DeviceInfo.txt"), Bytes("0x1209\n260\n0xFF0B\n0104\n2\n1\n"));
    dialog->LoadDeviceInfo();
    // The numbers change with the reload. "0104" has no prefix and is read as 104, where the
    // "0x0104" before it was 260.
    EXPECT_EQ(dialog->DeviceInfo(), (DeviceInfoValues{0x1209, 260, 0xFF0B, 104, 2, true}));
    EXPECT_TRUE(Boxes().empty());
}

// The product 0x15055 is chosen with care: cut to 16 bits it would be 0x5055, the product of the
// simulated device, and the wrong description would match. It becomes 0 instead, as does 300,
// which is above 255.
TEST_F(KestrupDialog, OutOfRangeLineIsLoggedAndMatchesNothing) {
    DeviceInfoResource("0x1209\n0x15055\n0xFF0B\n0x0104\n300\n0\n");
    auto dialog = PreparedDialog();
    EXPECT_EQ(dialog->DeviceInfo(), (DeviceInfoValues{0x1209, 0, 0xFF0B, 0x0104, 0, false}));
    EXPECT_EQ(dialog->GetItemText(IDC_LOG), L"DeviceInfo.txt: line 2, 5 unreadable or out of range\n");
}

// Without the resource no DeviceInfo.txt is extracted, so loading shows the box and the values
// stay at their defaults.
TEST_F(KestrupDialog, MissingDeviceInfoShowsCreateFileError) {
    RemoveResource(DEVICE_INFO_RESOURCE);
    auto dialog = PreparedDialog();
    EXPECT_EQ(Boxes(), std::vector<std::wstring>{L"Create file error"});
    EXPECT_EQ(dialog->DeviceInfo(), DeviceInfoValues{});
}

TEST_F(KestrupDialog, WithoutARunFolderNothingIsReadOrWrittenElsewhere) {
    const std::filesystem::path cwd = std::filesystem::current_path();
    // With an empty run folder, a bare file name would resolve against the working folder. The
    // test moves there and puts a valid description in place, so that reading or writing it by
    // mistake would show.
    std::filesystem::current_path(run_.Path());
    KestrupEnvironment env = Env();
    env.runFolder.clear();
    CKestrupDlg dialog(env);
    WriteFile(run_.Path() / "DeviceInfo.txt", Bytes("0x1209\n0x5055\n0xFF0B\n0x0104\n2\n0\n"));
    EXPECT_FALSE(dialog.ExtractFirmwareResources());
    dialog.LoadDeviceInfo();
    dialog.OnBnClickedSet();
    // The working folder belongs to the whole process, so it is put back for the tests that
    // follow.
    std::filesystem::current_path(cwd);
    EXPECT_EQ(dialog.DeviceInfo(), DeviceInfoValues{}) << "a file of the working folder is no description";
    // One box comes from loading and one from saving. The failed extraction adds none.
    EXPECT_EQ(Boxes(), (std::vector<std::wstring>{L"Create file error", L"Create file error"}));
    EXPECT_FALSE(std::filesystem::exists(run_.Path() / "ImgPacketFile.offer.bin"));
    // Saving would have replaced the file with the dialog's empty edits, so unchanged contents
    // show that nothing was written.
    EXPECT_EQ(ReadFile(run_.Path() / "DeviceInfo.txt"), Bytes("0x1209\n0x5055\n0xFF0B\n0x0104\n2\n0\n"));
}

TEST_F(KestrupDialog, LanguageById) {
    struct Case {
        std::optional<uint32_t> installLanguage;
        const KestrupTexts* texts;
    };
    // A Windows language id keeps the primary language in its low ten bits. The five Chinese ids
    // all have 4 there: 2052 is 2 * 1024 + 4 and 5124 is 5 * 1024 + 4. 1033 is 1024 + 9, and 1049
    // is 1024 + 25, a language without texts of its own, which gets English.
    const Case cases[] = {{std::nullopt, &ENGLISH_TEXTS}, {1033, &ENGLISH_TEXTS}, {2052, &CHINESE_TEXTS},
                          {1028, &CHINESE_TEXTS},         {3076, &CHINESE_TEXTS}, {4100, &CHINESE_TEXTS},
                          {5124, &CHINESE_TEXTS},         {1049, &ENGLISH_TEXTS}};
    for (const Case& c : cases) {
        tolv::RegKey key;
        ASSERT_EQ(tolv::RegKey::Create(INSTALL_LANGUAGE_KEY, key), 0u);
        if (c.installLanguage) {
            key.SetDword(INSTALL_LANGUAGE_VALUE, *c.installLanguage);
        } else {
            // The key itself stays and only the value goes, so this case covers a missing value
            // and not a missing key.
            key.DeleteValue(INSTALL_LANGUAGE_VALUE);
        }
        CKestrupDlg dialog(Env());
        dialog.SetUiLanguage(ReadInstallLanguage());
        const std::string name = c.installLanguage ? std::to_string(*c.installLanguage) : "missing";
        // Addresses are compared, not contents: the dialog has to point at one of the two shared
        // tables.
        EXPECT_EQ(&dialog.Texts(), c.texts) << name;
        EXPECT_EQ(dialog.IsChinese(), c.texts == &CHINESE_TEXTS) << name;
        EXPECT_EQ(dialog.GetItemText(IDC_START), c.texts->startButton) << name;
        EXPECT_EQ(dialog.GetItemText(IDC_ADMIN), c.texts->adminButton) << name;
    }
    // A value of another type is no language.
    tolv::RegKey key;
    ASSERT_EQ(tolv::RegKey::Create(INSTALL_LANGUAGE_KEY, key), 0u);
    // The digits would name a Chinese language if the string were read as hexadecimal. Since the
    // type is wrong, the default is used.
    key.SetString(INSTALL_LANGUAGE_VALUE, L"0804");
    EXPECT_EQ(ReadInstallLanguage(), DEFAULT_LANGUAGE_ID);
    EXPECT_STREQ(CHINESE_TEXTS.wrongPassword, L"您输入的密码不正确！");
    EXPECT_STREQ(ENGLISH_TEXTS.readyLine, L"Ready to Update\n");
}

TEST(KestrupPassword, SettingRoundTripsAndChecks) {
    const auto setting = MakeAdminPasswordSetting("right one", ADMIN_MIN_ITERATIONS);
    ASSERT_TRUE(setting);
    EXPECT_EQ(setting->salt.size(), ADMIN_MIN_SALT_BYTES);
    const std::string text = FormatAdminPasswordSetting(*setting);
    EXPECT_EQ(text.rfind("pbkdf2-sha256$1000$", 0), 0u) << text;
    // The line end is added because a setting kept in a text file ends with one. The parser has to
    // drop it without taking it for part of the key.
    const auto back = ParseAdminPasswordSetting(text + "\r\n");
    ASSERT_TRUE(back);
    EXPECT_TRUE(VerifyAdminPassword(*back, "right one"));
    EXPECT_FALSE(VerifyAdminPassword(*back, "right on"));
    EXPECT_FALSE(VerifyAdminPassword(*back, ""));
    // Two settings of one password differ by their salt.
    EXPECT_NE(FormatAdminPasswordSetting(*MakeAdminPasswordSetting("right one", ADMIN_MIN_ITERATIONS)), text);
}

// Apart from the empty text, the refused settings vary two accepted forms: name, iterations, salt
// and key parted by "$", or a bare digest. Most differ from a valid one in a single place, so each
// shows one rule at work.
TEST(KestrupPassword, DamagedOrWeakSettingsAreRefused) {
    // Two hexadecimal digits make a byte: 32 digits are a 16-byte salt, the shortest accepted, and
    // 64 digits are a 32-byte key, the length of a SHA-256 result. Cutting two digits off either
    // leaves it one byte short.
    const std::string salt(32, 'a'), key(64, 'b');
    const std::string refused[] = {
        "",
        "pbkdf2-sha256$600000$" + salt,
        "pbkdf2-sha1$600000$" + salt + "$" + key,
        "pbkdf2-sha256$999$" + salt + "$" + key,         // too few iterations
        "pbkdf2-sha256$99999999$" + salt + "$" + key,    // would stall the dialog
        "pbkdf2-sha256$600000$" + salt.substr(2) + "$" + key,  // salt under 16 bytes
        "pbkdf2-sha256$600000$" + salt + "$" + key.substr(2),
        "pbkdf2-sha256$600000$" + salt + "$" + key + "$",
        "pbkdf2-sha256$6e5$" + salt + "$" + key,
        "pbkdf2-sha256$600000$" + std::string(32, 'g') + "$" + key,
        // A digest setting is 32 lower-case hexadecimal characters.
        "5F4DCC3B5AA765D61D8327DEB882CF99",
        "5f4dcc3b5aa765d61d8327deb882cf9",
        "5f933566e6a228758725650790720349a",
        "5f4dcc3b5aa765d61d8327deb882cfzz",
    };
    for (const std::string& text : refused) EXPECT_FALSE(ParseAdminPasswordSetting(text)) << text;
    // The counterpart to the list: the same salt and key pass when nothing is changed, so the
    // refusals above come from the changes.
    EXPECT_TRUE(ParseAdminPasswordSetting("pbkdf2-sha256$600000$" + salt + "$" + key));
}

TEST(KestrupPassword, Md5DigestSettingsOfEarlierReleasesStillCheck) {
    // RFC 1321's test values.
    const std::pair<std::string, std::string> digests[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", "9098b617171e5464c43a69093fed6963"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    };
    for (const auto& [text, hex] : digests) {
        // The length is passed along with the pointer, so the empty text is hashed as zero bytes.
        EXPECT_EQ(Md5Hex(reinterpret_cast<const uint8_t*>(text.data()), text.size()), hex) << text;
    }
    const auto setting = ParseAdminPasswordSetting("9098b617171e5464c43a69093fed6963\r\n");
    ASSERT_TRUE(setting);
    // A digest setting is written back as a digest. Reading it does not turn it into the newer
    // form, which would need the password itself.
    EXPECT_EQ(FormatAdminPasswordSetting(*setting), "9098b617171e5464c43a69093fed6963");
    EXPECT_TRUE(VerifyAdminPassword(*setting, "abc"));
    EXPECT_FALSE(VerifyAdminPassword(*setting, "abd"));
    EXPECT_FALSE(VerifyAdminPassword(*setting, "ABC"));
    EXPECT_FALSE(VerifyAdminPassword(*setting, ""));
}

// A plain TEST, because the fixture would put its own default setting in the place of the shipped
// one.
TEST(KestrupPassword, ShippedDefaultOpensWithTheDefaultPassword) {
    ScopedEnv program("TOLV_PROGRAM_DIR", TOLV_SOURCE_DIR);
    // An empty settings folder, so that no registry setting of the user running the test takes the
    // place of the default file.
    ScopedEnvFolder config("TOLV_CONFIG_HOME");
    const auto setting = LoadAdminPasswordSetting();
    ASSERT_TRUE(setting);
    EXPECT_EQ(setting->iterations, ADMIN_DEFAULT_ITERATIONS);
    EXPECT_TRUE(VerifyAdminPassword(*setting, "tolv-admin"));
    EXPECT_FALSE(VerifyAdminPassword(*setting, "Tolv-admin"));
}

TEST_F(KestrupDialog, RegistrySettingReplacesTheDefaultAndADamagedOneOpensNothing) {
    tolv::RegKey key;
    ASSERT_EQ(tolv::RegKey::Create(KESTRUP_SETTINGS_KEY, key), 0u);
    const auto mine = MakeAdminPasswordSetting("registry pw", ADMIN_MIN_ITERATIONS);
    // The default file of SetUp is still there with another password. From here on the registry's
    // setting counts and the file's no longer opens anything.
    key.SetString(ADMIN_PASSWORD_VALUE, tolv::Utf8ToWide(FormatAdminPasswordSetting(*mine)));
    auto setting = LoadAdminPasswordSetting();
    ASSERT_TRUE(setting);
    EXPECT_TRUE(VerifyAdminPassword(*setting, "registry pw"));
    EXPECT_FALSE(VerifyAdminPassword(*setting, kTestPassword));
    // A digest provisioned for an earlier release: MD5 of "password".
    key.SetString(ADMIN_PASSWORD_VALUE, L"5f933566e6a228758725650790720349");
    // The setting is loaded afresh each time, so a change in the registry counts from the next
    // load on.
    setting = LoadAdminPasswordSetting();
    ASSERT_TRUE(setting);
    EXPECT_TRUE(VerifyAdminPassword(*setting, "password"));
    EXPECT_FALSE(VerifyAdminPassword(*setting, "registry pw"));
    // A damaged registry setting does not lead back to the default file. If it did, spoiling the
    // value would be enough to bring the default password back.
    key.SetString(ADMIN_PASSWORD_VALUE, L"garbage");
    std::string why;
    EXPECT_FALSE(LoadAdminPasswordSetting(&why));
    EXPECT_NE(why.find("AdminPassword"), std::string::npos);
}

// The user of the modal dialogs: each step runs on the next dialog that comes up.
class ModalScript {
public:
    using Step = std::function<void(tolv::ui::CDialog&)>;
    // The hook keeps a pointer to this object, so the script has to live until the last modal
    // dialog has closed.
    explicit ModalScript(std::vector<Step> steps) : steps_(std::move(steps)) {
        tolv::ui::SetDialogShownHook([this](tolv::ui::CDialog& d) {
            // The index moves on before the step runs. A step can open another dialog and so
            // re-enter this hook: the main dialog's step 0 clicks Admin, and the password dialog
            // must get step 1, not step 0 again. Dialogs beyond the last step are left alone.
            if (next_ < steps_.size()) steps_[next_++](d);
        });
    }
    ~ModalScript() { tolv::ui::SetDialogShownHook({}); }
    // Counts steps started, so a test can tell that no expected dialog failed to appear.
    size_t Done() const { return next_; }

private:
    std::vector<Step> steps_;
    size_t next_ = 0;
};

TEST_F(KestrupDialog, AdminPanelOpensWithTheRightPasswordOnly) {
    DeviceInfoResource("0x1209\n0x5055\n0xFF0B\n0x0104\n2\n0\n");
    CKestrupDlg dialog(Env());
    std::vector<std::vector<int>> shownAfter;
    // Collects the visible controls in the order in which the dialog lists them, so the order can
    // be compared as well.
    auto shown = [&](const tolv::ui::CDialog& d) {
        std::vector<int> ids;
        for (const int id : d.ItemIds()) {
            if (d.IsItemVisible(id)) ids.push_back(id);
        }
        return ids;
    };
    // The first step stays active during the other two: each click on Admin opens a password
    // dialog, whose own step runs inside that click. The second step gives up after a wrong
    // password, and the third enters the right one.
    ModalScript script({
        [&](tolv::ui::CDialog& main) {
            EXPECT_EQ(main.ResourceId(), IDD_KESTRUP_DIALOG);
            const std::vector<tolv::ui::SystemMenuItem> menu = main.SystemMenu();
            ASSERT_EQ(menu.size(), 2u);
            EXPECT_TRUE(menu[0].separator);
            EXPECT_EQ(menu[1].id, static_cast<tolv::ui::UINT>(IDM_ABOUTBOX));
            EXPECT_EQ(menu[1].text, UPDATER_STATUS_MSG_NAME);
            EXPECT_FALSE(menu[1].enabled);
            shownAfter.push_back(shown(main));
            // The click returns only after the password dialog has closed, so the next line
            // already sees whether the panel was opened.
            EXPECT_TRUE(main.ClickItem(IDC_ADMIN));  // runs the password dialog's loop
            shownAfter.push_back(shown(main));
            EXPECT_TRUE(main.ClickItem(IDC_ADMIN));
            shownAfter.push_back(shown(main));
            // Without this DoModal would keep running its loop, as no other step closes the main
            // dialog.
            main.EndDialog(IDCANCEL);
        },
        [&](tolv::ui::CDialog& password) {
            EXPECT_EQ(password.ResourceId(), IDD_ADMIN_PASSWORD);
            EXPECT_EQ(password.Caption(), L"Write down Admin Password");
            EXPECT_EQ(password.GetItemText(IDC_PASSWORD_LABEL), L"Password:");
            EXPECT_EQ(password.GetItemText(IDOK), L"Enter");
            EXPECT_EQ(password.GetItemText(IDCANCEL), L"Quit");
            EXPECT_TRUE(password.Item(IDC_PASSWORD)->password);
            EXPECT_TRUE(password.TypeIntoItem(IDC_PASSWORD, L"wrong"));
            EXPECT_TRUE(password.ClickItem(IDOK));
            EXPECT_EQ(Boxes(), std::vector<std::wstring>{L"Wrong Password!"});
            EXPECT_TRUE(password.IsRunning()) << "a wrong password keeps the dialog open";
            // The dialog is still open after the wrong password, so the step has to leave it by
            // Quit.
            password.ClickItem(IDCANCEL);
        },
        [&](tolv::ui::CDialog& password) {
            // Typing stops at 20 characters, as the edit does: the 21st is never compared.
            password.TypeIntoItem(IDC_PASSWORD, tolv::Utf8ToWide(kTestPassword) + L"  and more after it");
            // The password has 11 characters and the addition 19. Of these 30, the edit keeps 20.
            EXPECT_EQ(password.GetItemText(IDC_PASSWORD).size(), ADMIN_PASSWORD_MAX_CHARS);
            // Typing replaces what the edit held, so the shortened text above does not spoil the
            // right password.
            password.TypeIntoItem(IDC_PASSWORD, tolv::Utf8ToWide(kTestPassword));
            EXPECT_TRUE(password.ClickItem(IDOK));
        },
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(script.Done(), 3u);
    const std::vector<int> atStart = {IDC_START, IDC_ADMIN, IDC_LOG};
    ASSERT_EQ(shownAfter.size(), 3u);
    EXPECT_EQ(shownAfter[0], atStart);
    EXPECT_EQ(shownAfter[1], atStart) << "quit after a wrong password: the panel stays hidden";
    std::vector<int> panel = atStart;
    panel.insert(panel.end(), std::begin(ADMIN_PANEL_CONTROLS), std::end(ADMIN_PANEL_CONTROLS));
    std::vector<int> inOrder;
    for (const int id : shownAfter[2]) {
        // The three controls that were visible from the start are left out, and what remains has
        // to be the panel's controls in their declared order.
        if (id != IDC_START && id != IDC_ADMIN && id != IDC_LOG) inOrder.push_back(id);
    }
    EXPECT_EQ(inOrder, std::vector<int>(std::begin(ADMIN_PANEL_CONTROLS), std::end(ADMIN_PANEL_CONTROLS)));
    EXPECT_EQ(inOrder.size(), 17u);
    // The right password does not show everything: these four stay hidden even with the panel
    // open.
    for (const int hidden : {IDC_SET, IDC_STATUS_TEXT, IDOK, IDCANCEL}) EXPECT_FALSE(dialog.IsItemVisible(hidden));
}

TEST_F(KestrupDialog, ChosenFilesAndTheResourceToolAtTheEnd) {
    DeviceInfoResource("0x1209\n0x5055\n0xFF0B\n0x0104\n2\n0\n");
    const std::filesystem::path offer = run_.Path() / "mine.offer.bin", payload = run_.Path() / "mine.payload.bin",
                                empty = run_.Path() / "empty.bin", huge = run_.Path() / "huge.bin";
    // The smallest files of the right shape: an offer of 16 bytes and a payload of a single
    // 57-byte record.
    WriteFile(offer, std::vector<uint8_t>(16, 1));
    WriteFile(payload, std::vector<uint8_t>(57, 2));
    WriteFile(empty, {});
    // One byte above the limit, so the test meets the exact border.
    WriteFile(huge, std::vector<uint8_t>(ADMIN_FILE_MAX_BYTES + 1, 3));
    std::vector<std::wstring> answers = {tolv::FromFsPath(empty), tolv::FromFsPath(huge), tolv::FromFsPath(offer),
                                         tolv::FromFsPath(payload)};
    std::vector<tolv::ui::OpenFileRequest> asked;
    // Hands out one answer per call in the order of the list: the empty file, the huge one, the
    // offer, then the payload. The order of the clicks below has to match it.
    tolv::ui::SetOpenFilePresenter([&](const tolv::ui::OpenFileRequest& r) {
        asked.push_back(r);
        std::wstring a = answers.front();
        answers.erase(answers.begin());
        return std::optional<std::wstring>(a);
    });
    auto dialog = PreparedDialog();
    dialog->OnBnClickedSelectOffer();  // empty: dropped
    EXPECT_EQ(dialog->OfferPath(), L"");
    dialog->OnBnClickedSelectOffer();  // above 0xFFFFF bytes: dropped
    EXPECT_EQ(dialog->OfferPath(), L"");
    EXPECT_EQ(dialog->GetItemText(IDC_OFFER_PATH), L"");
    dialog->OnBnClickedSelectOffer();
    EXPECT_EQ(dialog->OfferPath(), tolv::FromFsPath(offer));
    EXPECT_EQ(dialog->GetItemText(IDC_OFFER_PATH), tolv::FromFsPath(offer));
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[0].defaultExtension, L"bin");
    EXPECT_EQ(asked[0].flags, tolv::ui::OFN_HIDEREADONLY | tolv::ui::OFN_FILEMUSTEXIST);
    EXPECT_EQ(asked[0].filter, L"FIREWARE (*.bin)|*.bin|所有文件(*.*)|*.*||");
    // Changed in the edit only and not saved by hand, so the new number can reach the file only
    // through the choice of the payload.
    dialog->SetItemText(IDC_PID, L"0x1234");
    dialog->OnBnClickedSelectPayload();
    EXPECT_EQ(dialog->GetItemText(IDC_PAYLOAD_PATH), tolv::FromFsPath(payload));
    EXPECT_EQ(ReadFile(run_.Path() / "DeviceInfo.txt"), Bytes("0x1209\n0x1234\n0xFF0B\n0x0104\n2\n0\n"))
        << "choosing the payload saves the description";

    std::vector<tolv::StartCommand> started;
    // The recorder takes the place of starting a process and reports success, so the test sees the
    // command line while nothing runs. The earlier recorder is put back afterwards.
    const auto previous = tolv::SetStartRecorder([&](const tolv::StartCommand& c) {
        started.push_back(c);
        return tolv::kErrorSuccess;
    });
    const std::wstring description = tolv::FromFsPath(dialog->DeviceInfoPath());
    EXPECT_FALSE(LaunchResourceAdder(dialog->OfferPath(), dialog->PayloadPath(), description))
        << "no tool in the program folder: nothing starts";
    // The file only has to exist for the tool to be found. Its contents don't matter, as the
    // recorder catches the start.
    WriteFile(program_.Path() / "pwx_resource_adder.exe", Bytes("#!/bin/sh\n"));
    EXPECT_TRUE(LaunchResourceAdder(dialog->OfferPath(), dialog->PayloadPath(), description));
    tolv::SetStartRecorder(previous);
    // One entry for two calls: the first, made without the tool in the folder, never got as far as
    // the recorder.
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].program, program_.Path() / "pwx_resource_adder.exe");
    ASSERT_EQ(started[0].argv.size(), 5u);
    // In this test the running program is the test itself, so that is the path the tool receives.
    EXPECT_EQ(started[0].argv[1], std::filesystem::read_symlink("/proc/self/exe").string()) << "Kestrup's own path";
    EXPECT_EQ(started[0].argv[2], offer.string());
    EXPECT_EQ(started[0].argv[3], payload.string());
    EXPECT_EQ(started[0].argv[4], tolv::WideToUtf8(description));
}

// The whole program: the tool starts at the end only when an administrator chose both files.
TEST_F(KestrupDialog, ResourceToolStartsOnlyWithBothFilesChosen) {
    WriteFile(program_.Path() / "pwx_resource_adder.exe", Bytes("#!/bin/sh\n"));
    const std::filesystem::path offer = run_.Path() / "o.bin", payload = run_.Path() / "p.bin";
    WriteFile(offer, std::vector<uint8_t>(16, 1));
    WriteFile(payload, std::vector<uint8_t>(57, 2));
    tolv::ui::SetOpenFilePresenter([&](const tolv::ui::OpenFileRequest& r) {
        // Both buttons ask through the same presenter, so the flag picks the answer: the offer
        // while it is set, the payload otherwise.
        return std::optional<std::wstring>(tolv::FromFsPath(r.initialName.empty() && offerNext_ ? offer : payload));
    });
    std::vector<tolv::StartCommand> started;
    const auto previous = tolv::SetStartRecorder([&](const tolv::StartCommand& c) {
        started.push_back(c);
        return tolv::kErrorSuccess;
    });
    // The round with one file comes first. The list of starts is shared by both rounds, so it has
    // to be empty after the first and hold one entry after the second.
    for (const bool both : {false, true}) {
        ModalScript script({
            [&](tolv::ui::CDialog& main) {
                // The file buttons belong to the administrator's panel, so the password dialog has
                // to come first. Its step runs inside this click.
                main.ClickItem(IDC_ADMIN);
                offerNext_ = true;
                EXPECT_TRUE(main.ClickItem(IDC_SELECT_OFFER));
                offerNext_ = false;
                if (both) {
                    EXPECT_TRUE(main.ClickItem(IDC_SELECT_PAYLOAD));
                }
                main.EndDialog(IDCANCEL);
            },
            [&](tolv::ui::CDialog& password) {
                password.TypeIntoItem(IDC_PASSWORD, tolv::Utf8ToWide(kTestPassword));
                password.ClickItem(IDOK);
            },
        });
        CKestrupApp app;
        // Runs the dialog from start to end and then returns false, so there is no further message
        // loop to enter. A start of the tool has happened by the time it returns.
        EXPECT_FALSE(app.InitInstance());
        EXPECT_EQ(script.Done(), 2u);
        EXPECT_EQ(started.size(), both ? 1u : 0u) << both;
    }
    tolv::SetStartRecorder(previous);
    ASSERT_EQ(started.size(), 1u);
    ASSERT_EQ(started[0].argv.size(), 5u);
    EXPECT_EQ(started[0].argv[2], offer.string());
    EXPECT_EQ(started[0].argv[3], payload.string());
    // The tool reads the description after Kestrup ended: it is still there.
    EXPECT_TRUE(std::filesystem::exists(started[0].argv[4])) << started[0].argv[4];
}

}  // namespace
}  // namespace kestrup::test
