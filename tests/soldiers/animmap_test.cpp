// Animation maps: id names, ".adm" maps with their alternatives, the
// fallback clip, controllers, switching, blending, queued ids, root motion
// and node matrices.
#include "soldiers/animmap.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "badfixture.h"
#include "core/bytebuf.h"
#include "core/errlog.h"
#include "core/lineread.h"
#include "core/mem.h"
#include "core/str.h"
#include "render/models/gpmfile.h"
#include "support/files_env.h"
#include "support/testfs.h"
#include "world/dcb.h"
#include "world/itemdef.h"

namespace {

// Matching ignores case and takes whole names only: "anim_wpn" and "anim_death" merely begin other
// names and give -1. The number in a name is not parsed as the id: "anim_idle_2_look" is 16, and
// "anim_idle_13" is unknown.
TEST(AnimNames, IdsFromNames)
{
    struct Case
    {
        const char* name;
        int32_t id;
    } cases[] = {
        { "anim_reset", 0 },
        { "ANIM_IDLE", 1 },
        { "anim_idle_12", 12 },
        { "anim_idle_2_look", 16 },
        { "anim_emote_9", 29 },
        { "anim_climb_left", 35 },
        { "anim_run_forward", 36 },
        { "anim_run_forwardleft", 43 },
        { "anim_walk_back", 48 },
        { "anim_walk_prone_forwardleft", 67 },
        { "anim_out_of_ground", 68 },
        { "anim_jump_start", 114 },
        { "anim_stop", 119 },
        { "anim_death_bullet_hip_forward", 178 },
        { "anim_death_bullet_head_back", 188 },
        { "anim_death_bullet_leftfoot_left", 237 },
        { "anim_death_grenade_left", 241 },
        { "anim_crawl_die", 245 },
        { "anim_wpn_fire", 3 },
        { "anim_wpn_switchrank", 9 },
        { "anim_idle_13", -1 },
        { "anim_wpn", -1 },
        { "anim_death", -1 },
        { "", -1 },
        { "idle", -1 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(anim_IdFromName(c.name), c.id) << c.name;
    EXPECT_EQ(anim_IdFromName(nullptr), -1);
    int named = 0;
    // Not each id has a name, so code that prints one must expect null, as for id 150 below.
    for (int id = 0; id < ANIM_IDS; id++)
        named += anim_NameFromId(id, 0) != nullptr;
    EXPECT_EQ(named, 188);
    EXPECT_EQ(anim_NameFromId(150, 0), nullptr);
    EXPECT_STREQ(anim_NameFromId(5, 1), "anim_wpn_reload");
}

// Several rows can share an id, and the lookup takes the first. An id without a row gives a
// "?unlisted?" row instead of null, so the name can be read without a check. Id 114 has an "anim_"
// name but still no script row.
TEST(AnimNames, ScriptRows)
{
    EXPECT_EQ(anim_ScriptEntryById(245), &ScriptAnimNames[53]) << "the first crawl_die row";
    EXPECT_STREQ(anim_ScriptEntryById(13)->name, "?unlisted?");
    EXPECT_STREQ(anim_ScriptEntryById(114)->name, "?unlisted?");
    EXPECT_STREQ(anim_ScriptEntryById(48)->name, "walk_back");
    // Every row but the last names its id without the prefix.
    for (int i = 0; i < ANIM_SCRIPT_ROWS - 1; i++)
        EXPECT_EQ(
            anim_IdFromName((std::string("anim_") + ScriptAnimNames[i].name).c_str()), ScriptAnimNames[i].id)
            << ScriptAnimNames[i].name;
    EXPECT_EQ(ScriptAnimNames[ANIM_SCRIPT_ROWS - 1].id, 0);
}

// Each test writes its clips and maps into its own folder, then calls anim_Init, then loads maps
// and makes controllers. The fallback clip has to exist before anim_Init, since that call loads
// it.
class AnimMapTest : public ::testing::Test
{
protected:
    // A failsafe.bad left by an earlier test would supply a fallback where a test expects none, so
    // it goes first. The old log is deleted so that text found in it comes from this test.
    void SetUp() override
    {
        filestest_Setup();
        dir = filestest_Dir("anim");
        std::remove("failsafe.bad");
        ErrLogEnabled = 1;
        std::remove("_errlog.txt");
    }
    void TearDown() override
    {
        // Tests that shut down themselves are fine here, because a second shutdown does nothing.
        anim_Shutdown();
        std::remove("failsafe.bad");
        ErrLogEnabled = 0;
    }
    // A failed ASSERT leaves only this helper, not the test that called it, so the test runs on
    // and reports its own failures after this one.
    void Clip(const std::string& name, const ClipSpec& s = ClipSpec {})
    {
        ASSERT_TRUE(badfix_Write(dir + "/" + name, s));
    }
    void Adm(const std::string& model, const std::string& text)
    {
        ASSERT_TRUE(test_WriteFile(dir + "/" + model + ".adm", text));
    }
    std::string P(const char* name) { return dir + "/" + name; }
    // Loads the map of a model and gives a body its controller.
    AnimController* Body(const char* model, AnimBody* body, int* result = nullptr)
    {
        AnimController* c = nullptr;
        int r = anim_LoadMap(P(model).c_str(), 0, &c);
        if (result) *result = r;
        anim_CreateController(body);
        return body->controller;
    }
    std::string dir;
};

// A clip that wraps every four ticks (62 frames a second, 4 frames).
static ClipSpec Quick(uint32_t flags = BAD_LOOP)
{
    ClipSpec s;
    s.fps = 62;
    s.frames = 4;
    s.flags = flags;
    s.lengths = { 4 };
    return s;
}

// A map that lists only "anim_reset" leaves no slot null: the other ids take the reset clip, so
// code may index entries by any id below ANIM_IDS.
TEST_F(AnimMapTest, ResetAloneServesEveryId)
{
    Clip("r.bad");
    Adm("man", "anim_reset " + P("r.bad") + "\r\n");
    anim_Init();
    AnimBody body = {};
    int result = -1;
    // The model's extension is replaced to find the map: "man.3di" reads man.adm, as the last
    // check shows. Other tests pass plain "man" and reach the same file.
    AnimController* c = Body("man.3di", &body, &result);
    EXPECT_EQ(result, 1) << "a complete read";
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->owner, &body);
    EXPECT_EQ(c->id, 0);
    BonesFile* reset = c->entries[0]->clip;
    ASSERT_NE(reset, nullptr);
    EXPECT_EQ(c->channel.clip, reset);
    EXPECT_EQ(c->channel.skeleton, reset);
    for (int id = 1; id < ANIM_IDS; id++)
        ASSERT_EQ(c->entries[id]->clip, reset) << id;
    EXPECT_STREQ(anim_MapOf(c)->name, (dir + "/man.adm").c_str());
}

// Alternatives of one id form a ring that is walked from the last one listed to the first, then
// round again. Each wrap of the playing clip moves on one place.
TEST_F(AnimMapTest, AlternativesPlayInReverseAndBlendAtEachWrap)
{
    Clip("r.bad");
    for (const char* n : { "a.bad", "b.bad", "c.bad" })
        Clip(n, Quick());
    // The clip names test the parser: "a" gains the ".bad" extension and "b.3di" has its extension
    // replaced. A word starting with a slash ends the line, so the r.bad after it is no
    // alternative. The line with an unknown id is skipped.
    Adm("man",
        "anim_reset " + P("r.bad") + "\r\n// a comment line\r\nanim_idle " + P("a") + " " + P("b.3di") + " "
            + P("c.bad") + " /comment " + P("r.bad") + "\r\nanim_nonsense " + P("a.bad") + "\r\n");
    anim_Init();
    AnimBody body = {};
    body.flags = ANIM_BODY_PLAYER;
    AnimController* c = Body("man.3di", &body);
    ASSERT_NE(c, nullptr);
    // The body only states the wanted id. The first update sees that it differs from the
    // controller's id and switches, which is the first change recorded below.
    body.actionId = ANIM_IDLE;
    std::vector<std::string> order;
    std::vector<float> steps;
    AnimEntry* last = c->entry;
    for (int tick = 0; tick < 80; tick++) {
        RootMotionSample s;
        anim_UpdatePerson(&s, c, &body);
        if (c->entry != last) {
            last = c->entry;
            std::string n = last->name;
            // The last five characters are the bare file name, as in "c.bad", without the folder.
            order.push_back(n.substr(n.size() - 5));
            steps.push_back(c->channel.step);
        }
    }
    ASSERT_GE(order.size(), 5u);
    std::vector<std::string> want = { "c.bad", "b.bad", "a.bad", "c.bad", "b.bad" };
    EXPECT_EQ(std::vector<std::string>(order.begin(), order.begin() + 5), want);
    // The step is the share of the blend done each tick. Only this first change is an id switch,
    // where the player flag counts.
    EXPECT_FLOAT_EQ(steps[0], 1.0f / 9) << "a player body blends over 9 ticks";
    // Moves between alternatives blend over 8 ticks, even on a player body.
    for (size_t i = 1; i < steps.size(); i++)
        EXPECT_FLOAT_EQ(steps[i], 1.0f / 8) << "wrap " << i;
}

// With a single alternative a wrap returns to the same entry, and blending a clip with itself is
// skipped.
TEST_F(AnimMapTest, OneAlternativeLoopsWithoutBlend)
{
    Clip("r.bad");
    Clip("solo.bad", Quick());
    Adm("man", "anim_reset " + P("r.bad") + "\r\nanim_idle " + P("solo.bad") + "\r\n");
    anim_Init();
    AnimBody body = {};
    AnimController* c = Body("man", &body);
    // Called directly, anim_SetAnimation switches at once. The blends in the other tests come from
    // anim_UpdatePerson.
    anim_SetAnimation(c, ANIM_IDLE);
    EXPECT_EQ(c->channel.blendClip, nullptr) << "an immediate switch";
    for (int tick = 0; tick < 20; tick++) {
        anim_Advance(c);
        EXPECT_EQ(c->channel.blendClip, nullptr) << tick;
    }
    // Each tick adds 1/4, so 20 ticks make five whole loops and time is back at 0.
    EXPECT_FLOAT_EQ(c->channel.time, 0.0f) << "20 ticks of a 4-tick loop";
}

TEST_F(AnimMapTest, SwitchBlendTicks)
{
    Clip("r.bad");
    Adm("man", "anim_reset " + P("r.bad") + "\r\n");
    anim_Init();
    AnimBody body = {};
    AnimController* c = Body("man", &body);
    // Without the player flag the length depends on the id, 13 or 9 ticks. Pairs such as 44 and
    // 45, or 110 and 111, sit on either side of a change, so an off-by-one in an id range shows up
    // here. Both player rows give 9.
    struct Case
    {
        int32_t id;
        uint32_t flags;
        int32_t ticks;
    } cases[] = { { ANIM_IDLE, 0, 13 }, { ANIM_IDLE, ANIM_BODY_PLAYER, 9 }, { 17, 0, 9 }, { 44, 0, 13 },
        { 45, 0, 9 }, { 48, 0, 13 }, { 110, 0, 13 }, { 111, 0, 9 }, { 17, ANIM_BODY_PLAYER, 9 } };
    for (const Case& k : cases) {
        EXPECT_EQ(anim_SwitchTicks(k.id, k.flags), k.ticks) << k.id;
        body.flags = k.flags;
        body.actionId = k.id;
        c->id = -2; // anything else, so the update switches
        anim_UpdatePerson(nullptr, c, &body);
        EXPECT_EQ(c->id, k.id);
        // The update switches first and then advances, so a 13-tick blend has 12 ticks left after
        // it.
        EXPECT_EQ(c->channel.blendTicks, k.ticks - 1) << "one tick already advanced, id " << k.id;
    }
    // The same id again does not restart it.
    int32_t ticks = c->channel.blendTicks;
    // The last case left 8 of 9 ticks. A restart would give 8 again, while carrying on gives 7.
    anim_UpdatePerson(nullptr, c, &body);
    EXPECT_EQ(c->channel.blendTicks, ticks - 1);
}

// Clips are shared by name through the registry, ignoring case: "R.bad" finds the r.bad already
// loaded. One clip can therefore serve several entries and maps, and must not be freed along with
// any single one of them.
TEST_F(AnimMapTest, AClipNamedTwiceIsLoadedOnce)
{
    Clip("r.bad");
    Clip("x.bad");
    Adm("man", "anim_reset " + P("r.bad") + "\r\nanim_idle " + P("R.bad") + " " + P("x.bad") + "\r\n");
    Adm("dog", "anim_reset " + P("x.bad") + "\r\n");
    anim_Init();
    AnimBody man = {}, dog = {};
    AnimController* a = Body("man", &man);
    AnimController* b = Body("dog", &dog);
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b);
    BonesFile* x = a->entries[ANIM_IDLE]->clip; // x.bad, listed last, plays first
    EXPECT_EQ(a->entries[ANIM_IDLE]->next->clip, a->entries[0]->clip) << "r.bad shared with the reset entry";
    EXPECT_EQ(b->entries[0]->clip, x) << "and across maps";
}

// A missing map is reported as 0, yet a controller still comes back with each id on the fallback
// clip. Callers must not read 0 as "no controller".
TEST_F(AnimMapTest, MissingMapPlaysTheFallbackForEveryId)
{
    Clip("../../failsafe.bad"); // the working folder
    anim_Init();
    ASSERT_NE(AnimRegistry->fallback, nullptr);
    AnimBody body = {};
    int result = -1;
    AnimController* c = Body("ghost", &body, &result);
    EXPECT_EQ(result, 0);
    ASSERT_NE(c, nullptr);
    for (int id = 0; id < ANIM_IDS; id++) {
        ASSERT_STREQ(c->entries[id]->name, "failsafe.bad") << id;
        ASSERT_EQ(c->entries[id]->clip, AnimRegistry->fallback);
    }
}

TEST_F(AnimMapTest, DamagedOrMissingClipsUseTheFallback)
{
    Clip("../../failsafe.bad");
    Clip("r.bad");
    std::string broken = badfix_Bytes(ClipSpec {});
    // The two bytes become F0 FF, which read low byte first is 0xFFF0, or 65520, far beyond the
    // size of this small clip.
    broken[0x18] = (char)0xF0; // the bone table runs past the end
    broken[0x19] = (char)0xFF;
    ASSERT_TRUE(test_WriteFile(P("broken.bad"), broken));
    Adm("man",
        "anim_reset " + P("r.bad") + "\r\nanim_idle " + P("broken.bad") + "\r\nanim_attack " + P("none.bad")
            + "\r\n");
    anim_Init();
    AnimBody body = {};
    AnimController* c = Body("man", &body);
    // The entry takes the fallback's name as well as its clip, so the name no longer tells which
    // file was asked for. The log does, with different words for a damaged file and a missing one.
    EXPECT_STREQ(c->entries[ANIM_IDLE]->name, "failsafe.bad");
    EXPECT_EQ(c->entries[ANIM_IDLE]->clip, AnimRegistry->fallback);
    // Id 17 is "anim_attack", whose clip file was never written.
    EXPECT_EQ(c->entries[17]->clip, AnimRegistry->fallback);
    std::string log = test_ReadFile("_errlog.txt");
    EXPECT_NE(log.find("broken.bad is damaged"), std::string::npos) << log;
    EXPECT_NE(log.find("Couldn't find " + P("none.bad")), std::string::npos) << log;
}

// Three ways to end with no controller: no map file, a map with no valid line, and a map without
// "anim_reset". The last fails although its idle clip loads, because a controller starts on the
// reset clip.
TEST_F(AnimMapTest, WithoutFallbackAMissingMapGivesNoController)
{
    anim_Init();
    EXPECT_EQ(AnimRegistry->fallback, nullptr);
    EXPECT_NE(test_ReadFile("_errlog.txt").find("Couldn't find failsafe.bad"), std::string::npos);
    AnimBody body = {};
    EXPECT_EQ(Body("ghost", &body), nullptr);
    Adm("empty", "// nothing valid\r\nanim_nope x\r\n");
    EXPECT_EQ(Body("empty", &body), nullptr);
    Clip("i.bad");
    Adm("noreset", "anim_idle " + P("i.bad") + "\r\n");
    EXPECT_EQ(Body("noreset", &body), nullptr) << "no reset clip to start on";
}

// A queued id passes through two steps: the ended clip moves it into actionId, and the update
// after that makes the switch. Code that reads the controller's id in between still sees the old
// one.
TEST_F(AnimMapTest, QueuedIdTakesOverAfterTheClipEnds)
{
    Clip("r.bad");
    Clip("once.bad", Quick(0));
    Clip("i.bad");
    Adm("man",
        "anim_reset " + P("r.bad") + "\r\nanim_attack " + P("once.bad") + "\r\nanim_idle " + P("i.bad")
            + "\r\n");
    anim_Init();
    AnimBody body = {};
    body.flags = ANIM_BODY_PLAYER;
    AnimController* c = Body("man", &body);
    // Id 17 is "anim_attack", here the clip that plays once.
    body.actionId = 17;
    body.queuedId = ANIM_IDLE;
    for (int tick = 1; tick <= 4; tick++)
        anim_UpdatePerson(nullptr, c, &body);
    // Four ticks of a four-frame clip at a frame a tick: it ended on the last.
    ASSERT_NE(c->channel.blendClip, nullptr);
    // The switch to id 17 blends over 9 ticks, so after four the new clip still runs in the
    // channel's blend half. Its end is therefore seen in blendFlags and blendTime, not in flags
    // and time.
    EXPECT_TRUE(c->channel.blendFlags & BONE_ENDED);
    EXPECT_TRUE(c->channel.blendFlags & BONE_STOPPED);
    EXPECT_FLOAT_EQ(c->channel.blendTime, 0.99999f);
    EXPECT_EQ(body.actionId, 17);
    anim_UpdatePerson(nullptr, c, &body);
    // The fifth update finds the ended flag, moves the queued id into actionId and empties the
    // queue.
    EXPECT_EQ(body.actionId, ANIM_IDLE);
    EXPECT_EQ(body.queuedId, 0);
    EXPECT_EQ(c->id, 17) << "the switch itself comes with the next update";
    anim_UpdatePerson(nullptr, c, &body);
    EXPECT_EQ(c->id, ANIM_IDLE);
}

TEST_F(AnimMapTest, ANonLoopingClipStopsAtItsLastFrame)
{
    Clip("r.bad");
    Clip("fire.bad", Quick(0));
    Adm("gun", "anim_reset " + P("r.bad") + "\r\nanim_wpn_fire " + P("fire.bad") + "\r\n");
    anim_Init();
    // The map is loaded without the Body helper to get hold of the map's own controller before any
    // body claims it.
    AnimController* c = nullptr;
    anim_LoadMap(P("gun").c_str(), 0, &c);
    AnimBody view = {};
    anim_CreateController(&view);
    ASSERT_EQ(view.controller, c) << "the template controller is claimed";
    anim_SetAnimation(c, 3);
    EXPECT_EQ(c->id, 3);
    // Ten ticks run well past the clip's four. Time is held just below 1 and does not wrap.
    for (int tick = 0; tick < 10; tick++)
        anim_Advance(c);
    EXPECT_FLOAT_EQ(c->channel.time, 0.99999f);
    EXPECT_TRUE(c->channel.flags & BONE_STOPPED);
    // The ended flag marks the moment the end is reached and is gone again by now, while the
    // stopped flag stays. Code that waits for the end must look on each update.
    EXPECT_FALSE(c->channel.flags & BONE_ENDED);
    // Id 0 is the reset entry, which cannot be asked for through this call.
    anim_SetAnimation(c, 0);
    EXPECT_EQ(c->id, 3) << "id 0 is ignored";
}

// The vertical sample has two sources: the change of the root height since the last update, or the
// sampled y when no earlier height is held. A stored height of 0 counts as none.
TEST_F(AnimMapTest, RootMotionSamples)
{
    // Two frames at 62 frames a second move time by 0.5 a tick, so updates land in turn on key 1
    // and key 0 with no interpolation. The third key closes the clip.
    ClipSpec s;
    s.fps = 62;
    s.frames = 2;
    s.lengths = { 2 };
    s.rootStep = 1;
    s.rootKeys = { { 0, 0, 0, 0, 0, 0x20 }, { 1, 0.5f, 2, 1, 0.25f, 0x40 }, { 0, 0, 0, 0.5f, 0, 0x80 } };
    Clip("walk.bad", s);
    Adm("man", "anim_reset " + P("walk.bad") + "\r\n");
    anim_Init();
    AnimBody body = {};
    AnimController* c = Body("man", &body);
    RootMotionSample out;
    anim_UpdatePerson(&out, c, &body); // time 0.5: key 1
    EXPECT_EQ(out.x, 65536); // z x 32768
    EXPECT_EQ(out.y, 32768); // x x 32768
    EXPECT_EQ(out.vertical, 16384) << "no height reference yet: the sampled y";
    EXPECT_EQ(out.rootHeight, 65536);
    // 8192 is 0.25 x 32768, and 16384 is the sampled y, 0.5 x 32768.
    EXPECT_EQ(out.topHeight, 8192 + 16384);
    // The flags of the key just reached are left in a global, so they must be read before the next
    // controller is updated.
    EXPECT_EQ(AnimKeyFlags, 0x40u);
    anim_UpdatePerson(&out, c, &body); // wraps to time 0: key 0
    EXPECT_EQ(out.rootHeight, 0);
    // The height fell from 65536 to 0, so the change is 0 - 65536.
    EXPECT_EQ(out.vertical, -65536) << "the change of the root height";
    EXPECT_EQ(AnimKeyFlags, 0x20u);
    anim_UpdatePerson(&out, c, &body);
    EXPECT_EQ(out.vertical, 16384) << "after a height of 0 there is no reference";
    // The third update left a height of 65536, which would be the reference here if climbing did
    // not drop it.
    body.actionId = ANIM_CLIMB_IDLE; // climbing resets the reference
    anim_UpdatePerson(&out, c, &body);
    // The switch to id 30 blends (1/9 after one tick) from the main clip at
    // time 0 (y 0) to its next alternative at 0.5 (y 0.5): the sampled y,
    // 0.5 / 9 x 32768, not the change from the last height (65536).
    EXPECT_EQ(out.vertical, 1820);
}

// Checks how a bone's pose becomes a node matrix: turned into render axes, then combined with the
// node's pivot and its parent. Pivots and parents come from the node table, and the clip's
// firstNode says which node the bone drives.
TEST_F(AnimMapTest, NodeMatricesFollowTheBones)
{
    ClipSpec s;
    s.flags = BAD_LOOP | BAD_TRANSLATIONS;
    s.keys = { badfix_AboutZ(90), badfix_AboutZ(90) };
    // The clip's first bone drives node 5, so the nodes before it show what happens without a
    // bone.
    s.firstNode = 5;
    for (int f = 0; f <= 30; f++)
        s.translations.insert(s.translations.end(), { 1, 2, 3 });
    Clip("arm.bad", s);
    Adm("man", "anim_reset " + P("arm.bad") + "\r\n");
    anim_Init();
    AnimBody body = {};
    AnimController* c = Body("man", &body);
    Matrix4 pose[64];
    bone_ComposePose(&c->channel, pose);

    // The nodes start as identity and are changed in place, so whatever a bone does not drive
    // keeps its stored rotation. The 2 put into node 3 makes that visible.
    Matrix4 nodes[7];
    for (Matrix4& m : nodes)
        math_Matrix4Identity(&m);
    nodes[3].m[0][0] = 2; // no bone drives node 3
    // Zeroed entries name node 0 as parent, so the other nodes all hang on node 0.
    AnimNode table[7] = {};
    table[0].pivot[0] = 1;
    table[0].pivot[1] = 2;
    table[0].pivot[2] = 3;
    table[1].pivot[1] = 1;
    ASSERT_EQ(anim_PoseNodes(c, nodes, table, 7), 1);
    // Node 5: the bone's matrix turned into render axes.
    for (int r = 0; r < 3; r++)
        for (int col = 0; col < 3; col++) {
            // The render matrix is the bone's transposed, with the x axis mirrored. An element
            // changes sign when exactly one of its row and column is x; at [0][0] the two flips
            // cancel.
            float v = pose[0].m[col][r];
            EXPECT_FLOAT_EQ(nodes[5].m[r][col], ((r == 0) != (col == 0)) ? -v : v) << r << "," << col;
        }
    EXPECT_FLOAT_EQ(nodes[3].m[0][0], 2) << "kept as stored";
    // Node 0: only its own pivot.
    EXPECT_FLOAT_EQ(nodes[0].m[3][0], -1);
    // The translation is the negated pivot (1, 2, 3), so z gives -3.
    EXPECT_FLOAT_EQ(nodes[0].m[3][2], -3);
    // Node 1 (parent 0): -P1 + P1 through node 0 = node 0's translation.
    EXPECT_FLOAT_EQ(nodes[1].m[3][0], -1);
    // P1 is (0, 1, 0). Node 0 has no rotation, so P1 passes through it unturned and cancels,
    // leaving node 0's y of -2.
    EXPECT_FLOAT_EQ(nodes[1].m[3][1], -2);
    EXPECT_FLOAT_EQ(nodes[1].m[3][2], -3);
    // Node 5 also carries its bone's translation (-x, y, z), plus node 0's.
    EXPECT_FLOAT_EQ(nodes[5].m[3][0], -1 - 1);
    // Node 5 has a zero pivot, so only two parts add up: the bone's y of 2 and node 0's -2.
    EXPECT_FLOAT_EQ(nodes[5].m[3][1], 2 - 2);
    EXPECT_FLOAT_EQ(nodes[5].m[3][2], 3 - 3);
    // A table too small for the bone's node: nothing written for it.
    Matrix4 few[2];
    math_Matrix4Identity(&few[0]);
    math_Matrix4Identity(&few[1]);
    // The call still returns 1: a bone whose node lies outside the table is passed over and is not
    // an error. Without that check it would write beyond the caller's array.
    EXPECT_EQ(anim_PoseNodes(c, few, table, 2), 1);
    EXPECT_FLOAT_EQ(few[1].m[0][0], 1);
}

// Same calculation as with a node table, but the pivots come from the level's segments and the
// parents from its render nodes. Both arrays need segmentCount elements.
TEST_F(AnimMapTest, RenderModelLevelGivesPivotsAndParents)
{
    ClipSpec s;
    s.firstNode = 1;
    Clip("r.bad", s);
    Adm("man", "anim_reset " + P("r.bad") + "\r\n");
    anim_Init();
    AnimBody body = {};
    AnimController* c = Body("man", &body);
    ModelSegment segments[2] = {};
    RenderNode renderNodes[2] = {};
    segments[0].pivot[0] = 4;
    segments[1].pivot[2] = 2;
    renderNodes[1].parent = 0;
    RenderModel level = {};
    level.segmentCount = 2;
    level.segments = segments;
    level.nodes = renderNodes;
    Matrix4 nodes[2];
    math_Matrix4Identity(&nodes[0]);
    math_Matrix4Identity(&nodes[1]);
    EXPECT_EQ(anim_BuildNodeMatrices(c, nodes, &level), 1);
    // Node 0's pivot is (4, 0, 0), and its translation is the negated pivot.
    EXPECT_FLOAT_EQ(nodes[0].m[3][0], -4);
    // Node 1: -P1 + P1 through node 0 (translation -4, 0, 0).
    EXPECT_FLOAT_EQ(nodes[1].m[3][0], -4);
    // Node 1's pivot z of 2 is taken away and added back through the unrotated node 0, and node
    // 0's own z is 0.
    EXPECT_FLOAT_EQ(nodes[1].m[3][2], 0);
    level.segmentCount = 0;
    // A level without segments has nothing to build, and the call says so with 0.
    EXPECT_EQ(anim_BuildNodeMatrices(c, nodes, &level), 0);
}

TEST_F(AnimMapTest, ScrambledMapsReadWithTheirKey)
{
    Clip("r.bad");
    Clip("i.bad");
    // The idle clip is given without an extension, and the entry read back ends in ".bad". Names
    // from a scrambled map are completed like those from a plain one.
    std::string r = P("r.bad"), i = P("i");
    const char* reset[] = { r.c_str() };
    const char* idle[] = { i.c_str() };
    AdmSourceLine lines[] = { { "anim_reset", reset, 1 }, { "anim_idle", idle, 1 } };
    ByteBuffer b;
    bytebuf_Init(&b);
    ASSERT_EQ(anim_WriteAdm(lines, 2, DEFKEY_ANIMMAP, &b), 0);
    // The size is passed along because scrambled bytes may include zeros, which would cut short a
    // string built from the pointer alone.
    ASSERT_TRUE(
        test_WriteFile(P("man.adm"), std::string((const char*)bytebuf_GetData(&b), bytebuf_GetSize(&b))));
    bytebuf_Release(&b);
    anim_Init();
    AnimController* c = nullptr;
    // The key has to be the one the map was written with. The plain text maps of the other tests
    // are read with key 0.
    EXPECT_EQ(anim_LoadMap(P("man.3di").c_str(), DEFKEY_ANIMMAP, &c), 1);
    ASSERT_NE(c, nullptr);
    ASSERT_NE(c->entries[ANIM_IDLE], nullptr);
    EXPECT_STREQ(c->entries[ANIM_IDLE]->name, P("i.bad").c_str());
}

// Unlike the render node tables, this one holds world coordinates in 16.16 fixed point, where 1 <<
// 16 is 1.0. They are turned into render axes as (-y, z, x).
TEST_F(AnimMapTest, FixedNodeTableUsesTheParentsPivotInRenderAxes)
{
    Clip("r.bad");
    Adm("man", "anim_reset " + P("r.bad") + "\r\n");
    anim_Init();
    AnimBody body = {};
    AnimController* c = Body("man", &body);
    Matrix4 nodes[2];
    math_Matrix4Identity(&nodes[0]);
    math_Matrix4Identity(&nodes[1]);
    // World (x, y, z) = (1, 2, 3) is render (-2, 3, 1).
    AnimFixedNode table[2] = { { { 1 << 16, 2 << 16, 3 << 16 }, 0 }, { { 0, 0, 0 }, 0 } };
    anim_BuildFixedNodeMatrices(c, nodes, table, 2);
    // Minus the render pivot (-2, 3, 1) gives (2, -3, -1).
    EXPECT_FLOAT_EQ(nodes[0].m[3][0], 2);
    EXPECT_FLOAT_EQ(nodes[0].m[3][1], -3);
    EXPECT_FLOAT_EQ(nodes[0].m[3][2], -1);
    // Node 1: minus its parent's pivot, then its own (zero) pivot through node 0.
    EXPECT_FLOAT_EQ(nodes[1].m[3][0], 2 + 2);
    EXPECT_FLOAT_EQ(nodes[1].m[3][1], -3 - 3);
}

// Counts the blocks now allocated on the mem heap. Comparing the count before and after shows a
// leak.
static int32_t HeapBlocks()
{
    int32_t count, gaps;
    uint32_t bytes;
    mem_GetStats(&count, &bytes, &gaps);
    return count;
}

TEST_F(AnimMapTest, ShutdownFreesEveryBlockOnce)
{
    Clip("../../failsafe.bad");
    Clip("r.bad");
    Clip("a.bad");
    // Shared clips, fallback entries, alias slots and cloned controllers.
    Adm("man",
        "anim_reset " + P("r.bad") + "\r\nanim_idle " + P("a.bad") + " " + P("r.bad") + " " + P("gone.bad")
            + "\r\nanim_reset " + P("a.bad") + "\r\n");
    Adm("dog", "anim_reset " + P("a.bad") + " " + P("failsafe.bad") + "\r\n");
    // Counted before anim_Init, so the registry itself has to be freed too for the numbers to
    // match.
    int32_t before = HeapBlocks();
    anim_Init();
    AnimBody bodies[4] = {};
    Body("man", &bodies[0]);
    Body("man", &bodies[1]);
    Body("dog", &bodies[2]);
    Body("ghost", &bodies[3]);
    // One clone is given back early, so the shutdown must find it unlinked and not free it a
    // second time.
    anim_DestroyController(&bodies[1]);
    EXPECT_GT(HeapBlocks(), before);
    anim_Shutdown();
    // The other bodies still point at freed controllers here. The test does not touch them again,
    // and code that keeps bodies past a shutdown must not either.
    EXPECT_EQ(HeapBlocks(), before);
    EXPECT_EQ(AnimRegistry, nullptr);
    anim_Shutdown(); // a second time does nothing
}

TEST_F(AnimMapTest, ControllersComeAndGo)
{
    Clip("r.bad");
    Adm("man", "anim_reset " + P("r.bad") + "\r\n");
    AnimBody early = {};
    EXPECT_EQ(anim_LoadMap(P("man").c_str(), 0, nullptr), 0) << "nothing before anim_Init";
    // Without a registry the body's controller simply stays null, so callers have to check it.
    anim_CreateController(&early);
    EXPECT_EQ(early.controller, nullptr);
    anim_Init();
    AnimBody a = {}, b = {};
    AnimController* ca = Body("man", &a);
    AnimController* cb = nullptr;
    EXPECT_EQ(anim_LoadMap(P("man.3di").c_str(), 0, &cb), 1) << "the map is known by now";
    // Loading a known map reads nothing new and hands back its controller, here the one the first
    // body already holds. Getting a pointer from anim_LoadMap is therefore not the same as owning
    // it.
    EXPECT_EQ(cb, ca);
    anim_CreateController(&b);
    ASSERT_NE(b.controller, nullptr);
    EXPECT_NE(b.controller, ca) << "a claimed controller is cloned";
    EXPECT_EQ(anim_MapOf(b.controller), anim_MapOf(ca));
    anim_DestroyController(&a);
    anim_DestroyController(&b);
    AnimBody c = {};
    anim_CreateController(&c); // the registry's current one is gone
    // The out pointer may be null when the map only has to be made current for the next creation.
    anim_LoadMap(P("man").c_str(), 0, nullptr);
    anim_CreateController(&c);
    ASSERT_NE(c.controller, nullptr);
    c.controller->channel.time = 0.5f;
    // The controller made before this call is still valid after it, since a second anim_Init
    // rewinds controllers and does not rebuild the registry.
    anim_Init(); // a second mission start restarts every controller
    EXPECT_FLOAT_EQ(c.controller->channel.time, 0.0f);
}

// ---- world objects ----

int32_t ControllersOf(const AnimMap* m)
{
    int32_t n = 0;
    for (const AnimController* c = m ? m->controllers : nullptr; c; c = c->next)
        n++;
    return n;
}

// World objects name their map in their definition, while an AnimBody uses the registry's current
// map. The counts below follow the man's map through claiming, cloning, copying and giving back.
TEST_F(AnimMapTest, AnObjectGetsItsOwnControllerOnTheMapItsDefinitionNames)
{
    Clip("r.bad");
    Clip("g.bad", Quick());
    Adm("man", "anim_reset " + P("r.bad") + "\r\n");
    Adm("gun", "anim_reset " + P("g.bad") + "\r\n");
    ItemDef def {};
    str_Copy(def.anim_def, sizeof def.anim_def, P("man").c_str());
    Dcb a {}, b {};
    a.def = b.def = &def;
    // A nonzero queued id, so that the check for 0 further down proves that creation clears it.
    a.person.queued_anim = 44;
    anim_CreateController(&a);
    EXPECT_EQ(a.anim, nullptr) << "nothing before anim_Init";
    anim_Init();
    AnimController* manTemplate = nullptr;
    // Loaded here with key 0 because the file is plain text. The creations below then find the map
    // already known.
    anim_LoadMap(P("man").c_str(), 0, &manTemplate);
    anim_LoadMap(P("gun").c_str(), 0, nullptr); // the gun's map is current now
    AnimMap* man = anim_MapOf(manTemplate);
    anim_CreateController(&a);
    anim_CreateController(&b);
    ASSERT_NE(a.anim, nullptr);
    ASSERT_NE(b.anim, nullptr);
    EXPECT_NE(a.anim, b.anim);
    EXPECT_EQ(anim_MapOf(a.anim), man) << "the definition's map, not the current one";
    EXPECT_EQ(anim_MapOf(b.anim), man);
    EXPECT_EQ(a.anim->object, &a);
    EXPECT_EQ(a.anim->id, 0);
    EXPECT_EQ(a.anim->channel.clip, man->entries[0]->clip) << "started on the reset clip";
    EXPECT_EQ(a.person.queued_anim, 0);
    EXPECT_EQ(ControllersOf(man), 2) << "the first claimed the map's own controller";

    // A copy of a record carries the original's link: its own controller
    // replaces it, and giving the copy's back leaves the original's alone.
    Dcb copy = a;
    // The controller in the copied link still names a as its object, so it is not the copy's to
    // give back. The copy gets a third controller and a keeps its own.
    anim_CreateController(&copy);
    ASSERT_NE(copy.anim, nullptr);
    EXPECT_NE(copy.anim, a.anim);
    EXPECT_EQ(ControllersOf(man), 3);
    Dcb stale = b;
    // The stale record holds b's controller without being its object. Freeing it here would leave
    // b pointing at freed memory.
    anim_DestroyController(&stale);
    EXPECT_EQ(stale.anim, nullptr);
    EXPECT_EQ(ControllersOf(man), 3) << "a copied link is only cleared";
    EXPECT_EQ(anim_MapOf(b.anim), man);

    // Given back: out of the map, the link cleared; a second time nothing.
    anim_DestroyController(&a);
    EXPECT_EQ(a.anim, nullptr);
    EXPECT_EQ(ControllersOf(man), 2);
    anim_DestroyController(&a);
    EXPECT_EQ(ControllersOf(man), 2);
    // Made again, an object holding a controller gives it back first.
    anim_CreateController(&b);
    // The count stays at 2: the controller b held goes back and one comes in. Without giving it
    // back first, each new creation would add another to the map.
    EXPECT_EQ(ControllersOf(man), 2);
    anim_CreateController(&a);
    EXPECT_EQ(ControllersOf(man), 3);

    // A definition naming no map: the current map (the man's, after the
    // last creation); a map without a reset clip gives no controller.
    ItemDef plain {};
    Dcb c {};
    c.def = &plain;
    anim_CreateController(&c);
    EXPECT_EQ(anim_MapOf(c.anim), man);
    Adm("empty", "anim_idle " + P("r.bad") + "\r\n");
    ItemDef hollow {};
    str_Copy(hollow.anim_def, sizeof hollow.anim_def, P("empty").c_str());
    Dcb d {};
    d.def = &hollow;
    anim_LoadMap(P("empty").c_str(), 0, nullptr);
    anim_CreateController(&d);
    // No failsafe.bad was written in this test, so there is no fallback to start on either.
    EXPECT_EQ(d.anim, nullptr);
}

TEST_F(AnimMapTest, AnObjectsUpdateTakesItsIdsAndGivesBackTheQueuedOne)
{
    Clip("r.bad", Quick());
    // A copy of the quick clip without the loop flag, since a queued id waits for a clip that
    // ends.
    ClipSpec once = Quick(0);
    once.rootStep = 1;
    once.rootKeys.assign(5, RootMotionKey { 0, 0, 0.046875f, 0, 0, 1 });
    Clip("fire.bad", once);
    Adm("man", "anim_reset " + P("r.bad") + "\r\nanim_attack " + P("fire.bad") + "\r\n");
    anim_Init();
    ItemDef def {};
    str_Copy(def.anim_def, sizeof def.anim_def, P("man").c_str());
    Dcb o {};
    o.def = &def;
    // The object's definition names the same map. Loading it first with key 0 makes it known
    // before the creation asks for it.
    anim_LoadMap(P("man").c_str(), 0, nullptr); // the test's maps are not scrambled
    anim_CreateController(&o);
    ASSERT_NE(o.anim, nullptr);
    o.person.current_anim = 17; // "anim_attack", plays once
    o.person.queued_anim = 1;
    o.flags = DCB_PLAYER_BODY;
    RootMotionSample s {};
    // The object's ids play the part of the body's: current_anim is compared with the controller's
    // id, and DCB_PLAYER_BODY selects the 9-tick blend as ANIM_BODY_PLAYER does.
    anim_UpdateObject(&s, &o);
    EXPECT_EQ(o.anim->id, 17);
    EXPECT_EQ(o.anim->channel.blendTicks, 9 - 1) << "a player body blends over 9 ticks";
    EXPECT_EQ(o.person.queued_anim, 1) << "waits for the clip to end";
    // The blend ends after 9 ticks, the clip (4 ticks) is held at its end
    // and the queued id takes over on the update after.
    int32_t updates = 1;
    // The limit of 40 turns a queued id that is never taken over into a failed check instead of an
    // endless loop.
    while (o.person.queued_anim != 0 && updates < 40) {
        anim_UpdateObject(&s, &o);
        updates++;
    }
    EXPECT_EQ(o.person.current_anim, 1);
    EXPECT_LT(updates, 40);
    EXPECT_EQ(o.anim->id, 17) << "the switch itself comes with the next update";
    anim_UpdateObject(&s, &o);
    EXPECT_EQ(o.anim->id, 1);
    // Without a controller nothing happens.
    Dcb none {};
    none.person.current_anim = 5;
    // Filled with nonzero values, so that a call that cleared or wrote the sample would be
    // noticed. An object without a controller leaves the caller's old sample in place, so the
    // caller has to set it beforehand.
    RootMotionSample untouched { 1, 2, 3, 4, 5 };
    anim_UpdateObject(&untouched, &none);
    EXPECT_EQ(untouched.x, 1);
    EXPECT_EQ(none.person.current_anim, 5);
}

} // namespace
