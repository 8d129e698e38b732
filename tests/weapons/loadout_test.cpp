// The allow values of the load-out rows that a game starts with: from a
// mission's weapon list, from the host's settings, or all allowed, with a
// weapon's variants following it. The selection a pilot's weapon-name list
// makes (primary, secondary, accessory) and the display names it shows.
#include "weapons/loadout.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/str.h"
#include "frontend/gamestart.h"
#include "frontend/mislist.h"
#include "frontend/profile.h"

namespace {

class AllowedListTest : public ::testing::Test
{
protected:
    int32_t out[LOADOUT_ROWS];
    void SetUp() override
    {
        memset(LoadoutRows, 0, sizeof LoadoutRows);
        const char* names[] = { "null", "WPN_M4", "WPN_M4_GL", "WPN_M60", "WPN_KNIFE" };
        for (int i = 0; i < 5; i++)
            str_Copy(LoadoutRows[i].name, sizeof LoadoutRows[i].name, names[i]);
        LoadoutRows[1].loadout_subclasses = 1; // the grenade launcher is the M4's variant
        LoadoutRowCount = 5;
        memset(out, 0x55, sizeof out);
    }
};

TEST_F(AllowedListTest, AMissionListNamesItsRowsAndLeavesTheRestAllowed)
{
    // {name, byte} pairs; the last pair runs past the list and is not read.
    const std::string list("WPN_M4\0\x02WPN_m60\0\x00WPN_KNIFE\0", 26);
    loadout_BuildAllowedList(out, nullptr, (const uint8_t*)list.data(), (int32_t)list.size());
    EXPECT_EQ(out[1], 2);
    EXPECT_EQ(out[2], 2); // the variant follows
    EXPECT_EQ(out[3], 0); // names in any case
    EXPECT_EQ(out[4], 1);
    EXPECT_EQ(out[59], 1);
}

TEST_F(AllowedListTest, HostSettingsOrEverything)
{
    int32_t source[LOADOUT_ROWS] = {};
    source[1] = 0;
    source[2] = 1;
    source[3] = 2;
    loadout_BuildAllowedList(out, source, nullptr, 0);
    EXPECT_EQ(out[1], 0);
    EXPECT_EQ(out[2], 0); // the variant follows its weapon, not its own value
    EXPECT_EQ(out[3], 2);
    EXPECT_EQ(out[4], 0);
    loadout_BuildAllowedList(out, nullptr, nullptr, 0);
    for (int32_t v : out)
        EXPECT_EQ(v, 1);
}

// Rows as "weapon.def" would give them: name, class, selectable, charfilter,
// display name.
class SelectionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        memset(LoadoutRows, 0, sizeof LoadoutRows);
        LoadoutRowCount = 0;
        struct Row
        {
            const char* name;
            int32_t weaponClass, selectable;
            uint32_t charfilter;
            const char* display;
        };
        static const Row rows[] = {
            { "null", 0, 0, 0, "" },
            { "WPN_RIFLE", LOADOUT_PRIMARY, 1, LOADOUT_CQB, "Rifle" }, // 1
            { "WPN_RIFLE_SEMI", 0, 0, 0, "" }, // 2, the rifle's variant: its name only
            { "WPN_SNIPER", LOADOUT_PRIMARY, 1, LOADOUT_SNIPER, "Sniper Rifle" }, // 3
            { "WPN_PISTOL", LOADOUT_SECONDARY, 1, LOADOUT_ANY_CHARACTER, "Pistol" }, // 4
            { "WPN_KNIFE", LOADOUT_SECONDARY, 0, LOADOUT_ANY_CHARACTER, "" }, // 5, never chosen
            { "WPN_TUBE", LOADOUT_ACCESSORY, 1, LOADOUT_CQB, "Rocket Tube" }, // 6
            { "WPN_KIT", LOADOUT_ACCESSORY, 1, LOADOUT_MEDIC, "Medical Kit" }, // 7
        };
        for (const Row& r : rows) {
            LoadoutWeapon& w = LoadoutRows[LoadoutRowCount];
            str_Copy(w.name, sizeof w.name, r.name);
            w.weapon_class = r.weaponClass;
            w.loadout_selectable = r.selectable;
            w.charfilter = r.charfilter;
            w.loadout_menu_textid = r.display;
            LoadoutRowCount++;
        }
        LoadoutRows[1].loadout_subclasses = 1;
    }
    void TearDown() override
    {
        memset(LoadoutRows, 0, sizeof LoadoutRows);
        LoadoutRowCount = 0;
    }
    // A list of names as a pilot's file holds it: each ended by a NUL, the
    // list by an empty name.
    static std::string List(std::initializer_list<const char*> names)
    {
        std::string s;
        for (const char* n : names)
            s.append(n).push_back('\0');
        s.push_back('\0');
        return s;
    }
    void Parse(const std::string& list, uint32_t mask, const int32_t* allowed = nullptr)
    {
        loadout_ParseSelection(list.data(), (int32_t)list.size(), mask, allowed);
    }
};

TEST_F(SelectionTest, AListSelectsItsPrimarySecondaryAndAccessoryInOrder)
{
    struct Case
    {
        const char* what;
        std::string list;
        uint32_t mask;
        int32_t want[LOADOUT_SELECTIONS];
    };
    const Case cases[] = {
        { "a fresh pilot's kind of list: variant, grenades and knife skipped",
            List({ "WPN_RIFLE", "WPN_RIFLE_SEMI", "wpn_pistol", "WPN_TUBE", "WPN_GRENADE", "WPN_KNIFE" }),
            LOADOUT_ANY_CHARACTER, { 1, 4, 6 } },
        // A secondary before any primary is not taken: the names before the
        // primary are passed over. After it the kit is no secondary and is
        // passed over too: the secondary and the accessory are stepped to.
        { "a secondary first", List({ "WPN_PISTOL", "WPN_SNIPER", "WPN_KIT" }), LOADOUT_ANY_CHARACTER,
            { 3, 4, 6 } },
        // A character's mask leaves out the rows not for him; empty
        // selections step from row 0 to the first row he may take.
        { "a sniper's mask", List({ "WPN_RIFLE", "WPN_PISTOL", "WPN_TUBE" }), LOADOUT_SNIPER, { 3, 4, 0 } },
        { "names that are no rows", List({ "WPN_NONE", "" }), LOADOUT_ANY_CHARACTER, { 1, 4, 6 } },
    };
    for (const Case& c : cases) {
        Parse(c.list, c.mask);
        for (int32_t i = 0; i < LOADOUT_SELECTIONS; i++)
            EXPECT_EQ(LoadoutSelection[i], c.want[i]) << c.what << ", selection " << i;
    }
}

TEST_F(SelectionTest, AListCutShortEndsAtItsLastWholeName)
{
    // "WPN_PISTOL" runs off the end of the bytes given: it is no name.
    const std::string list = List({ "WPN_SNIPER", "WPN_PISTOL" });
    Parse(list.substr(0, list.size() - 4), LOADOUT_SNIPER);
    EXPECT_EQ(LoadoutSelection[LOADOUT_SEL_PRIMARY], 3);
    EXPECT_EQ(LoadoutSelection[LOADOUT_SEL_SECONDARY], 4); // stepped to, not read
    Parse(std::string(), LOADOUT_ANY_CHARACTER);
    EXPECT_EQ(LoadoutSelection[LOADOUT_SEL_PRIMARY], 1);
    loadout_ParseSelection(nullptr, 100, LOADOUT_ANY_CHARACTER, nullptr);
    EXPECT_EQ(LoadoutSelection[LOADOUT_SEL_SECONDARY], 4);
}

TEST_F(SelectionTest, SteppingWrapsAndKeepsToTheAllowedRows)
{
    Parse(List({ "WPN_RIFLE" }), LOADOUT_ANY_CHARACTER);
    loadout_Step(LOADOUT_SEL_PRIMARY, -1, LOADOUT_ANY_CHARACTER, nullptr);
    EXPECT_EQ(LoadoutSelection[LOADOUT_SEL_PRIMARY], 3); // down from row 1 wraps to the last rows
    loadout_Step(LOADOUT_SEL_PRIMARY, 1, LOADOUT_ANY_CHARACTER, nullptr);
    EXPECT_EQ(LoadoutSelection[LOADOUT_SEL_PRIMARY], 1);
    // A row the mission does not allow (0) is passed over; with nothing else
    // allowed the selection stays.
    int32_t allowed[LOADOUT_ROWS];
    for (int32_t& a : allowed)
        a = 1;
    allowed[3] = 0;
    loadout_Step(LOADOUT_SEL_PRIMARY, 1, LOADOUT_ANY_CHARACTER, allowed);
    EXPECT_EQ(LoadoutSelection[LOADOUT_SEL_PRIMARY], 1);
    // Allowed rows bind the stepping of an empty selection too.
    allowed[6] = 2; // only in the armoury
    Parse(List({}), LOADOUT_CQB, allowed);
    EXPECT_EQ(LoadoutSelection[LOADOUT_SEL_ACCESSORY], 0);
}

TEST_F(SelectionTest, DisplayNamesAreTheRowsTextsAndNothingForNone)
{
    EXPECT_STREQ(loadout_DisplayName(1), "Rifle");
    EXPECT_STREQ(loadout_DisplayName(7), "Medical Kit");
    EXPECT_EQ(loadout_DisplayName(0), nullptr); // "null"
    EXPECT_EQ(loadout_DisplayName(2), nullptr); // no text: never its id
    EXPECT_EQ(loadout_DisplayName(8), nullptr); // past the rows
    EXPECT_EQ(loadout_DisplayName(-1), nullptr);
    EXPECT_EQ(loadout_DisplayName(LOADOUT_ROWS), nullptr);
}

TEST_F(SelectionTest, TheBuiltTextNamesEachChoiceWithItsVariantsThenTheGrenadesAndKnife)
{
    LoadoutSelection[LOADOUT_SEL_PRIMARY] = 1; // the rifle, with one variant row
    LoadoutSelection[LOADOUT_SEL_SECONDARY] = 4;
    LoadoutSelection[LOADOUT_SEL_ACCESSORY] = 0; // none: nothing written
    char out[600];
    const int32_t n = loadout_BuildText(out, (int32_t)sizeof out);
    const std::string want = List({ "WPN_RIFLE", "WPN_RIFLE_SEMI", "WPN_PISTOL", "WPN_GRENADEFB", "WPN_GRENADEHE",
        "WPN_GRENADESM", "WPN_KNIFE" });
    EXPECT_EQ(std::string(out, (size_t)n), want);
    // Too small a buffer keeps the whole names up to the first that does
    // not fit, and the closing empty name.
    char small[24];
    const int32_t m = loadout_BuildText(small, (int32_t)sizeof small);
    EXPECT_EQ(std::string(small, (size_t)m), List({ "WPN_RIFLE" }));
}

// The screen's callbacks over the pilot's lists: with the mission's
// load-out flag every character's rows, within what the chosen mission
// allows; without it the pilot's character type filters them and the list
// of that type is the one written.
TEST_F(SelectionTest, TheArrowsStepWithinTheCharacterOrTheMissionAndKeepThePilotsList)
{
    PilotProfile pilot {};
    PilotProfile* const old = CurrentProfile;
    CurrentProfile = &pilot;
    pilot.characterType = 7; // sniper
    const std::string sniperList = List({ "WPN_SNIPER", "WPN_PISTOL" });
    char* const sniperText = pilot.loadouts[gamestart_LoadoutListOfType(7)];
    memcpy(sniperText, sniperList.data(), sniperList.size());
    LoadoutMissionFlag = 0;
    loadout_InitScreenMP(nullptr, 0);
    EXPECT_EQ(LoadoutSelection[LOADOUT_SEL_PRIMARY], 3);
    // Only the sniper's primary: the arrow finds nothing else and stays.
    EXPECT_EQ(loadout_StepPrimary(nullptr, 1), 1);
    EXPECT_EQ(LoadoutSelection[LOADOUT_SEL_PRIMARY], 3);
    EXPECT_EQ(loadout_StepPrimary(nullptr, 0), 0); // a refresh steps nothing
    EXPECT_STREQ(LoadoutNameTexts[LOADOUT_SEL_PRIMARY], "Sniper Rifle");
    // The step kept the sniper's list, rebuilt: no accessory is his.
    const std::string sniperBuilt
        = List({ "WPN_SNIPER", "WPN_PISTOL", "WPN_GRENADEFB", "WPN_GRENADEHE", "WPN_GRENADESM", "WPN_KNIFE" });
    EXPECT_EQ(std::string(sniperText, sniperBuilt.size()), sniperBuilt);

    // The mission's load-out with no mission chosen: no row qualifies.
    MissionList.selected = -1;
    LoadoutMissionFlag = 1;
    const std::string spList = List({ "WPN_RIFLE", "WPN_PISTOL", "WPN_TUBE" });
    memcpy(pilot.loadouts[0], spList.data(), spList.size());
    loadout_StepPrimary(nullptr, 1);
    EXPECT_EQ(LoadoutSelection[LOADOUT_SEL_PRIMARY], 3) << "stays without a mission";
    // With a mission chosen every character's rows: the rifle (row 1) steps
    // to the sniper rifle (row 3), which the pilot's list 0 then names.
    MissionList.count = 1;
    MissionList.entries[0] = MissionListEntry {};
    str_Copy(MissionList.entries[0].fileName, sizeof MissionList.entries[0].fileName, "m.bms");
    MissionList.selected = 0;
    LoadoutSelection[LOADOUT_SEL_PRIMARY] = 1;
    loadout_StepPrimary(nullptr, 1);
    EXPECT_EQ(LoadoutSelection[LOADOUT_SEL_PRIMARY], 3);
    EXPECT_STREQ(pilot.loadouts[0], "WPN_SNIPER");
    // A mission that lists the sniper rifle with 0 keeps the rifle.
    const char allowed[] = "WPN_SNIPER\0\0";
    memcpy(MissionList.entries[0].allowed, allowed, sizeof allowed);
    MissionList.entries[0].allowedBytes = (int32_t)sizeof allowed;
    LoadoutSelection[LOADOUT_SEL_PRIMARY] = 1;
    loadout_StepPrimary(nullptr, 1);
    EXPECT_EQ(LoadoutSelection[LOADOUT_SEL_PRIMARY], 1);
    EXPECT_STREQ(pilot.loadouts[0], "WPN_RIFLE");
    // The mission's steps wrote list 0 only.
    EXPECT_EQ(std::string(sniperText, sniperBuilt.size()), sniperBuilt);

    MissionList.selected = -1;
    MissionList.count = 0;
    LoadoutMissionFlag = 0;
    CurrentProfile = old;
}

} // namespace
