// Menu pictures, sprites and the cursor: pictures shared by consecutive
// screens stay loaded across the change while the old screen's own go,
// callback images get their INIT_DATA in file order, sprites step by their
// rate and the cursor follows the mouse less its hot spot.
#include "frontend/menuimage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/input.h"
#include "core/mem.h"
#include "frontend/menufile.h"
#include "support/drawcapture.h"
#include "support/gfxtest.h"
#include "support/imgtest.h"

namespace {

// Aimed at the running fixture's list, because the callback is a plain function.
std::vector<std::string>* g_init;

// Image callback that notes the INIT_DATA strings in the order the image holds them.
int32_t Init(void* target, int32_t)
{
    // For an image the target is a call record that points to the image, not the image itself.
    const MenuImage* im = ((const MenuImageCall*)target)->image;
    for (int32_t i = 0; i < im->initDataCount; i++)
        g_init->push_back(im->initData[i]);
    return 0;
}

// The table is passed without a length; the entry with the empty name closes it.
const MenuCallbackEntry kTable[] = { { "init", Init, 0 }, { "", nullptr, 0 } };

// Opens a drawing device besides the menus, since pictures are really loaded here.
class MenuImageTest : public ::testing::Test
{
protected:
    std::vector<char> file;
    std::vector<std::string> init;
    HWND window = nullptr;
    // The order matters: memory comes before the device and the menus, and the picture files must
    // be on disk before a screen that loads them is opened.
    void SetUp() override
    {
        mem_CreateMain();
        mem_CreateTemp();
        D3DRecProfile profile;
        d3dtest_DefaultProfile(&profile);
        ASSERT_EQ(capture_OpenDevice(&window, &profile, 800, 600), 0);
        g_init = &init;
        uint32_t palette[256] = { 0x102030 };
        const std::vector<uint8_t> pixels(16 * 16, 0);
        ASSERT_EQ(imgtest_WritePal8("shared.pcx", pixels, 16, 16, palette), 0);
        ASSERT_EQ(imgtest_WritePal8("oldonly.pcx", pixels, 16, 16, palette), 0);
        menu_Init(800, 600);
        // Screens One and Two share one picture through different windows, A and C, while Old
        // belongs to One alone. The three sprites on S differ only in their RATE.
        const std::string text = "IMAGE Shared { FILE shared.pcx; }\n IMAGE Old { FILE oldonly.pcx; }\n"
                                 "IMAGE Cb { FILE thing; CELLS 4; INITCB init; INIT_DATA one; INIT_DATA two;"
                                 " INIT_DATA three; }\n"
                                 "WND A { IMAGE Shared; }\n WND B { IMAGE Old; }\n WND C { IMAGE Shared; }\n"
                                 "WND S { X 0; }\n"
                                 "SPRITE Every { WND S; IMAGE Cb; RATE 0; }\n"
                                 "SPRITE Once { WND S; IMAGE Cb; RATE 1; }\n"
                                 "SPRITE Third { WND S; IMAGE Cb; RATE 3; }\n"
                                 "SPRITE Arrow { IMAGE Cb; }\n"
                                 "CURSOR Pointer { SPRITE Arrow; X 4; Y 6; }\n"
                                 "SCREEN One { WND A; WND B; }\n SCREEN Two { WND C; }\n"
                                 "SCREEN Moving { WND S; CURSOR Pointer; }\n";
        file.assign(text.begin(), text.end());
        ASSERT_EQ(menu_ParseMN2(file.data(), (int32_t)file.size(), menu_ParseBlock), 1);
        menu_BindCallbacks(kTable);
        // The mouse state is global, so a position left by another test would move the cursor.
        Mouse = {};
    }
    void TearDown() override
    {
        menu_Shutdown();
        gfxtest_End();
        mem_ReleaseAll();
        Mouse = {};
    }
};

// Closing One must not free its pictures at once, or Two would have to load Shared again. What Two
// does not use is freed when its open ends.
TEST_F(MenuImageTest, APictureSharedByConsecutiveScreensIsNotReloaded)
{
    menu_OpenScreen("One", 0);
    MenuImage* shared = menu_FindImage("Shared");
    MenuImage* old = menu_FindImage("Old");
    ASSERT_EQ(shared->state, 1);
    ASSERT_EQ(old->state, 1);
    const void* picture = shared->picture;
    menu_CloseScreen("One");
    menu_OpenScreen("Two", 0);
    EXPECT_EQ(shared->state, 1);
    EXPECT_EQ(shared->picture, picture) << "the same picture, not a new load";
    // One's hold on the picture has been given back and only Two's is left.
    EXPECT_EQ(shared->references, 1);
    EXPECT_EQ(old->state, 0) << "the old screen's own picture goes at the end of the open";
    EXPECT_EQ(old->picture, nullptr);
}

TEST_F(MenuImageTest, ACallbackImageGetsItsInitDataInFileOrder)
{
    MenuImage* cb = menu_AcquireImage(menu_FindImage("Cb"));
    ASSERT_NE(cb, nullptr);
    // State 2 marks an image served by its callback; pictures loaded from a file have state 1.
    EXPECT_EQ(cb->state, 2);
    EXPECT_EQ(init, (std::vector<std::string> { "one", "two", "three" }));
}

TEST_F(MenuImageTest, SpritesStepByTheirRateAndTheCursorFollowsTheMouse)
{
    // Set before the open, which already places the cursor: 100 - 4 = 96 and 200 - 6 = 194.
    Mouse.x = 100;
    Mouse.y = 200;
    menu_OpenScreen("Moving", 0);
    ASSERT_NE(MenuSystem.cursor, nullptr);
    EXPECT_EQ(MenuSystem.cursor->x, 96);
    EXPECT_EQ(MenuSystem.cursor->y, 194);
    std::vector<int32_t> every, once, third;
    // Seven updates take the fast sprites past their wrap and the slow one through two steps.
    for (int i = 0; i < 7; i++) {
        menu_Update();
        every.push_back(menu_FindSprite("Every")->frame);
        once.push_back(menu_FindSprite("Once")->frame);
        third.push_back(menu_FindSprite("Third")->frame);
    }
    // Four cells: the frame wraps to 0 after 3.
    EXPECT_EQ(every, (std::vector<int32_t> { 1, 2, 3, 0, 1, 2, 3 }));
    // A RATE of 0 acts like 1, one step an update.
    EXPECT_EQ(once, every);
    // Steps fall on the third and sixth update.
    EXPECT_EQ(third, (std::vector<int32_t> { 0, 0, 1, 1, 1, 2, 2 }));
    Mouse.x = 300;
    menu_Update();
    // One update is enough to catch up: 300 - 4 = 296.
    EXPECT_EQ(MenuSystem.cursor->x, 296);
    menu_CloseScreen("Moving");
    EXPECT_EQ(MenuSystem.cursor, nullptr);
}

} // namespace
