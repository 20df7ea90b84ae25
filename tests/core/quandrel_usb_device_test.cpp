// The base device page built from skin XML in a headless window, with the real lighting panel
// where a page has one, and its command channel on a simulated device: the function-tab
// switch, the binding of the picture's buttons, the light-control command, the profile
// folders, the light operations with and without a lighting panel, and notifications.
#include "core/quandrel_usb_device.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "catalogue/device_power.h"
#include "panels/device_picture.h"
#include "panels/light_control.h"
#include "panels/panel_controls.h"
#include "platform/hid/hid.h"
#include "platform/ui/dialog_builder.h"
#include "platform/ui/paint_manager.h"
#include "platform/ui/test_driver.h"
#include "sim/command_firmware.h"
#include "sim/sim_bus.h"
#include "tests/core/test_support.h"
#include "tests/platform_hid/hid_fixture.h"
#include "tests/support/command_devices.h"
#include "tests/support/scoped_env.h"

using namespace tolv::ui;

namespace {

// A device kind of the tests: binds the lighting panel as the kinds do.
class PanelPage : public CQuandrelUSBDevice {
public:
    // Without a manager the field keeps its value. Otherwise the search stays inside this page,
    // and dynamic_cast turns a missing control or one of another class into null, which the tests
    // without a lighting panel rely on.
    void BindPageControls() override {
        if (GetManager()) {
            LightControlItem = dynamic_cast<CLightControlUI*>(GetManager()->FindSubControlByName(this, L"LightControlItem"));
        }
    }
    // Replaces the base initialisation, so a virtual call binds just the lighting panel. Tests
    // that need the picture's buttons bound call CQuandrelUSBDevice::InitDevicePage by its
    // qualified name instead.
    void InitDevicePage() override { BindPageControls(); }
    // Writes the count straight into the device information block, so the light streaming tests
    // need no information exchange with the device. The parameter is a byte, so 255 is the largest
    // count a test can pass.
    void SetInfoKeyCount(uint8_t count) { DeviceInfo[DEVICE_INFO_KEY_COUNT] = count; }
};

// The page's function switches, menus and options, and a device picture.
std::wstring SwitchPart() {
    // The empty children give the tabs valid indices 0 to 9 and 0 to 3. The last of each, 9 and 3,
    // is where the tests park the tabs before a switch, so removing a child would break those
    // starting positions.
    std::wstring fs = L"<TabLayout name=\"device_function_switch\">";
    for (int i = 0; i < 10; ++i) fs += L"<Control/>";
    fs += L"</TabLayout><TabLayout name=\"device_key_function_switch\">";
    for (int i = 0; i < 4; ++i) fs += L"<Control/>";
    return fs + L"</TabLayout><Button name=\"keyset_cofig_menu\"/><Button name=\"reset_allbutton_btn\"/>"
                L"<Option name=\"mode_swith_option_0\"/><Option name=\"mode_swith_option_1\"/>";
}

// A picture with near misses around the buttons that should bind. KEY_1 and LIGHT_1 check that
// case is ignored, and key_1 carries light_2 while key_2 carries light_1, so key order and LED
// order differ. The rest have the wrong class, depth, number or panel. Tests reach the buttons by
// child index, so the order inside the panel matters.
std::wstring PicturePart() {
    return L"<DeviceKeyButton name=\"key_0\" userdata=\"light_5\"/>"  // outside the picture
           L"<VerticalLayout/>"
           L"<SelectPanel name=\"picture\">"
           L"<DeviceKeyButton name=\"key_0\" userdata=\"light_0\"/>"
           L"<DeviceKeyButton name=\"KEY_1\" userdata=\"light_2\"/>"
           L"<DeviceKeyButton name=\"key_2\" userdata=\"LIGHT_1\"/>"
           L"<DeviceKeyButton name=\"key_3\" userdata=\"light_3\"/>"
           L"<DeviceKeyButton name=\"logo\" userdata=\"light\"/>"
           L"<Button name=\"key_1\" userdata=\"light_1\"/>"
           L"<HorizontalLayout><DeviceKeyButton name=\"key_0\" userdata=\"light_0\"/></HorizontalLayout>"
           L"</SelectPanel>"
           L"<SelectPanel name=\"second_picture\"><DeviceKeyButton name=\"key_1\" userdata=\"light_1\"/></SelectPanel>";
}

// Builds a real control tree from skin XML for each test. The window has to exist before page_ or
// the lookup helpers are used, so a test calls Open first.
class DevicePageTest : public ::testing::Test {
protected:
    // The control classes and the resource path have to be in place before a skin is parsed: the
    // tags are created by class, and the Include of the lighting panel is a path relative to the
    // skin folder.
    void SetUp() override {
        RegisterPanelControls();
        CQuandrelUSBDevice::Register();
        CPaintManagerUI::SetResourcePath(TOLV_SOURCE_DIR L"/skin/");
    }

    // Opens a window with two pages: "page" (the one under test) and "other".
    void Open(const std::wstring& inside, bool withPanel = false) {
        // The panel's name must match the one PanelPage::BindPageControls looks up. Without the
        // panel that lookup gives null.
        const std::wstring panel =
            withPanel ? L"<LightControl name=\"LightControlItem\"><Include source=\"XML/CustomControlXML/LightControl.xml\"/>"
                        L"</LightControl>"
                      : L"";
        const std::wstring skin = L"<Window size=\"900,400\"><Font id=\"0\" name=\"DejaVu Sans\" size=\"12\" default=\"true\"/>"
                                  L"<HorizontalLayout><TestPage name=\"page\">" +
                                  inside + panel + L"</TestPage><TestPage name=\"other\"><Button name=\"shared\"/>" +
                                  L"</TestPage></HorizontalLayout></Window>";
        window_ = std::make_unique<UiTestWindow>(skin);
        // Set before Open, because the controls are created while the window opens and page_ is
        // looked up right after. Returning null leaves a tag to the ordinary creation. Both pages
        // of the skin become PanelPage objects, owned by the control tree.
        window_->onCreateControl = [](const wchar_t* tag) -> CControlUI* {
            if (std::wstring_view(tag) == L"TestPage") return new PanelPage;
            return nullptr;
        };
        ASSERT_TRUE(window_->Open(900, 400));
        page_ = dynamic_cast<PanelPage*>(Pm().FindControl(L"page"));
        ASSERT_NE(page_, nullptr);
    }
    // Destroys the window before the fixture's members go. In the derived channel fixture the bus
    // and backend would otherwise be destroyed first, since derived members go before base
    // members, and the page's command channel would outlive them.
    void TearDown() override { window_.reset(); }

    CPaintManagerUI& Pm() { return window_->GetPaintManager(); }
    // Searches below page_ and not the whole window, so a control of the same name on the "other"
    // page is not returned.
    CControlUI* Find(const wchar_t* name) { return Pm().FindSubControlByName(page_, name); }
    CTabLayoutUI* Tab(const wchar_t* name) { return dynamic_cast<CTabLayoutUI*>(Find(name)); }

    std::unique_ptr<UiTestWindow> window_;
    // Not owned: it points into the control tree of window_. A further Open replaces the window
    // and this pointer, so pointers to controls taken earlier must not be used after it.
    PanelPage* page_ = nullptr;
};

TEST_F(DevicePageTest, ClassAndDefaults) {
    Open(L"");
    CQuandrelUSBDevice plain;
    EXPECT_EQ(plain.GetClass(), L"QuandrelUSBDevice");
    // The cast matters: the interface has to be the address of the layout base within the object,
    // which need not equal the address of the whole object.
    EXPECT_EQ(plain.GetInterface(L"HorizontalLayout"), static_cast<CHorizontalLayoutUI*>(&plain));
    EXPECT_EQ(plain.GetModelIndex(), -1);
    EXPECT_EQ(plain.GetFunctionTab(), FUNCTION_TAB_LIGHTING);
    EXPECT_EQ(plain.GetLightControl(), 1);
    EXPECT_EQ(plain.IsWindowActive(), 1);
    EXPECT_TRUE(plain.IsWirelessOnline());
    // The factory takes the class name with its leading C, while GetClass answers without it. This
    // works because SetUp called Register, and the caller owns the control it gets.
    std::unique_ptr<CControlUI> made(CControlFactory::GetInstance()->CreateControl(L"CQuandrelUSBDevice"));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetClass(), L"QuandrelUSBDevice");
}

// Expected visibility after a switch. Keep means the switch must not touch the control, so its
// expected value depends on how the control started.
enum class V { Keep, Show, Hide };
// One call of SwitchFunctionTab and its visible results. For example, tab 5 on kind 1 selects page
// 0 and key page 2 and hides the menu and the reset button, while on kind 2 it selects page 3 and
// leaves the key page and both buttons alone. On model 33 tab 5 hides the two options as well.
struct TabCase {
    const char* name;
    int kind;
    int model;
    int type;
    int functionPage;     // 9: unchanged
    int keyFunctionPage;  // 3: unchanged
    V menu;
    V reset;
    V options;
};

// Expected per tab type, for a keyboard, another kind, and the model with the key-mode options.
const TabCase kTabCases[] = {
    {"mouse_1", 2, 5, 1, 6, 3, V::Keep, V::Keep, V::Keep},
    {"mouse_2", 2, 5, 2, 0, 0, V::Hide, V::Show, V::Keep},
    {"mouse_3", 2, 5, 3, 1, 3, V::Keep, V::Keep, V::Keep},
    {"mouse_4", 2, 5, 4, 2, 3, V::Keep, V::Keep, V::Keep},
    {"mouse_5", 2, 5, 5, 3, 3, V::Keep, V::Keep, V::Keep},
    {"mouse_6", 2, 5, 6, 5, 3, V::Keep, V::Keep, V::Keep},
    {"mouse_7", 2, 5, 7, 2, 3, V::Keep, V::Keep, V::Keep},
    {"mouse_8", 2, 5, 8, 0, 1, V::Keep, V::Keep, V::Keep},
    {"mouse_9", 2, 5, 9, 0, 2, V::Keep, V::Keep, V::Keep},
    {"mouse_10", 2, 5, 10, 1, 3, V::Keep, V::Keep, V::Keep},
    {"mouse_11", 2, 5, 11, 4, 3, V::Keep, V::Keep, V::Keep},
    {"mouse_12", 2, 5, 12, 7, 3, V::Keep, V::Keep, V::Keep},
    {"mouse_13", 2, 5, 13, 8, 3, V::Keep, V::Keep, V::Keep},
    {"mouse_14", 2, 5, 14, 0, 0, V::Keep, V::Keep, V::Keep},
    {"mouse_0", 2, 5, 0, 0, 0, V::Keep, V::Keep, V::Keep},
    {"receiver_mouse_1", 6, 5, 1, 6, 3, V::Keep, V::Keep, V::Keep},
    {"keyboard_receiver_1_is_not_a_keyboard", 9, 5, 1, 6, 3, V::Keep, V::Keep, V::Keep},
    {"keyboard_1", 1, 1, 1, 0, 1, V::Keep, V::Hide, V::Keep},
    {"keyboard_2", 1, 1, 2, 0, 0, V::Hide, V::Show, V::Keep},
    {"keyboard_3", 1, 1, 3, 1, 3, V::Keep, V::Keep, V::Keep},
    {"keyboard_4", 1, 1, 4, 2, 3, V::Keep, V::Keep, V::Keep},
    {"keyboard_5", 1, 1, 5, 0, 2, V::Hide, V::Hide, V::Keep},
    {"keyboard_6", 1, 1, 6, 3, 3, V::Hide, V::Hide, V::Keep},
    {"keyboard_7", 1, 1, 7, 2, 3, V::Keep, V::Keep, V::Keep},
    {"keyboard_8", 1, 1, 8, 0, 1, V::Keep, V::Keep, V::Keep},
    {"keyboard_9", 1, 1, 9, 0, 2, V::Keep, V::Keep, V::Keep},
    {"keyboard_10", 1, 1, 10, 1, 3, V::Keep, V::Keep, V::Keep},
    {"keyboard_11", 1, 1, 11, 9, 3, V::Hide, V::Keep, V::Keep},
    {"keyboard_12", 1, 1, 12, 4, 3, V::Hide, V::Hide, V::Keep},
    {"keyboard_13", 1, 1, 13, 8, 3, V::Keep, V::Keep, V::Keep},
    {"keyboard_14", 1, 1, 14, 0, 0, V::Keep, V::Keep, V::Keep},
    {"model33_1", 2, 33, 1, 6, 3, V::Keep, V::Keep, V::Hide},
    {"model33_2", 2, 33, 2, 0, 0, V::Hide, V::Show, V::Show},
    {"model33_3", 2, 33, 3, 1, 3, V::Keep, V::Keep, V::Keep},
    {"model33_5", 2, 33, 5, 3, 3, V::Keep, V::Keep, V::Hide},
    {"model33_keyboard_5", 1, 33, 5, 0, 2, V::Hide, V::Hide, V::Hide},
    {"model32_1_options_kept", 2, 32, 1, 6, 3, V::Keep, V::Keep, V::Keep},
};

// Keep gives back the start state. For the other two values the comparison with Show yields true
// for Show and false for Hide.
bool Expected(V v, bool start) { return v == V::Keep ? start : v == V::Show; }

TEST_F(DevicePageTest, SwitchFunctionTabTable) {
    Open(SwitchPart());
    for (const TabCase& c : kTabCases) {
        // Both start states are needed to tell the three expectations apart. From shown, Keep and
        // Show both expect true; from hidden, Keep expects false and Show still expects true. Hide
        // and Keep are separated by the shown start in the same way.
        for (bool start : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (start ? " from shown" : " from hidden"));
            page_->SetDeviceKind(c.kind, 0);
            page_->SetModelIndex(c.model);
            // One page serves the whole table, so the tabs and buttons are put back before each
            // call. A tab the switch leaves alone is then still at 9 or 3: mouse_3 moves the first
            // tab to 1 and must leave the second at 3.
            Tab(L"device_function_switch")->SelectItem(9);
            Tab(L"device_key_function_switch")->SelectItem(3);
            for (const wchar_t* n : {L"keyset_cofig_menu", L"reset_allbutton_btn", L"mode_swith_option_0",
                                     L"mode_swith_option_1"}) {
                Find(n)->SetVisible(start);
            }
            EXPECT_EQ(page_->SwitchFunctionTab(c.type), 1);
            EXPECT_EQ(page_->GetFunctionTab(), c.type);
            EXPECT_EQ(Tab(L"device_function_switch")->GetCurSel(), c.functionPage);
            EXPECT_EQ(Tab(L"device_key_function_switch")->GetCurSel(), c.keyFunctionPage);
            EXPECT_EQ(Find(L"keyset_cofig_menu")->IsVisible(), Expected(c.menu, start));
            EXPECT_EQ(Find(L"reset_allbutton_btn")->IsVisible(), Expected(c.reset, start));
            EXPECT_EQ(Find(L"mode_swith_option_0")->IsVisible(), Expected(c.options, start));
            EXPECT_EQ(Find(L"mode_swith_option_1")->IsVisible(), Expected(c.options, start));
        }
    }
}

// A missing control: 0, and no page changes; the tab is stored all the same.
TEST_F(DevicePageTest, SwitchFunctionTabWithoutItsControls) {
    struct Case {
        const char* name;
        std::wstring skin;
        int model;
        int type;
    };
    const std::wstring full = SwitchPart();
    // Removes the first occurrence of a piece of skin text. The piece must match SwitchPart
    // character for character: when it is not found, find returns npos and erase throws
    // out_of_range.
    auto without = [&](const std::wstring& part) {
        std::wstring s = full;
        s.erase(s.find(part), part.size());
        return s;
    };
    // Tab 2 changes the menu and the reset button, so it fails when either is absent. Model 33
    // needs both options even for tab 3, which leaves their visibility alone.
    const Case cases[] = {
        {"no_menu", without(L"<Button name=\"keyset_cofig_menu\"/>"), 5, 2},
        {"no_reset", without(L"<Button name=\"reset_allbutton_btn\"/>"), 5, 2},
        {"model33_no_option", without(L"<Option name=\"mode_swith_option_1\"/>"), 33, 2},
        {"model33_no_option_any_tab", without(L"<Option name=\"mode_swith_option_0\"/>"), 33, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open(c.skin);
        page_->SetModelIndex(c.model);
        Tab(L"device_function_switch")->SelectItem(9);
        Tab(L"device_key_function_switch")->SelectItem(3);
        // The parked positions 9 and 3 checked below show that the controls are looked up before a
        // page is selected, so a failed switch does not leave the page half changed.
        EXPECT_EQ(page_->SwitchFunctionTab(c.type), 0);
        EXPECT_EQ(page_->GetFunctionTab(), c.type);
        EXPECT_EQ(Tab(L"device_function_switch")->GetCurSel(), 9);
        EXPECT_EQ(Tab(L"device_key_function_switch")->GetCurSel(), 3);
    }
    // An empty page lacks even the two tabs, and the switch must still return 0 without reaching
    // through null.
    Open(L"");
    EXPECT_EQ(page_->SwitchFunctionTab(2), 0);
}

TEST_F(DevicePageTest, PictureBindingBindsTheNamedButtonsOnly) {
    Open(PicturePart());
    page_->CQuandrelUSBDevice::SetPageSkinFile(L"page.xml");
    // The skin file and both counts are set before initialisation because binding uses them:
    // without a skin file it drops the counts to 0, and light_3 stays unbound here because the
    // LEDs are 0 to 2.
    page_->SetKeyCount(3);
    page_->SetLedCount(3);
    // The qualified name bypasses PanelPage's override, which would bind the lighting panel and
    // leave the picture alone.
    page_->CQuandrelUSBDevice::InitDevicePage();

    ASSERT_NE(page_->GetSelectPanel(), nullptr);
    EXPECT_EQ(page_->GetSelectPanel()->GetName(), L"picture");
    auto* panel = page_->GetSelectPanel();
    auto button = [&](int i) { return dynamic_cast<CDeviceKeyButtonUI*>(panel->GetItemAt(i)); };
    // Keys are ordered by the number in the name, LEDs by the number in the user data. Child 1 is
    // KEY_1 with light_2 and child 2 is key_2 with LIGHT_1, so the key list is children 0, 1, 2
    // and the LED list is 0, 2, 1.
    const std::vector<CDeviceKeyButtonUI*> keys{button(0), button(1), button(2)};
    const std::vector<CDeviceKeyButtonUI*> leds{button(0), button(2), button(1)};
    EXPECT_EQ(page_->GetKeyButtons(), keys);
    EXPECT_EQ(page_->GetLedButtons(), leds);
    for (CDeviceKeyButtonUI* b : leds) {
        SCOPED_TRACE(b->GetName());
        EXPECT_EQ(b->GetLightColor(), 0xFFFFFFu);
        EXPECT_EQ(b->GetLightBrightness(), 255);
        EXPECT_TRUE(b->IsLightShown());
    }
    // key_3 (light_3 beyond 3 LEDs), "logo", the nested button, the one outside the picture
    // and the one of the second picture keep their light off.
    Pm().GetRoot()->FindControl([&](CControlUI* c) {
        // Visits the whole window and checks the key buttons that are not in the LED list, which
        // also covers those outside the picture.
        auto* b = dynamic_cast<CDeviceKeyButtonUI*>(c);
        if (b && std::find(leds.begin(), leds.end(), b) == leds.end()) {
            EXPECT_FALSE(b->IsLightShown()) << b->GetName() << " " << b->GetUserData();
        }
        // Returning false means no match, so the search goes on through the rest of the tree
        // instead of stopping at the first button.
        return false;
    });
}

// Kept controls that leave the page are looked up again, never reached through.
TEST_F(DevicePageTest, SwitchesRemovedFromThePageAreNotReachedThrough) {
    Open(SwitchPart());
    // This first switch makes the page look up its controls and keep them. Without it the second
    // call would be a first lookup and would not show how a stale pointer is handled.
    EXPECT_EQ(page_->SwitchFunctionTab(3), 1);
    // Dangling once Remove has run, so it must not be used after the next line.
    auto* keep = Tab(L"device_function_switch");
    ASSERT_TRUE(dynamic_cast<CContainerUI*>(keep->GetParent())->Remove(keep));  // freed
    EXPECT_EQ(page_->SwitchFunctionTab(3), 0);
}

TEST_F(DevicePageTest, PageWithoutSkinFileHasNoButtons) {
    Open(PicturePart());
    page_->SetKeyCount(4);
    page_->SetLedCount(4);
    // No SetPageSkinFile call comes before this, so initialisation finds no picture, sets the
    // counts of 4 back to 0 and empties the button lists and the LED colours.
    page_->CQuandrelUSBDevice::InitDevicePage();
    EXPECT_EQ(page_->GetSelectPanel(), nullptr);
    EXPECT_EQ(page_->GetKeyCount(), 0);
    EXPECT_EQ(page_->GetLedCount(), 0);
    EXPECT_TRUE(page_->GetKeyButtons().empty());
    EXPECT_TRUE(page_->GetLedButtons().empty());
    EXPECT_TRUE(page_->GetLightState().LedColorWords.empty());
}

TEST(DevicePageCounts, SetLedCountZeroesAndSetKeyCountResizes) {
    CQuandrelUSBDevice page;
    page.SetLedCount(4);
    // A nonzero colour is stored first so that the reset by the next SetLedCount can be seen.
    page.SetLedColor(2, 0x11223344);
    EXPECT_EQ(page.GetLedColor(2), 0x11223344u);
    page.SetLedCount(4);  // the same count still zeroes
    EXPECT_EQ(page.GetLedColor(2), 0u);
    EXPECT_EQ(page.GetLightState().LightLayers.size(), 4u);
    // A negative count is treated as 0 and so never reaches the resizing of the lists.
    page.SetLedCount(-3);
    EXPECT_EQ(page.GetLedCount(), 0);
    EXPECT_TRUE(page.GetLedButtons().empty());
    page.SetKeyCount(5);
    EXPECT_EQ(page.GetKeyButtons().size(), 5u);
}

TEST(DevicePageState, PowerFlagsAndRows) {
    CQuandrelUSBDevice page;
    // A pause request is ignored while the page shows no power; the same call takes effect after
    // SetShowPower(1).
    page.PausePowerPolling(1);
    EXPECT_EQ(page.IsPowerPollingPaused(), 0);  // no battery indicator
    page.SetShowPower(1);
    page.PausePowerPolling(1);
    EXPECT_EQ(page.IsPowerPollingPaused(), 1);

    HidDeviceId row;
    row.DeviceKind = DEVICE_KIND_MOUSE_RECEIVER;
    row.InterfaceRole = INTERFACE_ROLE_SYNC;
    row.Path = L"sim:x";
    // These values are set first because the row must replace them: its DeviceKind becomes the
    // page's kind and its InterfaceRole the receiver flag.
    page.SetDeviceKind(2, 7);
    page.SetHidDeviceId(row);
    EXPECT_EQ(page.GetDeviceKind(), DEVICE_KIND_MOUSE_RECEIVER);
    EXPECT_EQ(page.GetReceiverFlag(), INTERFACE_ROLE_SYNC);
    EXPECT_EQ(page.GetHidDeviceId().Path, L"sim:x");
}

TEST(DevicePagePower, ShowPowerReachesTheIndicator) {
    // Declared before the page, so it is destroyed after it; the page is handed just a pointer to
    // it.
    CMpDevicePowerUI widget;
    auto* area = new CHorizontalLayoutUI;
    area->SetName(L"device_power_Layout");
    // From here the area belongs to the widget, which is why the test does not delete it.
    widget.Add(area);
    EXPECT_EQ(widget.GetClass(), L"MpDevicePower");
    CQuandrelUSBDevice page;
    // Attaching applies the page's current setting at once: power is not shown yet, so the area
    // has to be hidden before SetShowPower is called.
    page.SetPowerWidget(&widget);
    EXPECT_FALSE(area->IsVisible());
    page.SetShowPower(1);
    EXPECT_TRUE(area->IsVisible());
    page.SetShowPower(0);
    EXPECT_FALSE(area->IsVisible());
    // Power is left on while the widget is detached, so the page has to accept null in that state
    // too.
    page.SetShowPower(1);
    page.SetPowerWidget(nullptr);
    EXPECT_EQ(page.GetPowerWidget(), nullptr);
}

TEST(DevicePageFolders, UserProfileFolderIsCreatedLevelByLevel) {
    TestFolder data;
    ScopedEnvFolder program("TOLV_PROGRAM_DIR");
    CQuandrelUSBDevice page;
    page.SetModelFolderName(L"Model M");
    const std::wstring expected = data.Wide("Tolv/Model M/");
    // Asking for the path is what creates the folders. Neither Tolv nor Model M is made by the
    // test, so both levels have to be created by this call.
    EXPECT_EQ(page.GetUserProfileFolder(), expected);
    EXPECT_TRUE(std::filesystem::is_directory(data.Path() / "Tolv" / "Model M"));
    EXPECT_EQ(page.GetUserProfileFolder(), expected);  // again, when it exists

    const std::wstring defaults = tolv::FromFsPath(program.Path()) + L"/DefaultData/";
    EXPECT_EQ(page.GetDefaultDataFolder(), defaults);
    EXPECT_EQ(page.GetDefaultProfilePath(), defaults + L"Model M.Json");
    // The default data paths are only composed. Unlike the user profile folder, asking for them
    // must not create anything.
    EXPECT_FALSE(std::filesystem::exists(program.Path() / "DefaultData"));
}

// A page with its command channel on a simulated device of the command set, by cable.
class DevicePageChannelTest : public DevicePageTest {
protected:
    // The base part registers the controls first. The firmware shares state_ with the fixture, and
    // the device is added to bus_, which backend_ has already put in place as the HID backend.
    void SetUp() override {
        DevicePageTest::SetUp();
        state_ = std::make_shared<tolv::sim::CommandSetState>(tolv::sim::GenericLayout());
        device_ = tolv::testsupport::AddCommandDevice(bus_, "device", 0x7a01,
                                                      std::make_unique<tolv::sim::CommandSetFirmware>(state_));
        ASSERT_TRUE(device_);
    }
    // Opens the page's wired interface on the simulated device. Tests clear the records
    // afterwards, so traffic from opening the link is not counted as the operation's own.
    void Connect(CQuandrelUSBDevice& page) {
        CUsbHidComm& comm = page.GetCommandChannel();
        ASSERT_TRUE(tolv::testsupport::OpenCommandLink(comm, comm.WiredInterface(), *device_, LINK_MODE_WIRED));
    }
    // Returns the reports with this command in the order they were recorded. Replies are skipped
    // by direction, so the result counts what the host sent and not what came back.
    std::vector<CommandFrame> Sent(uint8_t command) const {
        std::vector<CommandFrame> frames;
        for (const auto& r : device_->Records()) {
            if (r.direction != tolv::sim::Direction::ToDevice) continue;
            CommandFrame f = CommandFrame::FromBytes(r.bytes);
            if (f.Command() == command) frames.push_back(f);
        }
        return frames;
    }

    // Must stay ahead of backend_, which is built from it: members are constructed in this order
    // and destroyed in reverse, so the backend goes before the bus.
    tolv::sim::Bus bus_;
    tolv::hid::ScopedBackend backend_{bus_};
    std::shared_ptr<tolv::sim::CommandSetState> state_;
    std::shared_ptr<tolv::sim::SimDevice> device_;
};

TEST_F(DevicePageChannelTest, SetLightControlSendsOnlyForAKeyboard) {
    struct Case {
        const char* name;
        int kind;
        int on;
        size_t frames;
    };
    const Case cases[] = {
        {"keyboard_on", DEVICE_KIND_KEYBOARD, 1, 1},
        {"keyboard_off", DEVICE_KIND_KEYBOARD, 0, 0},
        {"mouse_on", DEVICE_KIND_MOUSE, 1, 0},
        {"keyboard_receiver_on", DEVICE_KIND_KEYBOARD_RECEIVER, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new page for each case, so a light-control value or kind from the case before cannot
        // affect the result.
        CQuandrelUSBDevice page;
        Connect(page);
        device_->ClearRecords();
        page.SetDeviceKind(c.kind, 0);
        // The call succeeds and stores the value even when nothing is sent; among these cases only
        // switching on for a keyboard produces a report.
        EXPECT_EQ(page.SetLightControl(c.on), HID_OK);
        EXPECT_EQ(page.GetLightControl(), c.on);
        EXPECT_EQ(Sent(HID_CMD_LIGHT_CONTROL).size(), c.frames);
        EXPECT_EQ(device_->Records().size(), 2 * c.frames);  // the report and its reply, nothing else
    }
}

TEST_F(DevicePageChannelTest, RenderLightsPaintsAndStreamsBoundedFrames) {
    Open(PicturePart());
    Connect(*page_);
    page_->CQuandrelUSBDevice::SetPageSkinFile(L"page.xml");
    page_->SetKeyCount(3);
    page_->SetLedCount(3);
    page_->CQuandrelUSBDevice::InitDevicePage();
    // LED 1 is the third child of the picture, the button with LIGHT_1. The last argument is the
    // brightness.
    page_->SetLedColor(1, MakeLedWord(0x10, 0x20, 0x30, 0x80));
    page_->SetLightParameters(LIGHT_MODE_STREAMED, 0, 0, 0);
    page_->SetInfoKeyCount(3);
    device_->ClearRecords();
    page_->RenderLights();
    const auto* led1 = page_->GetLedButtons()[1];
    // The button gets the unscaled colour and the brightness separately, whereas the streamed
    // frame carries colour already scaled by brightness.
    EXPECT_EQ(led1->GetLightColor(), ButtonColorWord(MakeLedWord(0x10, 0x20, 0x30, 0x80)));
    EXPECT_EQ(led1->GetLightBrightness(), 0x80);
    auto frames = Sent(HID_CMD_LIGHT_FRAME);
    ASSERT_FALSE(frames.empty());
    // LED 0 fills bytes 0 to 2, so byte 3 is the first colour byte of LED 1. The product is taken
    // before the shift: 0x10 times 0x80 is 0x800, and shifted right by 8 that gives 0x08.
    EXPECT_EQ(frames[0].Data()[3], 0x10 * 0x80 >> 8);

    // Light control off: nothing painted, nothing sent.
    page_->SetDeviceKind(DEVICE_KIND_MOUSE, 0);
    page_->SetLightControl(0);
    // The colour is changed so that a repaint would show: with light control off the button has to
    // keep brightness 0x80 from the earlier rendering.
    page_->SetLedColor(1, 0);
    device_->ClearRecords();
    page_->RenderLights();
    EXPECT_EQ(led1->GetLightBrightness(), 0x80);
    EXPECT_TRUE(device_->Records().empty());
}

// More LEDs than the per-LED state holds, and no lighting panel: every light operation.
TEST_F(DevicePageChannelTest, PageWithoutLightingPanelSurvivesEveryLightOperation) {
    Open(PicturePart());
    Connect(*page_);
    // This is PanelPage's override, so the picture is not bound and the lookup of the lighting
    // panel ends in null, which the next line confirms before the steps run.
    page_->InitDevicePage();
    ASSERT_EQ(page_->GetLightControlItem(), nullptr);
    page_->SetLedCount(300);
    page_->SetInfoKeyCount(255);
    page_->SetLightParameters(LIGHT_MODE_STREAMED, 0x00FFFFFF, 0, 0);
    // Several rounds, so that the steps also run on state left by the round before, after lights
    // off and a clear. The ring's direction argument alternates 0, 1, 0.
    for (int i = 0; i < 3; ++i) {
        page_->StepBreathing();
        page_->StepFourColorBreathing();
        page_->StepStaticColor();
        page_->StepColorWheel();
        page_->StepBlink();
        page_->StepBlinkFourColor();
        page_->LightTrailRing();
        page_->RotateTrailRing(uint8_t(i & 1));
        // The index 255 is the largest a byte can hold, and 169 is the last of the 170 LEDs a
        // frame carries.
        page_->FadeLed(255, 0);
        page_->FadeLed(169, 1);
        page_->RenderLights();
        page_->StepLightsOff();
        page_->ClearLightState();
    }
    // With 300 LEDs, 299 is the last valid index. Writes to 300 and -1 are ignored, and reads
    // there give 0.
    page_->SetLedColor(299, 1);
    EXPECT_EQ(page_->GetLedColor(299), 1u);
    page_->SetLedColor(300, 1);
    page_->SetLedColor(-1, 1);
    EXPECT_EQ(page_->GetLedColor(300), 0u);
    EXPECT_EQ(page_->GetLedColor(-1), 0u);
    // Each of the three frames carried exactly the 170 LEDs a frame holds, whatever the counts.
    size_t streamed = 0;
    // Adds up payload lengths instead of counting reports, so the check does not depend on how one
    // frame is split into reports.
    for (const CommandFrame& f : Sent(HID_CMD_LIGHT_FRAME)) streamed += f.Length();
    EXPECT_EQ(streamed, 3 * LIGHT_FRAME_MAX_LENGTH);

    const AudioLightInfo audio = AudioLightInfo::FromWords(0x04030201, 0x00070605, 1);
    page_->SetAudioLightInfo(0x04030201, 0x00070605, 1);
    // With no lighting panel to ask, both flag values have to return the information the page
    // itself stored.
    for (int flag : {0, 1}) {
        const AudioLightInfo back = page_->GetAudioLightInfo(flag);
        EXPECT_EQ(std::memcmp(&back, &audio, sizeof audio), 0);
    }
    const LightInfo light = page_->GetLightParameters();
    EXPECT_EQ(light.mode, LIGHT_MODE_STREAMED);
    EXPECT_EQ(light.red, 0xFF);
}

TEST_F(DevicePageTest, AudioLightInfoReachesABoundLightingPanel) {
    Open(L"", true);
    // The virtual call binds the panel, and it has to come before SetAudioLightInfo for the panel
    // to receive the values.
    page_->InitDevicePage();
    ASSERT_NE(page_->GetLightControlItem(), nullptr);
    page_->SetAudioLightInfo(0x30201002, 0x00605040, 1);
    // Read from the panel and not from the page, which shows that the values were passed on and
    // not just stored.
    const AudioLightInfo shown = page_->GetLightControlItem()->GetStoredAudioLightInfo();
    const AudioLightInfo sent = AudioLightInfo::FromWords(0x30201002, 0x00605040, 1);
    EXPECT_EQ(std::memcmp(&shown, &sent, sizeof sent), 0);
    const AudioLightInfo back = page_->GetAudioLightInfo(0);
    EXPECT_EQ(back.audioMode, sent.audioMode);
    EXPECT_EQ(back.bkRed, sent.bkRed);
    EXPECT_EQ(back.fgBlue, sent.fgBlue);
}

TEST_F(DevicePageTest, NotifyDispatchesThePagesOwnControlsOnly) {
    Open(L"<Button name=\"shared\"/>");
    int handled = 0;
    // The handler is bound by event type and control name alone. The "other" page has a button
    // with the same name, so only a check of where the sender sits can keep its clicks out.
    page_->BindNotify(L"click", L"shared", [&](TNotifyUI&) { ++handled; });
    TNotifyUI own;
    own.sType = L"click";
    own.pSender = Find(L"shared");
    page_->Notify(own);
    EXPECT_EQ(handled, 1);

    // A copy of the handled event in which just the sender differs, so its type cannot be the
    // reason it is ignored.
    TNotifyUI foreign = own;
    foreign.pSender = Pm().FindSubControlByName(Pm().FindControl(L"other"), L"shared");
    ASSERT_NE(foreign.pSender, nullptr);
    ASSERT_NE(foreign.pSender, own.pSender);
    page_->Notify(foreign);
    // An event with no sender set has to be ignored as well; the count stays at 1 after both
    // calls.
    TNotifyUI none;
    none.sType = L"click";
    page_->Notify(none);
    EXPECT_EQ(handled, 1);
}

}  // namespace
