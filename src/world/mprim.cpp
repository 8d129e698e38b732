/*
 * Runs a rider-operated lift, applies mission AI settings to objects, packs mission action records
 * and walks explosive charges between markers. Each part keeps its state in the object's own class
 * words, so an init function has to clear them before the mover runs. The lift moves by the state
 * chosen on the previous tick, then picks the next one from its offset and its rider. A squib's
 * destroy event computes a walk towards its target marker and clones a moving charge. That charge
 * fires along the line and finally passes the event to the next marker, which forms a chain.
 */
#include "world/mprim.h"

#include <cmath>
#include <cstring>

#include "audio/sound.h"
#include "core/bytes.h"
#include "core/netgame.h"
#include "ai/aivbrain.h"
#include "soldiers/persontick.h"
#include "soldiers/player.h"
#include "terrain/trnquery.h"
#include "weapons/ammodef.h"
#include "weapons/killzone.h"
#include "world/dcb.h"
#include "world/itemdef.h"
#include "world/move.h"
#include "world/objcreate.h"
#include "world/objutil.h"
#include "world/tick.h"

// ---- the lift ----

static int32_t& LiftState(Dcb* o)
{
    return o->class_words_b[0];
}
static int32_t& LiftLastState(Dcb* o)
{
    return o->class_words_b[1];
}
static int32_t& LiftOffset(Dcb* o)
{
    return o->class_words_a[0];
}

// The person standing on the lift, kept in its support word: the one it had
// while that person still stands on it, else the first person of the people
// pool that does.
static Dcb* Rider(Dcb* lift)
{
    if (lift->support && lift->support->support == lift) return lift->support;
    lift->support = nullptr;
    // The count is held within 0 and DCB_OITEMS, so the scan stays inside the people pool whatever
    // OItemCount says.
    const int32_t used = OItemCount < 0 ? 0 : OItemCount > DCB_OITEMS ? DCB_OITEMS : OItemCount;
    for (int32_t i = 0; OItems && i < used; i++)
        if (OItems[i].type_index && OItems[i].support == lift) return lift->support = &OItems[i];
    return nullptr;
}

void lift_Init(Dcb* lift)
{
    if (!lift) return;
    // Both words start equal, so an idle lift's first tick sees no state change and plays no stop
    // sound.
    LiftState(lift) = LiftLastState(lift) = LIFT_STOPPED;
    LiftOffset(lift) = 0;
}

void lift_Event(Dcb* lift, int32_t, int32_t)
{
    if (lift) lift->think_timer = LocalServer ? 62 : 15;
}

void lift_Move(Dcb* o)
{
    if (!o) return;
    int32_t state = LiftState(o);
    if (state < LIFT_DOWN || state > LIFT_UP) state = LIFT_STOPPED;
    // State 1 gives no movement, 0 one step down and 2 one step up.
    const int32_t d = state * LIFT_STEP - LIFT_STEP;
    o->prev_place = o->place;
    o->place.z += d;
    // The velocity repeats the step just made because other movers read it from their support:
    // move_Bounce adds it to a thrown object's own.
    o->velocity.z = d;
    LiftOffset(o) += d;
    int32_t next = LiftOffset(o) > 0 ? LIFT_DOWN : LIFT_STOPPED;
    // A rider sends the lift up until the offset reaches LIFT_TOP, where it waits. Once he leaves,
    // the line above brings it down until the offset is back at 0.
    if (Rider(o)) next = LiftOffset(o) >= LIFT_TOP ? LIFT_STOPPED : LIFT_UP;
    LiftState(o) = next;
    if (d) move_BuildTransform(o);
    // Sounds are touched only when the state changes; otherwise the stop sound would restart on
    // every idle tick.
    if (next == LiftLastState(o)) return;
    LiftLastState(o) = next;
    if (next == LIFT_STOPPED && o->def && o->def->interrupt_sound_id[0])
        snd_PlayAtPos(o->def->interrupt_sound_id, o->place.x, o->place.y, o->place.z);
    if (LocalPlayer.object) move_RefreshLoopSounds(o);
}

// ---- AI settings ----

int32_t mprim_ControlRate(int32_t third, int32_t oldRate)
{
    // A zero time would divide by zero: the rate stays.
    if (third == 0) return oldRate;
    // The third value is a 16.16 time in seconds and the result the share of 1.0 covered per tick.
    // For 1.0 (65536) this gives 1048, and 62 such ticks add up to about 65000, nearly the whole
    // 1.0.
    const double rate = 65536.0 / ((double)third / 65536.0) * 0.016;
    if (!(rate > -2147483648.0 && rate < 2147483648.0)) return oldRate;
    const int32_t r = (int32_t)rate;
    // Times above roughly 68.7 million truncate to 0 and are raised to the smallest rate, 1.
    return r == 0 ? 1 : r;
}

static void OptionBit(ItemAiData* ai, uint32_t bit, int32_t value)
{
    if (value)
        ai->options |= bit;
    else
        ai->options &= ~bit;
}

// A message to the object's AI vehicle brain, when it has one.
static void VehicleMessage(Dcb* o, int32_t message, int32_t value)
{
    aiveh_PostSelf(o, message, value);
}

void dcb_AiSetting(const MissionActionRecord* a, Dcb* o)
{
    // An object without AI data ignores every setting, even 40 and 43, which change only the
    // object itself.
    if (!a || !o || !o->ai_data) return;
    ItemAiData* ai = o->ai_data;
    const int32_t v = a->value;
    // These tables are indexed by the setting minus the first of its group, and their order is not
    // bit order: 14 switches 0x100 and 15 switches 0x1.
    static const uint32_t kBits2to4[3] = { 0x2, 0x10, 0x20 };
    static const uint32_t kBits14to18[5] = { 0x100, 0x1, 0x200, 0x400, 0x800 };
    static const uint32_t kBits23to25[3] = { 0x40000, 0x80000, 0x100000 };
    static const int32_t kMessages26to30[5] = { 9, 8, 7, 10, 11 };
    const int32_t s = a->setting;
    switch (s) {
    case 1:
        ai->ai_byte[0] = v & 0xFF;
        break;
    case 2:
    case 3:
    case 4:
        OptionBit(ai, kBits2to4[s - 2], v);
        break;
    case 5:
        ai->alert_level = 2;
        VehicleMessage(o, 6, 2);
        break;
    case 6:
        ai->alert_level = 0;
        VehicleMessage(o, 6, 0);
        break;
    case 7:
        // Degrees become 65536ths of a turn, so 90 gives 16384. The product is 64-bit because it
        // would overflow 32 bits from 32768 degrees on.
        ai->facing = (int32_t)((int64_t)v * 65536 / 360);
        break;
    case 8:
        if (v) {
            // The value counts down from 100: 30 stores 70, and anything above 100 stores 0. A
            // value of 0 leaves the old skill, so 100 cannot be set this way.
            const int64_t k = 100 - (int64_t)v;
            ai->skill[0] = (int32_t)(k < 0 ? 0 : k > INT32_MAX ? INT32_MAX : k);
        }
        break;
    case 9:
        // A percentage becomes a 16.16 fraction: 50 gives 32768.
        ai->ratio[0] = (int32_t)((int64_t)v * 65536 / 100);
        break;
    case 10:
    case 11:
    case 12:
        // Seconds become ticks at 62 a second. Settings 10 and 11 fill slots 0 and 1, but 12 fills
        // slot 3.
        ai->time[s == 12 ? 3 : s - 10] = (int32_t)((int64_t)v * 62);
        break;
    case 13:
        // Here a full turn is 256, not the 65536 of setting 7: 90 degrees give 64.
        ai->turn_angle = (int32_t)((int64_t)v * 256 / 360);
        break;
    case 14:
    case 15:
    case 16:
    case 17:
    case 18:
        OptionBit(ai, kBits14to18[s - 14], v);
        break;
    case 19:
        OptionBit(ai, 0x200000, v);
        break;
    case 20:
        OptionBit(ai, 0x8000, v);
        break;
    case 21:
        // The value is ignored: this swaps one bit for the other, and no setting here swaps them
        // back.
        ai->options &= ~0x20000u;
        ai->options |= 0x10000u;
        break;
    case 22:
        ai->alert_level = 1;
        // 3720 ticks are 60 seconds.
        ai->time[4] = 3720;
        VehicleMessage(o, 6, 1);
        break;
    case 23:
    case 24:
    case 25:
        OptionBit(ai, kBits23to25[s - 23], v);
        break;
    case 26:
    case 27:
    case 28:
    case 29:
    case 30:
        VehicleMessage(o, kMessages26to30[s - 26], v);
        break;
    case 32:
    case 33:
        aiveh_SetHold(aiveh_Brain(o), s == 32 ? 1 : 0);
        break;
    case 34: {
        // Index 0 or 1 and a winch mode of -1, 0 or 1; anything else is not
        // a channel this brain has.
        AiVehicleBrain* b = aiveh_Brain(o);
        if (v < 1 || v > 2 || a->second < -1 || a->second > 1 || !b) break;
        const int32_t index = v - 1;
        // A third value of 0 keeps the channel's present rate. Reading that rate needs the brain,
        // hence the null test before it.
        aiveh_SetWinch(b, index, a->second, mprim_ControlRate(a->third, b->winch_rate[index]));
        break;
    }
    case 40:
        // Only people take the person mover: on a vehicle it would walk the
        // hull as a man.
        if (v) {
            if (o->def && o->def->kind == ITEM_PERSON) o->move_fn = org_Tick;
        } else if (o->def) {
            // A value of 0 restores the definition's own mover for any kind of object, not just
            // people.
            o->move_fn = o->def->move_fn;
            o->move_word = 0;
        }
        break;
    case 41:
        ai->distance[0] = (int32_t)((int64_t)v * 65536);
        break;
    case 42:
        ai->distance[1] = (int32_t)((int64_t)v * 65536);
        ai->distance[2] = (int32_t)((int64_t)a->second * 65536);
        break;
    case 43:
        if (v)
            o->flags |= DCB_INDESTRUCTIBLE;
        else
            o->flags &= ~DCB_INDESTRUCTIBLE;
        break;
    case 44:
        aiveh_SetMode(aiveh_Brain(o), v);
        break;
    case 45:
    case 46:
        VehicleMessage(o, s == 45 ? 21 : 22, v);
        break;
    default: // 31 (attachments) and 35..39 have nothing to do here
        break;
    }
}

int mprim_ReadAction(const uint8_t* data, size_t size, MissionActionRecord* out)
{
    // Short data leaves the output untouched; bytes past the first 20 are ignored.
    if (!data || !out || size < 20) return -1;
    out->kind = le_I32(data);
    out->setting = le_I32(data + 4);
    out->value = le_I32(data + 8);
    out->second = le_I32(data + 12);
    out->third = le_I32(data + 16);
    return 0;
}

void mprim_WriteAction(const MissionActionRecord* a, uint8_t out[20])
{
    // The offsets and little-endian order must match mprim_ReadAction, and the caller provides all
    // 20 bytes.
    le_PutU32(out, (uint32_t)a->kind);
    le_PutU32(out + 4, (uint32_t)a->setting);
    le_PutU32(out + 8, (uint32_t)a->value);
    le_PutU32(out + 12, (uint32_t)a->second);
    le_PutU32(out + 16, (uint32_t)a->third);
}

// ---- squib charges ----

int32_t squib_StepCount(int64_t distance, int32_t step)
{
    // A step length of 0 would divide by zero: the charge fires once.
    if (step <= 0 || distance <= 0) return 1;
    // The division rounds down: a distance of 10 with a step of 3 gives 3 steps, and one shorter
    // than the step still gives 1.
    const int64_t n = distance / step;
    return n < 1 ? 1 : n > INT32_MAX ? INT32_MAX : (int32_t)n;
}

// ---- the squib class ----

SquibWords squib_Words(Dcb* o)
{
    // The result points into the object, so writing through it changes the object itself.
    int32_t* w = o->class_block.class_word;
    return { &o->work5[0], &o->work5[1], &o->work5[2], &o->work5[3], &o->class_words_b[2], w, w + 3 };
}

void squib_Init(Dcb* o)
{
    if (!o) return;
    memset(o->class_block.class_word, 0, sizeof o->class_block.class_word);
    memset(o->work5, 0, sizeof o->work5);
    // Zero means not armed: squib_Move returns at once until squib_Event sets this word on the
    // charge.
    o->class_words_a[1] = 0;
}

// The marker with that mission id, null for 0 or none.
static Dcb* Marker(int32_t id)
{
    for (int32_t i = 0; id != 0 && MarkerItems && i < DCB_MARKERS; i++)
        if (MarkerItems[i].def && MarkerItems[i].mission_id == id) return &MarkerItems[i];
    return nullptr;
}

void squib_Event(Dcb* o, int32_t event, int32_t)
{
    if (!o || event != DCBEV_DESTROYED || !o->def) return;
    o->think_timer = 0x7FFFFFF;
    Dcb* target = Marker(o->class_words_b[1]);
    if (!target) return;
    SquibWords w = squib_Words(o);
    // Charges chain from marker to marker, unless the target fires one of
    // its own.
    *w.next = target->def && target->def->ammo_marker3[0] ? target->mission_id : target->class_words_b[1];
    const int64_t v[3] = { (int64_t)target->place.x - o->place.x, (int64_t)target->place.y - o->place.y,
        (int64_t)target->place.z - o->place.z };
    const double d = std::sqrt((double)(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]));
    *w.stepsLeft = squib_StepCount((int64_t)d, o->def->class_params[1]);
    for (int k = 0; k < 3; k++) {
        // Dividing the whole way by the rounded count stretches the steps: 10 units in 3 steps
        // gives 3.33 each, with shots at 0, 3.33 and 6.67. The target's own place gets no shot
        // from this walk.
        w.step[k] = (int32_t)(v[k] / *w.stepsLeft);
        w.point[k] = k == 0 ? o->place.x : k == 1 ? o->place.y : o->place.z;
    }
    *w.interval = o->def->class_params[0] > 0 ? o->def->class_params[0] : 1;
    *w.ammo = o->def->ammo_marker3[0] ? ammo_FindIndex(o->def->ammo_marker3) : 0;
    *w.lastShot = (int32_t)WorldTick.tickCount - *w.interval;
    // Without ammunition no charge is made, and the chain ends here, since the walking charge is
    // what passes the event on. The words above are filled before the clone because squib_Move
    // reads them from the charge.
    if (*w.ammo <= 0) return;
    // The charge walks as a moving object of its own.
    Dcb* charge = dcb_CloneToMitems(o);
    if (!charge) return;
    charge->move_fn = squib_Move;
    // Setting the lowest bit keeps the word non-zero even at tick 0, which would otherwise read as
    // not armed.
    charge->class_words_a[1] = (int32_t)WorldTick.tickCount | 1;
}

void squib_Move(Dcb* o)
{
    if (!o || o->class_words_a[1] == 0) return;
    SquibWords w = squib_Words(o);
    const int32_t now = (int32_t)WorldTick.tickCount;
    if (*w.interval <= 0) *w.interval = 1;
    // At most one shot a tick keeps a late charge from firing a burst.
    if (now - *w.lastShot < *w.interval || *w.stepsLeft <= 0) return;
    *w.lastShot += *w.interval;
    // A small delay keeps the rhythm, a long one drops the missed shots. With interval 5 and the
    // last shot at 100, a call at 107 records 105, while one at 112 records 112 and the next shot
    // waits until 117.
    if (now - *w.lastShot >= *w.interval) *w.lastShot = now;
    // A shot straight down at the current point finds the ground there.
    const FixedVec from = { w.point[0], w.point[1], w.point[2] + 0x20000 };
    // The probe runs from 2 units above the point to 100 below it; if it finds no ground, the shot
    // lands at the point itself.
    const FixedVec to = { w.point[0], w.point[1], w.point[2] - 0x640000 };
    FixedVec hit = to;
    if (polytrn_SegmentRefine(&from, &to, &hit) != 0) hit = { w.point[0], w.point[1], w.point[2] };
    round_AddImpact(ammo_GetDef(*w.ammo), &hit, nullptr, 0, 0.0f);
    for (int k = 0; k < 3; k++)
        w.point[k] += w.step[k];
    if (--*w.stepsLeft > 0) return;
    // The id is read before the removal, while the charge's words still belong to it. A network
    // client keeps the charge, but its spent step count stops it from firing or passing the event
    // again.
    const int32_t next = *w.next;
    if (LocalServer || !NetGame) dcb_Remove(o);
    if (Dcb* m = Marker(next)) {
        if (m->event_handler) m->event_handler(m, DCBEV_DESTROYED, 0);
    }
}
