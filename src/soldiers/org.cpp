#include "soldiers/org.h"

#include "soldiers/player.h"
#include "soldiers/pose.h"
#include "soldiers/troop.h"
#include "world/dcb.h"
#include "world/mountlink.h"
#include "world/move.h"

void org_InitFixedOrients() { }

// Ground velocity keeps 7/8 a tick; what is left below 9 stops.
static int32_t Settle(int32_t v)
{
    v = v * 7 / 8;
    return v > -9 && v < 9 ? 0 : v;
}

void org_PlayerTick(Dcb* o)
{
    if (!o || !o->type_index || (o->flags & DCB_INACTIVE)) return;
    if (o == LocalPlayer.body) {
        move_PlayerTurnStep();
        move_EaseViewHeight();
    }
    o->prev_place = o->place;
    const uint32_t input = o->flags2;
    const uint32_t speed = (input >> INPUT_SPEED_SHIFT) & 3;
    const int airborne = (o->flags & DCB_AIRBORNE) != 0;
    if (airborne) {
        o->velocity.x -= o->velocity.x / 64;
        o->velocity.y -= o->velocity.y / 64;
    } else {
        o->velocity.x = Settle(o->velocity.x);
        o->velocity.y = Settle(o->velocity.y);
    }
    o->velocity.z -= 0xD0;
    if (o->velocity.z < -0x4000) o->velocity.z = -0x4000;
    int32_t mx = 0, my = 0;
    if (speed && !airborne && !(o->flags & DCB_NOT_ALIVE)) {
        // Direction 0 is ahead, then counter-clockwise by eighths of a turn.
        const BinAngle along = o->place.yaw + (BinAngle)((input & 7) * 0x20000000u);
        int32_t s, c;
        math_SinCos(along, &s, &c);
        const int64_t step = speed == 2 ? ORG_WALK_STEP : ORG_RUN_STEP;
        mx = (int32_t)((step * c) >> 22);
        my = (int32_t)((step * s) >> 22);
    }
    dcb_Heading(o) = (int32_t)o->place.yaw;
    // Legs, torso and hips face where the body looks until the person tick
    // turns them on their own.
    PersonPoseWords* w = person_PoseWords(o);
    w->bodyHeading = w->torsoYaw = w->hipYaw = (int32_t)o->place.yaw;
    o->place.x += o->velocity.x + mx;
    o->place.y += o->velocity.y + my;
    o->place.z += o->velocity.z;
    o->place.z -= ORG_ROOT_HEIGHT;
    const int32_t h = move_MoveWithCollision(o, ORG_ROOT_HEIGHT, ORG_TOP_HEIGHT);
    o->place.z += ORG_ROOT_HEIGHT;
    if (h < 1) {
        o->place.z -= h;
        o->velocity.z = 0;
        o->flags &= ~DCB_AIRBORNE;
    } else if (h > 0xF000) {
        o->flags |= DCB_AIRBORNE;
    }
    move_BuildTransform(o);
}
