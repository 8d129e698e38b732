// An AI helicopter in a network game, from the game's own entry (see
// watchnet.h): a dedicated server hosts "Helicopters" (iahelo.bms), whose
// attack helicopter spins its rotor up on the grass (18 to 25 s) and then
// patrols its square round the player's start, 40 units over the ground at
// 90 km/h; two copies of the game join it and only watch. The helicopter is
// the server's: each client must see it lift off and fly, its drawn place
// gliding a sixteenth of the way a frame to the place the server last sent
// (carried on by the sent velocity), and the places the server's records
// carry each client to must lie on the path of the other's while it flies.
//
// Everything is measured in each client's own frames and in the server's
// records, never in wall time: on a loaded machine a client's frames come
// late and unevenly, and two clients compared at the same wall moment differ
// by however far one has fallen behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ai/aivbrain.h"
#include "support/gamerun.h"
#include "terrain/trnquery.h"
#include "watchnet.h"
#include "world/dcb.h"

namespace {

const char* const kMission = "iahelo.bms";
const int32_t kHelo = 2093; // the attack helicopter's item
const double kAirborne = 10.0; // over the ground: flying (it stands on its skids, 2 units up)
const int32_t kFlightFrames = 1500; // 24 s of flight seen, then the client leaves
const int32_t kSamples = 2048;
const double U = 65536.0; // 16.16 fixed point

// One flying frame of a client, in the game's 16.16 units.
struct Sample
{
    int32_t at[3]; // the drawn place
    int32_t net[3]; // the server's place as the client carries it on
    int32_t vel[3]; // the velocity the server sent, per frame
};

struct Seen
{
    watchnet::Run run;
    int32_t seen, brained;
    double first[3];
    double firstHeight; // over the ground when first seen
    double rise, travelled; // highest over the ground, farthest from where first seen across
    int32_t flyingFrames;
    double maxLag; // the farthest the drawn place was from the server's, while flying
    double maxTickTravel; // the longest step the drawn place made in one frame
    double maxSpeed; // the fastest velocity received, units a frame
    int32_t samples;
    Sample sample[kSamples]; // every flying frame, in order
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
        const double at[3] = { o->place.x / U, o->place.y / U, o->place.z / U };
        // Over the ground under it, not over where it was first seen: a
        // client that a loaded machine started late may first see it in
        // the air.
        const double height = at[2] - polytrn_HeightAt(o->place.x, o->place.y) / U;
        if (!s.seen) {
            s.seen = 1;
            s.firstHeight = height;
            std::copy(at, at + 3, s.first);
        }
        s.rise = std::max(s.rise, height);
        s.travelled = std::max(s.travelled, std::hypot(at[0] - s.first[0], at[1] - s.first[1]));
        const AiVehicleBrain* b = aiveh_Brain(o);
        s.brained = b != nullptr;
        // Once up, every frame counts (low over a hill it still flies).
        if (b && (s.flyingFrames > 0 || height > kAirborne)) {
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
                p = Sample { { o->place.x, o->place.y, o->place.z }, { b->net_place.x, b->net_place.y, b->net_place.z },
                    { o->velocity.x, o->velocity.y, o->velocity.z } };
            }
        }
    }
    // The wall clock only ends a run that went wrong (a client at a tenth of
    // its pace still flies its frames well within it).
    if (g_seen.flyingFrames >= kFlightFrames || watchnet::Seconds() > 240) {
        g_seen.run.quitFrom = f;
        watchnet::Tell(&g_seen, sizeof g_seen);
    }
}

void Frame()
{
    watchnet::Frame(&g_seen.run, Watch);
}

double Units(const int32_t v[3], const int32_t w[3])
{
    const double d[3] = { (v[0] - (double)w[0]) / U, (v[1] - (double)w[1]) / U, (v[2] - (double)w[2]) / U };
    return std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
}

// The frames on which a record of the server's came in: the carried-on
// place is then not the last one moved by the velocity (a record that
// happens to land exactly there is not told apart, and needs not be). The
// place kept is the record's as the client carries it on (its place plus
// the frame's velocity): a place on the server's path.
std::vector<Sample> Records(const Seen& s)
{
    std::vector<Sample> out;
    for (int32_t i = 1; i < s.samples; i++) {
        const Sample &a = s.sample[i - 1], &b = s.sample[i];
        bool carried = true;
        for (int c = 0; c < 3; c++)
            carried = carried && (int32_t)((uint32_t)a.net[c] + (uint32_t)b.vel[c]) == b.net[c];
        if (!carried) out.push_back(b);
    }
    return out;
}

// Frames on which the drawn place moved exactly a sixteenth of its way to
// the carried-on place (16.16, the difference shifted down four places).
int32_t GlideFrames(const Seen& s)
{
    int32_t n = 0;
    for (int32_t i = 1; i < s.samples; i++) {
        const Sample &a = s.sample[i - 1], &b = s.sample[i];
        bool glided = true;
        for (int c = 0; c < 3; c++) {
            const int32_t step = (int32_t)((uint32_t)b.net[c] - (uint32_t)a.at[c]) >> 4;
            glided = glided && (int32_t)((uint32_t)a.at[c] + (uint32_t)step) == b.at[c];
        }
        n += glided;
    }
    return n;
}

class HeloNetRun : public GameRunTest
{
};

TEST_F(HeloNetRun, BothClientsSeeTheServersHelicopterFlyAtTheSamePlace)
{
    // Both join while the rotor still spins up (a loaded machine may start
    // them later: they then first see it in the air).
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
        EXPECT_GT(s->rise, 25.0) << "up to its patrol height, 40 over the ground (first seen " << s->firstHeight
                                 << " over it)";
        EXPECT_GT(s->travelled, 60.0) << "along its square";
        // A sixteenth of the way to the carried-on place each frame: counted
        // in the client's own frames, this holds however late they come. A
        // loaded client now and then runs its world twice between two looks
        // (2 of 1,500 frames at a load of 50), so one frame in fifty may
        // miss; a place that jumps, stands still or is drawn from the
        // client's own flight misses on nearly every frame.
        EXPECT_GT(s->maxSpeed, 0.2) << "the server sends its velocity";
        EXPECT_GE(50 * GlideFrames(*s), 49 * (s->samples - 1)) << "the drawn place glides to the server's";
        // Records came through the flight, so the place glided to is the
        // server's and not only the client's carrying on.
        const std::vector<Sample> records = Records(*s);
        EXPECT_GT((int32_t)records.size(), 20) << "records of the server's while it flies";
        // At a steady speed the glide trails the carried-on place by 15
        // frames' flight; each record corrects that place by what the
        // client's carrying on missed (more when its frames came late), and
        // the trail takes a correction in at a sixteenth a frame. So on every
        // frame the lag stays within 15 frames' flight, plus the corrections
        // so far each shrunk by 15/16 a frame since, plus what is left of the
        // first lag; 2 units for rounding and the speed's changes. Each
        // frame's step is a sixteenth of the way, the lag after it 15
        // sixteenths: a step is a fifteenth of the lag it leaves (two of
        // them on a frame that ran the world twice).
        double corrections = 0, first = 0, worstExcess = -1e9;
        for (int32_t i = 0; i < s->samples; i++) {
            const Sample& p = s->sample[i];
            const double lag = Units(p.at, p.net);
            if (i == 0) {
                first = lag;
                continue;
            }
            int32_t carried[3];
            for (int c = 0; c < 3; c++)
                carried[c] = (int32_t)((uint32_t)s->sample[i - 1].net[c] + (uint32_t)p.vel[c]);
            corrections = (corrections + Units(carried, p.net)) * 15 / 16;
            first = first * 15 / 16;
            worstExcess = std::max(worstExcess, lag - (15 * s->maxSpeed + corrections + first + 2.0));
        }
        EXPECT_GT(s->maxLag, 0.0);
        EXPECT_LT(worstExcess, 0.0) << "the drawn place follows the server's (lag up to " << s->maxLag << ")";
        EXPECT_LT(s->maxTickTravel, 2 * s->maxLag / 15 + 0.01) << "it glides, it does not jump";
    }
    // The same places: the server sends each client its records on that
    // client's own frames, so the places a record carried one client to lie
    // on the path of those the other got, on the chord between two of them
    // in a row. Records a few frames apart (2 units) make chords that follow
    // the path to a tenth of a unit; where a loaded client missed records its
    // chord is longer and cuts the square's turns, by up to 0.36 of its
    // length on a right angle, so a place counts as on the path within half
    // a unit and that. Places beyond either end of the other's records (one
    // flew before the other began, or after it stopped) are left out. At
    // least four in five of the rest are on the path, both ways: a client
    // carried to other places than the other (another object's, another
    // origin's, its own) has next to none there.
    for (int way = 0; way < 2; way++) {
        const Seen& one = way ? b : a;
        const Seen& other = way ? a : b;
        const std::vector<Sample> mine = Records(one), theirs = Records(other);
        int32_t within = 0, placed = 0;
        double worst = 0;
        for (const Sample& r : mine) {
            double nearest = 1e9, room = 0;
            bool outside = true;
            for (int32_t k = 1; k < (int32_t)theirs.size(); k++) {
                // The distance from r to the chord from theirs[k - 1] to theirs[k].
                double d[3], e[3], t = 0;
                for (int c = 0; c < 3; c++) {
                    d[c] = ((double)theirs[k].net[c] - theirs[k - 1].net[c]) / U;
                    e[c] = ((double)r.net[c] - theirs[k - 1].net[c]) / U;
                }
                const double dd = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
                if (dd > 0) t = std::clamp((e[0] * d[0] + e[1] * d[1] + e[2] * d[2]) / dd, 0.0, 1.0);
                const double off = std::sqrt((e[0] - t * d[0]) * (e[0] - t * d[0])
                    + (e[1] - t * d[1]) * (e[1] - t * d[1]) + (e[2] - t * d[2]) * (e[2] - t * d[2]));
                if (off < nearest) {
                    nearest = off;
                    room = 0.5 + 0.36 * std::sqrt(dd);
                    outside = (k == 1 && t == 0) || (k == (int32_t)theirs.size() - 1 && t == 1);
                }
            }
            if (outside) continue;
            within++;
            if (nearest <= room)
                placed++;
            else
                worst = std::max(worst, nearest);
        }
        printf("records: %d and %d; %d of the %s client's %d within the other's on its path\n", (int)mine.size(),
            (int)theirs.size(), (int)placed, way ? "second" : "first", (int)within);
        EXPECT_GT(within, kFlightFrames / 10) << "the two clients' flights overlap";
        EXPECT_GE(5 * placed, 4 * within) << placed << " of " << within << " of the " << (way ? "second" : "first")
                                          << " client's records on the other's path (the farthest off by " << worst
                                          << "): the two clients see the helicopter at the same places";
    }
}

} // namespace
