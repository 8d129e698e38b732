// People added during a network game reach its players, from the game's own
// entry: a copy of the game hosts "Helicopters" (iahelo.bms), its host
// playing (see hostjoin.h), whose script calls in the transport helicopter
// with its two stretcher bearers at the start. A copy of the game joins by
// address; once it plays, the host calls the bearers in again on foot (the
// script action's own call). The two new bearers must appear on the joined
// copy whole (definition, model, animation) where the server put them, as
// the server has them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "ai/transport.h"
#include "hostjoin.h"
#include "support/testfs.h"
#include "watchnet.h"
#include "world/dcb.h"
#include "world/itemdef.h"

namespace {

const char* const kMission = "iahelo.bms";
const int32_t kBody = 700, kMarker = 5; // the script's person and keyed marker
const int32_t kSettled = 60; // joined frames before the host is told to call them

struct Bearers
{
    int32_t count;
    int32_t index[8];
    int32_t x[8], y[8]; // whole units
    int32_t whole; // those with a definition, a model and an animation controller
};

struct HostSeen
{
    int32_t frames, called;
    Bearers before, after;
};

struct JoinSeen
{
    watchnet::Run run;
    int32_t frames;
    Bearers now;
    int32_t most; // the most bearers seen at once
};

HostSeen g_host;
JoinSeen g_join;

Bearers Count()
{
    Bearers b {};
    for (int32_t i = 0; OItems && i < OItemCount && i < DCB_OITEMS; i++) {
        const Dcb* o = &OItems[i];
        if (!o->type_index || !o->def) continue;
        if (o->def->id != TRANSPORT_BEARER1_ITEM && o->def->id != TRANSPORT_BEARER2_ITEM) continue;
        if (b.count < 8) {
            b.index[b.count] = i;
            b.x[b.count] = o->place.x >> 16;
            b.y[b.count] = o->place.y >> 16;
        }
        b.count++;
        if (o->model && o->anim) b.whole++;
    }
    return b;
}

void HostFrame()
{
    if (!hostjoin::HostFrame()) return;
    HostSeen& h = g_host;
    h.frames++;
    if (!h.called && test_FileExists("go.now")) {
        h.before = Count();
        transport_StartOnFoot(kBody, kMarker);
        h.after = Count();
        h.called = 1;
        watchnet::Tell(&h, sizeof h);
    }
}

void JoinWatch(int32_t f)
{
    JoinSeen& j = g_join;
    j.frames++;
    j.now = Count();
    if (j.now.count > j.most) j.most = j.now.count;
    if (j.frames % 30 == 0) watchnet::Tell(&j, sizeof j);
    if (watchnet::Seconds() > 240) j.run.quitFrom = f;
}

void JoinFrame()
{
    watchnet::Frame(&g_join.run, JoinWatch);
}

class JoinPeopleRun : public GameRunTest
{
};

TEST_F(JoinPeopleRun, BearersCalledInDuringTheGameAppearOnAJoinedCopyWhereTheServerPutThem)
{
    const std::string hostDir = watchnet::Folder("people_host", kMission);
    const std::string joinDir = watchnet::Folder("people_join", kMission);
    ASSERT_FALSE(hostDir.empty() || joinDir.empty());
    const pid_t host = hostjoin::StartHost(hostDir, kMission, HostFrame, &g_host, sizeof g_host);
    ASSERT_GT(host, 0);
    const pid_t join = hostjoin::StartJoiner(joinDir, JoinFrame, &g_join, sizeof g_join);
    JoinSeen j {};
    HostSeen h {};
    const bool playing = hostjoin::WaitTold(joinDir, &j, 300000, [](const JoinSeen& v) { return v.frames >= kSettled; });
    const int32_t seenBefore = j.most;
    bool called = false, arrived = false;
    if (playing && test_WriteFile(hostDir + "/go.now", "")) {
        called = hostjoin::WaitTold(hostDir, &h, 60000, [](const HostSeen& v) { return v.called != 0; });
        if (called)
            arrived = hostjoin::WaitTold(joinDir, &j, 60000,
                [&](const JoinSeen& v) { return v.now.count >= h.after.count && v.now.whole >= h.after.count; });
    }
    const std::string errors = test_ReadFile(hostDir + "/_errlog.txt") + test_ReadFile(joinDir + "/_errlog.txt");
    hostjoin::End({ join, host });

    ASSERT_TRUE(playing) << "the joining copy never played\n" << errors;
    ASSERT_TRUE(called) << "the host never called the bearers in\n" << errors;
    ASSERT_EQ(h.after.count, h.before.count + 2) << "two bearers more on the server";
    EXPECT_EQ(seenBefore, h.before.count) << "the joined copy had the server's bearers of the start";
    ASSERT_TRUE(arrived) << "the joined copy has " << j.now.count << " bearers (" << j.now.whole << " whole), the server "
                         << h.after.count;
    // The two new ones where the server put them (they walk off from there:
    // a few units' leeway).
    for (int32_t k = 0; k < h.after.count && k < 8; k++) {
        int32_t found = -1;
        for (int32_t m = 0; m < j.now.count && m < 8; m++)
            if (j.now.index[m] == h.after.index[k]) found = m;
        ASSERT_GE(found, 0) << "bearer at " << h.after.index[k] << " missing on the joined copy";
        EXPECT_LE(std::abs(j.now.x[found] - h.after.x[k]), 30) << k;
        EXPECT_LE(std::abs(j.now.y[found] - h.after.y[k]), 30) << k;
    }
}

} // namespace
