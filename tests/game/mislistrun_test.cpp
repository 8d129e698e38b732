// The single-player campaign in the running game: the whole game starts
// headless from WinMain with KVQ_MISSION naming a campaign mission of the
// starter data's "MisList.txt" (in resource.pff). The main menu builds the
// mission list for the pilot, selects the mission and starts it with the
// game start settings applied: the "/noreload" switch turns the soldier's
// auto-reload off in the running mission, the mission's class byte gives
// the character class, the list's title and campaign come with it. A
// mission the fresh pilot has not opened yet does not start.
//
// The whole game runs once a process: the run is a forked child (a death test
// that exits 0) that leaves what it saw in a file the test then reads.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "core/gameloop.h"
#include "core/gamestate.h"
#include "core/str.h"
#include "frontend/frontend.h"
#include "frontend/gamestart.h"
#include "frontend/mislist.h"
#include "frontend/profile.h"
#include "support/gamerun.h"

namespace {

int32_t g_quitFrom;

struct RunResult
{
    int32_t gameFrames, menuFrames;
    char mission[64];
    int32_t fromDisk;
    int32_t applied, autoReload, weaponsAutoReload, characterClass;
    char gameTitle[32];
    int32_t currentCampaign;
    int32_t listCount, campaignCount, instantCount;
    uint32_t flags[9]; // c1m1..c1m5, iarange, starter (folder), none, iacompound
    char title[64], briefing[128];
};

RunResult g_run;

int32_t FlagsOf(const char* name)
{
    const int32_t i = missionlist_Find(name);
    return i < 0 ? -1 : (int32_t)MissionList.entries[i].flags;
}

void Record()
{
    str_Copy(g_run.mission, sizeof g_run.mission, MissionFileName);
    g_run.fromDisk = MissionFromDisk;
    g_run.applied = RunSettings.applied;
    g_run.autoReload = RunSettings.autoReload;
    g_run.weaponsAutoReload = gamestart_AutoReload();
    g_run.characterClass = RunSettings.characterClass;
    str_Copy(g_run.gameTitle, sizeof g_run.gameTitle, RunSettings.gameTitle);
    g_run.currentCampaign = CurrentProfile ? CurrentProfile->currentCampaign : -1;
    g_run.listCount = MissionList.count;
    g_run.campaignCount = missionlist_CountOfKind(MIS_CAMPAIGN);
    g_run.instantCount = missionlist_CountOfKind(MIS_INSTANT_ACTION);
    const char* names[9] = { "c1m1.bms", "c1m2.bms", "c1m3.bms", "c1m4.bms", "c1m5.bms", "iarange.bms",
        "starter.bms", "nosuch.bms", "iacompound.bms" };
    for (int i = 0; i < 9; i++)
        g_run.flags[i] = (uint32_t)FlagsOf(names[i]);
    if (const MissionListEntry* e = missionlist_Selected()) {
        str_Copy(g_run.title, sizeof g_run.title, e->title);
        str_CopyN(g_run.briefing, sizeof g_run.briefing, e->briefing, sizeof g_run.briefing - 1);
    }
}

void ChildFrame()
{
    if (!gamerun_InMission(g_run.gameFrames, &g_run.menuFrames)) {
        // A mission that never starts leaves the menu up: end the run there.
        if (g_run.gameFrames == 0 && ++g_run.menuFrames == 5) {
            Record();
            frontend_RequestQuit();
        }
        return;
    }
    const int32_t f = ++g_run.gameFrames;
    if (f == 5) {
        Record();
        g_quitFrom = f + 1;
    }
    gamerun_QuitMission(f, g_quitFrom);
}

class MisListRun : public GameRunTest
{
protected:
    void TearDown() override
    {
        gamerun_Mission = "starter.bms";
        GameRunTest::TearDown();
    }
};

TEST_F(MisListRun, ACampaignMissionStartsFromTheListWithTheStartSettings)
{
    gamerun_Mission = "c1m1.bms";
    RunResult r = {};
    ASSERT_TRUE(gamerun_Run({ "kvq", "/w", "/noreload" }, ChildFrame, g_run, &r, "mislist.run"));
    ASSERT_GE(r.gameFrames, 5) << "the mission did not run";
    EXPECT_STREQ(r.mission, "c1m1.bms");
    EXPECT_EQ(r.fromDisk, 0); // from resource.pff
    EXPECT_STREQ(r.title, "Range Day");
    EXPECT_EQ(strncmp(r.briefing, "Report to the range", 19), 0);
    EXPECT_EQ(r.currentCampaign, 1);

    // The settings the mission runs with.
    EXPECT_EQ(r.applied, 1);
    EXPECT_EQ(r.autoReload, 0);
    EXPECT_EQ(r.weaponsAutoReload, 0);
    EXPECT_EQ(r.characterClass, 3); // the starter header's class byte
    EXPECT_STREQ(r.gameTitle, "c1m1.bms");

    // A fresh pilot: mission 1 open, the rest of the campaign locked; the
    // instant-action records (the range, the squad drill, the night range,
    // the rotor wash, the lake shore, the helicopter run and the scenery
    // drill) and the loose starter mission for instant action; campaign 2's
    // Compound Raid and Road Watch.
    EXPECT_EQ(r.listCount, 15);
    EXPECT_EQ(r.campaignCount, 7);
    EXPECT_EQ(r.instantCount, 8);
    EXPECT_EQ(r.flags[0], MIS_CAMPAIGN);
    EXPECT_EQ(r.flags[1], MIS_CAMPAIGN | MIS_LOCKED);
    EXPECT_EQ(r.flags[3], MIS_CAMPAIGN | MIS_CHECKPOINT | MIS_LOCKED);
    EXPECT_EQ(r.flags[4], MIS_CAMPAIGN | MIS_FINAL_MIS | MIS_FINAL_CAMP | MIS_LOCKED);
    EXPECT_EQ(r.flags[5], MIS_INSTANT_ACTION);
    EXPECT_EQ(r.flags[6], MIS_INSTANT_ACTION);
    EXPECT_EQ(r.flags[7], 0xFFFFFFFFu);
    EXPECT_EQ(r.flags[8], MIS_CAMPAIGN) << "a campaign's first mission is open";
}

TEST_F(MisListRun, ALockedCampaignMissionDoesNotStart)
{
    gamerun_Mission = "c1m2.bms";
    RunResult r = {};
    ASSERT_TRUE(gamerun_Run({ "kvq", "/w" }, ChildFrame, g_run, &r, "mislist.run"));
    EXPECT_EQ(r.gameFrames, 0);
    // The menus' background mission starts behind the refusal (and takes
    // start settings of its own): the locked mission's were never taken.
    EXPECT_STRCASENE(r.mission, "c1m2.bms");
    EXPECT_EQ(r.flags[1], MIS_CAMPAIGN | MIS_LOCKED);
}

} // namespace
