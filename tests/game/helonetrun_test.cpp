// An AI helicopter in a network game, from the game's own entry (see
// watchnet.h): a dedicated server hosts "Helicopters" (iahelo.bms), whose
// attack helicopter spins its rotor up on the grass (18 to 25 s) and then
// patrols its square round the player's start, 40 units over the ground at
// 90 km/h; two copies of the game join it and only watch. The helicopter is
// the server's: each client must see it lift off and fly, its drawn place
// following the place the server last sent (carried on by the sent
// velocity) within the glide of the client's smoothing, and both clients
// must see it at the same place at the same moment while it flies.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>

#include "ai/aivbrain.h"
#include "support/gamerun.h"
#include "watchnet.h"
#include "world/dcb.h"

namespace {

const char* const kMission = "iahelo.bms";
const int32_t kHelo = 2093; // the attack helicopter's item
const double kAirborne = 10.0; // over where it stood: flying
const int32_t kFlightFrames = 1500; // 24 s of flight seen, then the client leaves
const int32_t kSamples = 2048;

struct Sample
{
    int64_t micros; // the machine's steady clock: the same for every process
    double at[3];
};

struct Seen
{
    watchnet::Run run;
    int32_t seen, brained;
    double first[3];
    double rise, travelled; // highest over where it stood, farthest from there across
    int32_t flyingFrames;
    double maxLag; // the farthest the drawn place was from the server's, while flying
    double maxTickTravel; // the longest step the drawn place made in one frame
    double maxSpeed; // the fastest velocity received, units a frame
    int32_t samples;
    Sample sample[kSamples]; // where it was drawn while flying
};

Seen g_seen;

double Dist3(const double a[3], const double b[3])
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

void Watch(int32_t f)
{
    if (const Dcb* o = watchnet::FindVehicle(kHelo)) {
        Seen& s = g_seen;
        const double U = 65536.0;
        const double at[3] = { o->place.x / U, o->place.y / U, o->place.z / U };
        if (!s.seen) {
            s.seen = 1;
            std::copy(at, at + 3, s.first);
        }
        s.rise = std::max(s.rise, at[2] - s.first[2]);
        s.travelled = std::max(s.travelled, std::hypot(at[0] - s.first[0], at[1] - s.first[1]));
        const AiVehicleBrain* b = aiveh_Brain(o);
        s.brained = b != nullptr;
        if (b && at[2] - s.first[2] > kAirborne) {
            const double net[3] = { b->net_place.x / U, b->net_place.y / U, b->net_place.z / U };
            s.maxLag = std::max(s.maxLag, Dist3(at, net));
            const double v[3] = { o->velocity.x / U, o->velocity.y / U, o->velocity.z / U }, none[3] = {};
            s.maxSpeed = std::max(s.maxSpeed, Dist3(v, none));
            if (s.flyingFrames > 0) {
                const double prev[3] = { o->prev_place.x / U, o->prev_place.y / U, o->prev_place.z / U };
                s.maxTickTravel = std::max(s.maxTickTravel, Dist3(at, prev));
            }
            s.flyingFrames++;
            if (s.samples < kSamples) {
                Sample& p = s.sample[s.samples++];
                p.micros = std::chrono::duration_cast<std::chrono::microseconds>(
                    std::chrono::steady_clock::now().time_since_epoch())
                               .count();
                std::copy(at, at + 3, p.at);
            }
        }
    }
    if (g_seen.flyingFrames >= kFlightFrames || watchnet::Seconds() > 110) {
        g_seen.run.quitFrom = f;
        watchnet::Tell(&g_seen, sizeof g_seen);
    }
}

void Frame()
{
    watchnet::Frame(&g_seen.run, Watch);
}

// Where the other client drew the helicopter at the moment t (between its
// two samples round it); false outside its samples or across a gap.
bool PlaceAt(const Seen& s, int64_t t, double out[3])
{
    for (int32_t i = 1; i < s.samples; i++) {
        const Sample &a = s.sample[i - 1], &b = s.sample[i];
        if (t < a.micros || t > b.micros) continue;
        if (b.micros - a.micros > 50000) return false;
        const double k = b.micros == a.micros ? 0 : double(t - a.micros) / double(b.micros - a.micros);
        for (int c = 0; c < 3; c++)
            out[c] = a.at[c] + (b.at[c] - a.at[c]) * k;
        return true;
    }
    return false;
}

class HeloNetRun : public GameRunTest
{
};

TEST_F(HeloNetRun, BothClientsSeeTheServersHelicopterFlyAtTheSamePlace)
{
    // Both join while the rotor still spins up.
    static Seen a, b;
    watchnet::Watched w;
    watchnet::Watch(kMission, "helonet", Frame, &g_seen, &a, &b, sizeof a, &w);
    if (HasFatalFailure()) return;
    const std::string& serverLog = w.serverLog;
    ASSERT_TRUE(w.first) << "the first client told nothing\n" << serverLog;
    ASSERT_TRUE(w.second) << "the second client told nothing\n" << serverLog;
    for (const Seen* s : { &a, &b }) {
        SCOPED_TRACE(s == &a ? "first client" : "second client");
        ASSERT_EQ(s->run.inGame, 1) << "never in the game\n" << serverLog;
        ASSERT_EQ(s->seen, 1) << "no helicopter";
        EXPECT_EQ(s->brained, 1) << "the client's helicopter has its brain";
        EXPECT_EQ(s->flyingFrames, kFlightFrames) << "it rose " << s->rise << " units (after " << s->run.seconds << " s)";
        EXPECT_GT(s->rise, 25.0) << "up to its patrol height, 40 over the ground";
        EXPECT_GT(s->travelled, 60.0) << "along its square";
        // A sixteenth of the way to the server's place each frame trails it
        // by 15 frames' flight at a steady speed (some 10 units at the 0.65
        // units a frame it reaches); 20 frames' and 2 units leave room for
        // a record that comes late on a busy machine. A place that jumps or
        // stands still while the server's moves on lies outside.
        EXPECT_GT(s->maxSpeed, 0.2) << "the server sends its velocity";
        EXPECT_GT(s->maxLag, 0.0);
        EXPECT_LT(s->maxLag, 20 * s->maxSpeed + 2.0) << "the drawn place follows the server's";
        EXPECT_LT(s->maxTickTravel, 2 * s->maxSpeed) << "it glides, it does not jump";
    }
    // The same place at the same moment: both draw toward the same records,
    // so they differ by what a record reaching one client before the other
    // makes. On a busy machine the two clients' frames drift apart by a few
    // frames, so up to five frames' flight plus 2 units; a client drawing
    // its own flight (15 frames' trail and more) lies well outside.
    int32_t compared = 0;
    double worst = 0;
    for (int32_t i = 0; i < a.samples; i++) {
        double there[3];
        if (!PlaceAt(b, a.sample[i].micros, there)) continue;
        compared++;
        worst = std::max(worst, Dist3(a.sample[i].at, there));
    }
    EXPECT_GT(compared, kFlightFrames / 2) << "the two clients' flights overlap";
    EXPECT_LT(worst, 5 * std::max(a.maxSpeed, b.maxSpeed) + 2.0)
        << "the two clients see the helicopter at the same place";
}

} // namespace
