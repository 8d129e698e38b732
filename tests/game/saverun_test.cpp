// A save taken in the middle of "Range Day" brings the whole state back,
// through the game's own entry. Run A plays the mission: the player's
// carbine is dropped as the server makes a dropped object (the client's
// drop message), a hand grenade is thrown from his hand (the throw goes
// through the world, as the device runs do), and while it is in the air F5
// saves as the window system delivers it; the game then plays on. Run B is a
// fresh game in the same folder: Single Player, Load Game, the slot and
// Accept load the save. At the same update after the save both runs must
// have the dropped carbine in the same slot at the same place, the grenade
// must have gone off on the same update at the same spot, and the music
// must go on with the piece the save was made in, from where it had been
// heard.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "audio/music.h"
#include "core/gamestate.h"
#include "frontend/frontend.h"
#include "game/qendar.h"
#include "mp/actionwire.h"
#include "mp/server.h"
#include "mp/serveraction.h"
#include "platform/testing.h"
#include "soldiers/player.h"
#include "support/gamerun.h"
#include "support/loadwalk.h"
#include "support/testfs.h"
#include "weapons/ammodef.h"
#include "weapons/round.h"
#include "weapons/weapon.h"
#include "weapons/wpnslots.h"
#include "world/dcb.h"
#include "world/savefile.h"

namespace fs = std::filesystem;

namespace {

enum
{
    // Game frames of run A: late enough for the music to have been heard a
    // while (the test's sound device takes it as the wall clock goes).
    kDropAt = 560,
    kThrowAt = 600,
    kSaveAt = 630, // 30 updates into the grenade's 4 s fuse
    kPlayOn = 400, // updates after the save the runs are compared at
    kLastFrame = 62 * 120,
    PLAT_SC_F5 = PLAT_SC_F1 + 4,
    U = 65536,
};

const char* const kSave = "0c1m11.bmx";

struct Seen
{
    int32_t gameFrames, menuFrames;
    int32_t base; // the update the save carries on from, -1 before
    int32_t dropSlot, dropType; // the dropped carbine in MITEMS, -1 none
    int32_t dropX, dropY, dropZ, dropFlags;
    int32_t grenadeSeen; // a live grenade was seen after the save
    int32_t grenadeEnd; // the update (after the save's) it went off on, 0 before
    int32_t grenadeX, grenadeY, grenadeZ; // where it was when it went off
    int32_t musicEntry, musicHeard; // run B: the music on its first frame after the load
    int32_t done; // the runs' compare point was reached
};

Seen g_seen;

// The player's carbine dropped a unit ahead of him, as the client's drop
// message reaches the server.
void Drop()
{
    Dcb* body = LocalPlayer.body;
    WeaponSlot* s = player_CurrentSlot();
    PlayerSlot* slot = body ? server_FindSlotByObject(body) : nullptr;
    if (!body || !s || !s->type || !slot) return;
    static bool used[DCB_MITEMS];
    for (int32_t i = 0; i < DCB_MITEMS; i++)
        used[i] = MItems[i].type_index != 0;
    DropObjectMsg m = {};
    m.itemId = (int16_t)s->type->itemType;
    m.x = body->place.x + U;
    m.y = body->place.y;
    m.z = body->place.z;
    m.flags = 2;
    uint8_t bytes[64];
    const int32_t n = wire_WriteDropObject(&m, bytes, sizeof bytes);
    server_OnDropObject(slot, bytes, n);
    for (int32_t i = 0; i < DCB_MITEMS; i++)
        if (!used[i] && MItems[i].type_index && MItems[i].link == body) {
            g_seen.dropSlot = i;
            g_seen.dropType = MItems[i].type_index;
        }
}

// A hand grenade from the player's hand, 30 degrees up, to his left.
void Throw()
{
    Dcb* body = LocalPlayer.body;
    if (!body) return;
    Orient at = { body->place.x, body->place.y, body->place.z + 3 * U / 2, body->place.yaw + 0x40000000u,
        0x15555555u, 0 };
    RoundLaunch l = {};
    l.launchPoint = &at;
    l.shooter = body;
    l.ammo = ammo_FindIndex("grenade");
    l.weapon = round_NoSpread();
    round_Create(&l);
}

// Every frame after the save: the grenade while it flies and the update it
// goes off on, and the dropped carbine at the compare point.
void Watch()
{
    Seen& s = g_seen;
    if (s.base < 0 || s.done) return;
    const int32_t now = GameLoopValues.updateCounter - s.base;
    const int32_t grenade = ammo_FindIndex("grenade");
    Dcb* pool = round_GetPool();
    bool live = false;
    for (int32_t i = 0; i < ROUND_TABLE; i++)
        if (round_IsLive(&pool[i]) && round_AmmoIndex(&pool[i]) == grenade) {
            live = true;
            s.grenadeSeen = 1;
            s.grenadeX = pool[i].place.x;
            s.grenadeY = pool[i].place.y;
            s.grenadeZ = pool[i].place.z;
        }
    if (!live && s.grenadeSeen && !s.grenadeEnd) s.grenadeEnd = now;
    if (now < kPlayOn) return;
    if (s.dropSlot >= 0) {
        const Dcb& o = MItems[s.dropSlot];
        s.dropType = o.type_index;
        s.dropX = o.place.x;
        s.dropY = o.place.y;
        s.dropZ = o.place.z;
        s.dropFlags = (int32_t)o.flags;
    }
    s.done = 1;
}

int32_t g_quitFrom;

void SaveFrame()
{
    Seen& s = g_seen;
    if (StateStack.current != &GameLoopState) {
        if (s.gameFrames > 0 && StateStack.current == &MainMenuState && ++s.menuFrames >= 3) frontend_RequestQuit();
        return;
    }
    const int32_t f = ++s.gameFrames;
    if (f == kDropAt) Drop();
    if (f == kThrowAt) Throw();
    if (f == kSaveAt) gamerun_Key(PLAT_SC_F5, 1);
    if (f == kSaveAt + 1) gamerun_Key(PLAT_SC_F5, 0);
    if (f > kSaveAt && s.base < 0) s.base = loadwalk_SaveBase(kSave);
    Watch();
    if (!g_quitFrom && (s.done || f >= kLastFrame)) g_quitFrom = f;
    gamerun_QuitMission(f, g_quitFrom);
}

// A fresh game loads the save through the menus.
LoadWalk g_walk;

void LoadFrame()
{
    Seen& s = g_seen;
    if (!loadwalk_Frame(&g_walk, kLastFrame)) return;
    static int32_t quitFrom;
    const int32_t f = ++s.gameFrames;
    if (f == 1) {
        s.base = loadwalk_SaveBase(kSave);
        MusicPosition at;
        music_GetPosition(&at);
        s.musicEntry = at.entry;
        s.musicHeard = at.heardBytes;
    }
    Watch();
    if (!quitFrom && (s.done || f >= kLastFrame)) quitFrom = f;
    gamerun_QuitMission(f, quitFrom);
}

class SaveRun : public GameRunTest
{
protected:
    void SetUp() override
    {
        GameRunTest::SetUp();
        // The mission's music bank is read loose from the folder.
        std::error_code ec;
        fs::copy_file(fs::path(KVQ_TOOLS_DIR) / ".." / "GAMEMUS.SBF", "GAMEMUS.SBF", ec);
        ASSERT_FALSE(ec) << "GAMEMUS.SBF: " << ec.message();
        gamerun_Mission = "c1m1.bms";
    }
    void TearDown() override
    {
        gamerun_Mission = "starter.bms";
        GameRunTest::TearDown();
    }
};

// The music the save holds: {entry, bytes heard}.
bool SavedMusic(int32_t* entry, int32_t* heard)
{
    const std::string bytes = test_ReadFile(kSave);
    SaveView v;
    if (savefile_Parse((const uint8_t*)bytes.data(), bytes.size(), &v, nullptr, 0) != 0) return false;
    int32_t count, size;
    const uint8_t* m = savefile_Bytes(&v, SAVESEC_MUSIC, &count, &size);
    if (!m || count != 2 || size != MUSIC_SAVE_SIZE) return false;
    int32_t w[3];
    savefile_GetWords(m + MUSIC_SAVE_SIZE, w, 3);
    *entry = w[1];
    *heard = w[2];
    return true;
}

TEST_F(SaveRun, ASaveTakenMidMissionBringsBackTheDroppedWeaponTheGrenadeInFlightAndTheMusic)
{
    Seen a = {};
    g_seen = {};
    g_seen.base = -1;
    g_seen.dropSlot = -1;
    ASSERT_TRUE(gamerun_Run({ "kvq", "/w" }, SaveFrame, g_seen, &a, "save.run"));
    ASSERT_TRUE(fs::exists(kSave)) << "F5 saved nothing";
    ASSERT_GT(a.base, 0) << "run A never read its save";
    ASSERT_GE(a.dropSlot, 0) << "the server made no dropped carbine";
    ASSERT_EQ(a.done, 1) << "run A did not play on to the compare point";
    ASSERT_EQ(a.grenadeSeen, 1) << "no grenade was in the air after the save";
    ASSERT_GT(a.grenadeEnd, 0) << "the grenade never went off";
    {
        // The grenade was saved in the air, and the carbine as an object the
        // mission does not place.
        const std::string bytes = test_ReadFile(kSave);
        SaveView v;
        ASSERT_EQ(savefile_Parse((const uint8_t*)bytes.data(), bytes.size(), &v, nullptr, 0), 0);
        int32_t count, size;
        ASSERT_NE(savefile_Bytes(&v, SAVESEC_CHARGES, &count, &size), nullptr) << "no round was saved";
        EXPECT_GE(count, 1);
    }
    int32_t entry = -1, heard = -1;
    ASSERT_TRUE(SavedMusic(&entry, &heard)) << "the save holds no music position";
    ASSERT_GE(entry, 0) << "no music played as the game was saved";

    Seen b = {};
    g_seen = {};
    g_seen.base = -1;
    g_seen.dropSlot = a.dropSlot;
    ASSERT_TRUE(gamerun_Run({ "kvq", "/w", "/l" }, LoadFrame, g_seen, &b, "load.run"));
    ASSERT_EQ(b.base, a.base) << "run B did not play on from the loaded save";
    ASSERT_EQ(b.done, 1) << "run B did not play on to the compare point";

    ASSERT_GT(a.dropType, 0) << "the dropped carbine was gone before the compare point";
    EXPECT_EQ(b.dropType, a.dropType) << "the dropped carbine is not in its slot";
    EXPECT_EQ(b.dropX, a.dropX);
    EXPECT_EQ(b.dropY, a.dropY);
    EXPECT_EQ(b.dropZ, a.dropZ);
    EXPECT_EQ(b.dropFlags, a.dropFlags);

    EXPECT_EQ(b.grenadeSeen, 1) << "the loaded game had no grenade in the air";
    EXPECT_EQ(b.grenadeEnd, a.grenadeEnd) << "the grenade went off on another update";
    EXPECT_EQ(b.grenadeX, a.grenadeX) << "the grenade went off elsewhere";
    EXPECT_EQ(b.grenadeY, a.grenadeY);
    EXPECT_EQ(b.grenadeZ, a.grenadeZ);

    EXPECT_EQ(b.musicEntry, entry) << "the music plays another piece";
    // From the block the save had heard, give or take the blocks the first
    // frame queued.
    EXPECT_GE(b.musicHeard, heard - 4096);
    EXPECT_LE(b.musicHeard, heard + 12 * 4096);
}

} // namespace
