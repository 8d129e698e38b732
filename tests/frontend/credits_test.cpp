// The credits screen: where its lines start at two display heights, how
// far they move a frame, the end once the last line has passed y -50 (back
// through the back button's PARAM1, or one screen back without the
// button), the drawn form of "_" and "@", and the cases that change nothing.
#include "frontend/credits.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/gameloop.h"
#include "core/hooks.h"
#include "core/str.h"
#include "core/svclog.h"
#include "frontend/menubutton.h"
#include "frontend/menufile.h"
#include "frontend/menuscreen.h"
#include "support/files_env.h"
#include "support/testfs.h"

namespace {

std::vector<std::string>* g_opened;

void RecordOpen(const char* name, int32_t)
{
    g_opened->push_back(name);
}

class CreditsTest : public ::testing::Test
{
protected:
    std::string dir, path;
    std::vector<std::string> opened;
    std::vector<char> buffer;
    void SetUp() override
    {
        filestest_Setup();
        dir = filestest_Dir("credits");
        path = dir + "/nlist.kda";
        g_opened = &opened;
        CoreHooks.menuOpenScreen = RecordOpen;
        svclog_Clear();
        // The history: the main menu, then two screens pushed on it.
        StateStack = {};
        const char* screens[] = { "startup", "Options", "Credits" };
        for (int i = 0; i < 3; i++)
            str_Copy(StateStack.history[i].menuScreen, sizeof StateStack.history[i].menuScreen, screens[i]);
        StateStack.depth = 2;
    }
    void TearDown() override
    {
        credits_Free();
        menu_Shutdown();
        hooks_Reset();
    }
    // The menu system at that display size, with the menu file's blocks.
    void Menus(int32_t width, int32_t height, const std::string& text)
    {
        menu_Init(width, height);
        buffer.assign(text.begin(), text.end());
        ASSERT_EQ(menu_ParseMN2(buffer.data(), (int32_t)buffer.size(), menu_ParseBlock), 1);
    }
    void Credits(const std::string& text)
    {
        ASSERT_TRUE(test_WriteFile(path, text));
        ASSERT_EQ(credits_Load(path.c_str()), 1);
    }
    std::vector<float> Ys() const
    {
        std::vector<float> ys;
        for (const CreditLine* l = CreditsState.lines; l; l = l->next)
            ys.push_back(l->y);
        return ys;
    }
};

const char* kFile = "[ENV]\r\nSCROLL_RATE = 1.5\r\nBOTTOM_Y = 540\r\nVERTICAL_SPACE = 30\r\n"
                    "[TEXT]\r\nTEXT = First, F\r\nTEXT = <CR>\r\nTEXT = Second, F\r\nTEXT = Third, F\r\n";

TEST_F(CreditsTest, LinesStartAtTheBottomOneSpaceApartAndEmptyLinesAddASpace)
{
    Menus(800, 600, "");
    Credits(kFile);
    // 540, then 540 + 30 + 30 past the empty line, then + 30.
    EXPECT_EQ(Ys(), (std::vector<float> { 540.0f, 600.0f, 630.0f }));
    EXPECT_FLOAT_EQ(CreditsState.scrollRate, 1.5f);
    EXPECT_EQ(CreditsState.centerX, 400);
    EXPECT_EQ(CreditsState.topY, 100);
    EXPECT_EQ(CreditsState.verticalSpace, 30);

    // At 768 lines the space is 30 x 768 / 600 = 38.4, kept as 38, and the
    // rate 1.5 x 1.28 = 1.92; the bottom stays in menu units.
    credits_Free();
    Menus(1024, 768, "");
    Credits(kFile);
    EXPECT_EQ(Ys(), (std::vector<float> { 540.0f, 616.0f, 654.0f }));
    EXPECT_NEAR(CreditsState.scrollRate, 1.92f, 1e-5f);
}

TEST_F(CreditsTest, TheCreditsEndBackThroughTheBackButtonOnceTheLastLinePassesMinus50)
{
    // PARAM1 names the screen to go below: "Options" leads to the main menu,
    // two steps back, where a plain step back would stop at "Options".
    Menus(800, 600, "WND W { X 0; }\r\nBUTTON bB_BackCred { WND W; PARAM1 Options; CALLBACK credits_back; }\r\n");
    Credits(
        "[ENV]\r\nSCROLL_RATE = 10\r\nBOTTOM_Y = 600\r\nVERTICAL_SPACE = 30\r\n[TEXT]\r\nTEXT = A, F\r\nTEXT = B, F\r\n");
    // The last line starts at 630: after 68 frames it stands at exactly -50,
    // which is not past it.
    for (int i = 0; i < 68; i++)
        credits_Frame();
    ASSERT_NE(CreditsState.lines, nullptr);
    EXPECT_EQ(Ys(), (std::vector<float> { -80.0f, -50.0f }));
    EXPECT_TRUE(opened.empty());
    credits_Frame();
    EXPECT_EQ(CreditsState.lines, nullptr) << "the lines are freed";
    EXPECT_EQ(CreditsState.scrollRate, 0.0f) << "the state is all zeros";
    EXPECT_EQ(opened, (std::vector<std::string> { "startup" }));
    EXPECT_EQ(StateStack.depth, 0);
}

TEST_F(CreditsTest, WithoutTheBackButtonTheCreditsStillEndOneScreenBack)
{
    Menus(800, 600, "");
    Credits("[ENV]\r\nSCROLL_RATE = 700\r\n[TEXT]\r\nTEXT = A, F\r\n");
    credits_Frame(); // 600 - 700 = -100
    EXPECT_EQ(CreditsState.lines, nullptr);
    EXPECT_EQ(opened, (std::vector<std::string> { "Options" }));
    EXPECT_EQ(StateStack.depth, 1);
}

TEST_F(CreditsTest, NothingEndsWithoutLinesAndTheBackRefreshChangesNothing)
{
    Menus(800, 600, "WND W { X 0; }\r\nBUTTON bB_BackCred { WND W; PARAM1 Options; }\r\n");
    Credits("[ENV]\r\nSCROLL_RATE = 100\r\n[TEXT]\r\n");
    for (int i = 0; i < 100; i++)
        credits_Frame();
    EXPECT_TRUE(opened.empty()) << "no line: the credits never end by themselves";

    Credits(kFile);
    credits_BackCallback(menu_FindButton("bB_BackCred"), 0);
    EXPECT_EQ(Ys().size(), 3u) << "a refresh leaves the credits running";
    credits_BackCallback(menu_FindButton("bB_BackCred"), 1);
    EXPECT_EQ(CreditsState.lines, nullptr);
    EXPECT_EQ(opened, (std::vector<std::string> { "startup" }));

    // A file that is not there changes nothing.
    Credits(kFile);
    EXPECT_EQ(credits_Load((dir + "/missing.kda").c_str()), 0);
    EXPECT_EQ(Ys().size(), 3u);
}

TEST_F(CreditsTest, UnderscoresDrawAsBlanksAndAtSignsAsCommas)
{
    Menus(800, 600, "");
    Credits(kFile);
    char out[NLIST_TEXT_SIZE];
    credits_DrawnText("Smith@_J._and_Jones", out, sizeof out);
    EXPECT_STREQ(out, "Smith, J. and Jones");
}

} // namespace
