// The graphics detail levels suggested from the device's capabilities and
// the processor's speed, each row worked out by hand; the adapter dialog's
// procedure and report.
#include "game/vidtest.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/bytebuf.h"
#include "core/settings.h"
#include "core/str.h"
#include "core/text.h"
#include "core/textlookup.h"
#include "game/display.h"
#include "gfx/ghw.h"
#include "platform/testing.h"

namespace {

const int64_t MB = 1 << 20;

struct Case
{
    VideoDetailInput in;
    int32_t level;
    std::vector<int32_t> words;
};

TEST(VideoDetail, SuggestedFromTheDevice)
{
    const Case cases[] = {
        // A capable device: terrain 3 with more than 128 MB, water 3 with shaders.
        { { 1, 1, 256 * MB, 0 }, 2, { 3, 2, 0, 3, 3, 2, 4, 1, 1, 0 } },
        { { 1, 0, 128 * MB, 0 }, 2, { 2, 2, 0, 2, 3, 2, 4, 1, 1, 0 } },
        // Without hardware transform and lighting: the low levels, no foliage.
        { { 0, 1, 256 * MB, 0 }, 1, { 1, 1, 1, 1, 1, 1, 4, 0, 1, 1 } },
        { { 0, 0, 64 * MB, 0 }, 0, { 1, 1, 1, 1, 1, 1, 4, 0, 1, 1 } },
    };
    for (const Case& c : cases) {
        std::vector<int32_t> w(VIDEO_DETAIL_WORDS, -1);
        EXPECT_EQ(game_SuggestVideoDetail(&c.in, w.data()), c.level);
        EXPECT_EQ(w, c.words) << c.in.capable << " " << c.in.features << " " << c.in.videoMemory;
    }
}

TEST(VideoDetail, ByProcessorSpeed)
{
    const Case cases[] = {
        { { 0, 1, 256 * MB, 2000 }, 0, { 0, 0, 2, 1, 0, 0, 1, 0, 1, 1 } },
        // Below 680 MHz the shaders decide the first word and the level.
        { { 1, 1, 256 * MB, 679 }, 1, { 1, 0, 0, 1, 0, 0, 1, 1, 1, 0 } },
        { { 1, 0, 64 * MB, 500 }, 0, { 0, 0, 1, 1, 0, 0, 1, 1, 1, 0 } },
        // 680 to 1050 MHz: not fast.
        { { 1, 1, 256 * MB, 1050 }, 2, { 1, 1, 0, 3, 2, 1, 1, 1, 1, 0 } },
        // Fast with shaders and more than 128 MB: the shadow word (and the level) 3.
        { { 1, 1, 256 * MB, 1051 }, 3, { 2, 2, 0, 3, 3, 2, 1, 1, 1, 0 } },
        { { 1, 1, 128 * MB, 2000 }, 2, { 2, 2, 1, 3, 2, 2, 1, 1, 1, 0 } },
        { { 1, 0, 256 * MB, 2000 }, 2, { 1, 2, 0, 2, 2, 2, 1, 1, 1, 0 } },
    };
    for (const Case& c : cases) {
        std::vector<int32_t> w(VIDEO_DETAIL_WORDS, -1);
        EXPECT_EQ(game_SuggestVideoDetailByCpu(&c.in, w.data()), c.level);
        EXPECT_EQ(w, c.words) << c.in.capable << " " << c.in.features << " " << c.in.videoMemory << " "
                              << c.in.cpuMhz;
    }
}

// Short texts, so that a report reads as the keys that made it.
class VidDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const std::string src = "[Vidtest]\r\nSELECT_DEVICE=Pick\r\nCHOOSE_CARD=Choose\r\n"
                                "VIDEO_CARD_LIST=List\r\nINFORMATION=Info\r\nRECOMMENDATION=Take %s\r\n"
                                "NOTHING_SUITABLE=Nothing\r\nPREPARE_FOR_RESTEST=Switching\r\n"
                                "RESOLUTION_TEST=Test\r\nHAS_SHADERS=S;\r\nNO_MULTITEXTURES=M;\r\n"
                                "NO_DIRECTX8=X;\r\nNO_TNL=T;\r\nRUNNING_WIN2K=W;\r\nNO_WHQL=Q;\r\n"
                                "MEETS_REQUIREMENTS=OK;\r\n";
        bytebuf_Init(&m_text);
        ASSERT_EQ(text_CompileSource(src.data(), src.size(), &m_text, nullptr, 0), 0);
        m_saved = GameTextTable;
        GameTextTable = (TextResource*)bytebuf_GetData(&m_text);
        plat_TestClearMessageBoxes();
    }
    void TearDown() override
    {
        GameTextTable = m_saved;
        bytebuf_Release(&m_text);
        AdapterCount = 0;
        memset(AdapterTable, 0, sizeof AdapterTable);
    }
    // Adapters by their caps: Direct3D 8, textures at once, transform and
    // lighting, shaders (vertex and pixel), Windows 2000, certified driver.
    struct Adapter
    {
        const char* name;
        int dx8, textures, tnl, shaders, win2k, whql;
    };
    static void SetAdapters(const std::vector<Adapter>& list)
    {
        memset(AdapterTable, 0, sizeof AdapterTable);
        AdapterCount = (int32_t)list.size();
        for (size_t i = 0; i < list.size(); i++) {
            AdapterEntry& e = AdapterTable[i];
            str_Copy(e.name, sizeof e.name, list[i].name);
            str_Format(e.identifier, sizeof e.identifier, "{ID-%d}", (int)i);
            e.caps[GHWCAP_DX8] = list[i].dx8;
            e.caps[GHWCAP_MAXTEXTURES] = list[i].textures;
            e.caps[GHWCAP_HWTL] = list[i].tnl;
            e.caps[GHWCAP_HWVS] = e.caps[GHWCAP_HWPS] = list[i].shaders;
            e.caps[GHWCAP_WIN2000] = list[i].win2k;
            e.caps[GHWCAP_WHQL] = list[i].whql;
        }
    }
    ByteBuffer m_text;
    TextResource* m_saved = nullptr;
};

TEST_F(VidDialogTest, OpeningRecommendsAnAdapterAndShowsItsReport)
{
    struct Case
    {
        std::vector<Adapter> adapters;
        int32_t recommended, selected;
        const char* info;
        std::vector<int32_t> shown;
        const char* report;
    };
    const Case cases[] = {
        // One adapter: the others' buttons hidden, no recommendation text.
        { { { "Solo", 1, 2, 1, 1, 0, 1 } }, 0, 0, "", { 1, 0, 0 }, "\r\nSolo:\r\n\r\nS;OK;" },
        // The first with Direct3D 8 and two textures wins over earlier ones.
        { { { "A", 0, 2, 0, 0, 1, 0 }, { "B", 1, 1, 1, 0, 0, 1 }, { "C", 1, 4, 1, 0, 0, 1 } }, 2, 2, "Take C",
            { 1, 1, 1 }, "\r\nC:\r\n\r\nOK;" },
        // Then the first with Direct3D 8, then the first with two textures.
        { { { "A", 0, 1, 0, 0, 0, 1 }, { "B", 1, 1, 1, 0, 0, 1 } }, 1, 1, "Take B", { 1, 1, 0 },
            "\r\nB:\r\n\r\nM;" },
        { { { "A", 0, 1, 0, 0, 0, 1 }, { "B", 0, 2, 0, 0, 0, 1 } }, 1, 1, "Take B", { 1, 1, 0 },
            "\r\nB:\r\n\r\nX;T;" },
        // Nothing suitable: the first adapter, no button checked.
        { { { "A", 0, 1, 0, 0, 1, 0 } }, -1, 0, "Nothing", { 1, 0, 0 }, "\r\nA:\r\n\r\nM;X;T;W;Q;" },
    };
    for (const Case& c : cases) {
        SetAdapters(c.adapters);
        VidDialog d;
        memset(&d, 0x55, sizeof d);
        EXPECT_EQ(vid_DeviceDialogProc(&d, WM_INITDIALOG, 0, 0), 1);
        const std::string what = c.adapters[0].name + std::to_string(c.adapters.size());
        EXPECT_STREQ(d.caption, "Pick") << what;
        EXPECT_STREQ(d.instructions, "Choose");
        EXPECT_EQ(d.recommended, c.recommended) << what;
        EXPECT_EQ(d.selected, c.selected) << what;
        EXPECT_EQ(d.checked, c.recommended) << what;
        EXPECT_EQ(d.boldRadio, c.recommended) << what;
        EXPECT_EQ(d.fontMade, c.recommended >= 0 ? 1 : 0) << what;
        EXPECT_STREQ(d.info, c.info) << what;
        EXPECT_EQ(std::vector<int32_t>(d.radioShown, d.radioShown + 3), c.shown) << what;
        EXPECT_STREQ(d.report, c.report) << what;
        EXPECT_EQ(d.ended, 0);
    }
}

TEST_F(VidDialogTest, ButtonsSelectStoreOrDecline)
{
    SetAdapters({ { "First adapter with a name longer than thirty-one characters", 1, 2, 1, 1, 0, 1 },
        { "Second", 0, 1, 0, 0, 0, 1 } });
    VidDialog d;
    vid_DeviceDialogProc(&d, WM_INITDIALOG, 0, 0);
    ASSERT_EQ(d.selected, 0);
    EXPECT_EQ(vid_DeviceDialogProc(&d, WM_COMMAND, VID_FIRST_RADIO + 1, 0), 1);
    EXPECT_EQ(d.selected, 1);
    EXPECT_STREQ(d.report, "\r\nSecond:\r\n\r\nM;X;T;");
    EXPECT_EQ(vid_DeviceDialogProc(&d, WM_COMMAND, VID_FIRST_RADIO, 0), 1);
    EXPECT_EQ(vid_DeviceDialogProc(&d, 0x0200, 0, 0), 0) << "other messages are not handled";

    // OK: the selected adapter goes to the settings, name cut to 31 characters.
    GameSettings.hw3dDeviceNo = -1;
    EXPECT_EQ(vid_DeviceDialogProc(&d, WM_COMMAND, VID_OK, 0), 1);
    EXPECT_EQ(d.ended, 1);
    EXPECT_EQ(d.result, 1);
    EXPECT_EQ(d.fontMade, 0);
    EXPECT_EQ(GameSettings.hw3dDeviceNo, 0);
    EXPECT_STREQ(GameSettings.deviceName, "First adapter with a name longe");
    EXPECT_STREQ(GameSettings.deviceGuid, "{ID-0}");
    ASSERT_EQ(plat_TestMessageBoxCount(), 1);
    EXPECT_STREQ(plat_TestMessageBoxes()[0].text, "Switching");
    EXPECT_STREQ(plat_TestMessageBoxes()[0].caption, "Test");

    vid_DeviceDialogProc(&d, WM_INITDIALOG, 0, 0);
    EXPECT_EQ(vid_DeviceDialogProc(&d, WM_COMMAND, VID_CANCEL, 0), 1);
    EXPECT_EQ(d.ended, 1);
    EXPECT_EQ(d.result, 0);
    EXPECT_EQ(plat_TestMessageBoxCount(), 1) << "Cancel says nothing";
}

TEST(VidResolution, CodesAndTheirTexts)
{
    const char* texts[] = { "Unknown", "320x240", "400x300", "512x384", "640x480", "800x600", "1024x768",
        "1280x1024", "1600x1200", "1920x1440", "2048x1536", "Unknown" };
    for (int code = 0; code <= 11; code++)
        EXPECT_STREQ(vid_ResolutionText(code), texts[code]) << code;
}

} // namespace
