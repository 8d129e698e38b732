// Whole campaign missions played back from recorded input. Each recording
// of data/recordings/ (built into "recordings/<name>.rcf") is played with
// "/p FILE" through the game's entry: the mission its header names starts,
// the recorded commands move, turn and fire the player, the mission ends as
// the recording expects (won with its enemies or objective down, or lost
// with the player dead), the played recording's end ends the game, and two
// plays of the same recording leave the same world behind, field by field.
//
// The recordings were made by the game itself ("/r") while the autopilot
// below played each mission from what it saw; scripts/make-recordings.sh runs
// it (ReplayRun.DISABLED_MakeRecordings: GoogleTest runs it only when asked
// with --gtest_also_run_disabled_tests, and KVQ_MAKE_RECORDINGS names the
// folder it writes) and keeps the recordings as text. Playback never uses the
// autopilot. KVQ_REPLAY_TRACE=1 prints the player's way every half second;
// KVQ_REPLAY_ONLY / KVQ_MAKE_ONLY name the recordings to play or make.
//
// Every run is a forked child that runs the whole game once in a folder of
// its own and leaves what it saw in a file; the children of a test run side
// by side.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <chrono>
#include <ostream>
#include <string>
#include <vector>

#include "core/bytebuf.h"
#include "core/gamestate.h"
#include "core/rand.h"
#include "core/str.h"
#include "frontend/cfgfile.h"
#include "frontend/frontend.h"
#include "frontend/profile.h"
#include "game/qendar.h"
#include "mission/event.h"
#include "mission/script/wac.h"
#include "mission/score.h"
#include "mp/rules.h"
#include "mp/server.h"
#include "platform/files/files.h"
#include "platform/testing.h"
#include "soldiers/cmdqueue.h"
#include "soldiers/msglog.h"
#include "soldiers/player.h"
#include "soldiers/record.h"
#include "soldiers/troop.h"
#include "support/gamerun.h"
#include "support/loadwalk.h"
#include "support/testfs.h"
#include "weapons/wpnslots.h"
#include "world/dcb.h"
#include "world/itemdef.h"
#include "world/structs.h"

namespace fs = std::filesystem;

namespace {

constexpr int32_t U = 65536;

// ---- the end state -------------------------------------------------------------

enum
{
    END_PEOPLE = 16,
    END_STRUCTURES = 16,
    END_EVENTS = 16,
    END_VARS = 8,
};

struct PersonEnd
{
    int32_t missionId, team;
    int32_t x, y, z, yaw;
    int32_t hp;
    uint32_t flags;
};

struct StructureEnd
{
    int32_t missionId, team, hp;
    uint32_t flags, brokenParts;
};

struct EventEnd
{
    int32_t fired, delayCountdown, repeatCountdown;
};

// What a run leaves: the outcome, and the world as the last game frame saw it.
struct EndState
{
    int32_t gameFrames, menuFrames;
    int32_t overFrame, outcome; // the game frame the mission ended on; MissionOutcome then
    int32_t overTick; // the game tick of that frame
    int32_t endCode; // MissionEndCode once the game loop was left
    int32_t playbackEnded; // every record was dispatched
    int32_t capped; // the run went on past the cap and was ended by the test
    // The last game frame.
    int32_t tick;
    int32_t playerX, playerY, playerZ, playerYaw, playerPitch, playerHp;
    uint32_t playerFlags;
    int32_t weaponId, clip, reserve;
    int32_t people, structures;
    PersonEnd person[END_PEOPLE];
    StructureEnd structure[END_STRUCTURES];
    int32_t events;
    EventEnd event[END_EVENTS];
    int32_t vars[END_VARS];
    uint32_t winReached, loseRaised;
    int32_t enemyKills, deaths, shotsFired, experience, missionPoints;
    uint32_t randomA, randomB, randomC, randomD, libRandom;
    uint32_t facts, gameVars; // hashes of the fact tables and the script's game variables
    uint32_t scriptRandom;
    int32_t marked; // the update a run's condition was first met on
    int32_t saveBase; // the update count a save carries on from
    int32_t savedX, savedY, savedClip; // the player as the save was made
    char mission[40];
    char notice[MSGLOG_TEXT]; // a "Recording ..." line of the on-screen chat log, once seen
};

EndState g_end;

uint32_t Hash(const void* data, size_t size)
{
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < size; i++)
        h = (h ^ ((const uint8_t*)data)[i]) * 16777619u;
    return h;
}

void Snapshot()
{
    EndState& e = g_end;
    e.tick = GameLoopValues.updateCounter;
    str_Copy(e.mission, sizeof e.mission, MissionFileName);
    if (Dcb* b = LocalPlayer.body) {
        e.playerX = b->place.x;
        e.playerY = b->place.y;
        e.playerZ = b->place.z;
        e.playerYaw = (int32_t)b->place.yaw;
        e.playerPitch = (int32_t)b->place.pitch;
        e.playerHp = b->hit_points;
        e.playerFlags = b->flags;
        if (WeaponSlot* s = player_CurrentSlot()) {
            e.weaponId = s->type ? s->type->statid : -1;
            wpn_GetRounds(s, b, &e.reserve, &e.clip);
        }
        if (PlayerSlot* slot = server_FindSlotByObject(b))
            if (ScoreStats* st = rules_SlotStats(slot)) {
                e.enemyKills = st->enemyKills;
                e.deaths = st->deaths;
                e.shotsFired = st->shotsFired;
                e.experience = st->experiencePoints;
            }
    }
    e.people = 0;
    for (int32_t i = 0; OItems && i < OItemCount && e.people < END_PEOPLE; i++) {
        const Dcb& o = OItems[i];
        if (!o.type_index || &o == LocalPlayer.body) continue;
        e.person[e.people++] = { o.mission_id, o.team, o.place.x, o.place.y, o.place.z, (int32_t)o.place.yaw,
            o.hit_points, o.flags };
    }
    e.structures = 0;
    for (int32_t i = 0; DItems && i < DItemCount && e.structures < END_STRUCTURES; i++) {
        const Dcb& o = DItems[i];
        if (!o.type_index) continue;
        e.structure[e.structures++] = { o.mission_id, o.team, o.hit_points, o.flags, o.broken_parts };
    }
    e.events = EventCount < END_EVENTS ? EventCount : END_EVENTS;
    for (int32_t i = 0; EventTable && i < e.events; i++)
        e.event[i] = { EventTable[i].fired, EventTable[i].delayCountdown, EventTable[i].repeatCountdown };
    for (int32_t i = 0; i < END_VARS; i++)
        e.vars[i] = MissionVars[i];
    e.winReached = EventState.winReached;
    e.loseRaised = EventState.loseRaised;
    e.missionPoints = MissionScorePoints;
    e.randomA = RandomStateA;
    e.randomB = RandomStateB;
    e.randomC = RandomStateC;
    e.randomD = RandomStateD;
    e.libRandom = LibRandomState;
    e.facts = Hash(&FactBits, sizeof FactBits);
    e.gameVars = Hash(GameVars, sizeof GameVars);
    e.scriptRandom = WacRandomState;
    e.playbackEnded = rec_PlaybackEnded();
}

// Game frames after which a run is ended by the test: no recording is
// longer than a minute of game time.
constexpr int32_t kFrameCap = 62 * 90;

// Called after every frame in every run: the end state, and the leaving of a
// run that goes on too long.
int32_t ObserveFrame()
{
    EndState& e = g_end;
    if (StateStack.current != &GameLoopState) {
        if (e.gameFrames > 0 && !e.endCode) e.endCode = MissionEndCode;
        // A played recording's end ends the game: the menu should never
        // come back; when it does, the run is ended from there.
        if (e.gameFrames > 0 && StateStack.current == &MainMenuState && ++e.menuFrames >= 3)
            frontend_RequestQuit();
        return 0;
    }
    const int32_t f = ++e.gameFrames;
    Snapshot();
    if (MissionOver && !e.overFrame) {
        e.overFrame = f;
        e.overTick = GameLoopValues.updateCounter;
        e.outcome = MissionOutcome;
    }
    if (f >= kFrameCap) {
        e.capped = 1;
        gamerun_QuitMission(f, kFrameCap);
    }
    return f;
}

// ---- the autopilot -------------------------------------------------------------
// Plays a mission from what it sees, through the command queue only (as the
// keys and the mouse would): it walks its route, turns toward the nearest
// enemy within reach and fires at him, and at the end shoots at the mission's
// structure. "/r" records every command it queues.

struct Point
{
    int32_t x, y;
};

struct Plan
{
    const char* name; // the recording's name
    const char* mission;
    int32_t number; // campaign 1's mission number
    int32_t outcome; // 1 won, 2 lost
    Point route[6];
    int32_t routeCount;
    int32_t engage; // units: enemies nearer than this are shot at
    int32_t holdFire; // 1: never fires (the recording in which the player dies)
    int32_t towerTeam; // structures of this team are shot at once no person is left
};

const Plan kPlans[] = {
    // Past the patrol's side of the range (it walks the wall's east side)
    // round the wall's north end to the targets.
    { "c1m1_win", "c1m1.bms", 1, 1, { { -60, -10 }, { -140, -30 }, { -150, -10 }, { -192, -12 } }, 4, 45, 0, 0 },
    { "c1m2_win", "c1m2.bms", 2, 1, { { 15, -25 }, { 30, -32 }, { 40, -38 } }, 3, 25, 0, 0 },
    // Downs the tower's guards, then shoots the tower down section by section.
    { "c1m3_win", "c1m3.bms", 3, 1, { { -15, 12 }, { -28, 20 } }, 2, 30, 0, 4 },
    // Walks up to the squad and stands in its fire without shooting back.
    { "c1m2_lost", "c1m2.bms", 2, 2, { { 15, -25 }, { 22, -32 } }, 2, 30, 1, 0 },
};

const Plan* g_plan;
int32_t g_leg; // the route point walked to
int32_t g_leaveFrame;
int32_t g_trace;

BinAngle YawTo(int32_t fx, int32_t fy, int32_t tx, int32_t ty)
{
    const double a = std::atan2((double)ty - fy, (double)tx - fx);
    return (BinAngle)(uint32_t)(int64_t)std::llround(a * 4294967296.0 / (2.0 * M_PI));
}

int32_t PitchTo(const Orient& eye, int32_t tx, int32_t ty, int32_t tz)
{
    const double h = std::hypot((double)tx - eye.x, (double)ty - eye.y);
    const double a = std::atan2((double)tz - eye.z, h);
    return (int32_t)std::llround(a * 4294967296.0 / (2.0 * M_PI));
}

int64_t Dist2(int32_t ax, int32_t ay, int32_t bx, int32_t by)
{
    const int64_t dx = ((int64_t)ax - bx) >> 8, dy = ((int64_t)ay - by) >> 8;
    return dx * dx + dy * dy;
}

// Commands are queued between two updates, for the next one: the tick they
// carry (and the recording keeps) is the tick they run at, as for commands
// the input pass queues itself.
int32_t Queue(uint32_t id, int32_t arg1)
{
    return cmd_Queue(id, CommandTick + 1, arg1, 0, 0);
}

// Turns the body by the command a mouse turn sends: 166 turns by arg1/65536
// of a circle to the right, 164 raises the view by arg1/65536.
void TurnTo(const Dcb* body, const Orient& eye, BinAngle yaw, int32_t pitch)
{
    const int32_t dyaw = (int32_t)(body->place.yaw - yaw);
    const int32_t turn = (int32_t)std::lround(dyaw / 65536.0);
    if (turn) Queue(166, turn);
    const int32_t dpitch = (int32_t)std::lround(((double)pitch - (int32_t)eye.pitch) / 65536.0);
    if (dpitch) Queue(164, dpitch);
}

bool Aimed(const Dcb* body, const Orient& eye, BinAngle yaw, int32_t pitch)
{
    const int64_t dy = std::llabs((int64_t)(int32_t)(body->place.yaw - yaw));
    const int64_t dp = std::llabs((int64_t)pitch - (int32_t)eye.pitch);
    const int64_t close = 4294967296LL / 720; // half a degree
    return dy < close && dp < close;
}

Dcb* NearestEnemy(const Dcb* body, int64_t* d2)
{
    Dcb* best = nullptr;
    *d2 = INT64_MAX;
    for (int32_t i = 0; OItems && i < OItemCount; i++) {
        Dcb& o = OItems[i];
        if (!o.type_index || &o == body || (o.flags & DCB_NOT_ALIVE) || o.hit_points <= 0
            || o.side == body->side)
            continue;
        const int64_t d = Dist2(o.place.x, o.place.y, body->place.x, body->place.y);
        if (d < *d2) {
            *d2 = d;
            best = &o;
        }
    }
    return best;
}

// The highest section of the tower not yet broken off, as an aim point at
// its middle (2.5 units a section above the base; each section's collision
// box holds its legs, the top's its floor, walls and roof). The tower comes
// down once every section above the base has broken, so it is broken from
// the top down: a section that breaks takes those above it along.
bool TowerAim(int32_t* x, int32_t* y, int32_t* z)
{
    for (int32_t i = 0; DItems && i < DItemCount; i++) {
        Dcb& o = DItems[i];
        if (!o.type_index || o.team != g_plan->towerTeam || (o.flags & DCB_NOT_ALIVE)) continue;
        int32_t section = 3;
        while (section >= 1 && *tower_Damage(&o, section) > TOWER_BREAK_DAMAGE)
            section--;
        if (section < 1) return false;
        *x = o.place.x;
        *y = o.place.y;
        *z = o.place.z + (int32_t)((2.5 * section + 1.25) * U);
        return true;
    }
    return false;
}

void Autopilot(int32_t f)
{
    Dcb* body = LocalPlayer.body;
    if (MissionOver) {
        // The end prompt is left with Return, as a player leaves it, after
        // the mission script's next pass (one every 64 updates): a mission
        // won by its event on the last kill has the script's objective set
        // by then.
        if (!g_leaveFrame) g_leaveFrame = f + 70;
        if (f == g_leaveFrame) gamerun_Key(PLAT_SC_RETURN, 1);
        if (f == g_leaveFrame + 1) gamerun_Key(PLAT_SC_RETURN, 0);
        return;
    }
    if (!body || !player_IsAlive() || f < 20) return;
    Orient eye;
    person_EyeOrient(&eye, body, nullptr);
    int64_t d2 = 0;
    Dcb* enemy = NearestEnemy(body, &d2);
    const int64_t engage = (int64_t)g_plan->engage * g_plan->engage * 65536;
    int32_t tx = 0, ty = 0, tz = 0;
    bool shoot = false;
    if (enemy && d2 < engage && !g_plan->holdFire) {
        tx = enemy->place.x;
        ty = enemy->place.y;
        tz = enemy->place.z + enemy->body_offset.z / 2; // the middle of the body
        shoot = true;
    } else if (g_leg < g_plan->routeCount) {
        const Point p = g_plan->route[g_leg];
        if (Dist2(body->place.x, body->place.y, p.x * U, p.y * U) < 2 * 2 * 65536) {
            g_leg++;
            return;
        }
        tx = p.x * U;
        ty = p.y * U;
        tz = eye.z;
    } else if (g_plan->towerTeam && TowerAim(&tx, &ty, &tz) && !enemy) {
        shoot = true;
    } else if (enemy && !g_plan->holdFire) {
        // Walk on toward the nearest enemy left.
        tx = enemy->place.x;
        ty = enemy->place.y;
        tz = eye.z;
        if (d2 < engage) shoot = true;
    } else {
        return;
    }
    if (g_trace && f % 31 == 0) {
        WeaponSlot* ws = player_CurrentSlot();
        int32_t res = 0, clp = 0;
        if (ws) wpn_GetRounds(ws, body, &res, &clp);
        fprintf(stderr,
            "[%s f%d] at %.1f %.1f %.1f yaw %.1f hp %d leg %d target %.1f %.1f %.1f shoot %d enemy %d tick "
            "%d d %.1f wpn %d clip %d res %d\n",
            g_plan->name, f, body->place.x / 65536.0, body->place.y / 65536.0, body->place.z / 65536.0,
            (uint32_t)body->place.yaw * 360.0 / 4294967296.0, body->hit_points, g_leg, tx / 65536.0,
            ty / 65536.0, tz / 65536.0, shoot, enemy ? enemy->mission_id : 0,
            (int)GameLoopValues.updateCounter, std::sqrt((double)d2) / 256.0,
            ws && ws->type ? ws->type->statid : -1, clp, res);
    }
    const BinAngle yaw = YawTo(eye.x, eye.y, tx, ty);
    const int32_t pitch = PitchTo(eye, tx, ty, tz);
    const bool aimedBefore = Aimed(body, eye, yaw, pitch);
    TurnTo(body, eye, yaw, pitch);
    if (!shoot) {
        Queue(152, 0); // forward
        return;
    }
    WeaponSlot* s = player_CurrentSlot();
    int32_t reserve = 0, clip = 0;
    if (s) wpn_GetRounds(s, body, &reserve, &clip);
    if (s && clip == 0 && reserve > 0 && s->state != 4) {
        Queue(210, 0); // reload
        return;
    }
    if (aimedBefore) Queue(149, 0); // fire
}

void MakerFrame()
{
    const int32_t f = ObserveFrame();
    if (f > 0 && !g_end.capped) Autopilot(f);
}

void ReplayFrame()
{
    const int32_t f = ObserveFrame();
    const Dcb* b = LocalPlayer.body;
    if (g_trace && b && f > 0 && f % 31 == 0)
        fprintf(stderr, "[replay f%d] at %.1f %.1f %.1f yaw %.1f hp %d tick %d\n", f, b->place.x / 65536.0,
            b->place.y / 65536.0, b->place.z / 65536.0, (uint32_t)b->place.yaw * 360.0 / 4294967296.0,
            b->hit_points, GameLoopValues.updateCounter);
}

// ---- the runs ------------------------------------------------------------------

// A pilot file whose first pilot has won the campaign's missions before
// `mission`, so that it opens for him.
void WritePilotOpening(int32_t mission)
{
    profile_InitPilots();
    for (int32_t m = 1; m < mission; m++) {
        uint8_t* b = Pilots[0].missions[m - 1].bytes;
        b[0] = 1;
        b[1] = (uint8_t)m;
        b[2] = 1;
        b[3] = 0;
    }
    ByteBuffer out;
    bytebuf_Init(&out);
    profile_Format(&out);
    char path[1024];
    cfgfile_UserPath("kvqplr.sav", path, sizeof path);
    test_WriteFile(path, std::string((const char*)bytebuf_GetData(&out), (size_t)bytebuf_GetSize(&out)));
    bytebuf_Release(&out);
}

struct Job
{
    std::string dir; // the child's own folder
    std::vector<std::string> args;
    const char* mission;
    int32_t number;
    const Plan* plan; // the autopilot's plan, null for a playback
    pid_t pid;
    EndState end;
    bool ok;
    void (*frame)(); // the child's frame step: null for the maker's or the player's
};

const char* const kDataFiles[] = { "localres.pff", "resource.pff", "earlyerr.txt", "starter.bms" };

// A folder beside the test's own with the game's data linked in (copied
// where links are refused).
bool MakeRunFolder(const std::string& dir, const std::vector<std::string>& extra)
{
    std::error_code ec;
    fs::remove_all(dir, ec);
    fs::create_directories(dir, ec);
    if (ec) return false;
    std::vector<std::string> names(std::begin(kDataFiles), std::end(kDataFiles));
    names.insert(names.end(), extra.begin(), extra.end());
    for (const std::string& n : names) {
        const fs::path from = fs::current_path() / n, to = fs::path(dir) / fs::path(n).filename();
        fs::create_hard_link(from, to, ec);
        if (ec) {
            ec.clear();
            fs::copy_file(from, to, ec);
            if (ec) return false;
        }
    }
    return true;
}

[[noreturn]] void ChildMain(const Job& j)
{
    if (chdir(j.dir.c_str()) != 0) _exit(4);
    unsetenv("KVQ_HOME");
    plat_ForgetFileIndex();
    WritePilotOpening(j.number);
    g_end = {};
    g_plan = j.plan;
    g_leg = 0;
    g_leaveFrame = 0;
    g_trace = getenv("KVQ_REPLAY_TRACE") != nullptr;
    gamerun_Mission = j.mission;
    gamerun_Child(j.args, j.frame ? j.frame : j.plan ? MakerFrame : ReplayFrame, &g_end, sizeof g_end, "end.run");
}

// Runs the jobs, at most `together` at a time; each job's end state is read
// back. A child that fails to leave its end state fails the test.
void RunJobs(std::vector<Job>* jobs, size_t together)
{
    fflush(nullptr);
    size_t next = 0, running = 0, done = 0;
    while (done < jobs->size()) {
        while (running < together && next < jobs->size()) {
            Job& j = (*jobs)[next++];
            j.pid = fork();
            if (j.pid == 0) ChildMain(j);
            running++;
        }
        int status = 0;
        const pid_t pid = wait(&status);
        if (pid < 0) break;
        for (Job& j : *jobs)
            if (j.pid == pid) {
                running--;
                done++;
                j.pid = 0;
                const bool exited = WIFEXITED(status) && WEXITSTATUS(status) == 0;
                EXPECT_TRUE(exited) << j.dir << ": the game ended with status " << status;
                j.ok = exited
                    && gamerun_ReadResult((fs::path(j.dir) / "end.run").c_str(), &j.end, sizeof j.end);
            }
    }
}

size_t Together()
{
    const long cpus = sysconf(_SC_NPROCESSORS_ONLN);
    return cpus >= 8 ? 4 : cpus >= 4 ? 2 : 1;
}

// The outcome a recording must reach, from the header's mission: the
// recordings and what they show.
struct Recording
{
    const char* name;
    const char* mission;
    int32_t number;
    int32_t outcome; // 1 won, 2 lost
    int32_t towerTeam; // won by bringing down the tower of this team; 0 none
};
const Recording kRecordings[] = {
    { "c1m1_win", "c1m1.bms", 1, 1, 0 },
    { "c1m2_win", "c1m2.bms", 2, 1, 0 },
    { "c1m2_lost", "c1m2.bms", 2, 2, 0 },
    { "c1m3_win", "c1m3.bms", 3, 1, 4 },
};

void PrintTo(const Recording& r, std::ostream* os)
{
    *os << r.name;
}

std::string BuiltRecording(const char* name)
{
    return (fs::path(KVQ_TOOLS_DIR) / ".." / "recordings" / (std::string(name) + ".rcf")).string();
}

class ReplayRun : public GameRunTest
{
};

#define EXPECT_SAME(field) EXPECT_EQ(a.field, b.field) << #field
// The world two runs left: the player, the people, the structures, the
// events, the script, the scores and the generators.
void ExpectSameWorld(const EndState& a, const EndState& b)
{
    EXPECT_SAME(tick);
    EXPECT_SAME(playerX);
    EXPECT_SAME(playerY);
    EXPECT_SAME(playerZ);
    EXPECT_SAME(playerYaw);
    EXPECT_SAME(playerPitch);
    EXPECT_SAME(playerHp);
    EXPECT_SAME(playerFlags);
    EXPECT_SAME(weaponId);
    EXPECT_SAME(clip);
    EXPECT_SAME(reserve);
    EXPECT_SAME(people);
    for (int32_t i = 0; i < a.people && i < b.people; i++) {
        SCOPED_TRACE("person " + std::to_string(i) + " (id " + std::to_string(a.person[i].missionId) + ")");
        EXPECT_SAME(person[i].missionId);
        EXPECT_SAME(person[i].team);
        EXPECT_SAME(person[i].x);
        EXPECT_SAME(person[i].y);
        EXPECT_SAME(person[i].z);
        EXPECT_SAME(person[i].yaw);
        EXPECT_SAME(person[i].hp);
        EXPECT_SAME(person[i].flags);
    }
    EXPECT_SAME(structures);
    for (int32_t i = 0; i < a.structures && i < b.structures; i++) {
        SCOPED_TRACE("structure " + std::to_string(i));
        EXPECT_SAME(structure[i].missionId);
        EXPECT_SAME(structure[i].hp);
        EXPECT_SAME(structure[i].flags);
        EXPECT_SAME(structure[i].brokenParts);
    }
    EXPECT_SAME(events);
    for (int32_t i = 0; i < a.events && i < b.events; i++) {
        SCOPED_TRACE("event " + std::to_string(i));
        EXPECT_SAME(event[i].fired);
        EXPECT_SAME(event[i].delayCountdown);
        EXPECT_SAME(event[i].repeatCountdown);
    }
    for (int32_t i = 0; i < END_VARS; i++)
        EXPECT_SAME(vars[i]);
    EXPECT_SAME(winReached);
    EXPECT_SAME(loseRaised);
    EXPECT_SAME(enemyKills);
    EXPECT_SAME(deaths);
    EXPECT_SAME(shotsFired);
    EXPECT_SAME(experience);
    EXPECT_SAME(missionPoints);
    EXPECT_SAME(randomA);
    EXPECT_SAME(randomB);
    EXPECT_SAME(randomC);
    EXPECT_SAME(randomD);
    EXPECT_SAME(libRandom);
    EXPECT_SAME(facts);
    EXPECT_SAME(gameVars);
    EXPECT_SAME(scriptRandom);
}

void ExpectSameEnd(const EndState& a, const EndState& b)
{
    EXPECT_SAME(gameFrames);
    EXPECT_SAME(overFrame);
    EXPECT_SAME(overTick);
    EXPECT_SAME(outcome);
    EXPECT_SAME(endCode);
    ExpectSameWorld(a, b);
}
#undef EXPECT_SAME

void ExpectOutcome(const Recording& r, const EndState& e)
{
    EXPECT_STREQ(e.mission, r.mission) << "the header's mission was played";
    EXPECT_EQ(e.capped, 0) << "the recording did not end its mission";
    ASSERT_GT(e.overFrame, 0) << "the mission did not end";
    EXPECT_EQ(e.outcome, r.outcome);
    EXPECT_EQ(e.endCode, 2) << "a played recording ends the game when its mission ends";
    EXPECT_EQ(e.menuFrames, 0) << "the menu came back after the played mission";
    if (r.outcome == 1) {
        // Won by play: no enemy person is left standing (the tower's guards
        // too), and the script saw its objective done (V1).
        int32_t up = 0;
        for (int32_t i = 0; i < e.people; i++)
            up += !(e.person[i].flags & DCB_NOT_ALIVE) && e.person[i].hp > 0;
        EXPECT_EQ(up, 0) << "enemies left standing";
        if (r.towerTeam) {
            // The tower is down. (The script's own objective, V1, waits on
            // its team count, which a destroyed structure does not lower
            // yet.)
            int32_t towers = 0;
            for (int32_t i = 0; i < e.structures; i++)
                if (e.structure[i].team == r.towerTeam) {
                    towers++;
                    EXPECT_TRUE(e.structure[i].flags & DCB_NOT_ALIVE) << "the tower stands";
                    EXPECT_LE(e.structure[i].hp, 0);
                }
            EXPECT_EQ(towers, 1);
        } else {
            EXPECT_EQ(e.vars[1], 1) << "the script's objective";
        }
        EXPECT_GT(e.playerHp, 0) << "the player lived";
        EXPECT_LT(e.clip + e.reserve, 120) << "the player fired";
    } else {
        EXPECT_LE(e.playerHp, 0) << "the player died";
        EXPECT_EQ(e.vars[2], 1) << "the script saw the player down";
    }
}

// One case a recording, so that the cases share out over the test's parts;
// the two plays of a recording run side by side.
class ReplayEach : public ReplayRun, public ::testing::WithParamInterface<Recording>
{
};

TEST_P(ReplayEach, ReachesItsOutcomeTwiceWithTheSameEndState)
{
    const Recording& r = GetParam();
    const char* only = getenv("KVQ_REPLAY_ONLY"); // a name or names: only those
    if (only && only[0] && !strstr(only, r.name)) GTEST_SKIP() << "KVQ_REPLAY_ONLY leaves " << r.name << " out";
    std::vector<Job> jobs;
    const std::string rcf = BuiltRecording(r.name);
    const std::string bytes = test_ReadFile(rcf);
    RecordingHeader h;
    ASSERT_EQ(rec_ParseHeader(bytes.data(), bytes.size(), &h), 0) << rcf << " is missing or short";
    EXPECT_STREQ(h.missionName, r.mission) << r.name;
    ASSERT_TRUE(test_WriteFile(std::string(r.name) + ".rcf", bytes));
    for (int k = 0; k < 2; k++) {
        Job j = {};
        j.dir = std::string(r.name) + "_play" + std::to_string(k + 1);
        ASSERT_TRUE(MakeRunFolder(j.dir, { std::string(r.name) + ".rcf" }));
        j.args = { "kvq", "/w", "/l", "/p", std::string(r.name) + ".rcf" };
        j.mission = r.mission;
        j.number = r.number;
        jobs.push_back(j);
    }
    RunJobs(&jobs, Together());
    const Job& first = jobs[0];
    const Job& second = jobs[1];
    ASSERT_TRUE(first.ok && second.ok);
    ExpectOutcome(r, first.end);
    ExpectSameEnd(first.end, second.end);
}

INSTANTIATE_TEST_SUITE_P(Recordings, ReplayEach, ::testing::ValuesIn(kRecordings),
    [](const ::testing::TestParamInfo<Recording>& info) { return std::string(info.param.name); });

// ---- a recording whose game was killed ------------------------------------------

// The killed run and its playback leave the world of every game frame in
// "frames.trace" (one EndState a frame, written as the frame ends), so the
// two can be compared tick by tick up to the kill.
int g_traceFd = -1;
int32_t g_quitAfterTick; // the playback leaves the mission past this tick
int32_t g_quitFrom;

void TraceFrame()
{
    if (StateStack.current != &GameLoopState || g_end.gameFrames <= 0) return;
    if (g_traceFd < 0) g_traceFd = open("frames.trace", O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0644);
    if (write(g_traceFd, &g_end, sizeof g_end) != (ssize_t)sizeof g_end) _exit(5);
}

void TracedMakerFrame()
{
    MakerFrame();
    TraceFrame();
}

// Plays the cut recording, then leaves the mission as a player does once
// the recording's last tick is well past.
void TracedReplayFrame()
{
    ReplayFrame();
    TraceFrame();
    const int32_t f = g_end.gameFrames;
    if (StateStack.current == &GameLoopState && !g_quitFrom && g_end.tick > g_quitAfterTick + 30) g_quitFrom = f;
    gamerun_QuitMission(f, g_quitFrom);
}

// The frames a trace holds, the last of each tick (the world as that tick
// left it), by tick.
std::map<int32_t, EndState> ReadTrace(const std::string& path)
{
    const std::string bytes = test_ReadFile(path);
    std::map<int32_t, EndState> out;
    // A frame cut by the kill is left out.
    for (size_t at = 0; at + sizeof(EndState) <= bytes.size(); at += sizeof(EndState)) {
        EndState e;
        memcpy(&e, bytes.data() + at, sizeof e);
        out[e.tick] = e;
    }
    return out;
}

// What a frame's world is, without what only says how the run went on.
EndState World(EndState e)
{
    e.gameFrames = e.menuFrames = e.overFrame = e.outcome = e.overTick = e.endCode = 0;
    e.playbackEnded = e.capped = 0;
    return e;
}

int32_t LastRecordTick(const std::string& bytes, int32_t* records)
{
    RecordingHeader h;
    int32_t last = -1;
    *records = rec_ParseFile(
        bytes.data(), bytes.size(), &h,
        [](int32_t, const PlayerCommand* c, void* user) { *(int32_t*)user = c->tick; }, &last, nullptr);
    return last;
}

// The game recording with "/r" is killed with SIGKILL in the middle of its
// mission. Its recording holds every command up to the kill: `rcftool info`
// reads it, and "/p" plays it back to the same world, tick by tick, up to
// the recording's last command.
TEST_F(ReplayRun, AKilledRecordingReadsAndPlaysBackUpToItsLastCommand)
{
    const Plan& plan = kPlans[0];
    Job rec = {};
    rec.dir = "killed_record";
    ASSERT_TRUE(MakeRunFolder(rec.dir, {}));
    rec.args = { "kvq", "/w", "/l", "/r" };
    rec.mission = plan.mission;
    rec.number = plan.number;
    rec.plan = &plan;
    rec.frame = TracedMakerFrame;
    const std::string trace = rec.dir + "/frames.trace";
    fflush(nullptr);
    rec.pid = fork();
    if (rec.pid == 0) ChildMain(rec);
    ASSERT_GT(rec.pid, 0);
    // Killed well into the walk (the autopilot queues commands from its 20th
    // frame on, nearly every frame), long before the mission could end.
    const size_t killAt = 240 * sizeof(EndState);
    int status = 0;
    bool ended = false;
    for (auto start = std::chrono::steady_clock::now(); std::chrono::steady_clock::now() - start < std::chrono::minutes(2);) {
        std::error_code ec;
        const uintmax_t size = fs::file_size(trace, ec);
        if (!ec && size >= killAt) break;
        if (waitpid(rec.pid, &status, WNOHANG) == rec.pid) {
            ended = true;
            break;
        }
        usleep(2000);
    }
    if (!ended) {
        kill(rec.pid, SIGKILL);
        ASSERT_EQ(waitpid(rec.pid, &status, 0), rec.pid);
    }
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the game ended before the kill: " << status;

    const std::string rcf = rec.dir + "/kvqrc000.rcf";
    const std::string bytes = test_ReadFile(rcf);
    int32_t records = 0;
    const int32_t lastTick = LastRecordTick(bytes, &records);
    ASSERT_GT(records, 100) << rcf << " holds " << bytes.size() << " bytes";
    int toolStatus = -1;
    const std::string info = test_RunTool("rcftool info " + fs::absolute(rcf).string(), &toolStatus);
    EXPECT_EQ(toolStatus, 0) << info;
    EXPECT_NE(info.find(std::to_string(records) + " records"), std::string::npos) << info;
    const std::map<int32_t, EndState> recorded = ReadTrace(trace);
    ASSERT_FALSE(recorded.empty());
    // Every command up to the kill was in the file: the last one is for the
    // tick after the last frame the game finished (commands are queued for
    // the next update; the autopilot queues one nearly every frame, so a few
    // ticks of slack; a buffer of 4,096 bytes held back some 160 ticks).
    EXPECT_GE(lastTick, recorded.rbegin()->first - 5) << "commands queued before the kill are missing";

    Job play = {};
    play.dir = "killed_play";
    ASSERT_TRUE(test_WriteFile("killed.rcf", bytes));
    ASSERT_TRUE(MakeRunFolder(play.dir, { "killed.rcf" }));
    play.args = { "kvq", "/w", "/l", "/p", "killed.rcf" };
    play.mission = plan.mission;
    play.number = plan.number;
    play.frame = TracedReplayFrame;
    g_quitAfterTick = lastTick;
    g_quitFrom = 0;
    std::vector<Job> jobs = { play };
    RunJobs(&jobs, 1);
    ASSERT_TRUE(jobs[0].ok);
    const std::map<int32_t, EndState> played = ReadTrace(play.dir + "/frames.trace");
    int32_t compared = 0;
    for (const auto& [tick, r] : recorded) {
        if (tick > lastTick) break;
        auto p = played.find(tick);
        ASSERT_NE(p, played.end()) << "the playback never reached tick " << tick;
        const EndState a = World(r), b = World(p->second);
        if (memcmp(&a, &b, sizeof a) != 0) {
            SCOPED_TRACE("tick " + std::to_string(tick));
            ExpectSameEnd(a, b);
            FAIL() << "the playback left another world at tick " << tick;
        }
        compared++;
    }
    EXPECT_GT(compared, 100);
    EXPECT_GT(played.rbegin()->first, lastTick) << "the playback went on past the recording's end";
}

// ---- played files that are refused -------------------------------------------------

// Plays the mission live for a while, keeps the recording notice the chat
// log shows, then leaves the mission as a player does.
void RefusedPlayFrame()
{
    const int32_t f = ObserveFrame();
    if (f <= 0) return;
    for (const MessageLine& m : ChatLogRaw.lines)
        if (m.time > 0 && strncmp(m.text, "Recording ", 10) == 0 && !g_end.notice[0])
            str_Copy(g_end.notice, sizeof g_end.notice, m.text);
    gamerun_QuitMission(f, 90);
}

// "/p" with a file the game refuses: the mission the menu starts is played
// live (not the one a damaged header names), the chat log on the screen and
// the error log say why, and leaving the mission goes back to the menu as
// after any live mission (a played recording's end would end the game).
TEST_F(ReplayRun, ARefusedPlaybackFileIsSaidAndTheMissionIsPlayedLive)
{
    // A header naming c1m2, a good record, then one past the command table.
    std::string bad = test_ReadFile(BuiltRecording("c1m2_win"));
    ASSERT_GT(bad.size(), 68u + 40u) << "build the recordings first";
    bad.resize(68 + 40);
    bad += test_Hex("00 10 00 00  0a 00 00 00  00 00 00 00  00 00 00 00  00 00 00 00"); // id 4096
    struct Case
    {
        const char* name;
        std::string bytes; // "" for no file
        const char* why;
    } cases[] = {
        { "damaged.rcf", bad, "is damaged at record 2" },
        { "short.rcf", bad.substr(0, 50), "is shorter than a recording header" },
        { "missing.rcf", "", "cannot be opened" },
        { "/etc/hostname", "", "cannot be opened" },
    };
    std::vector<Job> jobs;
    for (const Case& c : cases) {
        Job j = {};
        j.dir = std::string("refused_") + (c.name[0] == '/' ? "outside" : c.name);
        std::vector<std::string> extra;
        if (!c.bytes.empty()) {
            ASSERT_TRUE(test_WriteFile(c.name, c.bytes));
            extra.push_back(c.name);
        }
        ASSERT_TRUE(MakeRunFolder(j.dir, extra));
        j.args = { "kvq", "/w", "/l", "/p", c.name };
        j.mission = "c1m1.bms";
        j.number = 1;
        j.frame = RefusedPlayFrame;
        jobs.push_back(j);
    }
    RunJobs(&jobs, Together());
    for (size_t i = 0; i < jobs.size(); i++) {
        const Case& c = cases[i];
        const EndState& e = jobs[i].end;
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(jobs[i].ok);
        EXPECT_STREQ(e.mission, "c1m1.bms") << "the menu's mission, played live";
        EXPECT_GT(e.gameFrames, 90);
        EXPECT_GT(e.menuFrames, 0) << "leaving the mission went back to the menu";
        EXPECT_NE(e.endCode, 2) << "ended as a played recording would";
        EXPECT_EQ(std::string(e.notice).rfind(std::string("Recording ") + c.name + " " + c.why, 0), 0u)
            << "on screen: \"" << e.notice << "\"";
        const std::string log = test_ReadFile(jobs[i].dir + "/_errlog.txt");
        EXPECT_NE(log.find(std::string("Playback: ") + c.name + " " + c.why), std::string::npos) << log;
    }
}

// Not a test of the game, so never run with the tests: makes the recordings
// (see the top). Each mission is played by the autopilot with "/r"; the
// game's kvqrc000.rcf is copied to $KVQ_MAKE_RECORDINGS/<name>.rcf.
TEST_F(ReplayRun, DISABLED_MakeRecordings)
{
    const char* outDir = getenv("KVQ_MAKE_RECORDINGS");
    ASSERT_TRUE(outDir && outDir[0]) << "KVQ_MAKE_RECORDINGS names no folder";
    std::vector<Job> jobs;
    const char* only = getenv("KVQ_MAKE_ONLY");
    for (const Plan& p : kPlans) {
        if (only && only[0] && !strstr(only, p.name)) continue;
        Job j = {};
        j.dir = std::string("make_") + p.name;
        ASSERT_TRUE(MakeRunFolder(j.dir, {}));
        j.args = { "kvq", "/w", "/l", "/r" };
        j.mission = p.mission;
        j.number = p.number;
        j.plan = &p;
        jobs.push_back(j);
    }
    RunJobs(&jobs, Together());
    for (const Job& j : jobs) {
        SCOPED_TRACE(j.plan->name);
        ASSERT_TRUE(j.ok);
        const EndState& e = j.end;
        printf("%s: frames %d over at %d outcome %d player hp %d enemies kills %d shots %d\n", j.plan->name,
            e.gameFrames, e.overFrame, e.outcome, e.playerHp, e.enemyKills, e.shotsFired);
        EXPECT_EQ(e.outcome, j.plan->outcome);
        const fs::path rec = fs::path(j.dir) / "kvqrc000.rcf";
        ASSERT_TRUE(fs::exists(rec)) << "no recording was written";
        std::error_code ec;
        fs::copy_file(rec, fs::path(outDir) / (std::string(j.plan->name) + ".rcf"),
            fs::copy_options::overwrite_existing, ec);
        EXPECT_FALSE(ec) << ec.message();
    }
}

// ---- a saved game plays on as the game it was saved from ----------------------
// "Range Day"'s recording is played until its patrol is down and one of the
// two targets is hit; the update that happens on is noted. A copy of the
// recording cut there is played again (run A): once its last command has
// gone and the world has settled, F5 saves as the window system delivers
// it, the test's own keys and mouse play on (walk, step aside, three shots
// at the range; the view is not turned: a played recording keeps the mouse's
// motion for itself) and the world is noted a fixed
// number of updates later. Run B is a fresh game in the folder the save was
// left in: Single Player, Load Game, the slot and Accept load the save, the
// same keys play on from it, and its world at the same update must be run
// A's, field by field (positions, hit points, ammunition, events, facts,
// script values and the random generators).

constexpr int32_t kPlayOn = 300; // updates played after the save
constexpr int32_t kSaveRunCap = 62 * 120;
constexpr int32_t kSettle = 400; // frames from the recording's end to the save

// Both patrolmen (401, 402) down, one target (501, 505) hit and the other
// still standing.
bool PatrolDownTargetHit()
{
    int32_t patrolDown = 0, hit = 0, standing = 0;
    for (int32_t i = 0; OItems && i < OItemCount; i++) {
        const Dcb& o = OItems[i];
        if (!o.type_index) continue;
        if ((o.mission_id == 401 || o.mission_id == 402) && (o.flags & DCB_NOT_ALIVE)) patrolDown++;
        if (o.mission_id == 501 || o.mission_id == 505) {
            if ((o.flags & DCB_NOT_ALIVE) || (o.def && o.hit_points < o.def->hp))
                hit++;
            else
                standing++;
        }
    }
    return patrolDown == 2 && hit >= 1 && standing >= 1;
}

void FindFrame()
{
    const int32_t f = ObserveFrame();
    if (f > 0 && !g_end.marked && PatrolDownTargetHit()) g_end.marked = GameLoopValues.updateCounter;
}

int32_t SaveBase()
{
    return loadwalk_SaveBase("0c1m11.bmx");
}

// The play after the save: step r goes in with update base + r, sent once.
int32_t g_lastStep;
void PlayOn(int32_t base)
{
    const int32_t now = GameLoopValues.updateCounter - base + 1; // the update the next events reach
    for (int32_t r = g_lastStep + 1; r <= now && r <= kPlayOn; r++) {
        g_lastStep = r;
        switch (r) {
        case 20:
            gamerun_Key(PLAT_SC_A + ('W' - 'A'), 1);
            break;
        case 60:
            gamerun_Key(PLAT_SC_A + ('D' - 'A'), 1);
            break;
        case 80:
            gamerun_Key(PLAT_SC_A + ('W' - 'A'), 0);
            break;
        case 90:
            gamerun_Key(PLAT_SC_A + ('D' - 'A'), 0);
            break;
        case 100:
        case 140:
        case 180:
            gamerun_MouseButton(PLAT_BUTTON_LEFT, 1);
            break;
        case 103:
        case 143:
        case 183:
            gamerun_MouseButton(PLAT_BUTTON_LEFT, 0);
            break;
        default:
            break;
        }
    }
}

// The world kPlayOn updates after the save, then the mission is left.
int32_t g_quitAt;
void PlayOnAndLeave(int32_t f, int32_t base)
{
    if (base < 0) return;
    if (g_quitAt == 0 && GameLoopValues.updateCounter - base >= kPlayOn) {
        Snapshot();
        g_end.saveBase = base;
        g_quitAt = f;
    }
    if (g_quitAt == 0) PlayOn(base);
    gamerun_QuitMission(f, g_quitAt);
}

void SaveFrame()
{
    EndState& e = g_end;
    if (StateStack.current != &GameLoopState) {
        if (e.gameFrames > 0 && StateStack.current == &MainMenuState && ++e.menuFrames >= 3) frontend_RequestQuit();
        return;
    }
    const int32_t f = ++e.gameFrames;
    if (f >= kSaveRunCap) gamerun_QuitMission(f, kSaveRunCap);
    static int32_t ended, pressed, base = -1;
    if (!ended && rec_PlaybackEnded()) ended = f;
    // The save waits till the last rounds have landed, the player has come
    // to a stop and the fallen have settled.
    if (!pressed && ended && f >= ended + kSettle) {
        e.marked = GameLoopValues.updateCounter;
        gamerun_Key(PLAT_SC_F1 + 4, 1);
        pressed = f;
        return;
    }
    if (pressed && f == pressed + 1) gamerun_Key(PLAT_SC_F1 + 4, 0);
    if (pressed && base < 0 && (base = SaveBase()) >= 0 && LocalPlayer.body) {
        e.savedX = LocalPlayer.body->place.x;
        e.savedY = LocalPlayer.body->place.y;
        int32_t reserve = 0;
        if (WeaponSlot* s = player_CurrentSlot()) wpn_GetRounds(s, LocalPlayer.body, &reserve, &e.savedClip);
    }
    PlayOnAndLeave(f, base);
}

// The game starts its mission by itself: that one is left at once, and the
// menus load the save into the next.
void LoadFrame()
{
    EndState& e = g_end;
    static LoadWalk walk;
    const bool loaded = loadwalk_Frame(&walk, kSaveRunCap);
    e.menuFrames = walk.menuFrames;
    if (!loaded) return;
    const int32_t f = ++e.gameFrames;
    if (f >= kSaveRunCap) gamerun_QuitMission(f, kSaveRunCap);
    static int32_t base = -1;
    if (base < 0) base = SaveBase();
    PlayOnAndLeave(f, base);
}

TEST_F(ReplayRun, ASavedGameLoadedInAFreshGamePlaysOnAsTheGameItWasSavedFrom)
{
    const std::string full = test_ReadFile(BuiltRecording("c1m1_win"));
    ASSERT_GT(full.size(), (size_t)REC_HEADER_BYTES) << "the recording is not built";
    ASSERT_TRUE(test_WriteFile("c1m1_win.rcf", full));
    // Where the patrol is down and a target hit.
    // Each run one after the other (each needs the one before), in its own
    // folder with the files named.
    auto run = [](const char* dir, const std::vector<std::string>& files, std::vector<std::string> args,
                   void (*frame)()) {
        std::vector<Job> one(1);
        one[0].dir = dir;
        one[0].args = std::move(args);
        one[0].mission = "c1m1.bms";
        one[0].number = 1;
        one[0].frame = frame;
        if (MakeRunFolder(one[0].dir, files)) RunJobs(&one, 1);
        return one[0];
    };
    const Job find = run("save_find", { "c1m1_win.rcf" }, { "kvq", "/w", "/p", "c1m1_win.rcf" }, FindFrame);
    ASSERT_TRUE(find.ok);
    const int32_t cut = find.end.marked;
    ASSERT_GT(cut, 0) << "the recording never had the patrol down and one target hit";

    // The recording up to that update.
    std::string part = full.substr(0, REC_HEADER_BYTES);
    for (size_t at = REC_HEADER_BYTES; at + REC_RECORD_BYTES <= full.size(); at += REC_RECORD_BYTES) {
        PlayerCommand c;
        ASSERT_EQ(rec_ParseRecord(full.data() + at, REC_RECORD_BYTES, &c), 0);
        if ((int32_t)c.tick > cut) break;
        part.append(full, at, REC_RECORD_BYTES);
    }
    ASSERT_TRUE(test_WriteFile("c1m1_cut.rcf", part));

    const Job saved = run("save_a", { "c1m1_cut.rcf" }, { "kvq", "/w", "/p", "c1m1_cut.rcf" }, SaveFrame);
    ASSERT_TRUE(saved.ok);
    const EndState& a = saved.end;
    ASSERT_TRUE(fs::exists("save_a/0c1m11.bmx")) << "F5 saved nothing";
    ASSERT_GT(a.saveBase, 0) << "run A did not play on from its save";

    const Job loaded = run("save_b", { "save_a/0c1m11.bmx" }, { "kvq", "/w", "/l" }, LoadFrame);
    ASSERT_TRUE(loaded.ok);
    const EndState& b = loaded.end;
    ASSERT_EQ(b.saveBase, a.saveBase) << "run B did not play on from the loaded save";
    // The play after the save walked and fired.
    EXPECT_GT(std::hypot((double)a.playerX - a.savedX, (double)a.playerY - a.savedY), 1.0 * U);
    EXPECT_LT(a.clip, a.savedClip);
    ExpectSameWorld(a, b);
}

} // namespace
