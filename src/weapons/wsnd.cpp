/*
 * Keeps a fixed table of trigger names and passes plays and preloads on to the sound library,
 * looking each trigger up again by name. A lookup that misses the table asks snd_FindTrigger and
 * registers what it finds. A request goes through Record first, so it is logged even when no sound
 * turns up for it.
 */
#include "weapons/wsnd.h"

#include "audio/sndtrig.h"
#include "audio/sound.h"
#include "core/str.h"

static WsndTrigger Triggers[WSND_MAX_TRIGGERS];
static int32_t TriggerCount;
static WsndPlay Plays[WSND_RECORD];
static int32_t PlayCount;

const WsndTrigger* wsnd_AddTrigger(const char* name, int32_t range)
{
    if (!name || !name[0]) return nullptr;
    for (int32_t i = 0; i < TriggerCount; i++)
        if (str_ICmp(Triggers[i].name, name) == 0) {
            Triggers[i].range = range;
            return &Triggers[i];
        }
    if (TriggerCount >= WSND_MAX_TRIGGERS) return nullptr;
    WsndTrigger* t = &Triggers[TriggerCount++];
    str_Copy(t->name, sizeof t->name, name);
    t->range = range;
    return t;
}

const WsndTrigger* wsnd_FindTrigger(const char* name)
{
    if (!name || !name[0]) return nullptr;
    for (int32_t i = 0; i < TriggerCount; i++)
        if (str_ICmp(Triggers[i].name, name) == 0) return &Triggers[i];
    const SoundTrigger* t = snd_FindTrigger(name);
    return t ? wsnd_AddTrigger(name, t->range) : nullptr;
}

void wsnd_Reset()
{
    // Only the counts go back to 0. Pointers handed out before still point into the table, but new
    // triggers reuse their slots, so look them up again.
    TriggerCount = 0;
    PlayCount = 0;
}

static void Record(const WsndTrigger* trigger, const FixedVec* position, const Dcb* object, int32_t how)
{
    if (!trigger) return;
    // When full, Plays[0] is dropped, the other 63 move down and the new play takes index 63. A
    // pointer from wsnd_PlayAt then shows a different play.
    if (PlayCount == WSND_RECORD) {
        for (int32_t i = 1; i < WSND_RECORD; i++)
            Plays[i - 1] = Plays[i];
        PlayCount--;
    }
    WsndPlay& p = Plays[PlayCount++];
    p.trigger = trigger;
    p.position = position ? *position : FixedVec { 0, 0, 0 };
    p.object = object;
    p.how = how;
}

static SoundTrigger* Find(const WsndTrigger* trigger)
{
    return trigger ? snd_FindTrigger(trigger->name) : nullptr;
}

void wsnd_PlayAtObject(const WsndTrigger* trigger, const FixedVec* position, const Dcb* object)
{
    Record(trigger, position, object, WSND_AT_OBJECT);
    snd_PlayAtObject(Find(trigger), position, object);
}

void wsnd_PlayAtObjectDelayed(const WsndTrigger* trigger, const FixedVec* position, const Dcb* object)
{
    Record(trigger, position, object, WSND_DELAYED);
    snd_PlayAtObjectDelayed(Find(trigger), position, object);
}

void wsnd_Preload(const WsndTrigger* trigger)
{
    Record(trigger, nullptr, nullptr, WSND_PRELOAD);
    SoundTrigger* t = Find(trigger);
    if (t) {
        // The second set counts as the owner only if it gives back this very trigger; a trigger of
        // the same name is not enough.
        SoundTriggerSet* set
            = sndtrig_FindTrigger(t->name, snd_SecondSet()) == t ? snd_SecondSet() : snd_GameSet();
        sndtrig_PreloadTrigger(t, set);
    }
}

int32_t wsnd_PlayCount()
{
    return PlayCount;
}
const WsndPlay* wsnd_PlayAt(int32_t i)
{
    return i >= 0 && i < PlayCount ? &Plays[i] : nullptr;
}
void wsnd_ClearPlays()
{
    PlayCount = 0;
}
