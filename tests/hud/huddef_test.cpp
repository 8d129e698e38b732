// The HUD's definition files: the layout keys and how their values are
// stored, the declutter masks, the model names, and values kept from one
// mission's file to the next.
#include "hud/huddef.h"

#include <gtest/gtest.h>

#include <string>

#include "core/bytebuf.h"
#include "core/lineread.h"
#include "support/files_env.h"
#include "support/testfs.h"

namespace {

// Tokenizes one line of text and hands it to the callback, the layout one unless a test passes
// another. The fatal assertion returns from this helper only, so after a line that can't be
// tokenized the callback is skipped but the calling test goes on.
void Line(const char* text, LineCallback callback = hud_LayoutLine)
{
    TokenLine t;
    ASSERT_NE(cfg_TokenizeLine(&t, text), nullptr) << text;
    EXPECT_EQ(callback(&t, 1), 0) << "reading always goes on";
}

class HudDefs : public ::testing::Test
{
protected:
    // The layout, declutter masks and model names are globals that outlive a test, so each test
    // starts by clearing them. Within a test, values build up from line to line.
    void SetUp() override { hud_ClearDefs(); }
};

TEST_F(HudDefs, ValuesAreStoredInTheirUnits)
{
    const HudLayout_t& L = HudLayout;
    struct Case
    {
        const char* line;
        // Points into the global layout itself, so it sees the value written by the line just fed
        // in.
        const int32_t* value;
        int32_t expected;
    } cases[] = {
        { "basealphavalue 40", &L.baseAlpha, 102 }, // 40 x 2.55
        { "highalphavalue 100", &L.highAlpha, 255 },
        { "alphafadetime 1.5", &L.alphaFadeTime, 93 }, // 1.5 x 62 ticks
        { "HUDHLTHX 24.9", &L.healthX, 24 }, // truncated
        { "HUDHLTHY -7.9", &L.healthY, -7 }, // toward zero
        { "HUDHLTHXS 1e40", &L.healthW, INT32_MAX }, // saturated, not undefined
        { "HUDHLTHYS", &L.healthH, 0 }, // an absent value reads as 0
        { "HUDWIPX 850 738", &L.weaponName.y, 738 }, { "HUDTEAMXY 24", &L.team.y, 0 },
        { "hudpingright 1", &L.pingRight, 1 }, // keys in any case
        { "HUDCTR 5", &L.ctr, 5 }, // stored though nothing draws it
    };
    for (const Case& c : cases) {
        Line(c.line);
        EXPECT_EQ(*c.value, c.expected) << c.line;
    }
    // The table above left 93 here, so reading 0 proves that an explicit zero overwrites an
    // earlier value.
    Line("alphafadetime 0");
    EXPECT_EQ(L.alphaFadeTime, 0) << "0 switches the fading pictures off";
}

TEST_F(HudDefs, StanceColoursAreUnmaskedWordsWithoutAlpha)
{
    Line("stancecolor_bad 255 0 0");
    EXPECT_EQ(HudLayout.stanceColorBad, 0xFF0000u);
    // Components are shifted and combined without a clamp: 300 << 8 is 0x12C00, and the blue 1
    // makes 0x12C01.
    Line("stancecolor_good 0 300 1");
    EXPECT_EQ(HudLayout.stanceColorGood, 0x12C01u) << "300 << 8 spills into the red byte";
}

TEST_F(HudDefs, StancesTakeTheirIndexAndCutTheFileName)
{
    // The values are index, x, y and file name.
    Line("HUDSTANCE 2 20 560 averyverylongname.tga");
    EXPECT_EQ(HudLayout.stance[2].pos.x, 20);
    EXPECT_EQ(HudLayout.stance[2].pos.y, 560);
    EXPECT_STREQ(HudLayout.stance[2].file, "averyverylon") << "12 characters";
    Line("HUDSTANCE 5 1 1 x.tga");
    Line("HUDSTANCE -1 1 1 x.tga");
    Line("Stateplate 8 1 1 x.tga");
    for (const HudStanceDef& s : HudLayout.stance)
        EXPECT_STRNE(s.file, "x.tga") << "indexes outside the table are ignored";
    for (const HudStanceDef& s : HudLayout.statePlate)
        EXPECT_STRNE(s.file, "x.tga");
}

TEST_F(HudDefs, DeclutterMasksShowTheirLevels)
{
    // The value for level n becomes bit n of the mask: 1 1 0 0 gives 1 + 2 = 3, and a lone 1 in
    // fourth place gives 8.
    Line("HUDDECLUT_SPINMAP 1 1 0 0");
    Line("HUDDECLUT_CLOCK 0 0 0 1");
    Line("HUDDECLUT_PWRBAR 0 1"); // the missing values read as 0
    EXPECT_EQ(HudDeclutterMask[HUDDC_SPINMAP], 0x3);
    EXPECT_EQ(HudDeclutterMask[HUDDC_CLOCK], 0x8) << "stored at 22, tested in the callback before WPNGRP";
    EXPECT_EQ(HudDeclutterMask[HUDDC_PWRBAR], 0x2);
    // Rows are levels 0 to 3; columns are the spin map, the clock and the power bar.
    const int expected[4][3] = { { 1, 0, 0 }, { 1, 0, 1 }, { 0, 0, 0 }, { 0, 1, 0 } };
    for (int level = 0; level < 4; level++) {
        // The visible table is derived from the masks for one level, so it has to be recomputed
        // before each row is checked.
        hud_ComputeVisibility(level);
        EXPECT_EQ(HudDeclutterVisible[HUDDC_SPINMAP], expected[level][0]) << level;
        EXPECT_EQ(HudDeclutterVisible[HUDDC_CLOCK], expected[level][1]) << level;
        EXPECT_EQ(HudDeclutterVisible[HUDDC_PWRBAR], expected[level][2]) << level;
    }
}

TEST_F(HudDefs, TheCallbackKnowsEveryKeyOnce)
{
    int declutter = 0;
    for (int32_t i = 0; hud_LayoutKeyName(i); i++) {
        EXPECT_LT(i, HUD_LAYOUT_KEYS);
        // Compared without regard to case because keys match in any case, so two spellings of one
        // key would collide.
        for (int32_t j = 0; j < i; j++)
            EXPECT_STRCASENE(hud_LayoutKeyName(i), hud_LayoutKeyName(j));
        // Searching backwards from position 0 can only match at the start, so this adds 1 for each
        // name with the prefix.
        declutter += std::string(hud_LayoutKeyName(i)).rfind("HUDDECLUT_", 0) == 0;
    }
    // Null at the count and a name just before it pin the table's length from both sides.
    EXPECT_EQ(hud_LayoutKeyName(HUD_LAYOUT_KEYS), nullptr);
    EXPECT_STREQ(hud_LayoutKeyName(HUD_LAYOUT_KEYS - 1), "ldo_efamsempty");
    EXPECT_EQ(declutter, 23);
}

TEST_F(HudDefs, ModelNamesComeFromEveryMatchingLine)
{
    Line("3DIHud cockpit", hud_ModelLine);
    Line("3dipower3 shield", hud_ModelLine);
    // The number in the key picks the slot, and 9 has none, so this name must not turn up
    // anywhere.
    Line("3DIPower9 nine", hud_ModelLine);
    Line("3DIPower8 a_name_of_twenty_chars", hud_ModelLine);
    EXPECT_STREQ(HudModels.names[0], "cockpit");
    EXPECT_STREQ(HudModels.names[3], "shield");
    EXPECT_STREQ(HudModels.names[8], "a_name_of_twent") << "15 characters";
    for (int32_t k = 1; k < HUD_MODELS; k++)
        EXPECT_STRNE(HudModels.names[k], "nine");
}

// Two missions' files through the game's keyed reader: what the second
// lacks keeps the first's value.
TEST_F(HudDefs, ALaterFileKeepsWhatItDoesNotSet)
{
    filestest_Setup();
    const std::string dir = filestest_Dir("huddef");
    // Compiles plain text into the keyed form, writes it to a file and returns the path. The key
    // must be the one given to the reader below.
    auto keyed = [&](const char* name, const std::string& text) {
        ByteBuffer out;
        bytebuf_Init(&out);
        EXPECT_EQ(cfg_BuildKeyedDef(text.data(), text.size(), DEFKEY_HUD, &out), 0);
        const std::string path = dir + "/" + name;
        EXPECT_TRUE(
            test_WriteFile(path, std::string((const char*)bytebuf_GetData(&out), bytebuf_GetSize(&out))));
        // Released only after the write, which copies its bytes from this buffer.
        bytebuf_Release(&out);
        return path;
    };
    const std::string first = keyed("one.def", "HUDTEAMXY 24 16\r\nHUDHLTHX 30\r\n");
    const std::string second = keyed("two.def", "// no team position here\r\nHUDHLTHX 40\r\n");
    EXPECT_EQ(cfg_ReadDefFile(first.c_str(), hud_LayoutLine, DEFKEY_HUD), 0);
    // No clearing between the two reads, since the carry-over is what is tested.
    EXPECT_EQ(cfg_ReadDefFile(second.c_str(), hud_LayoutLine, DEFKEY_HUD), 0);
    // The new 40 shows that the second file really was read, so the team position below was kept
    // and not merely left by a failed read.
    EXPECT_EQ(HudLayout.healthX, 40);
    EXPECT_EQ(HudLayout.team.x, 24);
    EXPECT_EQ(HudLayout.team.y, 16);
}

} // namespace
