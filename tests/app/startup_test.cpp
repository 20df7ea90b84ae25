// Start-up: the program's fonts, the control registrations and the skin set-up, and the real
// program started while another instance holds the single-instance lock.
#include "app/startup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "app/private_font.h"
#include "app/window_messages.h"
#include "devices/headset/quandrel_hs6533_device.h"
#include "devices/pad/quandrel_mouse_pad_device.h"
#include "macro/macro_action_row.h"
#include "platform/base/debug_out.h"
#include "platform/base/instance_lock.h"
#include "platform/ui/container.h"
#include "platform/ui/resource_manager.h"
#include "platform/ui/ui_fonts.h"
#include "platform/winmsg/message_loop.h"
#include "platform/winmsg/process_link.h"
#include "platform/winmsg/window.h"
#include "tests/support/child_program.h"
#include "tests/support/pump_until.h"
#include "tests/support/scoped_env.h"

namespace fs = std::filesystem;

namespace {

// One real font serves as the content of each font file in these tests, whatever its name or
// extension. Without it at this path the copy throws and the test fails.
const fs::path kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Creates the "Font" subfolder in which the program looks for its fonts. Overwriting lets the same
// name be copied twice without an error.
void CopyFont(const fs::path& folder, const std::string& name) {
    fs::create_directories(folder / "Font");
    fs::copy_file(kDejaVu, folder / "Font" / name, fs::copy_options::overwrite_existing);
}

TEST(ProgramFontsTest, AddedInTableOrderReleasedInReverseAndMissingOneSkipped) {
    ScopedEnvFolder program("TOLV_PROGRAM_DIR");
    for (const char* name : {"MiSans-Light.ttf", "MiSans-Normal.ttf", "MiSans-Regular.ttf", "MiSans-Semibold.ttf",
                             "NotoSansCJKtc-Regular.otf"}) {
        CopyFont(program.Path(), name);  // no "MiSans-Thin.ttf"
    }
    // The file stays present but is no longer a font, which separates a damaged file from a
    // missing one. The temporary stream closes at the end of the statement, so the text is on disk
    // before Load reads it.
    std::ofstream(program.Path() / "Font" / "MiSans-Semibold.ttf", std::ios::trunc) << "not a font";
    tolv::DebugCapture debug;
    {
        ProgramFonts fonts;
        fonts.Load();
        const std::string dir = (program.Path() / "Font").string() + "/";
        // The table has slots 0 to 7. Slot 3 is damaged and slot 4 missing, so six are added:
        // three MiSans files, then the NotoSans file once for each of slots 5, 6 and 7. A failed
        // slot does not stop those after it.
        const std::vector<std::string> expected = {dir + "MiSans-Light.ttf", dir + "MiSans-Normal.ttf",
                                                   dir + "MiSans-Regular.ttf", dir + "NotoSansCJKtc-Regular.otf",
                                                   dir + "NotoSansCJKtc-Regular.otf", dir + "NotoSansCJKtc-Regular.otf"};
        EXPECT_EQ(tolv::ui::AddedPrivateFontFiles(), expected);
        EXPECT_FALSE(fonts.At(3).Loaded());  // damaged
        EXPECT_FALSE(fonts.At(4).Loaded());  // missing
        EXPECT_TRUE(fonts.At(7).Loaded());   // the same file a third time, its own font
        // Drops what loading wrote, so the lines collected below come from releasing only.
        debug.Clear();
        fonts.Release();
        EXPECT_TRUE(tolv::ui::AddedPrivateFontFiles().empty());
    }
    std::vector<std::wstring> released;
    // Read after the inner scope has ended, so the destructor of fonts has run too. A font
    // released a second time there would appear as an extra name. The part after the last "/" is
    // the file name.
    for (const std::wstring& line : debug.Lines()) {
        if (line.starts_with(L"font released: ")) released.push_back(line.substr(line.rfind(L'/') + 1));
    }
    EXPECT_EQ(released, (std::vector<std::wstring>{L"NotoSansCJKtc-Regular.otf", L"NotoSansCJKtc-Regular.otf",
                                                   L"NotoSansCJKtc-Regular.otf", L"MiSans-Regular.ttf",
                                                   L"MiSans-Normal.ttf", L"MiSans-Light.ttf"}));
}

TEST(ProgramFontsTest, PathThatDoesNotFitFailsThatFontOnly) {
    ScopedEnvFolder base("TOLV_PROGRAM_DIR");
    // 21 characters, which together with the folder and the terminator decide whether the path
    // fits.
    const std::wstring rel = L"Font\\MiSans-Light.ttf";
    // Program folders whose path with the relative one and its terminator is exactly 260
    // characters, and one longer.
    for (const size_t extra : {0u, 1u}) {
        const size_t baseLen = base.Path().string().size() + 1;  // with the separator
        // With a capacity of 260 this is 260 - 1 - 21 = 238 for extra 0, which makes 238 + 21 + 1
        // = 260 and just fits. For extra 1 it is 239 and the total is 261, one too many.
        const size_t folderLen = CPrivateFont::kPathCapacity - 1 - rel.size() + extra;  // with its last "/"
        // Fills the folder name up to the wanted length. The 1 is the folder's last "/" and the 2
        // are the two characters added on the next line. For a baseLen of 31 and a folderLen of
        // 238 that is 204 letters, and 31 + 204 + 2 + 1 gives 238 again.
        fs::path folder = base.Path() / std::string(folderLen - baseLen - 1 - 2, 'p');
        folder += std::to_string(extra) + "x";
        // Guards the arithmetic above: with a length off by one, both passes could succeed or both
        // fail without testing the limit.
        ASSERT_EQ(folder.string().size() + 1, folderLen);
        CopyFont(folder, "MiSans-Light.ttf");
        // Replaces the outer program folder for this pass only. The outer value is back after the
        // loop, for the font that does not exist.
        ScopedEnv programDir("TOLV_PROGRAM_DIR", folder.c_str());
        CPrivateFont font;
        EXPECT_EQ(font.Load(rel), extra == 0) << "extra " << extra;
        // The stored path stays within the capacity even when the load was refused.
        EXPECT_EQ(font.Path().size() <= CPrivateFont::kPathCapacity - 1, true);
    }
    CPrivateFont missing;
    EXPECT_FALSE(missing.Load(L"Font\\NoSuch.ttf"));
    missing.Release();  // nothing to release: harmless
}

TEST(StartupTest, ThirtyFourRegistrationsInOrder) {
    // The comparison covers names, order and number. CMacroActionControlUI is in the list twice,
    // at places 27 and 29, and both entries must remain.
    const std::vector<std::wstring> expected = {
        L"CCircleProgressUI", L"CChartViewUI", L"CWndUI", L"CSelectPanelUI", L"CDeviceKeyButtonUI",
        L"CCloudShareListItemUI", L"CUpdateInfoListItemUI", L"CDeviceOptionUI", L"CMpDevicePowerUI",
        L"CComboEditContainerElementUI", L"CHandImgButtonUI", L"CHandImgSelectButtonUI", L"CRedioMacroButtonUI",
        L"CAudioRecordUI", L"CLightControlUI", L"CMacroControlUI", L"CKeySetControlUI", L"CDeviceProfileUI",
        L"CShootControlUI", L"CMagicControlUI", L"CVoice6533ControlUI", L"CPerformanceControlUI",
        L"COtherControlUI", L"CAboutControlUI", L"CCustomEditUI", L"CConfigControlUI", L"CMacroActionControlUI",
        L"CMacroNameControlUI", L"CMacroActionControlUI", L"CHorizontalLayoutOptionUI", L"CConfigNameControlUI",
        L"CQuandrelUSBDevice", L"CQuandrelMousePadDevice", L"CQuandrelHS6533Device"};
    std::vector<std::wstring> names;
    for (const ControlRegistration& r : ProgramControlRegistrations()) names.emplace_back(r.ClassName);
    EXPECT_EQ(names, expected);
}

TEST(StartupTest, SkinSetUpReadsResourceListAndRegistersTheClasses) {
    // The source tree acts as the program folder, so the skin files read here are those of the
    // source tree.
    ScopedEnv programDir("TOLV_PROGRAM_DIR", TOLV_SOURCE_DIR);
    SetupSkinResources();
    // The empty wide literal in front joins with the narrow macro text and makes the whole literal
    // wide.
    EXPECT_EQ(tolv::ui::CPaintManagerUI::GetResourcePath(), std::wstring(L"" TOLV_SOURCE_DIR) + L"/skin/");
    EXPECT_EQ(tolv::ui::CResourceManager::GetInstance().GetXmlPath(L"XML_MAIN"), L"XML/main.xml");
    tolv::ui::CControlFactory& factory = *tolv::ui::CControlFactory::GetInstance();
    for (const ControlRegistration& r : ProgramControlRegistrations()) {
        std::unique_ptr<tolv::ui::CControlUI> made(factory.CreateControl(r.ClassName));
        // A registration may carry a name without a create function. The factory must then return
        // null, and an object in the other cases.
        EXPECT_EQ(made != nullptr, r.Create != nullptr) << std::wstring(r.ClassName);
    }
    // Every control class of the panels is made by the factory under its class name.
    for (const wchar_t* name : {L"CCircleProgressUI", L"CChartViewUI", L"CWndUI", L"CHandImgButtonUI",
                                L"CHandImgSelectButtonUI", L"CRedioMacroButtonUI", L"CAudioRecordUI"}) {
        std::unique_ptr<tolv::ui::CControlUI> made(factory.CreateControl(name));
        EXPECT_TRUE(made) << std::wstring(name);
    }
    // The two empty layouts a skin may place.
    for (const wchar_t* name : {L"COtherControlUI", L"CPerformanceControlUI"}) {
        std::unique_ptr<tolv::ui::CControlUI> made(factory.CreateControl(name));
        // The cast gives null both when nothing was made and when the object is not a horizontal
        // layout, so one check covers both.
        EXPECT_NE(dynamic_cast<tolv::ui::CHorizontalLayoutUI*>(made.get()), nullptr) << std::wstring(name);
    }
    std::unique_ptr<tolv::ui::CControlUI> entry(factory.CreateControl(L"CDeviceOptionUI"));
    ASSERT_TRUE(entry);
    // The class name a control reports is not the name it is registered under, so the two cannot
    // be used in place of each other.
    EXPECT_EQ(entry->GetClass(), L"DeviceOption");
}

// The macro action row and the two device pages that layouts may name are made by the
// factory as objects of their classes.
TEST(StartupTest, RegisteredRowAndDevicePagesMakeTheirOwnClasses) {
    ScopedEnv programDir("TOLV_PROGRAM_DIR", TOLV_SOURCE_DIR);
    // Set up again because each test must also pass when run alone. In a full run the classes are
    // then registered a second time, which must do no harm.
    SetupSkinResources();
    struct Row {
        const wchar_t* name;
        // A reference is enough, since type_info objects last until the program ends.
        const std::type_info& type;
    };
    const Row rows[] = {
        {L"CMacroActionControlUI", typeid(CMacroActionControlUI)},
        {L"CQuandrelMousePadDevice", typeid(CQuandrelMousePadDevice)},
        {L"CQuandrelHS6533Device", typeid(CQuandrelHS6533Device)},
    };
    tolv::ui::CControlFactory& factory = *tolv::ui::CControlFactory::GetInstance();
    for (const Row& row : rows) {
        std::unique_ptr<tolv::ui::CControlUI> made(factory.CreateControl(row.name));
        ASSERT_TRUE(made) << std::wstring(row.name);
        // Compares the exact type of the object, so a base class or a further derived class fails
        // too, which a dynamic_cast would let through. The assertion before it keeps a null
        // pointer from being dereferenced here.
        EXPECT_EQ(typeid(*made), row.type) << std::wstring(row.name);
    }
}

// The running instance: holds the lock and listens, with a top-level window that records
// the brand message.
TEST(StartupTest, SecondInstanceBroadcastsBrandMessageAndEndsWithoutWindow) {
    // Temporary folders keep the test apart from a real installation. The child program is given
    // the same three, since it must find this process's lock and link in the shared runtime
    // folder.
    ScopedEnvFolder runtime("TOLV_RUNTIME_DIR");
    ScopedEnvFolder data("TOLV_DATA_HOME");
    ScopedEnvFolder config("TOLV_CONFIG_HOME");
    // Taken before the child starts and held to the end of the test, so the child is certain to be
    // the second instance.
    const tolv::InstanceLock running(BRAND_MESSAGE_NAME);
    ASSERT_TRUE(running.Held());
    tolv::ProcessLink link;
    ASSERT_TRUE(link.Listening()) << link.Error();
    const uint32_t brand = RegisterBrandMessage();
    std::vector<std::pair<tolv::WParam, tolv::LParam>> got;
    // Records only the brand message and answers 0 to all others. The list it writes to is
    // declared before the window and so outlives it.
    tolv::Window window({L"MainWnd", L"Tolv", true}, [&](tolv::Hwnd, uint32_t msg, tolv::WParam w, tolv::LParam l) {
        if (msg == brand) got.emplace_back(w, l);
        return tolv::LResult{0};
    });

    ChildProgram second(TOLV_CORVUN, {{"TOLV_RUNTIME_DIR", runtime.Path().string()},
                                      {"TOLV_DATA_HOME", data.Path().string()},
                                      {"TOLV_CONFIG_HOME", config.Path().string()},
                                      {"TOLV_DISPLAY", "headless"},
                                      {"TOLV_DEBUG", "1"}});
    // Handles the broadcast while the second instance runs and ends.
    int status = -1;
    // Wait(0) asks without blocking, because this thread must keep handling messages for the
    // broadcast to arrive. The status is asked for only until it is known. The end of the child
    // and the message can come in either order, so both are waited for.
    PumpUntil([&] {
        if (status < 0) status = second.Wait(0);
        return status >= 0 && !got.empty();
    });
    EXPECT_EQ(status, 0) << second.Stderr();
    // The wait can also end without the message, so the count is asserted before the first element
    // is read.
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], (std::pair<tolv::WParam, tolv::LParam>{0, 1}));
    // It never built a window.
    EXPECT_EQ(second.Stderr().find("InitWindow"), std::string::npos) << second.Stderr();
    // This line must be there, which shows that the child's debug output was captured. Without it,
    // the absence of "InitWindow" above would prove nothing.
    EXPECT_NE(second.Stderr().find("软件标示："), std::string::npos) << second.Stderr();
}

}  // namespace
