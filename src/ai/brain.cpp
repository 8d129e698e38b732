// AI brains: see brain.h.
#include "ai/brain.h"

#include <cstring>

#include "ai/aiteam.h"
#include "ai/task.h"
#include "core/bytes.h"
#include "core/errlog.h"
#include "core/rand.h"
#include "mission/script/teammsg.h"
#include "world/dcb.h"
#include "world/itemdef.h"
#include "world/objutil.h"

namespace {

// One brain per AI record at most, so the pool never runs out before the
// records do.
AIBrain s_brains[DCB_AI_RECORDS];

// A null owner marks a free entry, so whoever takes one must set the owner before the next search.
AIBrain* FreeBrain()
{
    for (AIBrain& b : s_brains)
        if (!b.owner) return &b;
    return nullptr;
}

void SetThresholds(AIBrain* b, const Dcb* o)
{
    if (o->def) {
        const int32_t hp = o->def->hp;
        b->lastHp = hp;
        // Multiplied before the shift to keep precision, both values rounding down: 75 hit points
        // give 56 and 37.
        b->hp75 = hp * 3 >> 2;
        b->hp50 = hp >> 1;
    } else {
        // With all three equal, neither test in ai_BrainTick can pass, on the first tick or after
        // lastHp takes the real hit points.
        b->lastHp = b->hp75 = b->hp50 = AI_NO_THRESHOLD;
    }
}

int IsPlayerBody(const Dcb* o)
{
    return o && (o->flags & DCB_PLAYER_BODY);
}

// Hit-point losses are reported for the player's squad only: the owner is
// the player's body or the team is led by one.
int ReportsLosses(const AIBrain* b)
{
    if (IsPlayerBody(b->owner)) return 1;
    return b->team && b->team->memberCount > 0 && IsPlayerBody(b->team->members[0]->owner);
}

} // namespace

AIBrain* ai_GetBrain(Dcb* person)
{
    if (!person || !person->ai_data) return nullptr;
    ItemAiData* ai = person->ai_data;
    // An existing brain is returned as it is; its thresholds are not computed again.
    if (ai->brain) return (AIBrain*)ai->brain;
    AIBrain* b = FreeBrain();
    if (!b) return nullptr;
    // Pool entries are reused, so everything is cleared before the owner claims this one.
    memset(b, 0, sizeof *b);
    b->owner = person;
    SetThresholds(b, person);
    ai->brain = b;
    return b;
}

void ai_DestroyBrain(AIBrain* b)
{
    if (!b || !b->owner) return;
    ai_DropTask(b);
    if (b->team) aiteam_RemoveMember(b->team, b);
    // Dropped a second time in case leaving the team gave the brain a new task, which the memset
    // below would otherwise leak.
    ai_DropTask(b);
    Dcb* o = b->owner;
    // The link is cleared only while it still names this brain, so a person who has since been
    // given another keeps it.
    if (o->ai_data && o->ai_data->brain == b) o->ai_data->brain = nullptr;
    // Clearing the owner is also what returns the entry to the pool.
    memset(b, 0, sizeof *b);
}

void ai_DestroyAllBrains()
{
    // The people may already be gone with their pools: nothing here reads them.
    for (AIBrain& b : s_brains) {
        if (b.task) {
            // Cut first, so the task's destructor does not unlink itself through the brain.
            b.task->brain = nullptr;
            delete b.task;
        }
        memset(&b, 0, sizeof b);
    }
}

int32_t ai_ReleaseBrain(Dcb* person)
{
    if (!person || !person->ai_data || !person->ai_data->brain) return 1;
    AIBrain* b = (AIBrain*)person->ai_data->brain;
    AITeam* t = b->team;
    // A guard needs someone besides the person being released.
    if (t && t->memberCount >= 2) {
        // The leader (index 0) keeps leading; the last ordinary member guards.
        for (int32_t i = t->memberCount - 1; i >= 1; i--) {
            // Searched from the back, stopping at the first who qualifies: with a player at 0 and
            // members 1 and 2, releasing 2 makes 1 the guard.
            AIBrain* m = t->members[i];
            if (m == b || IsPlayerBody(m->owner)) continue;
            const FixedVec at = { person->place.x, person->place.y, person->place.z };
            // This replaces, and so deletes, whatever task the guard had.
            ai_SetTask(m, aitask_NewGuardTeammate(m, &at));
            break;
        }
    }
    // Must follow the search above, since destroying the brain takes it out of the team and clears
    // its fields.
    ai_DestroyBrain(b);
    return 1;
}

void ai_SetTask(AIBrain* b, AITask* task)
{
    if (!b) {
        // The function owns the task from the call on, so one with no brain to go to is deleted
        // rather than leaked.
        delete task;
        return;
    }
    // The old task goes before the new pointer is stored, because its destructor clears the
    // brain's link; passing the current task again must not delete it.
    if (b->task && b->task != task) delete b->task; // the task unlinks itself
    b->task = task;
    if (task) task->brain = b;
}

void ai_DropTask(AIBrain* b)
{
    if (b && b->task) ai_SetTask(b, nullptr);
}

bool ai_BrainTick(AIBrain* b, int32_t* action)
{
    if (!b || !b->owner || !action) return false;
    // Every ticking member steps the team, not just its leader.
    if (b->team) aiteam_Step(b->team);
    const int32_t hp = b->owner->hit_points;
    if (ReportsLosses(b) && hp != 0) {
        // With 100 hit points, falling from 80 to 70 reports hurt, and from 70 to 40 badly hurt. A
        // single fall from 80 to 40 reports only the second. Hit points of 0 report nothing.
        if (b->hp75 < b->lastHp && hp < b->hp75 && hp > b->hp50)
            aiteam_Message(b->team, b, AIMSG_HURT, 5);
        else if (b->lastHp > b->hp50 && hp < b->hp50)
            aiteam_Message(b->team, b, AIMSG_BADLY_HURT, 5);
    }
    // Kept current even when nothing is reported, so a person who later joins a player's squad is
    // not judged by old losses.
    b->lastHp = hp;
    if (!b->task) return false;
    // The task reads and changes the action through the brain, and the result is copied back only
    // if it is still running.
    b->action = *action;
    b->lastResult = b->task->Execute();
    if (b->lastResult == AITASK_FINISHED) {
        // The caller's action stays as it was passed in when the task finishes.
        ai_DropTask(b);
        return false;
    }
    *action = b->action;
    return true;
}

void ai_GiveThrowGrenade(AIBrain* b, const FixedVec* points, int32_t count, int32_t kind, int32_t mode)
{
    // Checked before the task is made, so no grenade task is created without a brain.
    if (!b) return;
    ai_SetTask(b, aitask_NewThrowGrenade(b, points, count, kind, mode));
}

bool ai_CanLead(const AIBrain* b)
{
    if (!b || !b->owner) return false;
    if (IsPlayerBody(b->owner)) return true;
    // A thing with an AI record of its own (a fish, a flag) shares a team
    // number with people but never leads them.
    if (b->owner->def && b->owner->def->kind == ITEM_OBJECT) return false;
    // Someone without an AI record may lead; otherwise order 126 rules it out.
    return !b->owner->ai_data || b->owner->ai_data->path_group != 126;
}

int32_t ai_BrainFormation(const AIBrain* b)
{
    return b ? b->formation : 0;
}

int32_t ai_VoiceOf(int32_t id)
{
    // Several item ids share a voice; an id not listed gets 0.
    switch (id) {
    case 1667:
        return 5;
    case 1744:
    case 1763:
        return 2;
    case 1745:
    case 1764:
        return 3;
    case 1747:
    case 1771:
        return 4;
    case 1752:
        return 9;
    case 1754:
        return 6;
    case 1772:
        return 10;
    case 4514:
        return 8;
    case 5300:
    case 5302:
    case 5303:
        return 1;
    default:
        return 0;
    }
}

void aiteam_Message(AITeam* team, AIBrain* brain, int32_t code, int32_t lifetime)
{
    // A given brain speaks for itself; the random choice is used only without one. The unsigned
    // casts there keep the index in range if the random number is negative.
    AIBrain* speaker = brain;
    // A team that has lost every member has nobody to speak.
    if (!speaker && team && team->memberCount > 0)
        speaker = team->members[(uint32_t)math_Random() % (uint32_t)team->memberCount];
    if (!speaker || !speaker->owner) return;
    const Dcb* o = speaker->owner;
    const int32_t voice = o->def ? ai_VoiceOf(o->def->id) : 0;
    // A lifetime of 0 stands for the default of 30.
    script_PostTeamMessage(o->mission_id, voice, code, lifetime ? lifetime : 30);
}

void ai_SaveBrain(const AIBrain* b, uint8_t out[AI_BRAIN_RECORD])
{
    // Zeroing first covers the bytes after the task record, and the task's own part when there is
    // none.
    memset(out, 0, AI_BRAIN_RECORD);
    if (!b) return;
    // Pointers are written as ids: the owner by mission object id, the team by number.
    le_PutU32(out + 0, (uint32_t)(b->owner ? b->owner->mission_id : 0));
    le_PutU32(out + 4, (uint32_t)(b->team ? b->team->number : 0));
    // The array's order is the saved layout: formation lands at 8 and hp50 at 8 + 4 * 9 = 44,
    // ending where the task record begins. Adding or moving an entry breaks old saves.
    const int32_t fields[] = { b->formation, b->slot, b->placed, b->placeKey, b->placeSpare, b->action,
        b->prevAction, b->lastHp, b->hp75, b->hp50 };
    for (size_t i = 0; i < sizeof fields / sizeof fields[0]; i++)
        le_PutU32(out + 8 + 4 * i, (uint32_t)fields[i]);
    if (b->task) b->task->Save(out + AI_BRAIN_TASK_AT);
}

int ai_ParseBrainRecord(const uint8_t* in, size_t size, AIBrainRecordView* out)
{
    if (!in || !out || size < AI_BRAIN_RECORD) return -1;
    // Reads twelve consecutive words, so the list below must match the order ai_SaveBrain writes.
    ByteReader r = br_Make(in, AI_BRAIN_RECORD);
    int32_t* fields[]
        = { &out->missionId, &out->team, &out->formation, &out->slot, &out->placed, &out->placeKey,
              &out->placeSpare, &out->action, &out->prevAction, &out->lastHp, &out->hp75, &out->hp50 };
    for (int32_t* f : fields)
        *f = br_I32(&r);
    // Points into the caller's buffer, which must outlive the view.
    out->task = in + AI_BRAIN_TASK_AT;
    // One byte other than 0xFF makes the slot a used one. The view is filled either way, with -1
    // in each field of an empty slot.
    for (size_t i = 0; i < AI_BRAIN_RECORD; i++)
        if (in[i] != 0xFF) return 0;
    return 1;
}

int ai_RestoreBrain(AIBrain* b, const uint8_t in[AI_BRAIN_RECORD])
{
    AIBrainRecordView v;
    // Refuses empty slots as well as short records. All the checks come before the first write, so
    // a refusal leaves the brain untouched.
    if (!b || ai_ParseBrainRecord(in, AI_BRAIN_RECORD, &v) != 0) return 0;
    Dcb* o = dcb_FindById(v.missionId);
    if (!o || !o->ai_data) return 0;
    // A record may not take over another person's brain.
    if (o->ai_data->brain && o->ai_data->brain != b) return 0;
    // When the brain moves to another person, the former owner must lose its link, or two people
    // would share one brain.
    if (b->owner && b->owner != o && b->owner->ai_data && b->owner->ai_data->brain == b)
        b->owner->ai_data->brain = nullptr;
    b->owner = o;
    o->ai_data->brain = b;
    b->formation = v.formation;
    // The slot indexes the team's members: one outside them is not believed.
    b->slot = v.slot >= 0 && v.slot < AITEAM_MEMBERS ? v.slot : 0;
    b->placed = v.placed;
    b->placeKey = v.placeKey;
    b->placeSpare = v.placeSpare;
    b->action = v.action;
    b->prevAction = v.prevAction;
    b->lastHp = v.lastHp;
    b->hp75 = v.hp75;
    b->hp50 = v.hp50;
    // The task is built with the team the brain has now; ai_RestoreBrains corrects that after the
    // join.
    ai_SetTask(b, ai_CreateTask(v.task, b, b->team));
    return 1;
}

size_t ai_SaveBrains(uint8_t* out, size_t cap)
{
    // A null out asks for the size alone; too small a buffer returns 0 with nothing written.
    const size_t size = (size_t)DCB_OITEMS * AI_BRAIN_RECORD;
    if (!out) return size;
    if (cap < size) return 0;
    for (int32_t i = 0; i < DCB_OITEMS; i++) {
        uint8_t* r = out + (size_t)i * AI_BRAIN_RECORD;
        const Dcb* o = OItems ? &OItems[i] : nullptr;
        const AIBrain* b = o && o->ai_data ? (const AIBrain*)o->ai_data->brain : nullptr;
        if (b)
            ai_SaveBrain(b, r);
        else
            memset(r, 0xFF, AI_BRAIN_RECORD);
    }
    return size;
}

int ai_RestoreBrains(const uint8_t* in, size_t size)
{
    if (!in || size < (size_t)DCB_OITEMS * AI_BRAIN_RECORD || !OItems) return -1;
    for (int32_t i = 0; i < DCB_OITEMS; i++) {
        Dcb* o = &OItems[i];
        // Only people who already have a brain are restored; a record for anyone else is skipped.
        AIBrain* b = o->ai_data ? (AIBrain*)o->ai_data->brain : nullptr;
        if (!b) continue;
        const uint8_t* r = in + (size_t)i * AI_BRAIN_RECORD;
        if (!ai_RestoreBrain(b, r)) {
            // A brain whose record is empty or names no usable person is removed, not left in its
            // state from before the load.
            ai_DestroyBrain(b);
            continue;
        }
        // Read straight from the record, because ai_RestoreBrain does not join the team.
        const int32_t number = le_I32(r + 4);
        if (number < 0 || number >= AITEAM_MAX) {
            sys_ErrLogF("AI brain of object %d names team %d, outside 0..%d: left without a team",
                (int)b->owner->mission_id, (int)number, AITEAM_MAX - 1);
            // The restored task is set aside while the brain leaves its old team, so leaving
            // cannot drop it, then put back.
            AITask* keep = b->task;
            b->task = nullptr;
            if (b->team) aiteam_RemoveMember(b->team, b);
            b->task = keep;
            b->slot = 0;
            continue;
        }
        AITask* keep = b->task;
        b->task = nullptr; // joining a team drops the task
        aiteam_AddMember(aiteam_ByRow(number), b);
        ai_SetTask(b, keep);
        // The task was created before the join, so its team pointer has to be brought up to date.
        if (keep) keep->team = b->team;
    }
    return 0;
}
