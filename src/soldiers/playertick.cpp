// The player-driven person's tick.
#include "soldiers/playertick.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "ai/ainode.h"
#include "audio/audio.h"
#include "audio/music.h"
#include "core/bytes.h"
#include "core/errlog.h"
#include "core/file.h"
#include "core/gamestate.h"
#include "core/math.h"
#include "core/netgame.h"
#include "core/str.h"
#include "mp/server.h"
#include "render/models/gpmfile.h"
#include "render/objlights.h"
#include "soldiers/animmap.h"
#include "soldiers/org.h"
#include "soldiers/orgclass.h"
#include "soldiers/persondcb.h"
#include "soldiers/persontick.h"
#include "soldiers/player.h"
#include "soldiers/pose.h"
#include "soldiers/trackcam.h"
#include "soldiers/troop.h"
#include "terrain/trnquery.h"
#include "weapons/mount.h"
#include "weapons/objwords.h"
#include "weapons/wpnslots.h"
#include "world/bms.h"
#include "world/dcb.h"
#include "world/dev.h"
#include "world/health.h"
#include "world/itemdef.h"
#include "world/mountlink.h"
#include "world/move.h"
#include "world/objutil.h"
#include "world/sight.h"
#include "world/tick.h"

namespace {

// One world unit in 16.16 fixed point. Angles are 32-bit words in which 2^32 is a whole turn, so
// 0x20000000 is 45 degrees and sums wrap by themselves.
const int32_t U = 0x10000;
const int32_t DEG30 = 0x15555555;
const int32_t DEG5 = 0x038E38E4;
const int32_t AIM_REACH = 1000 * U; // the player's line of sight

// Header offsets of the mission's base zone values.
enum
{
    MHDR_BASE_HEALTH = 0x108,
    MHDR_BASE_MANA = 0x10C,
    MHDR_BASE_MIX = 0x114,
};

// The signed shortest turn between two headings. Callers compare it with limits on both sides, so
// it must not be replaced by a plain subtraction of wider integers.
int32_t Diff(int32_t a, int32_t b)
{
    return org_AngleDiff(a, b);
}

int32_t Toward(int32_t diff, int32_t round, int32_t div, int32_t max)
{
    return org_StepToward(diff, round, div, max);
}

// The seat flag lives in the AI record, so a body without one never counts as seated.
bool Seated(const Dcb* p)
{
    return p->ai_data && (p->ai_data->options & ORG_AI_SEATED);
}

// The jump timer shares the word that dcb_Heading returns. Code that writes a heading there for a
// player's body would also change when that player may jump again.
int32_t& JumpTimer(Dcb* p)
{
    return dcb_Heading(p);
}

// The remembered stance lives in the station height.
int32_t& LastStance(Dcb* p)
{
    return p->person.station_point[2];
}

bool PlainNameChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

// The stance sounds: stand, crouch, prone.
const char* const kStanceSounds[3] = { "STANCE_STAND", "STANCE_CROUCH", "STANCE_PRONE" };

// A seated person slides onto the seat's model point: x and y 1/16 of the
// way each update, z at the point's height, the body turning 1/16 of the way
// to the point's direction; within 1/16 unit (x and y) it sits on the point
// facing its way. The seat number stays: it is what tells the person sits in the
// vehicle (leaving needs it), and a seat on a moving vehicle keeps its
// passenger on it.
void SlideToSeat(Dcb* p)
{
    // The seat number counts from 1, so zero or a number beyond the model's nodes leaves the
    // person where he is.
    Dcb* v = org_GetSeatVehicle(p);
    const ModelHeader* m = v ? v->model : nullptr;
    const int32_t n = p->person.seat_point;
    if (!m || !m->nodes || n <= 0 || n > m->nodeCount) return;
    // The seat point is read through the vehicle's transform, so a vehicle that can move has it
    // readied first.
    if (!(v->flags & DCB_STATIC)) dcb_ReadyTransform(v);
    Orient at;
    model_NodeWorldPos(&at, nullptr, v, &m->nodes[n - 1], m);
    PersonPoseWords* w = person_PoseWords(p);
    DcbPerson& q = p->person;
    // z takes the point's height every update: arriving is a matter of x and y.
    const int64_t dx = (int64_t)at.x - p->place.x, dy = (int64_t)at.y - p->place.y;
    // The threshold also keeps the slide from stalling. Outside it at least one axis is more than
    // 0x1000 away and moves by 256 or more. From one unit off a seat at rest, arrival takes about
    // 43 updates.
    const int64_t close = 0x1000;
    if (dx >= -close && dx <= close && dy >= -close && dy <= close) {
        p->place.x = at.x;
        p->place.y = at.y;
        p->place.z = at.z;
        w->bodyHeading = (int32_t)at.yaw;
        return;
    }
    p->place.x = (int32_t)(p->place.x + dx / 16);
    p->place.y = (int32_t)(p->place.y + dy / 16);
    p->place.z = at.z;
    // The same turn goes to the body, view, torso, hips and both targets, so the angles between
    // them survive and the person can keep looking aside while the seat swings him round.
    const int32_t turn = Diff((int32_t)at.yaw, w->bodyHeading) / 16;
    w->bodyHeading = org_AngleAdd(w->bodyHeading, turn);
    p->place.yaw = (BinAngle)org_AngleAdd((int32_t)p->place.yaw, turn);
    w->torsoYaw = org_AngleAdd(w->torsoYaw, turn);
    w->hipYaw = org_AngleAdd(w->hipYaw, turn);
    q.torso_yaw_target = org_AngleAdd(q.torso_yaw_target, turn);
    q.hip_yaw_target = org_AngleAdd(q.hip_yaw_target, turn);
}

// The player's heading rules (step 7).
void TurnBody(Dcb* p, uint32_t tick)
{
    PersonPoseWords* w = person_PoseWords(p);
    DcbPerson& q = p->person;
    // Only a seat or a ladder holds the body's heading. A player's body has
    // no AI record: held too, its heading never followed a turn, so the
    // player walked and aimed only within 112.5 degrees of where he started.
    if (Seated(p) || (p->flags & DCB_ON_LADDER)) {
        // 0x50000000 is 112.5 degrees: the view may turn that far to either side of the held body,
        // and is pulled back to the limit beyond it.
        const int32_t lim = 0x50000000;
        const int32_t d = Diff((int32_t)p->place.yaw, w->bodyHeading);
        if (d > lim) p->place.yaw = (BinAngle)org_AngleAdd(w->bodyHeading, lim);
        if (d < -lim) p->place.yaw = (BinAngle)org_AngleAdd(w->bodyHeading, -lim);
        w->torsoYaw = w->hipYaw = w->bodyHeading;
        SlideToSeat(p);
        return;
    }
    const int32_t yaw = (int32_t)p->place.yaw;
    // Standing still, the feet stay planted for small turns. A difference above 30 degrees moves
    // the target at once; one between 5 and 30 degrees waits for a check every 64 ticks. The hips
    // check at tick 32 of the 64 and the torso at tick 0, so the two do not shuffle round
    // together.
    if (org_IsStandingId(q.current_anim, 0)) {
        const int32_t dh = Diff(yaw, w->hipYaw);
        if (dh > DEG30 || dh < -DEG30 || (((tick - 32) & 63) == 0 && (dh > DEG5 || dh < -DEG5)))
            q.hip_yaw_target = yaw;
        const int32_t dt = Diff(yaw, w->torsoYaw);
        if (dt > DEG30 || dt < -DEG30 || ((tick & 63) == 0 && (dt > DEG5 || dt < -DEG5)))
            q.torso_yaw_target = yaw;
    } else {
        q.torso_yaw_target = q.hip_yaw_target = yaw;
    }
    // Torso and hips ease toward their targets, with 0x5000000 (about 7 degrees) passed as the
    // largest step. The targets stay put between checks, so a turn once begun goes on over the
    // following updates.
    w->torsoYaw = org_AngleAdd(w->torsoYaw, Toward(Diff(q.torso_yaw_target, w->torsoYaw), 2, 4, 0x5000000));
    w->hipYaw = org_AngleAdd(w->hipYaw, Toward(Diff(q.hip_yaw_target, w->hipYaw), 2, 4, 0x5000000));
    // 0x30000000 is 67.5 degrees. However slowly the easing follows, neither torso nor hips may
    // trail the view by more than this.
    const int32_t lim = 0x30000000;
    for (int32_t* y : { &w->torsoYaw, &w->hipYaw }) {
        const int32_t d = Diff(*y, yaw);
        // Angles wrap round the whole turn: the sums are taken modulo 2^32.
        if (d > lim) *y = org_AngleAdd(yaw, lim);
        if (d < -lim) *y = org_AngleAdd(yaw, -lim);
    }
    // The body faces midway between hips and torso. Halving the wrapped difference matters: hips
    // at 350 and torso at 10 degrees give 0, where a plain average would give 180.
    w->bodyHeading = org_AngleAdd(w->hipYaw, Diff(w->torsoYaw, w->hipYaw) / 2);
}

// The animation the input asks for (step 19), every 4th tick for the local
// player's body on the ground.
void InputAnimation(Dcb* p, uint32_t input, bool prone, bool crouch)
{
    DcbPerson& q = p->person;
    // Stance 0 is standing, 1 crouched, 2 prone, and 3 is both bits held. Stance 3 has no entry in
    // the sound table, hence the bound before indexing; it is still remembered, so the next change
    // is noticed.
    const int32_t s = (crouch ? 1 : 0) + (prone ? 2 : 0);
    if (s != LastStance(p)) {
        if (s < 3) org_PlayDefSound(p, kStanceSounds[s]);
        LastStance(p) = s;
    }
    const bool moving = (input & ORG_IN_MOVE) != 0;
    const int32_t d = (int32_t)(input & ORG_IN_DIRECTION);
    int32_t id;
    // Burning outranks movement and stance. Levels 1 to 4 give clips 89 to 92, and higher levels
    // stay on 92.
    if (p->person.burning) {
        id = 88 + (p->person.burning > 4 ? 4 : p->person.burning);
    } else if (!moving) {
        if (prone) {
            id = ORG_ANIM_IDLE_PRONE;
        } else if (crouch) {
            id = ORG_ANIM_IDLE_CROUCH;
        } else {
            // The count rises by one per call and stops at 62. Calls 1 to 61 ask for the first
            // idle clip and call 62 onward for the second; at one call every 4 ticks that is about
            // 248 ticks of standing. Moving resets it.
            int32_t& idle = org_Countdown(p);
            if (idle < ORG_IDLE_COUNT + 1) idle++;
            id = idle <= ORG_IDLE_COUNT ? ORG_ANIM_IDLE : ORG_ANIM_IDLE_2;
        }
    } else {
        org_Countdown(p) = 0;
        const int32_t base = prone ? ORG_ANIM_PRONE_WALK : (crouch ? ORG_ANIM_CROUCH_WALK : ORG_ANIM_RUN);
        // Directions count counter-clockwise while the clips after the base run clockwise, so
        // direction 1 is base + 7 and direction 7 is base + 1. Direction 0 must be taken apart, or
        // it would give base + 8.
        id = d == 0 ? base : base + (8 - d);
    }
    // Only running straight ahead upright yields this id, so the weapon's own run applies there
    // alone. A map without the wanted clip falls back from the third run to the second, then to
    // the plain one.
    if (id == ORG_ANIM_RUN) {
        int32_t v = 0;
        ObjWeaponWords* w = objw_Of(p);
        if (w && w->currentSlot && w->currentSlot->type) v += w->currentSlot->type->run_anim;
        if (v >= 2) {
            if (org_MapHas(p, ORG_ANIM_RUN_3))
                id = ORG_ANIM_RUN_3;
            else if (org_MapHas(p, ORG_ANIM_RUN_2))
                id = ORG_ANIM_RUN_2;
        } else if (v == 1 && org_MapHas(p, ORG_ANIM_RUN_2)) {
            id = ORG_ANIM_RUN_2;
        }
    }
    const int32_t before = q.current_anim;
    // Rolls, the burning clips 89 to 92 and, while standing still, clips 21 to 29 are not cut
    // short. The new request waits in queued_anim, and a later request replaces it.
    const bool keep = before == ORG_ANIM_ROLL_LEFT || before == ORG_ANIM_ROLL_RIGHT
        || (before >= 89 && before <= 92) || (before >= 21 && before <= 29 && !moving);
    if (keep) {
        q.queued_anim = id;
        return;
    }
    q.current_anim = id;
    q.queued_anim = 0;
    // A roll replaces the clip just chosen and queues that clip behind itself. With both roll bits
    // set, left wins.
    if (prone && !(p->flags & (DCB_NOT_ALIVE | DCB_AIRBORNE | ORG_IN_WATER | DCB_ON_LADDER))
        && (input & (ORG_IN_ROLL_LEFT | ORG_IN_ROLL_RIGHT))) {
        q.current_anim = (input & ORG_IN_ROLL_LEFT) ? ORG_ANIM_ROLL_LEFT : ORG_ANIM_ROLL_RIGHT;
        q.queued_anim = id;
    }
}

void SwimAnimation(Dcb* p, uint32_t input)
{
    // The eight directions share four clips: 1 and 2 go left, 3 to 5 back, 6 and 7 right. Swimming
    // diagonally forward therefore uses a side clip.
    const int32_t d = (int32_t)(input & ORG_IN_DIRECTION);
    int32_t id = ORG_ANIM_SWIM_IDLE;
    if (input & ORG_IN_MOVE) {
        if (d == 0)
            id = ORG_ANIM_SWIM_FORWARD;
        else if (d <= 2)
            id = ORG_ANIM_SWIM_LEFT;
        else if (d <= 5)
            id = ORG_ANIM_SWIM_BACK;
        else
            id = ORG_ANIM_SWIM_RIGHT;
    }
    p->person.current_anim = id;
    p->person.queued_anim = 0;
}

// Steps off a ladder: along (back, left) units in the ladder's frame.
void LeaveLadder(Dcb* p, int32_t back, int32_t left, int32_t up)
{
    int32_t s, c;
    // Sine and cosine carry 22 fraction bits, so the products need 64 bits before the shift. At
    // heading 0, back 0x8000 and left 0xE000 move the body by -0x8000 in x and +0xE000 in y.
    math_SinCos((BinAngle)person_PoseWords(p)->bodyHeading, &s, &c);
    p->place.x += (int32_t)(((int64_t)-back * c - (int64_t)left * s) >> 22);
    p->place.y += (int32_t)(((int64_t)-back * s + (int64_t)left * c) >> 22);
    p->place.z += up;
    p->flags &= ~DCB_ON_LADDER;
}

void Ladder(Dcb* p, uint32_t input, bool local)
{
    // This part runs for remote bodies too: on a ladder nobody is airborne or keeps a falling
    // speed. The clip and stepping off are decided for the local player alone.
    p->flags &= ~DCB_AIRBORNE;
    p->velocity.z = 0;
    if (!local) return;
    const int32_t d = (int32_t)(input & ORG_IN_DIRECTION);
    if (!(input & ORG_IN_MOVE)) {
        p->person.current_anim = ORG_ANIM_CLIMB_IDLE;
    } else if (d == 0 || d == 1 || d == 7) {
        // The view's pitch picks the way: forward while looking up climbs, forward while looking
        // level or down descends.
        p->person.current_anim = (int32_t)p->place.pitch > 0 ? ORG_ANIM_CLIMB_UP : ORG_ANIM_CLIMB_DOWN;
    } else if (d == 2) {
        // Left and right step off sideways by 7/8 unit and up by a quarter, the three backward
        // directions straight back by half a unit. Leaving clears the ladder flag, so gravity
        // applies again later in the same update.
        LeaveLadder(p, U / 2, 0xE000, U / 4);
    } else if (d == 6) {
        LeaveLadder(p, U / 2, -0xE000, U / 4);
    } else {
        LeaveLadder(p, U / 2, 0, 0);
    }
    p->person.queued_anim = 0;
}

// The fallback ground speed of a body whose clips carry no motion.
int32_t InputStep(uint32_t input, bool prone, bool crouch)
{
    if (prone) return ORG_WALK_STEP / 2;
    if (crouch) return ORG_WALK_STEP;
    // The speed field is the same two bits as ORG_IN_MOVE. Value 2 walks; any other value runs.
    return ((input >> ORG_IN_SPEED_SHIFT) & 3) == 2 ? ORG_WALK_STEP : ORG_RUN_STEP;
}

// Floating and diving (step 33).
void Swim(Dcb* p, int32_t rootHeight, int32_t headHeight, bool moving, bool falling)
{
    const int32_t water = dev_WaterLevel();
    // Entering and leaving use different heights. A dry body must sink until a point half its
    // height plus 0x3000 above its position is under water; a swimmer leaves once his position is
    // 0x3000 or more above the surface. The gap stops the flag from flickering at the shore.
    int32_t test = p->place.z - 0x3000;
    if (!(p->flags & ORG_IN_WATER)) test += headHeight / 2 + 0x6000;
    if (test >= water) {
        p->flags &= ~ORG_IN_WATER;
        return;
    }
    if (!(p->flags & ORG_IN_WATER)) {
        // The splash of falling in belongs to the effects and sound code.
        (void)falling;
        p->flags |= ORG_IN_WATER;
        p->flags &= ~DCB_AIRBORNE;
    }
    // This is negative for every root height, so its size below is at least 0x4C9.
    const int32_t o = (rootHeight < 0 ? rootHeight : 0) - 0x4C9;
    int32_t dive = 0;
    if (moving) {
        // Pitch steers the dive, held to 0x800 per update either way. With root height 0 the
        // factor is 612 + 4096 = 4708; looking up 45 degrees gives pitch / 16384 = 0x8000, so 4708
        // / 2 = 2354, which is cut to 2048.
        const int64_t a = (o < 0 ? -(int64_t)o : o) / 2 + 0x1000;
        dive = (int32_t)(a * ((int32_t)p->place.pitch / 16384) / 65536);
        if (dive > 0x800) dive = 0x800;
        if (dive < -0x800) dive = -0x800;
    }
    // Buoyancy lifts the body on each update even without input. With root height 0 it is 1225 /
    // 16 + 112 = 188.
    p->place.z += (o < 0 ? -o : o) / 16 + 0x70 + dive;
    p->velocity.x -= p->velocity.x / 32;
    p->velocity.y -= p->velocity.y / 32;
    p->velocity.z -= p->velocity.z / 32;
    // The swimmer's ceiling. Reaching it clears the submerged flag, and only a depth of more than
    // 1/8 unit below it sets the flag again; in between, the flag keeps its value so that bobbing
    // does not toggle it.
    const int32_t limit = water + o / 2 - headHeight / 2;
    if (p->place.z > limit) {
        p->place.z = limit;
        p->flags &= ~ORG_SUBMERGED;
    } else if (p->place.z < limit - U / 8) {
        p->flags |= ORG_SUBMERGED;
    }
}

} // namespace

int32_t org_FallDamage(int32_t vz, int32_t hp)
{
    // Landing at exactly -0x3800 still costs nothing. At -0x3C00 the excess is 0x400, so the loss
    // is 1024 / 16 = 64, or all of hp if the body has less.
    if (vz > ORG_FALL_HARMLESS - 1) return 0;
    int64_t loss = ((int64_t)ORG_FALL_HARMLESS - vz) / 16;
    if (loss > hp) loss = hp;
    return loss < 0 ? 0 : (int32_t)loss;
}

int32_t org_ServerVerticalSpeed(int32_t oldZ, int32_t reportedVz, int32_t newZ, int32_t updates)
{
    // Without an elapsed update there is no rate to derive, and the division below needs at least
    // 1.
    if (updates < 1) return reportedVz;
    const int64_t derived = ((int64_t)newZ - oldZ) / updates;
    int64_t vz = reportedVz;
    // Only a fall faster than the reported one replaces it. From 0x20000 down to 0x1C000 in 2
    // updates gives -0x2000, which wins over a reported 0; a rise never does.
    if (derived < 0 && derived < vz) vz = derived;
    if (vz < ORG_FALL_FLOOR_PLAYER) vz = ORG_FALL_FLOOR_PLAYER;
    return (int32_t)vz;
}

int org_ExitZoneName(const MissionBox* zone, char* out, int32_t cap)
{
    if (!zone || !out || cap < 1) return -1;
    // The buffer starts zeroed and holds one byte more than the 8 the loop may fill, so a name
    // using the whole field is still terminated.
    char name[9] = {};
    int32_t n = 0;
    while (n < 8 && zone->value[n] != 0) {
        const char c = (char)zone->value[n];
        if (!PlainNameChar(c)) return -1;
        name[n++] = c;
    }
    if (n == 0) return -1;
    char full[16];
    str_Format(full, sizeof full, "%s.bms", name);
    // cap counts the terminator: an 8-character name becomes 12 characters and needs a cap of 13.
    // The test comes before the copy so that a name too long is refused, not cut to a different
    // file.
    if ((int32_t)strlen(full) >= cap) return -1;
    str_Copy(out, (size_t)cap, full);
    return 0;
}

void org_ApplyZones(Dcb* p)
{
    const bool local = p == LocalPlayer.body;
    const uint8_t* header = mission_HeaderBytes();
    // Mission-wide values are the starting point, and zero stands in when no header is loaded.
    // Zones found further down overwrite them.
    int32_t health = header ? le_I32(header + MHDR_BASE_HEALTH) : 0;
    int32_t mana = header ? le_I32(header + MHDR_BASE_MANA) : 0;
    int32_t mix = header ? le_I32(header + MHDR_BASE_MIX) : 0;
    int32_t music3 = 0, music4 = 0;
    // Each of the classes 22 to 29 that is carried loses one unit per call. Only 22 and 23 change
    // the sums here, by 10 health and 10 mana.
    for (int32_t c = 22; c <= 29; c++) {
        if (ammo_GetCarried(c, p) <= 0) continue;
        ammo_Take(1, c, p);
        if (c == 22) health += 10;
        if (c == 23) mana += 10;
    }
    for (int32_t i = 0; i < mission_BoxCount(); i++) {
        const MissionBox* z = mission_Box(i);
        if (!z) continue;
        const int32_t at[3] = { p->place.x, p->place.y, p->place.z };
        bool inside = true;
        // The bounds are strict: a body exactly on a face of the box is outside.
        for (int k = 0; k < 3; k++)
            inside = inside && z->min[k] < at[k] && at[k] < z->max[k];
        if (!inside) continue;
        switch (z->type) {
        case ORG_ZONE_HEALTH:
            // The value is a signed 16-bit number, low byte first, so bytes F6 FF mean -10. It
            // replaces the base value and the carried bonus instead of adding to them, and where
            // health zones overlap the last in the list counts.
            health = (int16_t)(z->value[0] | (z->value[1] << 8));
            break;
        case ORG_ZONE_MANA:
            mana = (int16_t)(z->value[0] | (z->value[1] << 8));
            break;
        case ORG_ZONE_MIX:
        case ORG_ZONE_MUSIC_A:
        case ORG_ZONE_MUSIC_B: {
            const int32_t v = le_I32(z->value);
            if (z->type == ORG_ZONE_MIX) mix = v;
            if (z->type == ORG_ZONE_MUSIC_A) music3 = v;
            if (z->type == ORG_ZONE_MUSIC_B) music4 = v;
            break;
        }
        case ORG_ZONE_EXIT:
            if (local) {
                char name[MISSION_FILE_NAME];
                if (org_ExitZoneName(z, name, (int32_t)sizeof name) == 0) {
                    // The mission variables change only after the name has passed. A refused name
                    // is logged and the mission goes on.
                    str_Copy(MissionFileName, sizeof MissionFileName, name);
                    MissionFromDisk = file_ExistsOnDisk(name) ? 1 : 0;
                    MissionEndCode = ORG_EXIT_ZONE_END;
                } else {
                    sys_ErrLogF("exit zone %d: the mission name is not a plain name", (int)i);
                }
            }
            break;
        default:
            break;
        }
    }
    // Health and mana belong to the side that runs the game. A network client skips this block and
    // still updates its sound below.
    if (LocalServer || !NetGame) {
        if (health > 0) {
            const int32_t max = dcb_MaxHealth(p);
            // Healing stops at the maximum but never lowers a body already above it. With a
            // maximum of 100, 95 + 10 gives 100, while 120 stays 120.
            p->hit_points
                = (int16_t)(p->hit_points + health > max ? (p->hit_points > max ? p->hit_points : max)
                                                         : p->hit_points + health);
        } else if (health < 0 && p->hit_points > 0) {
            // The sum is formed in 32 bits and held at -32768 before narrowing, so heavy damage
            // cannot wrap to positive health. The body is named as its own damage source, since no
            // other object struck it.
            const int32_t hp = p->hit_points + health;
            p->hit_points = (int16_t)(hp < -32768 ? -32768 : hp);
            p->damage_source = p;
            if (p->hit_points <= 0) {
                p->person.death_anim = dcb_PickDeathAnim(p, 0, 0, 4);
                if (p->event_handler) p->event_handler(p, 1, 0);
                if (local) player_HitFlash(p, p);
            }
        }
        const int32_t maxMana = p->def ? p->def->mana : 0;
        if (mana > 0 && p->mana < maxMana)
            p->mana = (int16_t)(p->mana + mana > 32767 ? 32767 : p->mana + mana);
        if (mana < 0 && p->mana > 0) p->mana = (int16_t)(p->mana + mana < -32768 ? -32768 : p->mana + mana);
    }
    if (local) {
        music_SetVar(3, music3);
        music_SetVar(4, music4);
        // Music variable 7 is health in percent, such as 45 of 60 giving 75. The test keeps a zero
        // maximum out of the division.
        const int32_t max = dcb_MaxHealth(p);
        music_SetVar(7, max > 0 ? p->hit_points * 100 / max : 0);
        audio_SetMixPreset(mix);
    }
}

// The local player's aim: the line of sight from the eyes along the view,
// 1000 units long and cut at the ground, and the first object on it. The
// object is the HUD's target; the point and its distance go with it.
static void LocalAim(Dcb* p)
{
    Orient eye;
    person_EyeOrient(&eye, p, nullptr);
    const FixedVec from { eye.x, eye.y, eye.z };
    FixedVec to;
    math_PointAhead(&to, &eye, AIM_REACH);
    FixedVec ground;
    // A result of 0 means the line met the ground. The end is cut before the object search, so
    // nothing behind a hill becomes the target.
    if (polytrn_SegmentTest(&from, &to, &ground) == 0) to = ground;
    Dcb* look = coll_SegmentNearestObject(p, &from, &to, 0);
    LocalPlayer.lookObject = look;
    LocalPlayer.aimPoint = to;
    const int64_t dx = (int64_t)to.x - from.x, dy = (int64_t)to.y - from.y, dz = (int64_t)to.z - from.z;
    const double d = std::sqrt((double)(dx * dx + dy * dy + dz * dz));
    // The squares are summed in 64 bits, and the root is capped so that the conversion to 32 bits
    // stays defined.
    LocalPlayer.aimDistance = d >= (double)INT32_MAX ? INT32_MAX : (int32_t)d;
}

// One update of a player's body, in a fixed order: clip sample, heading, death, decay of kicks,
// zones, choice of clip, motion, collision, landing, jump and water. The sample s taken at the top
// feeds the later steps. Mounted bodies, some corpses and bodies placed by their reports leave
// early; the mounted and placed exits rebuild the transform themselves, as a new exit after a move
// would also have to.
void org_PlayerTick(Dcb* p)
{
    if (!p || !p->type_index || (p->flags & DCB_INACTIVE)) return;
    DcbPerson& q = p->person;
    PersonPoseWords* w = person_PoseWords(p);
    const uint32_t tick = WorldTick.tickCount;
    const bool local = p == LocalPlayer.body;
    const bool server = LocalServer || !NetGame;
    // 1
    const uint32_t input = p->flags2;
    // A gunner with no health left no longer counts as mounted, so he takes the path on foot and
    // his death is handled there.
    const bool mounted = p->mounted_on && p->hit_points > 0 && p->mounted_on->def;
    RootMotionSample s;
    uint32_t events = 0;
    OrgAnimStep(p, &s, &events);
    // 2
    if (p->flags & ORG_USE_REQUEST) {
        p->flags &= ~ORG_USE_REQUEST;
        mount_Use(p);
        if (Seated(p)) q.current_anim = ORG_ANIM_SIT;
    }
    // 3
    // A remote body on the server: what its reports lowered it by since our
    // last update is a fall the server counts itself, whatever vertical
    // speed the client claims (a jump or teleport of more than a unit is
    // neither).
    const bool remote = NetGame && LocalServer && !local && (p->flags & DCB_PLAYER_BODY);
    // A client's body on a dedicated host stands where its reports put it
    // (position, heading, vertical speed, animation id): the host plays its
    // animation and turns it, so that rounds meet the pose its players see,
    // but moves it by nothing of its own - no root motion, gravity, platform
    // or landing. Run against the reports, the host's fall had a body that
    // had just entered land at the speed floor and die of it. What it
    // touches there is the world tick's. A robot's body the host walks.
    const PlayerSlot* slot = remote && !ServerHasPlayer ? server_FindSlotByObject(p) : nullptr;
    const bool placed = remote && !ServerHasPlayer && !(slot && slot->robot);
    if (remote && (p->flags & DCB_AIRBORNE)) {
        // Only a drop of less than one unit since the last update is taken as falling. The peak
        // goes in as the reported speed, so it keeps the fastest fall seen until landing or until
        // the body is no longer airborne.
        const int32_t shown = p->place.z - q.server_last_z;
        if (shown < 0 && shown > -U)
            q.server_fall_peak = org_ServerVerticalSpeed(q.server_last_z, q.server_fall_peak, p->place.z, 1);
    } else {
        q.server_fall_peak = 0;
    }
    p->prev_place = p->place;
    // 4
    if (q.weapon_index != q.last_weapon_shown) {
        // A weapon change starts ten updates in which step 13 pulls cameraShake down; the decay
        // there then brings it back.
        q.last_weapon_shown = q.weapon_index;
        q.dip_counter = 10;
    }
    // 5: prone counts only on foot and on the ground.
    bool prone = (input & ORG_IN_PRONE) && !mounted && !Seated(p)
        && !(p->flags & (DCB_AIRBORNE | ORG_IN_WATER | DCB_ON_LADDER));
    // The body holds the nearest navigation node within 8.0 units as its
    // current one, so that its squad knows the room it steps into.
    if (p->ai_data) {
        const FixedVec at = { p->place.x, p->place.y, p->place.z };
        const uint16_t node = ainode_FindNearest(&at, AINODE_NEAREST_SCORE, nullptr);
        // The old node moves to slot 1 only when the nearest one really changes, so slot 1 keeps
        // the node the body came from.
        if (node != AINODE_NONE && (uint16_t)p->ai_data->nav_node[0] != node) {
            p->ai_data->nav_node[1] = p->ai_data->nav_node[0];
            p->ai_data->nav_node[0] = (int16_t)node;
        }
    }
    const bool crouch = (input & ORG_IN_CROUCH) != 0;
    // 6
    if (local && (tick & 1)) {
        // View turning runs on odd ticks only, and before TurnBody, so the body follows this
        // update's view.
        move_PlayerTurnStep();
        move_EaseViewHeight();
    }
    // 7
    if (!mounted) {
        TurnBody(p, tick);
    } else {
        w->bodyHeading = w->torsoYaw = w->hipYaw = q.torso_yaw_target = q.hip_yaw_target
            = (int32_t)p->place.yaw;
    }
    // 8
    if (p->think_timer < 1 && p->event_handler) p->event_handler(p, 0, 0);
    // The timer drops even after the handler has run. Event 0 therefore comes on each update until
    // something raises the timer above zero.
    p->think_timer--;
    // 9
    if (p->hit_points <= 0 && !(p->flags & DCB_NOT_ALIVE)) org_BeginDeath(p, 0);
    // 10
    const bool dead = (p->flags & DCB_NOT_ALIVE) != 0;
    // The flag is read after org_BeginDeath, so a body that dies in step 9 is treated as dead in
    // this same update. The view is locked to the body, and the seat is given up.
    if (dead) {
        q.aim_pitch_target = w->slopePitch;
        p->place.yaw = (BinAngle)w->bodyHeading;
        if (p->ai_data) p->ai_data->options &= ~ORG_AI_SEATED;
        if (org_CorpseStep(p, 0)) return;
        prone = false;
    }
    // 11
    if (local && (tick & 15) == 0) LocalAim(p);
    // 12
    if (!placed) org_RidePlatform(p, 0);
    // 13
    {
        // The old kick is saved first, so the pitch moves by the value before decay. A kick of
        // 4096 adds 4100 / 32 = 128, or 32 when GameDifficulty is -1. The unsigned cast lets a
        // negative kick wrap correctly.
        const int32_t k = w->kick;
        w->kick -= Toward(k, 4, 8, INT32_MAX);
        p->place.pitch += (uint32_t)((k + 4) / (GameDifficulty == -1 ? 128 : 32));
        p->lean -= Toward(p->lean, 8, 16, INT32_MAX);
        if (q.dip_counter) {
            q.dip_counter--;
            w->cameraShake -= 0x3000000;
        }
        if (q.dip2_counter) q.dip2_counter--;
        w->cameraShake -= Toward(w->cameraShake, 4, 8, INT32_MAX);
        // The head tilts along with the body's roll, except in the idle prone clip, where it
        // returns to level.
        const int32_t target = q.current_anim == ORG_ANIM_IDLE_PRONE ? 0 : (int32_t)p->place.roll;
        w->headTilt += Toward(Diff(target, w->headTilt), 16, 32, INT32_MAX);
    }
    // 14
    if ((tick & 15) == 0 && !dead) org_ApplyZones(p);
    // 15
    if (mounted) {
        // Zones have already been applied, so a gunner is healed or hurt like anyone else. From
        // here he skips gravity, jumping and swimming.
        q.current_anim = ORG_ANIM_EMPLACED;
        q.queued_anim = 0;
        p->support = p->mounted_on->support;
        if (!placed) {
            p->place.z -= s.rootHeight;
            move_MoveWithCollision(p, s.rootHeight, s.topHeight);
            p->place.z += s.rootHeight;
        }
        move_BuildTransform(p);
        return;
    }
    // 16: the body keeps level unless it lies on the ground.
    if (!dead && !prone) {
        w->slopePitch -= Toward(w->slopePitch, 8, 16, INT32_MAX);
        p->place.roll -= (uint32_t)Toward((int32_t)p->place.roll, 8, 16, INT32_MAX);
    }
    // 17
    if (q.current_anim == ORG_ANIM_ROLL_LEFT) {
        // A roll turns the body by 0x4050000 per update, so a whole turn takes just under 64
        // updates. The head tilts by nearly as much.
        p->place.roll -= 0x4050000u;
        w->headTilt -= 0x4000000;
    } else if (q.current_anim == ORG_ANIM_ROLL_RIGHT) {
        p->place.roll += 0x4050000u;
        w->headTilt += 0x4000000;
    }
    // 19
    if (local && (tick & 3) == 0 && !(p->flags & DCB_AIRBORNE) && !Seated(p) && !dead)
        InputAnimation(p, input, prone, crouch);
    // Sitting is set after the input's clip, and the swimming and climbing clips come after both,
    // so the later state wins.
    if (Seated(p)) {
        q.current_anim = ORG_ANIM_SIT;
        q.queued_anim = 0;
    }
    // 20-21
    if (!dead && (p->flags & ORG_IN_WATER)) SwimAnimation(p, input);
    if (!dead && (p->flags & DCB_ON_LADDER)) Ladder(p, input, local);
    // 22
    int32_t mx = s.x, my = s.y;
    const bool moving = (input & ORG_IN_MOVE) != 0;
    if (!p->anim && mx == 0 && my == 0 && moving && !dead) {
        // No clip drives the body: it moves at the input's ground speed.
        int32_t sn, cs;
        // Each direction step is 45 degrees, 0x20000000. Direction 2 gives cosine 0 and sine 1, so
        // the whole step goes into my, to the left.
        math_SinCos((BinAngle)((input & ORG_IN_DIRECTION) * 0x20000000u), &sn, &cs);
        const int32_t step = InputStep(input, prone, crouch);
        mx = (int32_t)(((int64_t)step * cs) >> 22);
        my = (int32_t)(((int64_t)step * sn) >> 22);
    }
    int32_t wx, wy;
    // Clip motion is relative to the body. Everything after this works with the world-space pair
    // wx, wy.
    org_RotateMotion(p, mx, my, &wx, &wy);
    org_SetHeadOffset(p, s.topHeight - s.rootHeight);
    // The exit for bodies placed by their reports comes before frame events, gravity and
    // collision. The height is kept here for the fall measurement of the next update.
    if (placed) {
        q.server_last_z = p->place.z;
        move_BuildTransform(p);
        return;
    }
    // 23
    if (!(tick & 1) && events) org_FrameEvents(p, events, s.rootHeight, 0, 0);
    // 24
    const bool airborne = (p->flags & DCB_AIRBORNE) != 0;
    if (!airborne) {
        p->velocity.x = org_Settle(p->velocity.x);
        p->velocity.y = org_Settle(p->velocity.y);
    } else {
        // In the air the input adds up to 64 per update and drag removes 1/64 of the speed. Along
        // one axis the two balance near 4032, about 1/16 unit per update.
        if (moving) {
            int32_t sn, cs;
            math_SinCos(p->place.yaw + (BinAngle)((input & ORG_IN_DIRECTION) * 0x20000000u), &sn, &cs);
            p->velocity.x += (int32_t)(((int64_t)(U / 1024) * cs) >> 22);
            p->velocity.y += (int32_t)(((int64_t)(U / 1024) * sn) >> 22);
        }
        p->velocity.x -= p->velocity.x / 64;
        p->velocity.y -= p->velocity.y / 64;
        // Clip motion stops in the air; the body travels on the velocity it took along at takeoff.
        wx = wy = 0;
    }
    // 25
    if (!p->support) {
        // The slide works on a copy, because the sample's own heights and vertical motion are
        // still needed below.
        RootMotionSample slide = s;
        slide.x = wx;
        slide.y = wy;
        org_SlopeSlide(p, &slide, 0x66666);
        wx = slide.x;
        wy = slide.y;
    }
    // 26
    if (p->flags & ORG_IN_WATER) s.vertical = 0;
    if (p->flags & DCB_ON_LADDER) wx = wy = 0;
    if (!(p->flags & (ORG_IN_WATER | DCB_ON_LADDER))) p->velocity.z -= ORG_GRAVITY_PLAYER;
    if (p->velocity.z < ORG_FALL_FLOOR_PLAYER) p->velocity.z = ORG_FALL_FLOOR_PLAYER;
    // 27
    p->place.x += p->velocity.x + wx;
    p->place.y += p->velocity.y + wy;
    p->place.z += p->velocity.z + s.vertical;
    // The collision test is made at the root's height. The offset taken off here must be put back
    // right after, or the body would shift on each update.
    p->place.z -= s.rootHeight;
    const int32_t h = move_MoveWithCollision(p, s.rootHeight, s.topHeight);
    p->place.z += s.rootHeight;
    // 28
    if (h < 1) {
        // h is the height left above the ground. Taking off a negative h lifts a sunken body back
        // to the surface.
        p->place.z -= h;
        // For a remote body the faster of its own speed and the measured peak decides the damage.
        // The peak is then cleared so that one fall is not charged twice.
        if (remote && q.server_fall_peak < p->velocity.z) p->velocity.z = q.server_fall_peak;
        q.server_fall_peak = 0;
        if (p->velocity.z < ORG_FALL_HARMLESS + 1) {
            if (local) player_HitFlash(p, p);
            // Only the side that runs the game lowers health; a client's own player still gets the
            // flash. Death itself starts in step 9 of the next update, which is why the death clip
            // is chosen here already.
            if (server && !dead) {
                const int32_t loss = org_FallDamage(p->velocity.z, p->hit_points);
                if (loss > 0) {
                    p->hit_points = (int16_t)(p->hit_points - loss);
                    p->damage_source = p;
                    if (!q.death_anim) q.death_anim = dcb_PickDeathAnim(p, 0, 0, 4);
                }
            }
        }
        p->velocity.z = 0;
    }
    // 29
    if (h > ORG_AIRBORNE_DROP
        && !(p->flags & (DCB_NOT_ALIVE | DCB_AIRBORNE | ORG_IN_WATER | DCB_ON_LADDER))) {
        // Walking off an edge passes on 3/4 of the ground motion as velocity, because step 24
        // drops wx and wy once the body is airborne.
        if (p->ai_data) p->ai_data->options &= ~ORG_AI_SEATED;
        p->flags |= DCB_AIRBORNE;
        p->velocity.x += wx * 3 / 4;
        p->velocity.y += wy * 3 / 4;
        q.current_anim = ORG_ANIM_JUMP_LOOP;
        q.queued_anim = 0;
    }
    // 30
    if (!prone && !dead) {
        // The roll bits lean the body when it is not prone. Step 13 draws the lean back on each
        // update, so it springs upright when the bit is released.
        if (input & ORG_IN_ROLL_LEFT) p->lean -= 0x3000000;
        if (input & ORG_IN_ROLL_RIGHT) p->lean += 0x3000000;
    }
    // 31
    int32_t& timer = JumpTimer(p);
    // The word is shared, so a value above 32 is cut first. After a jump the timer runs down to 1
    // and waits there until the jump key is released: holding the key gives one jump, not a
    // series.
    if (timer > ORG_JUMP_TIMER) timer = ORG_JUMP_TIMER;
    if (timer > 1)
        timer--;
    else if (timer == 1 && !(input & ORG_IN_JUMP))
        timer = 0;
    bool jumped = false;
    if (timer == 0 && !prone && !(p->flags & (DCB_NOT_ALIVE | DCB_AIRBORNE | ORG_IN_WATER))
        && (input & ORG_IN_JUMP) && !Seated(p)) {
        p->flags |= DCB_AIRBORNE;
        p->velocity.x += wx * 3 / 4;
        p->velocity.y += wy * 3 / 4;
        q.current_anim = ORG_ANIM_JUMP_START;
        q.queued_anim = ORG_ANIM_JUMP_LOOP;
        p->velocity.z = ORG_JUMP_SPEED;
        timer = ORG_JUMP_TIMER;
        // Jumping off a ladder also moves the body half a unit back, clear of the rungs.
        if (p->flags & DCB_ON_LADDER) LeaveLadder(p, U / 2, 0, 0);
        jumped = true;
    }
    // 32
    if (!jumped && h <= 0 && (p->flags & DCB_AIRBORNE)) {
        if (p->def) org_PlayDefSound(p, dead ? p->def->SSFallDead : p->def->SSFallAlive);
        p->flags &= ~DCB_AIRBORNE;
    }
    // 33
    if (!(p->flags & DCB_ON_LADDER)) Swim(p, s.rootHeight, s.topHeight - s.rootHeight, moving, h > 0);
    // Stored after all movement, so that the next update's difference contains only what the
    // reports changed in between.
    q.server_last_z = p->place.z;
    move_BuildTransform(p);
}
