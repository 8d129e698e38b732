// Every mission-script action in the running game: "Script Drill"
// (iascript.bms, not on the mission list) starts headless from WinMain; its
// script (data/missions/campaign/iascript.wac) runs a few actions in each
// pass, passes 1 to 8, on a row of riflemen, a house with a door, a gun, a
// jeep and two keyed markers. Right after each pass the child reads what the
// actions left in the game's state: variables, people, AI values, doors,
// effects, rounds, sounds, the radio voice, the environment and the text
// logs. The table below gives, for every action, the value a player's game
// must then hold; each was worked out by hand from the mission's source.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "audio/sound.h"
#include "mission/event.h"
#include "mission/mission.h"
#include "mission/script/wac.h"
#include "platform/testing.h"
#include "render/models/ctrlreg.h"
#include "soldiers/animmap.h"
#include "soldiers/msglog.h"
#include "soldiers/player.h"
#include "support/gamerun.h"
#include "terrain/env.h"
#include "terrain/particles/particle.h"
#include "weapons/ammodef.h"
#include "weapons/round.h"
#include "world/dcb.h"
#include "world/itemdef.h"
#include "world/structs.h"

namespace {

// One world unit in 16.16 fixed point. Places, distances, ranges and the field of view are
// compared in it, so a script value of 30 is looked for as 30 * 65536 = 1966080.
const int32_t U = 65536;
// Sampling, the moment the child starts to quit and the test's first check on the result all hang
// on this number, so a ninth pass in the script needs it raised along with a new case in Sample.
const int32_t kLastPass = 8;

// What the child saw, one word a row of the table.
enum Row : int32_t
{
    // A row's value is its index into RunResult::v and the key by which the test's table finds it.
    // A new action needs a row here, a line in Sample under the pass that runs it, and a case in
    // the table.
    R_SET_ADD,
    R_SUB,
    R_DEC,
    R_DEC_ZERO,
    R_INC,
    R_SET_RESULT,
    R_TEXT,
    R_TEXT_N,
    R_CONSOL,
    R_CONSOL_N,
    R_REPORT,
    R_REPORT_N,
    R_GAUGE_HP,
    R_HUD_HEALTH,
    R_SSN_HP,
    R_GROUP_HP,
    R_SSN_SPAWN,
    R_GROUP_SPAWN,
    R_SSN_MIN,
    R_SSN_MAX,
    R_SSN_ATT,
    R_GROUP_MIN,
    R_GROUP_MAX,
    R_GROUP_ATT,
    R_SSN_GUARD,
    R_SSN_TURN,
    R_BLOCKFIRE,
    R_BLOCKFIRE_RESULT,
    R_BLOCKFIRE_OUTSIDE,
    R_FACE,
    R_NEAR_FACE,
    R_SSN_FACE_MISSING,
    R_FORCE_ANIM,
    R_FORCE_ANIM_TEXT,
    R_SSN_ANIM,
    R_ANIM,
    R_NEAR_ANIM,
    R_TARGET_FX,
    R_FX_SPAWNS,
    R_FX2TGT_AT_MARKER,
    R_FXRAIN_ABOVE,
    R_ROUNDS,
    R_AMMO2TGT_AT_MARKER,
    R_AMMOAREA_HIGH,
    R_AMMORAIN_NEAR,
    R_SOUNDS,
    R_WAVE_RESULT,
    R_WAVE_PLAYS,
    R_WAVE_TALKER_PLAYER,
    R_WAVE_RANGE,
    R_DOOR_OPEN,
    R_SSN_USE,
    R_SSN_USE_RESULT,
    R_CSPD_RESULT,
    R_PSPD_MISSING,
    R_RADIO_RESULT,
    R_RADIO_TALKER,
    R_RADIO_SOURCE_PLAYER,
    R_RADIO_RANGE,
    R_FORCE_ANIM_OFF,
    R_FORCE_ANIM_OFF_TEXT,
    R_SSN_RELEASE,
    R_SSNWAVE_RESULT,
    R_SSNWAVE_SOURCE,
    R_SSNWAVE_RANGE,
    R_SSN_TO_WP,
    R_G_TO_WP,
    R_SSN2SSN_GROUP,
    R_SSN2SSN_START,
    R_SQUADCLEAR_SLOT,
    R_SQUADCLEAR_SSN,
    R_DOOR_CLOSED,
    R_NEARWAVE_RESULT,
    R_NEARWAVE_SOURCE,
    R_NEARWAVE_RANGE,
    R_TELEPORT_X,
    R_TELEPORT_Y,
    R_TELESSN_X,
    R_TELESSN_Y,
    R_KILL,
    R_KILL_SSN,
    R_REMOVE,
    R_REMOVE_SSN,
    R_COLOURFADE,
    R_SUN,
    R_SKY,
    R_GROUND,
    R_CLOUD,
    R_CEILING,
    R_FLOOR,
    R_FOGCOLOR,
    R_SKYFOGCOLOR,
    R_GAIN,
    R_LIGHTNING,
    R_FOV,
    R_SKYSPEED,
    R_SKYHEIGHT,
    R_FOGTYPE,
    R_FOGDIST,
    R_FOGDIST_STEP,
    R_SUNFADE,
    R_SUNFADE_STEP,
    R_FOG,
    R_SKYFOG,
    R_MOVEFOG,
    R_MOVEFOG_STEP,
    R_QUAKE,
    R_FLASH,
    R_FARFLASH,
    // Has to stay last: it is the number of rows, which sizes v and is what the static_assert
    // holds the table to.
    R_ROWS
};

// What the child hands to the test. It holds plain numbers only, so Sample turns each pointer it
// looks at into a mission id or a 0/1 flag before storing it.
struct RunResult
{
    int32_t gameFrames, menuFrames;
    int32_t passesSeen; // the last pass sampled
    // Kept because the fog distances the test expects depend on this limit, which is known only
    // inside the running mission.
    int32_t fogLimit; // 16.16
    // The id behind "anim_idle", looked up by name in the child. The test compares the forced
    // animation with it instead of with a fixed number.
    int32_t idleAnim;
    // Starts zeroed, as g_run is static. A row whose expected value is 0 therefore says something
    // only once its pass has been sampled.
    int32_t v[R_ROWS];
};

RunResult g_run;
// Starts at -1 so that a WacTicks of 0 already counts as a change. The range check in ChildFrame
// then keeps pass 0 away from Sample.
int32_t g_lastTicks = -1;
// Both carry a value from one pass to the next. g_spawnsBefore is renewed in each frame in which
// WacTicks is 2, so it ends as the index of the first spawn of pass 3. g_squadSlot is picked in
// pass 4 and read in pass 5, with -1 for no slot picked.
int32_t g_spawnsBefore, g_squadSlot = -1;

// Finds an object by its mission id in whichever of the four pools holds it. Callers have to
// expect null, and the two remove rows count on it: a removed person is one that this search no
// longer finds.
Dcb* Id(int32_t id)
{
    return dcb_FindInPools(id, DCB_IN_PEOPLE | DCB_IN_MOVING | DCB_IN_STATIC | DCB_IN_MARKERS);
}

// The -1 for a missing object cannot be taken for the heading the table wants, 0x40000000.
int32_t Heading(int32_t id)
{
    Dcb* o = Id(id);
    return o ? dcb_Heading(o) : -1;
}

// A line of either text log with exactly this text.
int32_t Logged(const char* text)
{
    // Both logs are searched because the caller does not say which one an action writes to. The
    // whole line has to match, case included, so "Script count 5" also proves the number that
    // text# put in. A line from an earlier pass would match too, so each action needs a text of
    // its own.
    for (const MessageLog* log : { &ChatLogRaw, &GameLogRaw })
        for (const MessageLine& l : log->lines)
            if (strcmp(l.text, text) == 0) return 1;
    return 0;
}

// Looks through the message boxes the platform's test layer recorded. ChildFrame clears that
// record in its first frame, so boxes raised before the mission do not count. Caption and text
// both have to match exactly.
int32_t Reported(const char* text)
{
    const PlatTestMessageBox* boxes = plat_TestMessageBoxes();
    for (int i = 0; i < plat_TestMessageBoxCount(); i++)
        if (strcmp(boxes[i].caption, "Script Report") == 0 && strcmp(boxes[i].text, text) == 0) return 1;
    return 0;
}

// A spawn of the script's effect: by its name (a marker's effect) or by its
// stock handle (the effect actions).
bool ScriptEffect(const EffectSpawn* s)
{
    // Either test is enough. If the script is given another effect, both strings have to change
    // together, or one kind of spawn drops out of the count.
    return strcmp(s->name, "Effect_BullVDirt") == 0
        || s->request.handle == part_GetStockHandle("Effect_BullVDirt");
}

// Counts the script's effect from index `from` to the end of the spawn record. With 5 spawns
// before the pass and 9 after it, one of them another effect, indices 5 to 8 are looked at and the
// result is 3.
int32_t EffectSpawns(int32_t from)
{
    int32_t n = 0;
    for (int32_t i = from; i < part_SpawnCount(); i++)
        n += ScriptEffect(part_SpawnAt(i));
    return n;
}

// The live rounds of the squib ammunition, and whether one lies at (x, y)
// (within a unit) or higher than z.
struct Rounds
{
    // One round may count under several of these. Only high and nearPlayer exclude each other,
    // since the first needs a height above 200 units and the second one below it.
    int32_t count, atMarker, high, nearPlayer;
};
Rounds SquibRounds(const Dcb* marker, const Dcb* player)
{
    Rounds r = {};
    // Rounds are told apart by their ammunition's index, so other live rounds in the pool do not
    // disturb the counts.
    const int32_t ammo = ammo_FindIndex("squibround");
    Dcb* pool = round_GetPool();
    // A null pool skips the loop and leaves the counts at 0, which the table then reports as
    // missing rounds.
    for (int32_t i = 0; pool && i < 512; i++) {
        Dcb* o = &pool[i];
        if (!round_IsLive(o) || round_AmmoIndex(o) != ammo) continue;
        r.count++;
        if (marker && std::abs(o->place.x - marker->place.x) <= U
            && std::abs(o->place.y - marker->place.y) <= U)
            r.atMarker++;
        // An absolute height, not one above the ground or the player. It picks out ammoarea's
        // round, which starts 200 units above its area.
        if (o->place.z > 200 * U) r.high++;
        // The action scatters within 25 units, so 26 leaves one unit of slack on each axis. The
        // height window, more than 30 above the player and under 200, keeps out ammoarea's round
        // and one lying at the marker's level near the player.
        if (player && std::abs(o->place.x - player->place.x) <= 26 * U
            && std::abs(o->place.y - player->place.y) <= 26 * U && o->place.z > player->place.z + 30 * U
            && o->place.z < 200 * U)
            r.nearPlayer++;
    }
    return r;
}

// Reads what one pass left behind. Each value has to be taken in its own pass, because later
// passes write the same state again: WacForceAnimation is set in pass 2 and cleared in pass 4, and
// the fog targets of pass 7 are replaced in pass 8.
void Sample(int32_t pass)
{
    int32_t* v = g_run.v;
    const Dcb* player = LocalPlayer.object;
    const Dcb* tgt8 = dcb_FindKeyedMarker(8);
    switch (pass) {
    case 1:
        // The script's variable Vn is MissionVars[n]. Here V1 was set to 7 and had 5 added, so 12
        // is expected.
        v[R_SET_ADD] = MissionVars[1];
        // This row and the next two tell sub from dec: sub stops at 0, so 3 - 5 gives 0, while dec
        // takes -2 on to -3 and leaves only a 0 as it is.
        v[R_SUB] = MissionVars[2];
        v[R_DEC] = MissionVars[3];
        v[R_DEC_ZERO] = MissionVars[4];
        v[R_INC] = MissionVars[5];
        v[R_SET_RESULT] = MissionVars[7];
        v[R_TEXT] = Logged("Script text");
        v[R_TEXT_N] = Logged("Script count 5");
        v[R_CONSOL] = Logged("Script message");
        v[R_CONSOL_N] = Logged("Script total 6");
        v[R_REPORT] = Reported("Script report");
        v[R_REPORT_N] = Reported("Script report number 8");
        // Not script actions, but the mission's hooks the run passes through:
        // the smoothed health gauge and its HUD register.
        v[R_GAUGE_HP] = player ? (int32_t)(MissionGauges.hitPoints + 0.5f) - player->hit_points : -1000;
        // A full gauge is 0x10000. The table accepts values from 0xFF00, so a gauge short by up to
        // 256 of 65536 still passes.
        v[R_HUD_HEALTH] = CtrlRegValues[CTRLREG_HUD_HEALTH];
        break;
    case 2: {
        // 411 is the target of the actions on a single person, 413 shows those on group 5. The two
        // get different numbers, 55 and 66 hit points for example, so an action that reached the
        // wrong one is noticed.
        Dcb* a = Id(411);
        Dcb* c = Id(413);
        // Without either person the whole pass is left out, the blockfire and face rows included.
        // Their values stay 0 while passesSeen still moves on to 2, so the gap shows up in the
        // table and not in the check on passesSeen.
        if (!a || !c || !a->ai_data || !c->ai_data) break;
        v[R_SSN_HP] = a->hit_points;
        v[R_GROUP_HP] = c->hit_points;
        v[R_SSN_SPAWN] = a->person.respawns_left;
        v[R_GROUP_SPAWN] = c->person.respawns_left;
        // The three distances lie in the reverse of the order in which the rows name them: index 2
        // is the minimum, 1 the maximum and 0 the attack distance.
        v[R_SSN_MIN] = a->ai_data->distance[2];
        v[R_SSN_MAX] = a->ai_data->distance[1];
        v[R_SSN_ATT] = a->ai_data->distance[0];
        v[R_GROUP_MIN] = c->ai_data->distance[2];
        v[R_GROUP_MAX] = c->ai_data->distance[1];
        v[R_GROUP_ATT] = c->ai_data->distance[0];
        // Masked to the guard bit, so the person's other options do not matter; the value for "on"
        // is therefore 2, not 1.
        v[R_SSN_GUARD] = (int32_t)(a->ai_data->options & 0x2);
        // The script's 0 is north, while the game's heading has north at a quarter turn. With a
        // full turn of 2^32 that is 0x40000000.
        v[R_SSN_TURN] = Heading(413);
        v[R_BLOCKFIRE] = WacBlockFire[3];
        v[R_BLOCKFIRE_RESULT] = MissionVars[10];
        v[R_BLOCKFIRE_OUTSIDE] = MissionVars[11];
        // The face actions give 0 when they find their person and 1 when they do not, so the row
        // for the unknown id 999 expects 1.
        v[R_FACE] = MissionVars[12];
        v[R_NEAR_FACE] = MissionVars[13];
        v[R_SSN_FACE_MISSING] = MissionVars[14];
        v[R_FORCE_ANIM] = WacForceAnimation;
        v[R_FORCE_ANIM_TEXT] = Logged("force anim_idle");
        break;
    }
    case 3: {
        const Dcb* b = Id(412);
        const Dcb* nearest = Id(411); // 8 ahead of the player, the nearest
        // -1 stands for a missing person, and no animation row in the table expects it.
        v[R_SSN_ANIM] = b ? b->person.current_anim : -1;
        v[R_ANIM] = player ? player->person.current_anim : -1;
        v[R_NEAR_ANIM] = nearest ? nearest->person.current_anim : -1;
        const Dcb* tgt7 = dcb_FindKeyedMarker(7);
        v[R_TARGET_FX] = tgt7 && tgt7->effect != nullptr;
        v[R_FX_SPAWNS] = EffectSpawns(g_spawnsBefore);
        for (int32_t i = g_spawnsBefore; i < part_SpawnCount() && tgt8 && player; i++) {
            const EffectSpawn* s = part_SpawnAt(i);
            if (!ScriptEffect(s)) continue;
            // Both places are compared exactly, without any slack, and against where the marker
            // and the player are now. This works only while the player still stands where the
            // action found them.
            const FixedVec& p = s->request.position;
            if (p.x == tgt8->place.x && p.y == tgt8->place.y && p.z == tgt8->place.z)
                v[R_FX2TGT_AT_MARKER] = 1;
            // fxrain's spawn has to be exactly 8 units up, from 0 to 6 units along x and within 3
            // on y. The downward direction is asked for as well, so an effect that merely starts
            // at that height does not pass.
            if (p.z == player->place.z + 8 * U && p.x >= player->place.x && p.x <= player->place.x + 6 * U
                && std::abs(p.y - player->place.y) <= 3 * U && s->request.direction.z < 0)
                v[R_FXRAIN_ABOVE] = 1;
        }
        // The rounds have to be looked at in this frame: one that has fallen on leaves the height
        // window it is recognised by.
        const Rounds r = SquibRounds(tgt8, player);
        v[R_ROUNDS] = r.count;
        v[R_AMMO2TGT_AT_MARKER] = r.atMarker;
        v[R_AMMOAREA_HIGH] = r.high;
        v[R_AMMORAIN_NEAR] = r.nearPlayer;
        // Sound, SS2SSN and sound2tgt each play this sound once, which makes 3. No earlier count
        // is subtracted, unlike for the effects, so another play already in the record would push
        // the number above 3.
        v[R_SOUNDS] = snd_RecordCountName("EXPLO_VEHCL_LG");
        v[R_WAVE_RESULT] = MissionVars[20];
        v[R_WAVE_PLAYS] = WacRadio.channel != 0;
        v[R_WAVE_TALKER_PLAYER] = player && WacRadio.talker == player;
        // WacRadio is one record that each voice action fills anew. The ranges used in passes 3 to
        // 6 are 50, 100, 60 and 70 units, all different, so a record left over from the pass
        // before cannot match.
        v[R_WAVE_RANGE] = WacRadio.range;
        break;
    }
    case 4: {
        const Dcb* house = Id(203);
        const Dcb* gunner = Id(417);
        v[R_DOOR_OPEN] = house ? door_IsOpen(house) : -1;
        // mounted_on is tested by itself first: if the gun were missing, Id(110) would be null and
        // would equal the null of a gunner who mans nothing.
        v[R_SSN_USE] = gunner && gunner->mounted_on && gunner->mounted_on == Id(110);
        v[R_SSN_USE_RESULT] = MissionVars[21];
        v[R_CSPD_RESULT] = MissionVars[22];
        v[R_PSPD_MISSING] = MissionVars[23];
        v[R_RADIO_RESULT] = MissionVars[24];
        // Talker and source differ for SSNradio: 411 speaks, but the voice is heard at the player.
        // A missing talker is stored as 0, which is not the id expected.
        v[R_RADIO_TALKER] = WacRadio.talker ? WacRadio.talker->mission_id : 0;
        v[R_RADIO_SOURCE_PLAYER] = player && WacRadio.source == player;
        v[R_RADIO_RANGE] = WacRadio.range;
        v[R_FORCE_ANIM_OFF] = WacForceAnimation;
        v[R_FORCE_ANIM_OFF_TEXT] = Logged("force anim OFF");
        // The squad menu's order that the next pass clears.
        g_squadSlot = 0;
        // Picks the slot with the lowest lifetime, the first one on a tie: lifetimes 0, 5, 0 give
        // slot 0. It has to happen before the post below, which changes the lifetimes.
        for (int32_t i = 1; i < WAC_SQUAD_SLOTS; i++)
            if (WacSquadEvents[i].lifetime < WacSquadEvents[g_squadSlot].lifetime) g_squadSlot = i;
        // The test itself posts this order, not the script, so that squadclear in pass 5 has
        // something to clear.
        wac_PostSquadEvent(411, 1, 7, 10);
        break;
    }
    case 5: {
        const Dcb* gunner = Id(417);
        // 1 when the gunner stands free again, -1 when he is gone, so losing him does not count as
        // a release.
        v[R_SSN_RELEASE] = gunner ? gunner->mounted_on == nullptr : -1;
        v[R_SSNWAVE_RESULT] = MissionVars[25];
        v[R_SSNWAVE_SOURCE] = WacRadio.source ? WacRadio.source->mission_id : 0;
        v[R_SSNWAVE_RANGE] = WacRadio.range;
        const Dcb *i = Id(419), *j = Id(420), *k = Id(421);
        v[R_G_TO_WP] = i && i->ai_data ? i->ai_data->path_group : -1;
        v[R_SSN_TO_WP] = j && j->ai_data ? j->ai_data->path_group : -1;
        // ssn2ssn uses the path fields in its own way: the group holds the order number 125, and
        // the start holds the mission id of the person to go to, 411.
        v[R_SSN2SSN_GROUP] = k && k->ai_data ? k->ai_data->path_group : -1;
        v[R_SSN2SSN_START] = k && k->ai_data ? k->ai_data->path_start : -1;
        // -1 if no slot was picked in pass 4; a 0 would look like a slot that squadclear had
        // freed.
        v[R_SQUADCLEAR_SLOT] = g_squadSlot >= 0 ? WacSquadEvents[g_squadSlot].lifetime : -1;
        v[R_SQUADCLEAR_SSN] = WacSysVars[WSV_SQUADSSN];
        break;
    }
    case 6: {
        const Dcb* house = Id(203);
        v[R_DOOR_CLOSED] = house ? !door_IsOpen(house) : -1;
        v[R_NEARWAVE_RESULT] = MissionVars[26];
        v[R_NEARWAVE_SOURCE] = WacRadio.source ? WacRadio.source->mission_id : 0;
        v[R_NEARWAVE_RANGE] = WacRadio.range;
        const Dcb *c = Id(413), *b = Id(412), *d = Id(414), *f = Id(416);
        // Both teleports go to marker 8, one for group 5 and one for person 412, so the two pairs
        // expect the same place, 30 and -25 units. The 0 for a missing person matches neither
        // coordinate.
        v[R_TELEPORT_X] = c ? c->place.x : 0;
        v[R_TELEPORT_Y] = c ? c->place.y : 0;
        v[R_TELESSN_X] = b ? b->place.x : 0;
        v[R_TELESSN_Y] = b ? b->place.y : 0;
        v[R_KILL] = d ? d->hit_points : -1;
        v[R_KILL_SSN] = f ? f->hit_points : -1;
        v[R_REMOVE] = Id(415) == nullptr;
        v[R_REMOVE_SSN] = Id(418) == nullptr;
        break;
    }
    case 7: {
        // The targets are read, not the current values: those still move towards them over the
        // coming ticks, while the targets hold the script's numbers at once.
        const EnvironmentSettings& e = EnvSettings;
        g_run.fogLimit = e.fogLimit;
        // Two seconds at 62 ticks a second give the 124 the table expects.
        v[R_COLOURFADE] = WacColourFadeTime;
        v[R_SUN] = (int32_t)e.sun.target;
        v[R_SKY] = (int32_t)e.sky.target;
        v[R_GROUND] = (int32_t)e.ambient.target;
        v[R_CLOUD] = (int32_t)e.cloud.target;
        v[R_CEILING] = (int32_t)e.ceiling.target;
        v[R_FLOOR] = (int32_t)e.floor.target;
        v[R_FOGCOLOR] = (int32_t)e.fog.target;
        v[R_SKYFOGCOLOR] = (int32_t)e.skyFog.target;
        v[R_GAIN] = (int32_t)e.lightLevel.target;
        v[R_LIGHTNING] = (int32_t)e.lightningColour;
        v[R_FOV] = e.fovTarget;
        // The sky's speed has a scale of its own, 1024 to one unit of the script, so 3 becomes
        // 3072.
        v[R_SKYSPEED] = e.skySpeedTarget;
        v[R_SKYHEIGHT] = e.skyHeightTarget;
        v[R_FOGTYPE] = e.fogType;
        v[R_FOGDIST] = e.fogDistanceTarget;
        // Only the step's sign is kept, as its size depends on the value the change started from.
        // Positive means the distance is still growing towards its target.
        v[R_FOGDIST_STEP] = e.fogDistanceStep > 0;
        v[R_SUNFADE] = e.sunCoverTarget;
        v[R_SUNFADE_STEP] = e.sunCoverStep > 0;
        break;
    }
    case 8: {
        const EnvironmentSettings& e = EnvSettings;
        v[R_FOG] = (int32_t)e.fog.target;
        v[R_SKYFOG] = (int32_t)e.skyFog.target;
        // movefog writes the same target as fogdist did in pass 7, which is why the two run in
        // different passes.
        v[R_MOVEFOG] = e.fogDistanceTarget;
        v[R_MOVEFOG_STEP] = e.fogDistanceStep > 0;
        // The count may already have gone down by one when it is read, so the table takes 11 or
        // 12; the two flashes below are treated the same way.
        v[R_QUAKE] = e.quakeTicks;
        v[R_FLASH] = e.lightningA;
        v[R_FARFLASH] = e.lightningB;
        break;
    }
    }
    // Set after the switch, so it is also reached when a case breaks off early.
    g_run.passesSeen = pass;
}

void ChildFrame()
{
    // Frames outside the mission end here, so frame numbers below count the mission's own frames,
    // from 1.
    if (!gamerun_InMission(g_run.gameFrames, &g_run.menuFrames)) return;
    const int32_t f = ++g_run.gameFrames;
    if (f == 1) {
        g_run.idleAnim = anim_IdFromName("anim_idle");
        plat_TestClearMessageBoxes();
    }
    // Sampled in the frame right after each pass, before the people, the
    // doors and the environment move on.
    if (WacTicks != g_lastTicks) {
        // Many frames can pass between two script passes. Remembering the count lets each pass be
        // sampled once, before a later frame could overwrite its values with ones that have moved
        // on.
        g_lastTicks = WacTicks;
        if (WacTicks >= 1 && WacTicks <= kLastPass) Sample(WacTicks);
    }
    // The spawn record before pass 3's effects.
    if (WacTicks == 2) g_spawnsBefore = part_SpawnCount();
    static int32_t quitFrom = 0;
    // 0 means the last pass has not been sampled yet. Once it has, quitting is set for two frames
    // later.
    if (!quitFrom && g_run.passesSeen == kLastPass) quitFrom = f + 2;
    gamerun_QuitMission(f, quitFrom);
    // Ends a run whose script never gets to the last pass; the test then fails on passesSeen.
    gamerun_QuitMission(f, 3000);
}

class ScriptRun : public GameRunTest
{
protected:
    void TearDown() override
    {
        // The mission name is a global shared with the other tests, so it goes back to the default
        // even when an assertion ended the test early.
        gamerun_Mission = "starter.bms";
        GameRunTest::TearDown();
    }
};

TEST_F(ScriptRun, EveryActionLeavesItsEffectInTheGame)
{
    gamerun_Mission = "iascript.bms";
    RunResult r = {};
    ASSERT_TRUE(gamerun_Run({ "kvq", "/w" }, ChildFrame, g_run, &r, "script.run"));
    // Comes before the table because rows that were never sampled hold 0, and many rows expect
    // just that.
    ASSERT_EQ(r.passesSeen, kLastPass) << "the mission's script ran its passes";
    // The mission's own limit caps both fog distances, and a limit of 0 or less means no cap. With
    // a limit of 350 units, fogdist 300 stays 300 and movefog 400 ends at 350.
    const int32_t fog300 = r.fogLimit > 0 && r.fogLimit < 300 * U ? r.fogLimit : 300 * U;
    const int32_t fog400 = r.fogLimit > 0 && r.fogLimit < 400 * U ? r.fogLimit : 400 * U;
    struct Case
    {
        Row row;
        // Printed when the row fails, so it names the script line and what is expected of it.
        const char* action;
        int32_t low, high; // the value seen lies in low..high
    } cases[] = {
        { R_SET_ADD, "set V1 7, add V1 5", 12, 12 },
        { R_SUB, "sub: 3 - 5 stops at 0", 0, 0 },
        { R_DEC, "dec: -2 gives -3", -3, -3 },
        { R_DEC_ZERO, "dec: 0 stays", 0, 0 },
        { R_INC, "inc", 1, 1 },
        { R_SET_RESULT, "set's result is the value", 9, 9 },
        { R_TEXT, "text", 1, 1 },
        { R_TEXT_N, "text#", 1, 1 },
        { R_CONSOL, "consol", 1, 1 },
        { R_CONSOL_N, "consol#", 1, 1 },
        { R_REPORT, "report: a \"Script Report\" box", 1, 1 },
        { R_REPORT_N, "report#", 1, 1 },
        { R_GAUGE_HP, "the health gauge has caught up with the body", 0, 0 },
        { R_HUD_HEALTH, "HUD_HEALTH: an unhurt player's gauge is full", 0xFF00, 0x10000 },
        { R_SSN_HP, "SSNHP 411 55", 55, 55 },
        { R_GROUP_HP, "GroupHP 5 66", 66, 66 },
        { R_SSN_SPAWN, "SSNSpawn 411 3", 3, 3 },
        { R_GROUP_SPAWN, "GroupSpawn 5 4", 4, 4 },
        { R_SSN_MIN, "SSNMin 411 5", 5 * U, 5 * U },
        { R_SSN_MAX, "SSNMax 411 40", 40 * U, 40 * U },
        { R_SSN_ATT, "SSNAtt 411 30", 30 * U, 30 * U },
        { R_GROUP_MIN, "GroupMin 5 6", 6 * U, 6 * U },
        { R_GROUP_MAX, "GroupMax 5 41", 41 * U, 41 * U },
        { R_GROUP_ATT, "GroupAtt 5 31", 31 * U, 31 * U },
        { R_SSN_GUARD, "ssnguard 411 1", 2, 2 },
        { R_SSN_TURN, "ssnturn 413 0: north is a quarter turn", 0x40000000, 0x40000000 },
        { R_BLOCKFIRE, "blockfire 3 1", 1, 1 },
        { R_BLOCKFIRE_RESULT, "blockfire's result", 1, 1 },
        { R_BLOCKFIRE_OUTSIDE, "blockfire 10 1 gives 0", 0, 0 },
        { R_FACE, "face: the player is there", 0, 0 },
        { R_NEAR_FACE, "nearface: a person is near", 0, 0 },
        { R_SSN_FACE_MISSING, "ssnface 999: nobody has the id", 1, 1 },
        { R_FORCE_ANIM, "forceanim ANIM_IDLE", r.idleAnim, r.idleAnim },
        { R_FORCE_ANIM_TEXT, "forceanim's message", 1, 1 },
        { R_SSN_ANIM, "SSNanim 412 5", 5, 5 },
        { R_ANIM, "anim 6 (the player)", 6, 6 },
        { R_NEAR_ANIM, "nearanim 7", 7, 7 },
        { R_TARGET_FX, "targetfx 7: the marker's effect runs", 1, 1 },
        { R_FX_SPAWNS, "targetfx, fx2tgt and fxrain spawn", 3, 3 },
        { R_FX2TGT_AT_MARKER, "fx2tgt at marker 8", 1, 1 },
        { R_FXRAIN_ABOVE, "fxrain 8 above the player, falling", 1, 1 },
        { R_ROUNDS, "ammorain, ammoarea and ammo2tgt launch", 3, 3 },
        { R_AMMO2TGT_AT_MARKER, "ammo2tgt from marker 8", 1, 1 },
        { R_AMMOAREA_HIGH, "ammoarea from 200 above the area", 1, 1 },
        { R_AMMORAIN_NEAR, "ammorain within 25 of the player", 1, 1 },
        { R_SOUNDS, "sound, SS2SSN and sound2tgt", 3, 3 },
        { R_WAVE_RESULT, "wave's result", 0, 0 },
        { R_WAVE_PLAYS, "wave plays on the radio", 1, 1 },
        { R_WAVE_TALKER_PLAYER, "wave: the player speaks", 1, 1 },
        { R_WAVE_RANGE, "wave's range", 50 * U, 50 * U },
        { R_DOOR_OPEN, "opendoors 9", 1, 1 },
        { R_SSN_USE, "ssnuse 417 mans the gun", 1, 1 },
        { R_SSN_USE_RESULT, "ssnuse's result", 0, 0 },
        { R_CSPD_RESULT, "ssncspd on a vehicle without a brain", 1, 1 },
        { R_PSPD_MISSING, "ssnpspd 999: nobody has the id", 0, 0 },
        { R_RADIO_RESULT, "SSNradio's result", 0, 0 },
        { R_RADIO_TALKER, "SSNradio 411: 411 talks", 411, 411 },
        { R_RADIO_SOURCE_PLAYER, "SSNradio is heard at the player", 1, 1 },
        { R_RADIO_RANGE, "SSNradio's range", 100 * U, 100 * U },
        { R_FORCE_ANIM_OFF, "forceanim 0", 0, 0 },
        { R_FORCE_ANIM_OFF_TEXT, "forceanim 0's message", 1, 1 },
        { R_SSN_RELEASE, "ssnrelease 417", 1, 1 },
        { R_SSNWAVE_RESULT, "SSNwave's result", 0, 0 },
        { R_SSNWAVE_SOURCE, "SSNwave 412: heard at 412", 412, 412 },
        { R_SSNWAVE_RANGE, "SSNwave's range", 60 * U, 60 * U },
        { R_SSN_TO_WP, "SSNtoWP 420 1", 1, 1 },
        { R_G_TO_WP, "GtoWP 13 1", 1, 1 },
        { R_SSN2SSN_GROUP, "ssn2ssn 421 411: order 125", 125, 125 },
        { R_SSN2SSN_START, "ssn2ssn: to 411", 411, 411 },
        { R_SQUADCLEAR_SLOT, "squadclear frees the slot", 0, 0 },
        { R_SQUADCLEAR_SSN, "squadclear clears SquadSSN", 0, 0 },
        { R_DOOR_CLOSED, "closedoors 9", 1, 1 },
        { R_NEARWAVE_RESULT, "nearwave's result", 0, 0 },
        { R_NEARWAVE_SOURCE, "nearwave: heard at the nearest person", 411, 411 },
        { R_NEARWAVE_RANGE, "nearwave's range", 70 * U, 70 * U },
        { R_TELEPORT_X, "teleport 5 8", 30 * U, 30 * U },
        { R_TELEPORT_Y, "teleport 5 8", -25 * U, -25 * U },
        { R_TELESSN_X, "teleSSN 412 8", 30 * U, 30 * U },
        { R_TELESSN_Y, "teleSSN 412 8", -25 * U, -25 * U },
        { R_KILL, "kill 6", -1000, 0 },
        { R_KILL_SSN, "killSSN 416", -1000, 0 },
        { R_REMOVE, "remove 7", 1, 1 },
        { R_REMOVE_SSN, "removeSSN 418", 1, 1 },
        { R_COLOURFADE, "colorfade 2: 124 ticks", 124, 124 },
        { R_SUN, "sun", 0xFF8000, 0xFF8000 },
        { R_SKY, "sky", 0x0A141E, 0x0A141E },
        { R_GROUND, "ground", 0x28323C, 0x28323C },
        { R_CLOUD, "cloud", 0x46505A, 0x46505A },
        { R_CEILING, "ceiling", 0x010203, 0x010203 },
        { R_FLOOR, "floor", 0x040506, 0x040506 },
        { R_FOGCOLOR, "fogcolor", 0x070809, 0x070809 },
        { R_SKYFOGCOLOR, "skyfogcolor", 0x0B0C0D, 0x0B0C0D },
        { R_GAIN, "gain", 0x0E0F10, 0x0E0F10 },
        { R_LIGHTNING, "lightning", 0x111213, 0x111213 },
        { R_FOV, "fov 80", 80 * U, 80 * U },
        { R_SKYSPEED, "skyspeed 3", 3 * 1024, 3 * 1024 },
        { R_SKYHEIGHT, "skyheight 250", 250 * U, 250 * U },
        { R_FOGTYPE, "fogtype 1", 1, 1 },
        { R_FOGDIST, "fogdist 300", fog300, fog300 },
        { R_FOGDIST_STEP, "fogdist's step", 1, 1 },
        { R_SUNFADE, "sunfade 50 2", 50 * U, 50 * U },
        { R_SUNFADE_STEP, "sunfade's step", 1, 1 },
        { R_FOG, "fog", 0x151617, 0x151617 },
        { R_SKYFOG, "skyfog", 0x18191A, 0x18191A },
        { R_MOVEFOG, "movefog 400 2", fog400, fog400 },
        { R_MOVEFOG_STEP, "movefog's step", 1, 1 },
        { R_QUAKE, "quake 2: 12 ticks, counting down", 11, 12 },
        { R_FLASH, "flash: 16, counting down", 15, 16 },
        { R_FARFLASH, "farflash: 32, counting down", 31, 32 },
    };
    // This compares numbers of entries only, so naming each row exactly once in the table is up to
    // whoever edits it.
    static_assert(sizeof cases / sizeof cases[0] == R_ROWS, "one case a row");
    for (const Case& c : cases) {
        // Expectations, not assertions: one run reports every action that went wrong, not only the
        // first.
        EXPECT_GE(r.v[c.row], c.low) << c.action;
        EXPECT_LE(r.v[c.row], c.high) << c.action;
    }
}

} // namespace
