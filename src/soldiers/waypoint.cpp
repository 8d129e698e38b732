/*
 * Builds the local player's goal list and moves the selection through it. The builders empty
 * LocalPlayer.goals and refill it from cell 1 up, out of the mission's markers, the server's list
 * or the object pools. The step and nearest-item functions then read it through player_GoalEntry,
 * which bounds the index and hides cell 0, and write their pick back through Selected(). Pool
 * slots can be emptied while the list still points at them, so the searches test an entry with
 * Live before using its definition. Waypoints placed by players stay in ExtraItems and are not
 * added to the list, so stepping does not reach them.
 */
#include "soldiers/waypoint.h"

#include <cstring>
#include <initializer_list>

#include "audio/sound.h"
#include "core/math.h"
#include "core/netgame.h"
#include "core/str.h"
#include "core/textlookup.h"
#include "hud/hud.h"
#include "mission/event.h"
#include "mp/gamelimits.h"
#include "soldiers/msglog.h"
#include "soldiers/orgclass.h"
#include "soldiers/player.h"
#include "terrain/trnquery.h"
#include "world/dcb.h"
#include "world/itemdef.h"

Dcb* GoalStatusObject;

namespace {

// The status record the goal stepping refreshes for the local body.
OrgStatus s_status;

// A reference to cell 0, so assigning to Selected() changes the selection itself.
Dcb*& Selected()
{
    return *(Dcb**)&LocalPlayer.goals[0];
}

// An entry that stepping may land on: its object still has a definition.
bool Live(const Dcb* o)
{
    return o && o->type_index != 0 && o->def;
}

// -1 for an entry that is not live, so it compares equal to none of the item ids used here.
int32_t ItemId(const Dcb* o)
{
    return Live(o) ? o->def->id : -1;
}

// Takes the difference in 64 bits because two 32-bit coordinates can lie further apart than an
// int32_t holds; such a distance saturates at INT32_MAX.
int32_t Abs(int64_t v)
{
    if (v < 0) v = -v;
    return v > INT32_MAX ? INT32_MAX : (int32_t)v;
}

// The first entry `wanted` accepts among `from`, `from + step`, ... `to`
// (inclusive, either direction); 0 when none does.
template <typename Fn> int32_t Search(int32_t from, int32_t to, int32_t step, Fn wanted)
{
    // An empty range has to be caught here, since the loop ends only on reaching `to`. Stepping
    // forward from the last of 5 entries asks for 6..5, which gives 0 and lets the caller wrap.
    if ((step > 0 && from > to) || (step < 0 && from < to)) return 0;
    for (int32_t i = from;; i += step) {
        if (wanted(player_GoalEntry(i))) return i;
        if (i == to) return 0;
    }
}

// The selection's position among the entries, the first when it is none.
int32_t SelectedPosition()
{
    // With nothing selected a forward step therefore looks at entry 2 first and comes to entry 1
    // by wrapping.
    const int32_t k = player_GoalIndexOf(Selected());
    return k > 0 ? k : 1;
}

// 0 in single player, which equals none of the GOALGAME values, so the rules of the network games
// stay off.
int32_t GameType()
{
    return NetGame ? NetGameType : 0;
}

int32_t LocalSide()
{
    return LocalPlayer.body ? LocalPlayer.body->side : 0;
}

bool IsPlayer(const Dcb* o)
{
    return Live(o) && (o->def->attrib & ITEMA_GOAL);
}

// Nearest of the wanted live entries to the local body; the earlier one
// keeps a tie.
template <typename Fn> void SelectNearest(Fn wanted)
{
    const int32_t type = GameType();
    const Dcb* body = LocalPlayer.body;
    // Outside the two flag games, without a body or with fewer than two entries the selection
    // stays as it was.
    if ((type != GOALGAME_CTF && type != GOALGAME_FLAGBALL) || !body || player_GoalEntries() < 2) return;
    Dcb* best = nullptr;
    int32_t bestDistance = 0;
    for (int32_t i = 1; i <= player_GoalEntries(); i++) {
        Dcb* e = player_GoalEntry(i);
        if (!Live(e) || !wanted(e)) continue;
        // Height is left out: the third distance is passed as 0.
        const int32_t d = math_FastDistance(
            Abs((int64_t)e->place.x - body->place.x), Abs((int64_t)e->place.y - body->place.y), 0);
        if (!best || d < bestDistance) {
            best = e;
            bestDistance = d;
        }
    }
    if (best) Selected() = best;
}

bool IsMissionWaypoint(const Dcb* o)
{
    return ItemId(o) == ITEM_MISSION_WAYPOINT;
}

} // namespace

void player_ClearWaypoints()
{
    memset(LocalPlayer.goals, 0, sizeof LocalPlayer.goals);
    LocalPlayer.goalCount = 0;
    GoalStatusObject = nullptr;
}

int32_t player_GoalEntries()
{
    // Cell 0 holds the selection, so one cell fewer than PLAYER_GOALS is open to entries.
    const int32_t n = LocalPlayer.goalCount;
    return n < 0 ? 0 : n > PLAYER_GOALS - 1 ? PLAYER_GOALS - 1 : n;
}

Dcb* player_GoalEntry(int32_t i)
{
    return i >= 1 && i <= player_GoalEntries() ? (Dcb*)LocalPlayer.goals[i] : nullptr;
}

int32_t player_GoalIndexOf(const Dcb* object)
{
    // Without this an empty selection could match a null cell and pass for an entry.
    if (!object) return 0;
    for (int32_t i = 1; i <= player_GoalEntries(); i++)
        if (LocalPlayer.goals[i] == object) return i;
    return 0;
}

void player_BuildMissionGoals()
{
    player_ClearWaypoints();
    if (!MarkerItems) return;
    const int32_t used = MarkerCount < 0 ? 0 : MarkerCount > DCB_MARKERS ? DCB_MARKERS : MarkerCount;
    // The sort works on the cells directly, because goalCount is still 0 and player_GoalEntry
    // would return null until it is set at the end.
    int32_t n = 0;
    // By waypoint number, then pool order: an insertion sort keeps equal
    // numbers in the order the mission placed them.
    for (int32_t i = 0; i < used && n < PLAYER_GOALS - 1; i++) {
        Dcb* o = &MarkerItems[i];
        if (!IsMissionWaypoint(o)) continue;
        int32_t at = ++n;
        // Larger numbers move up one cell and equal ones stay put. Markers numbered 3, 1, 3, 2 in
        // pool order end as 1, 2, 3, 3, with the first 3 still ahead of the second.
        while (at > 1 && ((Dcb*)LocalPlayer.goals[at - 1])->class_words_b[1] > o->class_words_b[1]) {
            LocalPlayer.goals[at] = LocalPlayer.goals[at - 1];
            at--;
        }
        LocalPlayer.goals[at] = o;
    }
    LocalPlayer.goalCount = n;
}

namespace {

enum : uint32_t
{
    ITEMA_TARGET_PERSON = 0x80000, // a person the game puts on the goal list last
};

// Adds an entry while the list has cells left.
void AddGoal(Dcb* o)
{
    // Once the list is full a further object is dropped without notice, so what is added first has
    // priority.
    const int32_t n = player_GoalEntries();
    if (n >= PLAYER_GOALS - 1) return;
    LocalPlayer.goals[n + 1] = o;
    LocalPlayer.goalCount = n + 1;
}

// Appends the matching objects in pool order. Live runs before `wanted`, which is why the
// predicates may read o->def without a test of their own.
template <typename Fn> void AddFromPool(Dcb* pool, int32_t used, int32_t capacity, Fn wanted)
{
    if (!pool) return;
    const int32_t n = used < 0 ? 0 : used > capacity ? capacity : used;
    for (int32_t i = 0; i < n; i++)
        if (Live(&pool[i]) && wanted(&pool[i])) AddGoal(&pool[i]);
}

bool IdIn(const Dcb* o, std::initializer_list<int32_t> ids)
{
    for (int32_t id : ids)
        if (o->def->id == id) return true;
    return false;
}

} // namespace

void player_BuildNetGoals(const int16_t* markers, const int16_t* names, int32_t count)
{
    player_ClearWaypoints();
    const int32_t type = GameType();
    // The server's order is kept and no sorting is done. A name number of 7 looks up
    // "STRWPNAME007"; when no text is found the marker keeps the name it has and is still added.
    if (type == GOALGAME_COOP) {
        for (int32_t i = 0; markers && MarkerItems && i < count; i++) {
            if (markers[i] < 0 || markers[i] >= DCB_MARKERS) continue;
            Dcb* o = &MarkerItems[markers[i]];
            if (!Live(o)) continue;
            char key[24];
            str_Format(key, sizeof key, "STRWPNAME%03i", names ? (int)names[i] : 0);
            if (const char* text = text_GameString("WPNames", key)) str_CopyN(o->name, sizeof o->name, text, 15);
            AddGoal(o);
        }
        return;
    }
    // The order of these calls is the order of the list, and so the order in which the player
    // steps through it.
    auto goal = [](const Dcb* o) { return (o->def->attrib & ITEMA_GOAL) != 0; };
    AddFromPool(OItems, OItemCount, DCB_OITEMS, goal);
    AddFromPool(MItems, MItemCount, DCB_MITEMS, [&](const Dcb* o) { return IdIn(o, { 4091, 4093, 4095 }) || goal(o); });
    AddFromPool(MItems, MItemCount, DCB_MITEMS, [](const Dcb* o) { return IdIn(o, { 4098, 4100, 4102, 4103 }); });
    AddFromPool(MarkerItems, MarkerCount, DCB_MARKERS,
        [](const Dcb* o) { return IdIn(o, { 6026, 6027, 6028, 6092, 6093 }); });
    AddFromPool(OItems, OItemCount, DCB_OITEMS, [](const Dcb* o) { return (o->def->attrib & ITEMA_TARGET_PERSON) != 0; });
    // Has to come last, as it searches the list just built.
    if (type == GOALGAME_CTF || type == GOALGAME_FLAGBALL) player_NearestGoalItem();
}

// ---- player waypoints ----

Dcb* player_AddWaypoint(int32_t x, int32_t y, const char* name, Dcb* owner)
{
    // Index 0 marks an empty slot, so a definition index of 0 cannot be used for a waypoint.
    const int32_t type = item_FindById(ITEM_PLAYER_WAYPOINT);
    if (!ExtraItems || type <= 0 || !ItemDefs) return nullptr;
    char text[WAYPOINT_NAME_CHARS + 1];
    // Cut before the search below, so that a long name sent twice is compared in its stored form
    // and still matches.
    str_Copy(text, sizeof text, name && name[0] ? name : "Unknown");

    Dcb* free = nullptr;
    // One pass over the whole pool removes the older copies and finds the first free slot.
    for (int32_t i = 0; i < DCB_EXTRA; i++) {
        Dcb* o = &ExtraItems[i];
        if (o->type_index != 0 && o->link == owner && o->place.x == x && o->place.y == y
            && str_ICmp(o->name, text) == 0) {
            dcb_ClearDirty(o);
            memset((void*)o, 0, sizeof *o);
        }
        // Tested after the removal, so a repeated waypoint can take the slot its older copy has
        // just left, even in a full pool.
        if (o->type_index == 0 && !free) free = o;
    }
    if (!free) return nullptr;
    memset((void*)free, 0, sizeof *free);
    free->type_index = type;
    free->def = &ItemDefs[type];
    free->place.x = x;
    free->place.y = y;
    free->place.z = polytrn_HeightAtSmooth(x, y);
    str_Copy(free->name, sizeof free->name, text);
    free->link = owner;
    free->unit = 3; // the word after mana
    free->side = 0;
    dcb_MarkDirty(free);

    // The player's own waypoints are placed without a message.
    if (owner != LocalPlayer.body) {
        char line[96];
        const char* from = owner && owner->name[0] ? owner->name : "Unknown";
        str_Format(line, sizeof line, "Waypoint \"%s\" received from %s.", free->name, from);
        console_AddMessage(line, -1, 930);
    }
    return free;
}

int player_IsPlayerWaypoint(const Dcb* object)
{
    // The pointer must lie inside the pool before its fields are read; the item id then shows
    // whether the slot still holds a waypoint.
    if (!object || !ExtraItems || object < ExtraItems || object >= ExtraItems + DCB_EXTRA) return 0;
    return ItemId(object) == ITEM_PLAYER_WAYPOINT;
}

// ---- selection ----

void player_SetGoal(Dcb* object)
{
    // A refused player body leaves the previous selection in place, as does any player body while
    // there is no local body.
    if (object && (object->flags & DCB_PLAYER_BODY)) {
        if (LocalPlayer.body && object->side == LocalPlayer.body->side) Selected() = object;
        return;
    }
    Selected() = object;
}

Dcb* player_CurrentGoal()
{
    Dcb* g = Selected();
    if (!Live(g)) return nullptr;
    // player_SetGoal takes any object, so the selection may be neither an entry nor a placed
    // waypoint. The caller then gets null, though cell 0 keeps the object.
    return player_GoalIndexOf(g) || player_IsPlayerWaypoint(g) ? g : nullptr;
}

void player_StepGoal(int32_t direction)
{
    const int32_t n = player_GoalEntries();
    if (n < 2) return;
    // With at least one live entry known, the wrapped search below cannot come back empty, so the
    // selected entry is not null.
    if (!Search(1, n, 1, Live)) {
        LocalPlayer.goalCount = 0;
        return;
    }
    const int32_t type = GameType();
    // Each pass over a dead player moves the status on; n passes see every
    // entry, so a list of dead players ends on one of them.
    for (int32_t pass = 0; pass < n; pass++) {
        const int32_t k = SelectedPosition();
        int32_t found = direction >= 0 ? Search(k + 1, n, 1, Live) : Search(k - 1, 1, -1, Live);
        // The wrap includes position k itself, so a lone live entry is found again. With 5 live
        // entries and k = 5, a forward step searches 6..5, finds nothing and then takes entry 1.
        if (!found) found = direction >= 0 ? Search(1, k, 1, Live) : Search(n, k, -1, Live);
        Dcb* e = player_GoalEntry(found);
        Selected() = e;
        // With 2 selected, 3 a dead player and 4 alive, the first pass lands on 3 and records it,
        // and the second goes on to 4. A dead player already recorded in GoalStatusObject is
        // accepted, which ends the search.
        if ((type == GOALGAME_SEARCH_DESTROY || type == GOALGAME_ATTACK_DEFEND) && IsPlayer(e) && e->hit_points <= 0
            && e != GoalStatusObject) {
            GoalStatusObject = e;
            continue;
        }
        break;
    }
    GoalStatusObject = Selected();
    if (LocalPlayer.body) org_FillStatus(&s_status, LocalPlayer.body);
}

void player_StepTeamGoal(int32_t direction)
{
    const int32_t n = player_GoalEntries();
    if (n < 2) return;
    const int32_t type = GameType(), side = LocalSide();
    // In capture the flag side 1 steps through items 4093 and side 2 through 4091. In the other
    // two games the players of the opposite side match, dead ones included.
    auto wanted = [&](const Dcb* e) -> bool {
        if (!Live(e)) return false;
        if (type == GOALGAME_CTF) return e->def->id == (side == 1 ? 4093 : 4091);
        return IsPlayer(e) && e->side == (side == 1 ? 2 : 1);
    };
    if (side != 1 && side != 2) return;
    if (type != GOALGAME_CTF && type != GOALGAME_SEARCH_DESTROY && type != GOALGAME_ATTACK_DEFEND) return;
    const int32_t k = SelectedPosition();
    int32_t found = direction >= 0 ? Search(k + 1, n, 1, wanted) : Search(k - 1, 1, -1, wanted);
    // With n = 5 and k = 3, forward tries 4, 5, 1, 2 and backward 2, 1, 5, 4, 3. When no entry
    // fits, the selection stays.
    if (!found) found = direction >= 0 ? Search(1, k - 1, 1, wanted) : Search(n, k, -1, wanted);
    if (found) Selected() = player_GoalEntry(found);
}

void player_NearestTeamItem()
{
    const int32_t side = LocalSide();
    static const int32_t kBases[5] = { 0, 4098, 4100, 4103, 4102 };
    // The side is checked against 1..4 before it indexes the table; for a side outside that range
    // each live entry counts.
    SelectNearest([&](const Dcb* e) { return side < 1 || side > 4 || e->def->id == kBases[side]; });
}

void player_NearestGoalItem()
{
    const int32_t side = LocalSide();
    SelectNearest([&](const Dcb* e) {
        // An inactive flag is passed over even when it is the nearest one.
        if (e->flags & DCB_INACTIVE) return false;
        return (side != 1 && side != 2) || e->def->id == (side == 1 ? 4093 : 4091);
    });
}

void player_AdvanceCoopGoal()
{
    const int32_t n = player_GoalEntries();
    Dcb* selected = Selected();
    if (GameType() != GOALGAME_COOP || n < 2) {
        // A list of one entry selects that entry on each call, whatever was selected before; a
        // longer one is touched only when nothing is selected.
        if (n >= 1 && (n == 1 || !selected)) Selected() = player_GoalEntry(1);
        return;
    }
    // Entries with a link of 0 or more are not left from here; a link above 0 is matched by
    // player_CompleteWaypoints when its event fires.
    if (selected && selected->waypoint_link >= 0) return;
    if (!selected) {
        Selected() = player_GoalEntry(1);
        return;
    }
    uint32_t won = 0, lost = 0;
    event_GetObjectiveMasks(&won, &lost);
    // Objective byte i asks for objective i (bit i of the mask).
    int32_t required = 0;
    // Only whether a byte is zero matters, not its value. A waypoint_word of 0x00010001 has bytes
    // 0 and 2 set, so bits 0 and 2 of `won` must both be there.
    for (int32_t i = 0; i < 4; i++) {
        if (((selected->waypoint_word >> (8 * i)) & 0xFF) == 0) continue;
        if (!(won & (1u << i))) return;
        required++;
    }
    // Objectives replace the distance test: once they are won the goal moves on wherever the
    // player stands.
    if (required) {
        player_StepGoal(1);
        return;
    }
    const Dcb* body = LocalPlayer.body;
    if (!body) return;
    const int32_t dx = Abs((int64_t)body->place.x - selected->place.x);
    const int32_t dy = Abs((int64_t)body->place.y - selected->place.y);
    // Distance estimated as the longer side plus half the shorter: 300 by 400 gives 550, where the
    // true distance is 500. The sum is 64-bit because both sides may be saturated.
    const int64_t big = dx > dy ? dx : dy, small = dx > dy ? dy : dx;
    if (big + small / 2 >= selected->radius) return;
    // The last waypoint stays selected; a step from it would wrap to the first.
    if (player_GoalIndexOf(selected) == n) return;
    player_StepGoal(1);
    const FixedVec at { body->place.x, body->place.y, body->place.z };
    if (SoundTrigger* voice = snd_FindTrigger("OCV_PASSWAYPNT")) snd_PlayVoiceAt(voice, &at);
}

void player_NextWaypoint(int32_t reverse)
{
    if (NetGame) {
        player_StepGoal(reverse ? -1 : 1);
        return;
    }
    Dcb* selected = Selected();
    if (!hud_GetWaypointIndicator() || !selected) return;
    const int32_t k = player_GoalIndexOf(selected);
    if (!reverse) {
        // A mission waypoint is left only once it is done or may be passed
        // over; a goal of the player's own is not one of them.
        if (k && !selected->waypoint_flag && !selected->waypoint_byte) return;
        player_StepGoal(1);
        return;
    }
    // Going back does not wrap from the first waypoint to the last.
    if (k == 1) return;
    player_StepGoal(-1);
    Dcb* now = Selected();
    // Going back is allowed only onto an entry with waypoint_flag set; otherwise the old selection
    // is restored.
    if (!now || !now->waypoint_flag) Selected() = selected;
}

void player_CompleteWaypoints(int32_t eventIndex)
{
    const int32_t n = player_GoalEntries();
    for (int32_t i = 1; i <= n; i++) {
        Dcb* w = player_GoalEntry(i);
        // Links of 0 or less match no event, so event 0 completes nothing.
        if (!Live(w) || w->waypoint_link <= 0 || w->waypoint_link != eventIndex) continue;
        w->waypoint_byte = 1;
        // The walk back ends at the first entry without waypoint_flag. If 4 is completed, 2 and 3
        // have the flag and 1 has not, then 4, 3 and 2 are marked done.
        for (int32_t j = i - 1; j >= 1; j--) {
            Dcb* before = player_GoalEntry(j);
            if (!Live(before) || !before->waypoint_flag) break;
            before->waypoint_byte = 1;
        }
    }
    Dcb* start = Selected();
    // Each step lands on another entry; n steps come round to the start.
    for (int32_t pass = 0; pass < n && Selected() && Selected()->waypoint_byte; pass++) {
        player_StepGoal(1);
        // Back at the start means that no undone entry was found, so a finished list keeps its
        // selection.
        if (Selected() == start) break;
    }
}
