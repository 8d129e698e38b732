// Event actions: one dispatcher keyed by the action's type. Most actions hand
// their arguments to a world service; objectives, directives, variables,
// facts and event state are kept here.
#include <cstring>

#include "ai/transport.h"
#include "audio/sound.h"
#include "core/gamestate.h"
#include "core/netgame.h"
#include "core/str.h"
#include "core/textlookup.h"
#include "hud/hud.h"
#include "hud/overlay.h"
#include "mission/event.h"
#include "mission/missionsound.h"
#include "mission/score.h"
#include "mp/server.h"
#include "terrain/light.h"
#include "terrain/particles/particle.h"
#include "world/dcb.h"
#include "world/itemdef.h"
#include "world/world.h"

// The sound trigger of a newly shown win directive.
static const char* kNewObjectiveSound = "newobjective";

// A true result doesn't promise a player object: ServerHasPlayer alone is enough, so callers still
// have to check world_PlayerObject() for null.
static bool LocalPlayerExists()
{
    return ServerHasPlayer != 0 || world_PlayerObject() != nullptr;
}

// The bit is set before anything else, so points and messages are given once per objective however
// often action 14 runs. The mask wraps n to 0..31, so 33 would share bit 1, while index turns any
// n outside that range into -1, which gives zero points and message number 000.
static void WinObjective(int32_t n)
{
    uint32_t bit = 1u << (n & 31);
    if (EventState.winReached & bit) return;
    EventState.winReached |= bit;
    int32_t index = n >= 0 && n < 32 ? n : -1;
    // The header byte holds hundreds of points: a stored 5 awards 500.
    score_AddObjectivePoints(n, index >= 0 ? world_HeaderByte(MHDR_POINTS + index) * 100 : 0);
    char key[32];
    str_Format(
        key, sizeof key, "STRWINMSG%03i", index >= 0 ? (int)world_HeaderByte(MHDR_WIN_MESSAGE + index) : 0);
    // Only the message depends on the mission still running; an objective reached after the end
    // keeps its bit and its points.
    if (!MissionOver) ovr_ShowMissionMessage(text_MissionStringB("WinConditions", key));
    // Objectives 1 to 8 map to mask bits 0 to 7, so objective 3 tests bit 2. Objective 0 and those
    // above 8 never set the end text.
    if (n >= 1 && n <= 8 && (world_HeaderByte(MHDR_WIN_END_MASK) >> (n - 1) & 1))
        ovr_SetEndGameText(text_MissionStringB("WinConditions", key), 1);
}

void event_RaiseLoseCondition(int32_t n)
{
    // The bit is recorded before the MissionOver test, so event_GetObjectiveMasks has a source for
    // conditions raised late; only the texts are held back. There is no check for a bit already
    // set, so raising the same condition again shows its message again.
    EventState.loseRaised |= 1u << (n & 31);
    if (MissionOver) return;
    int32_t index = n >= 0 && n < 32 ? n : -1;
    char key[32];
    str_Format(
        key, sizeof key, "STRLOSEMSG%03i", index >= 0 ? (int)world_HeaderByte(MHDR_LOSE_MESSAGE + index) : 0);
    const char* text = text_MissionStringB("LoseConditions", key);
    ovr_ShowMissionMessage(text);
    ovr_SetEpilogueText(text);
    if (n >= 1 && n <= 8 && (world_HeaderByte(MHDR_LOSE_END_MASK) >> (n - 1) & 1))
        ovr_SetEndGameText(text, 0);
}

// Shared by actions 35 and 36; win selects which mask and which display are used. An arg2 of zero
// only clears the bit, while any other value sets it and shows the directive, even if it was set
// before.
static void Directive(const EventAction* a, int win)
{
    uint32_t bit = 1u << (a->arg1 & 31);
    uint32_t& mask = win ? EventState.winDirectives : EventState.loseDirectives;
    if (a->arg2 == 0) {
        mask &= ~bit;
        return;
    }
    mask |= bit;
    ovr_ShowDirective(a->arg1, win, 1);
    if (win && LocalPlayerExists()) {
        const Dcb* p = world_PlayerObject();
        // With ServerHasPlayer set there may be no player object yet, and the sound then plays at
        // the world origin.
        snd_PlayAtPos(kNewObjectiveSound, p ? p->place.x : 0, p ? p->place.y : 0, p ? p->place.z : 0);
    }
}

// Callback given to each effect spawned below, with the marker as its argument. The comparison
// matters when action 27 runs twice for one key: the marker then holds the newer effect, and the
// end of the older one must not clear that pointer.
static void MarkerEffectGone(EffectInstance* effect, void* arg)
{
    Dcb* marker = (Dcb*)arg;
    if (marker && marker->effect == effect) marker->effect = nullptr;
}

void event_AttachMarkerEffects(int32_t key)
{
    if (!MarkerItems) return;
    // MarkerCount is capped at DCB_MARKERS so that the scan can't run past that many entries.
    const int32_t used = MarkerCount < DCB_MARKERS ? MarkerCount : DCB_MARKERS;
    for (int32_t i = 0; i < used; i++) {
        Dcb* m = &MarkerItems[i];
        // The tests run left to right, so def is known to be non-null before its id is read. Every
        // marker with the key gets its own effect, not just the first match.
        if (!m->type_index || !m->def || m->def->id != ITEM_KEYED_MARKER || m->class_words_b[0] != key)
            continue;
        // The placement keeps the effect's name in the marker's key text,
        // always ended within its 32 bytes.
        m->class_block.key_text[sizeof m->class_block.key_text - 1] = 0;
        // The empty braces zero the fields that aren't assigned below.
        EffectSpawnRequest req {};
        req.flags = EFFECT_DIRECTION_GIVEN;
        req.handle = 0;
        req.definition = m->class_block.key_text;
        req.owner = m;
        req.position = FixedVec { m->place.x, m->place.y, m->place.z };
        req.callback = MarkerEffectGone;
        // The same marker pointer is owner and callback argument, which lets MarkerEffectGone find
        // the field that the next line fills.
        req.argument = m;
        m->effect = part_SpawnEffect(&req, nullptr);
    }
}

// Runs one action and returns 0 in every case, so the result carries no success or failure. Type 0
// and types without a case do nothing.
int32_t event_RunAction(const EventAction* a)
{
    if (!a) return 0;
    int32_t a1 = a->arg1, a2 = a->arg2, a3 = a->arg3;
    switch (a->type) {
    case 1:
        dcb_TeamFollowPath(a1, a2, a3);
        break;
    case 2:
        dcb_KillTeam(a1);
        break;
    case 3:
        if (a->kind == 0 || a1 == 0) break;
        dcb_ApplyAiSettingToTeam(a1, a->kind, a2, a3, a->arg4);
        // Kinds 5, 6 and 22 also change a state kept for the team as a whole, after the setting
        // has gone to its members.
        if (a->kind == 5)
            world_SetTeamAlarm(a1);
        else if (a->kind == 6)
            world_SetTeamQuiet(a1);
        else if (a->kind == 22)
            world_SetTeamCautious(a1);
        break;
    case 4:
        dcb_RemoveTeam(a1);
        break;
    case 5: {
        // Mission data keeps the index inside V0..V255; another one is ignored.
        if ((uint32_t)a1 >= MISSION_VARS) break;
        int32_t& v = MissionVars[a1];
        switch (a->kind) {
        case 1:
            v = a2;
            break;
        case 2:
            // The sums go through uint32_t because signed overflow is undefined in C++. The value
            // wraps instead: 2147483647 plus 1 becomes -2147483648.
            v = (int32_t)((uint32_t)v + (uint32_t)a2);
            break;
        case 3:
            v = (int32_t)((uint32_t)v - (uint32_t)a2);
            break;
        case 4:
            v = (int32_t)((uint32_t)v + 1u);
            break;
        case 5:
            v = (int32_t)((uint32_t)v - 1u);
            break;
        }
        break;
    }
    case 6:
        text_ShowTriggeredText(a1);
        break;
    case 7:
        // Dialog 0 means none. Once the mission is over, only an action with arg2 equal to 1 is
        // still heard.
        if (a1 != 0 && LocalPlayerExists() && (!MissionOver || a2 == 1)) snd_PlayMissionDialog(a1);
        break;
    case 8:
        server_EndMissionWithResult(1);
        break;
    case 9:
        server_EndMissionWithResult(2);
        break;
    case 10:
        server_EndMissionWithResult(0);
        break;
    case 11:
        world_SetTeamTrainSpeed(a1, a2);
        break;
    case 12:
    case 13:
        // The box goes out as x minimum, x maximum, y minimum, y maximum, so the area references
        // must have been bound at load. The two types differ only in the first argument, 2 for
        // type 12 and 1 for type 13.
        if (a->kind != 0)
            dcb_ApplyAiSettingInArea(a->type == 12 ? 2 : 1, a->kind, a2, a->arg1, a->arg3, a->arg4, a->arg5);
        break;
    case 14:
        WinObjective(a1);
        break;
    case 15:
        event_RaiseLoseCondition(a1);
        break;
    case 16:
        if (a1 != 0) dcb_SetTeamSide(a1, a2);
        break;
    case 17:
        if (a1 != 0) {
            dcb_ChangeTeam(a1, a2);
            // event_Tick counts teams once, before it steps its events. Counting again here lets
            // the later events of the same pass test the new membership.
            world_CountTeamAlive();
        }
        break;
    case 18:
        if (a1 != 0) dcb_TeleportTeamToMarker(a1, a2);
        break;
    case 19:
        // Types 19 to 26 do for a single id what earlier types do for a team; an id of 0 is
        // skipped.
        if (a1 != 0) dcb_FollowPathById(a1, a2, a3);
        break;
    case 20:
        if (a1 != 0) dcb_KillById(a1);
        break;
    case 21:
        if (a1 != 0) dcb_ApplyAiSettingById(a1, a->kind, a2, a3, a->arg4);
        break;
    case 22:
        if (a1 != 0) dcb_RemoveById(a1);
        break;
    case 23:
        if (a1 != 0) dcb_SetSpeedById(a1, a2);
        break;
    case 24:
        if (a1 != 0) dcb_SetSideById(a1, a2);
        break;
    case 25:
        if (a1 != 0) {
            dcb_SetTeamById(a1, a2);
            world_CountTeamAlive();
        }
        break;
    case 26:
        if (a1 != 0) dcb_TeleportToMarker(a1, a2);
        break;
    case 27:
        event_AttachMarkerEffects(a1);
        break;
    case 28:
        // Kind 38 drops every pending player command bit. Kind 39 stores the inverse of its
        // argument: 0 disables squad commands and any other value enables them.
        if (a->kind == 37)
            hud_SetElementMode(a1, a2);
        else if (a->kind == 38)
            PlayerActionFlags = 0;
        else if (a->kind == 39)
            EventState.squadCommandsDisabled = a1 == 0 ? 1 : 0;
        break;
    case 30:
        dcb_TeamDoorEvent(a1, 7);
        break;
    case 31:
        dcb_TeamDoorEvent(a1, 8);
        break;
    case 32:
        event_ClearGroupPathFacts(a1);
        break;
    case 33:
        event_ClearUnitPathFacts(a1);
        break;
    case 34:
        // The cast turns a negative index into a huge one, so one comparison covers both ends.
        // Only fired is cleared: an event that is still counting down isn't tested again until its
        // countdowns reach zero.
        if ((uint32_t)a1 < (uint32_t)EventCount) EventTable[a1].fired = 0;
        break;
    case 35:
        Directive(a, 1);
        break;
    case 36:
        Directive(a, 0);
        break;
    case 37:
        if (a1 != 0) dcb_MountNearestGunById(a1);
        break;
    case 38:
        light_SetSwitch(a1, a2 != 0);
        break;
    case 39:
        if (a->kind == 1)
            transport_StartOnFoot(a1, a2);
        else if (a->kind == 2)
            transport_StartByAir(a1, a2);
        break;
    case 40:
        hud_SetDisplaySwitch(a1);
        break;
    case 42:
        if (a1 != 0) dcb_SetPreferredIdById(a1, a2);
        break;
    case 43:
        if (a1 != 0) dcb_SetOnlyIdById(a1, a2);
        break;
    case 44:
        if (a1 != 0) dcb_SetPreferredTeamById(a1, a2);
        break;
    case 45:
        if (a1 != 0) dcb_SetOnlyTeamById(a1, a2);
        break;
    case 46:
        if (a1 != 0) dcb_SetTeamPreferredId(a1, a2);
        break;
    case 47:
        if (a1 != 0) dcb_SetTeamOnlyId(a1, a2);
        break;
    case 48:
        if (a1 != 0) dcb_SetTeamPreferredTeam(a1, a2);
        break;
    case 49:
        if (a1 != 0) dcb_SetTeamOnlyTeam(a1, a2);
        break;
    }
    return 0;
}
