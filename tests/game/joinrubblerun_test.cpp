// A building destroyed before a player joins, from the game's own entry: a
// copy of the game from WinMain (a child of the test) hosts "Scenery Drill"
// (iascenery.bms), its host playing, with a tile-override list of
// its own beside the mission, which the joining copy's folder does not have.
// Once the server runs it blows the warehouse down and waits for the
// collapse to end (rubble shown, scorch marks on the ground); only then does
// a copy of the game join by address (KVQ_JOIN). The joined copy must have
// the warehouse as the server has it - dead, its rubble shown, no collapse
// played again - and the server's ground: its tile overrides and its scorch
// marks, mark for mark.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/bytebuf.h"
#include "hostjoin.h"
#include "support/testfs.h"
#include "terrain/polytrn.h"
#include "terrain/scorch.h"
#include "terrain/trnstate.h"
#include "watchnet.h"
#include "weapons/roundhit.h"
#include "world/dcb.h"
#include "world/itemdef.h"

namespace {

const char* const kMission = "iascenery.bms";
const int32_t kShedId = 601; // the warehouse's mission id
const int32_t kWarehouse = 4020; // its item id ("104020" in the definitions)
const int32_t kCollapseSteps = 64;
const int32_t kBlowAt = 30; // server frames into the mission
const int32_t kLookFor = 300; // client frames in the joined game
const int32_t kOverrides = 20; // more than one chunk of the transfer
const int32_t kMarks = 16;

struct Ground
{
    int32_t overrides;
    TileOverride override[kOverrides];
    int32_t marks;
    ScorchMark mark[kMarks];
};

struct Shed
{
    int32_t found;
    uint32_t flags;
    int32_t hitPoints;
    int32_t rubbleShown; // the model drawn is the husk
    int32_t counter; // the collapse's step
};

struct ServerSeen
{
    int32_t calls, frames, blown, settled;
    int32_t index; // the warehouse's place in the static pool
    Shed shed;
    Ground ground;
};

struct ClientSeen
{
    watchnet::Run run;
    int32_t frames; // in the joined game
    int32_t lowestCounter; // the collapse's step, lowest seen while joined
    int32_t mostMarks; // the scorch marks, most seen while joined
    Shed shed;
    Ground ground;
};

ServerSeen g_server;
ClientSeen g_client;

// The joined copy knows the warehouse by its place in the static pool (the
// world's transfer carries no mission ids): the server's, told before the
// copy starts.
int32_t g_shedIndex = -1;

Dcb* FindShed()
{
    if (!LocalServer) {
        if (g_shedIndex < 0 || !DItems || g_shedIndex >= DItemCount) return nullptr;
        Dcb* o = &DItems[g_shedIndex];
        return o->type_index && o->def && o->def->id == kWarehouse ? o : nullptr;
    }
    for (int32_t i = 0; DItems && i < DItemCount && i < DCB_DITEMS; i++)
        if (DItems[i].type_index && DItems[i].mission_id == kShedId) return &DItems[i];
    return nullptr;
}

Shed Look(Dcb* o)
{
    Shed s {};
    if (!o) return s;
    s.found = 1;
    s.flags = o->flags;
    s.hitPoints = o->hit_points;
    s.rubbleShown = (o->flags & DCB_HUSK) && o->husk_model ? 1 : 0;
    s.counter = o->class_block.class_word[0];
    return s;
}

Ground GroundNow()
{
    Ground g {};
    g.overrides = Terrain.overrides ? Terrain.overrideCount : 0;
    for (int32_t i = 0; i < g.overrides && i < kOverrides; i++)
        g.override[i] = Terrain.overrides[i];
    g.marks = Scorches.count;
    for (int32_t i = 0; i < g.marks && i < kMarks; i++)
        g.mark[i] = Scorches.marks[i];
    return g;
}

void ServerFrame()
{
    const bool playing = hostjoin::HostFrame();
    ServerSeen& s = g_server;
    // How far it got, for a run that goes wrong.
    if (++s.calls % 60 == 0 && !s.settled) watchnet::Tell(&s, sizeof s);
    if (!playing) return;
    const int32_t f = ++s.frames;
    Dcb* shed = FindShed();
    if (f == kBlowAt && shed) {
        // A hit that takes every hit point, as a round's would.
        RoundHit* h = round_GetLastHit();
        memset(h, 0, sizeof *h);
        h->victim = shed;
        h->damage = shed->hit_points;
        shed->hit_points = 0;
        if (shed->event_handler) shed->event_handler(shed, DCBEV_HIT, 0);
        s.blown = 1;
    }
    s.shed = Look(shed);
    s.index = shed ? (int32_t)(shed - DItems) : -1;
    // Settled: the collapse ran all its steps; the ground is what a player
    // joining now must get.
    if (s.blown && !s.settled && s.shed.counter >= kCollapseSteps && (s.shed.flags & DCB_HUSK)) {
        s.settled = 1;
        s.ground = GroundNow();
        watchnet::Tell(&s, sizeof s);
    }
}

void ClientWatch(int32_t f)
{
    ClientSeen& c = g_client;
    c.frames++;
    Dcb* shed = FindShed();
    const Shed now = Look(shed);
    if (shed && (c.lowestCounter < 0 || now.counter < c.lowestCounter)) c.lowestCounter = now.counter;
    if (Scorches.count > c.mostMarks) c.mostMarks = Scorches.count;
    if (c.frames >= kLookFor || watchnet::Seconds() > 240) {
        c.shed = now;
        c.ground = GroundNow();
        c.run.quitFrom = f;
        watchnet::Tell(&c, sizeof c);
    }
}

void ClientFrame()
{
    watchnet::Frame(&g_client.run, ClientWatch);
}

// The overrides the server's folder holds: a row of squares along x.
std::string TileInfoFile(TileOverride* list)
{
    for (int32_t i = 0; i < kOverrides; i++)
        list[i] = { (i * 16 - 160) * 65536, (i % 5) * 16 * 65536, (uint8_t)(1 + i % 3), (uint8_t)(i % 8), { 0, 0 } };
    ByteBuffer out;
    bytebuf_Init(&out);
    polytrn_WriteTileInfo(list, kOverrides, &out);
    std::string bytes((const char*)bytebuf_GetData(&out), (size_t)bytebuf_GetSize(&out));
    bytebuf_Release(&out);
    return bytes;
}

class JoinRubbleRun : public GameRunTest
{
};

TEST_F(JoinRubbleRun, APlayerWhoJoinsAfterAWarehouseFellHasItsRubbleAndTheServersGround)
{
    const std::string serverDir = watchnet::Folder("rubble_server", kMission);
    const std::string clientDir = watchnet::Folder("rubble_client", kMission);
    ASSERT_FALSE(serverDir.empty() || clientDir.empty());
    TileOverride list[kOverrides];
    ASSERT_TRUE(test_WriteFile(serverDir + "/iascenery.TIL", TileInfoFile(list)));
    const pid_t server = hostjoin::StartHost(serverDir, kMission, ServerFrame, &g_server, sizeof g_server);
    ASSERT_GT(server, 0);
    // The warehouse falls and settles on the server before anyone joins.
    ServerSeen s {};
    const bool settled = hostjoin::WaitTold(serverDir, &s, 180000, [](const ServerSeen& v) { return v.settled != 0; });
    pid_t client = -1;
    ClientSeen c {};
    bool told = false;
    if (settled) {
        g_shedIndex = s.index;
        g_client.lowestCounter = -1;
        client = hostjoin::StartJoiner(clientDir, ClientFrame, &g_client, sizeof g_client);
        told = hostjoin::WaitTold(clientDir, &c, 300000, [](const ClientSeen&) { return true; });
    }
    const std::string serverLog = test_ReadFile(serverDir + "/_errlog.txt");
    const std::string clientErrors = test_ReadFile(clientDir + "/_errlog.txt");
    hostjoin::End({ client, server });

    ASSERT_TRUE(settled) << "the server's warehouse never settled: calls " << s.calls << ", frames " << s.frames << ", step " << s.shed.counter
                         << "\n" << serverLog;
    ASSERT_EQ(s.shed.found, 1);
    EXPECT_EQ(s.shed.flags & 0xC, 0xCu) << "dead and its rubble shown on the server";
    ASSERT_EQ(s.ground.overrides, kOverrides) << "the server loaded the list beside its mission";
    ASSERT_GE(s.ground.marks, 2) << "the collapse left its scorch marks on the server";
    ASSERT_LE(s.ground.marks, kMarks);

    ASSERT_TRUE(told) << "the joining copy told nothing\n" << serverLog << clientErrors;
    ASSERT_EQ(c.run.inGame, 1) << "never in the game\n" << serverLog << clientErrors;
    ASSERT_EQ(c.shed.found, 1) << "no warehouse on the joined copy";
    EXPECT_EQ(c.shed.flags & 0xC, 0xCu) << "dead, with its rubble, as on the server";
    EXPECT_LE(c.shed.hitPoints, 0);
    EXPECT_EQ(c.shed.rubbleShown, 1) << "the rubble is what is drawn";
    EXPECT_GE(c.lowestCounter, kCollapseSteps) << "the collapse was played again on the joined copy";

    // The server's ground, not the copy's own.
    ASSERT_EQ(c.ground.overrides, kOverrides) << "the server's tile overrides reached the copy";
    for (int32_t i = 0; i < kOverrides; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(c.ground.override[i].x, list[i].x);
        EXPECT_EQ(c.ground.override[i].w, list[i].w);
        EXPECT_EQ(c.ground.override[i].kind, list[i].kind);
        EXPECT_EQ(c.ground.override[i].orientation, list[i].orientation);
    }
    ASSERT_EQ(c.ground.marks, s.ground.marks) << "the server's scorch marks, no more and no fewer";
    EXPECT_EQ(c.mostMarks, s.ground.marks) << "none added on the copy while it watched";
    for (int32_t i = 0; i < s.ground.marks; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(c.ground.mark[i].slot, s.ground.mark[i].slot);
        EXPECT_EQ(c.ground.mark[i].x0, s.ground.mark[i].x0);
        EXPECT_EQ(c.ground.mark[i].y0, s.ground.mark[i].y0);
        EXPECT_EQ(c.ground.mark[i].x1, s.ground.mark[i].x1);
        EXPECT_EQ(c.ground.mark[i].y1, s.ground.mark[i].y1);
    }
}

} // namespace
