// A server's destroy message on a client: hit points to 0 always, the
// destroyed event only for an object still alive.
#include "mp/clientdestroy.h"

#include <gtest/gtest.h>

#include "core/svclog.h"
#include "world/dcb.h"

namespace {

// Handler is called through a plain function pointer, so what it saw has to come back to the test
// through these two variables.
int g_events;
int32_t g_argument;
void Handler(Dcb*, int32_t event, int32_t argument)
{
    if (event == DCBEV_DESTROYED) g_events++;
    g_argument = argument;
}

TEST(ClientDestroy, OnlyALivingObjectIsDestroyed)
{
    ASSERT_EQ(dcb_AllocPoolsAt(0), 0);
    const struct
    {
        uint32_t flags;
        int events;
    } cases[] = { { 0, 1 }, { DCB_HUSK, 1 }, { DCB_NOT_ALIVE, 0 } };
    for (const auto& c : cases) {
        g_events = 0;
        // No case passes -1 as the hit kind, so a value still at -1 afterwards shows that the call
        // left it alone, while a living object leaves the 3 passed in.
        ClientLastHitKind = -1;
        Dcb* o = &MItems[4];
        o->type_index = 1;
        o->hit_points = 50;
        o->flags = c.flags;
        o->event_handler = Handler;
        client_DestroyObject(DCB_FIRST_MITEM + 4, 3, 1);
        EXPECT_EQ(o->hit_points, 0) << c.flags;
        EXPECT_EQ(g_events, c.events) << c.flags;
        EXPECT_EQ(ClientLastHitKind, c.events ? 3 : -1) << c.flags;
        if (c.events) {
            EXPECT_EQ(g_argument, 1);
        }
    }
    // The log is emptied first, so the count of 0 speaks for these two calls only.
    svclog_Clear();
    client_DestroyObject(-1, 0, 1);
    client_DestroyObject(DCB_TOTAL, 0, 1);
    EXPECT_EQ(svclog_Count(), 0) << "an index that names no object is ignored";
    world_Clear();
    dcb_FreePools();
}

} // namespace
