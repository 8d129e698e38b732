// Flares: launch, drag, heat decay, bounces and the decoy ring.
#include "world/flare.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "support/devfixture.h"
#include "weapons/round.h"
#include "world/dcb.h"

namespace {

class FlareTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_EQ(devtest_Start(), 0); }
    void TearDown() override { devtest_End(); }
    Dcb* Launch(const char* ammo, Dcb* shooter, double z = 0)
    {
        Orient at = { 0, 0, U(z), 0, 0, 0 };
        return devtest_Launch(ammo, at, shooter);
    }
};

TEST_F(FlareTest, WithoutALauncherGroundFlaresRiseAndAirFlaresFall)
{
    Dcb* g = Launch("groundflare", nullptr);
    EXPECT_EQ(g->velocity.x, 0);
    // Without a launcher there is no speed to inherit, so only the flare's own vertical speed is
    // left, upwards here and downwards for the air flare.
    EXPECT_EQ(g->velocity.z, 1336);
    Dcb* a = Launch("airflare", nullptr, 30);
    EXPECT_EQ(a->velocity.z, -1336);
    EXPECT_EQ(a->prev_place.z, 0) << "the ground under it, cached";
}

TEST_F(FlareTest, AirFlaresLeaveToAlternateSides)
{
    Dcb plane = {};
    plane.velocity = FixedVec { 20000, 0, 0 };
    Dcb* first = Launch("airflare", &plane, 30);
    Dcb* second = Launch("airflare", &plane, 30);
    // Which side comes first is left open; the test only asks for equal sideways speeds with
    // opposite signs.
    EXPECT_NEAR(std::abs(first->velocity.y), 31211, 600);
    EXPECT_NEAR(std::abs(second->velocity.y), 31211, 600);
    EXPECT_NE(first->velocity.y > 0, second->velocity.y > 0);
    EXPECT_NEAR(first->velocity.x, 20000, 50);
    EXPECT_EQ(first->type_index, -1);
    EXPECT_EQ(first->heat_signature, 400);
}

TEST_F(FlareTest, OneTickOfFlight)
{
    Dcb* f = Launch("airflare", nullptr, 30);
    f->velocity = FixedVec { 10000, -10000, -1000 };
    f->heat_signature = 400;
    f->move_fn(f);
    // 10000 x 62914 / 65536 = 9599.9; 400 x 4055 / 4096 = 395.99
    EXPECT_EQ(f->velocity.x, 9599);
    // Results are floored, not cut towards zero, so -9599.9 becomes -9600 while +9599.9 becomes
    // 9599.
    EXPECT_EQ(f->velocity.y, -9600);
    // The step uses the speed after drag. The z speed has no drag, only gravity: -1000 - 167 =
    // -1167.
    EXPECT_EQ(f->place.x, 9599);
    EXPECT_EQ(f->velocity.z, -1167);
    EXPECT_EQ(f->place.z, U(30) - 1167);
    EXPECT_EQ(f->heat_signature, 395);
    EXPECT_GT(f->think_timer, 0);
}

struct BounceCase
{
    const char* what;
    uint8_t bounces; // before the contact
    int32_t vz; // before the tick
    int32_t vzAfter;
    bool ends;
};

TEST_F(FlareTest, BouncesHalveTheSpeedAndTheNinthContactOrAStopEndsIt)
{
    const BounceCase cases[] = {
        { "first contact", 0, -1000, 583, false }, // -1167 -> 583
        { "eighth contact", 7, -1000, 583, false },
        { "ninth contact", 8, -1000, -1167, true },
        { "comes to rest", 2, 166, 0, true }, // -1 -> 0
    };
    for (const BounceCase& c : cases) {
        SCOPED_TRACE(c.what);
        Dcb* f = Launch("groundflare", nullptr);
        // Gravity comes before the contact: 166 turns into -1, which halves to 0 and ends the
        // flare as stopped. On the ninth contact the speed is not halved and stays -1167.
        f->velocity = FixedVec { 0, 0, c.vz };
        f->bounce_count = c.bounces;
        f->move_fn(f);
        EXPECT_EQ(f->place.z, 0);
        EXPECT_EQ(f->velocity.z, c.vzAfter);
        EXPECT_EQ(f->think_timer == -1, c.ends);
    }
}

TEST_F(FlareTest, AFlareWhoseDecoyEntryIsReusedEnds)
{
    // Launched high up, so that no ground contact can end the flare within these two ticks.
    Dcb* f = Launch("airflare", nullptr, 500);
    f->move_fn(f);
    EXPECT_GT(f->think_timer, 0);
    Dcb others[DECOY_ENTRIES] = {};
    // As many new decoys as the ring has entries overwrite every one, the flare's included. The
    // flare notices on its next move.
    for (Dcb& o : others) {
        round_SetDecoy(&o, nullptr, 10);
    }
    f->move_fn(f);
    EXPECT_EQ(f->think_timer, -1);
}

} // namespace
