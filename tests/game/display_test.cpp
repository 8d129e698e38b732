// The adapter table and the display-mode switch on scripted adapters of the
// recording device: the first three adapters are listed, a missing Direct3D
// or adapter is told with the "Vidtest" texts, and a mode switch leaves the
// device, the window, the settings and the menu's frame hook in place.
#include "game/display.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/cmdline.h"
#include "core/mem.h"
#include "core/str.h"
#include "core/sys.h"
#include "core/text.h"
#include "core/textlookup.h"
#include "frontend/cfgfile.h"
#include "frontend/frontend.h"
#include "gfx/draw2d.h"
#include "hud/hud.h"
#include "platform/platform.h"
#include "platform/testing.h"
#include "support/files_env.h"
#include "support/gfxtest.h"
#include "support/testfs.h"

namespace {

// Fixture for the adapter table and mode switch. SetUp leaves the default profile uninstalled and
// the table unbuilt, so a test first edits `profile`, then calls List(), and only after that sets
// a display mode.
class DisplayTest : public ::testing::Test
{
protected:
    HWND window = nullptr;
    D3DRecProfile profile;

    void SetUp() override
    {
        window = gfxtest_Begin();
        ASSERT_NE(window, nullptr);
        ASSERT_EQ(plat_HasDisplay(), 0) << "boxes are only recorded without a display";
        filestest_Setup();
        std::string dir = filestest_Dir("display");
        // These entries are what the message box test compares: INIT3DHWDEVICELIST gives the
        // caption "Adapters", GHWINIT_ERR the text "No graphics" and NO_3DCARDS the text "No
        // adapter". The source has to be compiled to gametext.bin before text_LoadResource can
        // read it.
        ASSERT_TRUE(test_WriteFile(dir + "/gametext.txt",
            "[Vidtest]\r\nINIT3DHWDEVICELIST=Adapters\r\nGHWINIT_ERR_D3DVERSION=Old DirectX\r\n"
            "GHWINIT_ERR=No graphics\r\nNO_3DCARDS=No adapter\r\n"));
        ASSERT_EQ(filestest_RunTool("strtable compile " + dir + "/gametext.txt " + dir + "/gametext.bin"), 0);
        GameTextTable = text_LoadResource((dir + "/gametext.bin").c_str(), TEXT_OWNER_STARTUP);
        ASSERT_NE(GameTextTable, nullptr);
        SysSettings.mainWindow = window;
        SysSettings.instance = plat_Instance();
        // The switches are global, so a windowed, colour16 or secondAdapter value set by one test
        // would otherwise change the mode chosen in the next.
        SysSwitches = {};
        cfgfile_Load();
        d3dtest_DefaultProfile(&profile);
    }

    // Sets back the globals that SetUp and the mode switch filled. The frame hook and message hook
    // go too, so that a test finding them set knows its own sys_SetDisplayMode call put them
    // there.
    void TearDown() override
    {
        mem_Free(GameTextTable);
        GameTextTable = nullptr;
        frontend_ClearScreenHook = nullptr;
        sys_SetMessageHook(nullptr);
        SysSettings.mainWindow = nullptr;
        gfxtest_End();
    }

    // Installs the profile and builds the table.
    int List()
    {
        // The profile has to be installed before the table is built, since the table is read from
        // the adapters it describes. The result is 1 for a usable table and 0 after a failure was
        // told.
        d3dtest_SetProfile(&profile);
        return sys_InitDeviceList();
    }

    void Name(int i, const char* name)
    {
        str_Copy(profile.adapters[i].identifier.Description,
            sizeof profile.adapters[i].identifier.Description, name);
        // Gives each adapter its own identifier: adapter 1 gets 0xA1, which shows up in the table
        // as the leading "000000A1-".
        profile.adapters[i].identifier.DeviceIdentifier.Data1 = 0xA0 + i;
    }
};

TEST_F(DisplayTest, ModeCodesGiveTheirSizes)
{
    const struct
    {
        // Codes 3 to 10 stand for fixed sizes. The last two rows show a code outside that range
        // coming back as both width and height, so 12 gives 12 by 12.
        int32_t code, w, h;
    } cases[] = { { 3, 512, 384 }, { 4, 640, 480 }, { 5, 800, 600 }, { 6, 1024, 768 }, { 7, 1280, 1024 },
        { 8, 1600, 1200 }, { 9, 1920, 1440 }, { 10, 2048, 1536 }, { 12, 12, 12 }, { 2, 2, 2 } };
    for (const auto& c : cases) {
        int32_t w = 0, h = 0;
        sys_DisplayModeSize(c.code, &w, &h);
        EXPECT_EQ(w, c.w) << c.code;
        EXPECT_EQ(h, c.h) << c.code;
    }
}

TEST_F(DisplayTest, OnlyTheFirstThreeAdaptersAreListed)
{
    // One more than the table takes, so that the limit and not the number of adapters decides the
    // count of 3.
    profile.adapterCount = 4;
    for (int i = 1; i < 4; i++)
        profile.adapters[i] = profile.adapters[0];
    const char* names[] = { "First", "Second", "Third", "Fourth" };
    for (int i = 0; i < 4; i++)
        Name(i, names[i]);
    ASSERT_EQ(List(), 1);
    EXPECT_EQ(AdapterCount, 3);
    EXPECT_STREQ(AdapterTable[2].name, "Third");
    EXPECT_EQ(std::string(AdapterTable[1].identifier).substr(0, 9), "000000A1-");
    // One short of the 36 characters of the usual GUID text, so the string is not in that standard
    // form. Code that compares it should take it from the table, as the device-changed test does.
    EXPECT_EQ(strlen(AdapterTable[1].identifier), 35u);
    EXPECT_EQ(AdapterTable[0].caps[GHWCAP_DX8], 1);
    EXPECT_EQ(plat_TestMessageBoxCount(), 0);

    // Built again while Direct3D is open (the options screens do): same table.
    ASSERT_EQ(sys_InitDeviceList(), 1);
    EXPECT_EQ(AdapterCount, 3);
}

TEST_F(DisplayTest, NoDirect3DOrNoAdapterIsToldWithTheVidtestTexts)
{
    const struct
    {
        int noDirect3D;
        UINT adapters;
        const char* text;
    } cases[] = { { 1, 1, "No graphics" }, { 0, 0, "No adapter" } };
    for (const auto& c : cases) {
        // Each case has to start with graphics shut down, or List() would meet the state left by
        // SetUp or the case before. TearDown calls gfxtest_End once more, so repeated calls have
        // to be harmless.
        gfxtest_End();
        // Cleared for each case, so the count of 1 below means one box for this failure and not a
        // sum over both.
        plat_TestClearMessageBoxes();
        profile.noDirect3D = c.noDirect3D;
        profile.adapterCount = c.adapters;
        EXPECT_EQ(List(), 0);
        EXPECT_EQ(AdapterCount, 0);
        ASSERT_EQ(plat_TestMessageBoxCount(), 1) << c.text;
        const PlatTestMessageBox& box = plat_TestMessageBoxes()[0];
        EXPECT_STREQ(box.caption, "Adapters");
        EXPECT_STREQ(box.text, c.text);
        EXPECT_EQ(box.owner, nullptr);
        EXPECT_EQ(box.style, (UINT)MB_ICONHAND);
    }
}

TEST_F(DisplayTest, WindowedModeStartsTheDeviceCentresTheWindowAndClearsEachFrame)
{
    ASSERT_EQ(List(), 1);
    SysSwitches.windowed = 1;
    ASSERT_EQ(sys_SetDisplayMode(5), 1);
    EXPECT_EQ(ghw_IsInitialised(), 1);
    EXPECT_EQ(SysSettings.windowed, 1);
    EXPECT_EQ(SysSettings.displayWidth, 800);
    EXPECT_EQ(SysSettings.displayHeight, 600);
    EXPECT_EQ(GameSettings.displayMode, 5);
    const int32_t layout[] = { 0, 600, 600, 0, 768, 768, 0, 768 };
    EXPECT_EQ(memcmp(OverlayLayout, layout, sizeof layout), 0);
    // The 2-D screen takes the mode's size with the clip over all of it.
    EXPECT_EQ(Screen.width, 800);
    EXPECT_EQ(Screen.height, 600);
    EXPECT_EQ(Screen.clipX0, 0);
    EXPECT_EQ(Screen.clipY0, 0);
    // The clip's far edges are inclusive: a width of 800 ends at column 799 and a height of 600 at
    // row 599.
    EXPECT_EQ(Screen.clipX1, 799);
    EXPECT_EQ(Screen.clipY1, 599);
    float depth = sys_ClearDepth();
    uint32_t depthBits;
    // The bits are compared so that the value must match exactly. 0x3F7FFE00 lies 0x200 steps of
    // 2^-24 below 1.0, which is 1 - 2^-15, or about 0.999969.
    memcpy(&depthBits, &depth, sizeof depthBits);
    EXPECT_EQ(depthBits, 0x3F7FFE00u); // 0.99997, a hair in front of the far plane

    RECT desktop, frame;
    GetWindowRect(GetDesktopWindow(), &desktop);
    GetWindowRect(window, &frame);
    EXPECT_GE(frame.left, 0);
    EXPECT_GE(frame.top, 0);
    // A window as wide as the desktop or wider cannot be centred with its left edge kept at 0 or
    // more, so the centring is checked only when it fits.
    if (frame.right - frame.left < desktop.right - desktop.left) {
        // The sum of the two edges is twice the middle, which avoids halves. A frame 805 wide on a
        // desktop of 1024 starts at 109 and ends at 914: 1023 against 1024, the one pixel allowed.
        EXPECT_LE(std::abs((frame.left + frame.right) - (desktop.left + desktop.right)), 1);
    }
    EXPECT_NE(GetWindowLongA(window, GWL_STYLE) & (LONG)WS_CAPTION, 0);

    // The menu's frame: one clear to black at the set depth, one present.
    ASSERT_NE(frontend_ClearScreenHook, nullptr);
    IDirect3DDevice8* device = ghw_GetDevice();
    // Drops the calls recorded during the mode switch, so the counts below belong to a single
    // frame.
    d3dtest_ClearCalls(device);
    frontend_ClearScreenHook();
    std::vector<std::string> clears = gfxtest_Calls(device, D3DOP_Clear);
    ASSERT_EQ(clears.size(), 1u);
    EXPECT_EQ(gfxtest_Calls(device, D3DOP_Present).size(), 1u);
    EXPECT_EQ(gfxtest_Calls(device, D3DOP_BeginScene).size(), 1u);
    EXPECT_EQ(gfxtest_Calls(device, D3DOP_EndScene).size(), 1u);
}

TEST_F(DisplayTest, ModeSwitchSendsTheAlphaReferenceAndInstallsAQuietMessageHook)
{
    ASSERT_EQ(List(), 1);
    SysSwitches.windowed = 1;
    // Emptied first, so that a hook found afterwards can only come from the mode switch.
    sys_SetMessageHook(nullptr);
    ASSERT_EQ(sys_SetDisplayMode(4), 1);
    bool alphaRef = false;
    // The switch sends many render states, and one that sets the alpha reference to 128 is enough,
    // wherever it stands among them.
    for (const std::string& call : gfxtest_Calls(ghw_GetDevice(), D3DOP_SetRenderState))
        if (call.find("ALPHAREF,128") != std::string::npos) alphaRef = true;
    EXPECT_TRUE(alphaRef);
    ASSERT_NE(SysSettings.messageHook, nullptr);
    EXPECT_EQ(SysSettings.messageHook(window, WM_CLOSE, 0, 0), 0);
}

TEST_F(DisplayTest, FullScreenDropsTheCaptionAndSixteenBitsComeFromTheSwitch)
{
    ASSERT_EQ(List(), 1);
    // The windowed switch stays 0 from SetUp, which is what asks for full screen here; this one
    // only picks the 16-bit back buffer.
    SysSwitches.colour16 = 1;
    ASSERT_EQ(sys_SetDisplayMode(4), 1);
    EXPECT_EQ(SysSettings.windowed, 0);
    EXPECT_EQ(GetWindowLongA(window, GWL_STYLE) & (LONG)WS_CAPTION, 0);
    EXPECT_EQ(Ghw.m_PresentParams.BackBufferFormat, D3DFMT_R5G6B5);
}

TEST_F(DisplayTest, AFreshConfigurationComesUpFullScreenInThirtyTwoBits)
{
    // No options chosen yet: the colour depth the options remember is unset.
    ASSERT_EQ(List(), 1);
    GameSettings.colourDepth = 0;
    ASSERT_EQ(sys_SetDisplayMode(4), 1);
    EXPECT_EQ(SysSettings.windowed, 0);
    const D3DFORMAT format = Ghw.m_PresentParams.BackBufferFormat;
    // Either 32-bit layout will do, with or without an alpha channel.
    EXPECT_TRUE(format == D3DFMT_X8R8G8B8 || format == D3DFMT_A8R8G8B8) << format;
    EXPECT_NE(frontend_ClearScreenHook, nullptr);
}

TEST_F(DisplayTest, FullScreenThatCannotBeSetUpFallsBackToAWindowAndSaysSo)
{
    // A virtual display: no full-screen formats at all.
    profile.adapters[0].displayFormatCount = 0;
    ASSERT_EQ(List(), 1);
    testing::internal::CaptureStderr();
    // Falling back to a window still counts as success, so the caller gets 1. The settings, the
    // present parameters and the window style must then all tell of the window and not of the full
    // screen asked for.
    ASSERT_EQ(sys_SetDisplayMode(4), 1);
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("Display: full screen 640x480 could not be set up; running in a window instead"),
        std::string::npos)
        << said;
    EXPECT_EQ(SysSettings.windowed, 1);
    EXPECT_EQ(Ghw.m_PresentParams.Windowed, TRUE);
    EXPECT_NE(GetWindowLongA(window, GWL_STYLE) & (LONG)WS_CAPTION, 0);
    EXPECT_NE(frontend_ClearScreenHook, nullptr);
}

TEST_F(DisplayTest, AnAdapterThatIsNotThereFallsBackToTheFirstAndSaysSo)
{
    ASSERT_EQ(List(), 1);
    ASSERT_EQ(AdapterCount, 1);
    SysSwitches.windowed = 1;
    struct Case
    {
        int secondAdapter;
        // Counted from 0, while the messages count from 1: a stored 2 is told as "number 3". With
        // -1 the switch decides, and secondAdapter 1 means index 1, told as "number 2".
        int32_t stored; // "hw3d_deviceno", -1 when absent
        const char* told; // "" when nothing is said
    };
    const Case cases[] = {
        { 1, -1, "Display: there is no 3-D adapter number 2 (this machine has 1); using the first one\n" },
        { 0, 2, "Display: there is no 3-D adapter number 3 (this machine has 1); using the first one\n" },
        { 1, 0, "" }, // the stored number wins over the switch
    };
    for (const Case& c : cases) {
        SysSwitches.secondAdapter = c.secondAdapter;
        GameSettings.hw3dDeviceNo = c.stored;
        testing::internal::CaptureStderr();
        EXPECT_EQ(sys_SetDisplayMode(4), 1) << c.told;
        // The whole output is compared, so any further line on stderr fails the case, and the last
        // case must stay silent.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.told);
        EXPECT_EQ(ghw_IsInitialised(), 1);
        EXPECT_EQ(Ghw.m_AdapterIndex, 0);
        EXPECT_NE(frontend_ClearScreenHook, nullptr);
    }
}

TEST_F(DisplayTest, DeviceChangedComparesTheStoredNameAndIdentifier)
{
    Name(0, "Adapter One");
    ASSERT_EQ(List(), 1);
    EXPECT_EQ(sys_DisplayDeviceChanged(), 1); // nothing stored yet
    // Stored in capitals while the adapter is called "Adapter One": the names are compared without
    // regard to case.
    str_Copy(GameSettings.deviceName, sizeof GameSettings.deviceName, "ADAPTER ONE");
    str_Copy(GameSettings.deviceGuid, sizeof GameSettings.deviceGuid, AdapterTable[0].identifier);
    EXPECT_EQ(sys_DisplayDeviceChanged(), 0);
    // The identifier starts with "000000A0-", so this alters a single character while the name
    // still matches. That alone must count as another device.
    GameSettings.deviceGuid[0] = 'F';
    EXPECT_EQ(sys_DisplayDeviceChanged(), 1);
    GameSettings.hw3dDeviceNo = 1; // past the table
    // The right identifier is put back so that only the device number, 1 in a table of one
    // adapter, can be the reason for the answer.
    str_Copy(GameSettings.deviceGuid, sizeof GameSettings.deviceGuid, AdapterTable[0].identifier);
    EXPECT_EQ(sys_DisplayDeviceChanged(), 1);
}

} // namespace

namespace {

// The main screen's version field is drawn from the menus' own font; a new
// display mode loses the font's pages, and the next frame loads them again.
TEST_F(DisplayTest, TheMenuFrameDrawsTheVersionFieldAgainAfterANewDisplayMode)
{
    ASSERT_EQ(List(), 1);
    SysSwitches.windowed = 1;
    ASSERT_EQ(sys_SetDisplayMode(4), 1);
    // The font and the menu file that names it must both exist before MainMenuState.enter() below.
    // They are removed again at the end of the test.
    ASSERT_EQ(filestest_RunTool("fonttool make Arial 16 bold Arial16b.fnt"), 0);
    ASSERT_TRUE(test_WriteFile(FRONTEND_MENU_FILE,
        "VERSION { VERSION 1; }\n"
        "RGB White { RED 255; GREEN 255; BLUE 255; }\n"
        "FONT Small { FILE Arial16b.fnt; NORM_FG White; LIT_FG White; DIS_FG White; }\n"
        "WND MAIN_TXT { X 0; Y 0; ZORDER 1; }\n"
        "TEXT tCOMP_Version { WND MAIN_TXT; FONT Small; ALIGNMENT RIGHT; X 780; Y 572; WIDTH 300; HEIGHT 20; "
        "}\n"
        "SCREEN Startup { WND MAIN_TXT; }\n"));
    // The fixture does not restore this pointer, so the test keeps the old one and puts it back
    // after leaving the menu.
    const char* const version = SysSettings.versionText;
    SysSettings.versionText = "V1.2.0.4";
    MainMenuState.enter();
    IDirect3DDevice8* device = ghw_GetDevice();
    // Runs one menu frame and counts the draws the device accepted; a refused draw shows nothing
    // and is left out. `device` is captured by reference, so once it is fetched again after the
    // second mode switch the same lambda reads the current device's calls.
    auto textDraws = [&] {
        d3dtest_ClearCalls(device);
        frontend_ClearScreenHook();
        int n = 0;
        for (size_t i = 0; i < d3dtest_CallCount(device); i++) {
            const D3DRecCall* c = d3dtest_Call(device, i);
            const bool draw = c->op == D3DOP_DrawPrimitive || c->op == D3DOP_DrawPrimitiveUP
                || c->op == D3DOP_DrawIndexedPrimitive || c->op == D3DOP_DrawIndexedPrimitiveUP;
            if (draw && c->result == D3D_OK) n++;
        }
        return n;
    };
    // The field is the screen's only picture: its glyphs are the draws.
    EXPECT_GE(textDraws(), 1);
    // Setting the same mode again is enough to lose the font's pages; no change of size is needed.
    ASSERT_EQ(sys_SetDisplayMode(4), 1);
    device = ghw_GetDevice();
    EXPECT_GE(textDraws(), 1);
    MainMenuState.exit();
    SysSettings.versionText = version;
    std::remove(FRONTEND_MENU_FILE);
    std::remove("Arial16b.fnt");
}

} // namespace
