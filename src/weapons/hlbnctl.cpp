// The pilot: the "pilot" control type's commands and camera, and boarding
// and leaving the helicopter. See hlbn.h.
#include "weapons/hlbn.h"

#include <cstring>

#include "ai/squad.h"
#include "core/settings.h"
#include "core/str.h"
#include "mp/clientmsg.h"
#include "render/models/gpmfile.h"
#include "render/objlights.h"
#include "render/viewer.h"
#include "soldiers/player.h"
#include "soldiers/trackcam.h"
#include "weapons/mount.h"
#include "world/dcb.h"
#include "world/itemdef.h"

namespace {

// The commands the pilot's handler reads. The numbered helicopter commands
// are the control words' own; the soldier's movement keys fly it too, so
// that the default keys work without a helicopter key list: W and S the
// cyclic's pitch, A and D its roll, L and ; the pedals, E and Q the
// collective up and down, Space full power, the mouse looks (and, with free
// look off, steers).
enum : int32_t
{
    CMD_FIRE = 149,
    CMD_BACK = 151,
    CMD_FORWARD = 152,
    CMD_JUMP = 153,
    CMD_STRAFE_LEFT = 156,
    CMD_STRAFE_RIGHT = 157,
    CMD_TURN_LEFT = 158,
    CMD_TURN_RIGHT = 159,
    CMD_ROLL_RIGHT = 147,
    CMD_ROLL_LEFT = 148,
    CMD_LOOK_PITCH = 164,
    CMD_LOOK_PITCH_REVERSED = 165,
    CMD_TURN_ABS = 166,
    CMD_LOOK_YAW = 175,
    CMD_USE = 176,
    // The soldier's second trigger designates the next target, binoculars
    // drop it, the reload key lets a flare go.
    CMD_ATTACK_2 = 150,
    CMD_BINOCULARS = 35,
    CMD_RELOAD = 210,
    CMD_CYCLE = 211,
};

int16_t Axis(int32_t v)
{
    return (int16_t)(v < -32767 ? -32767 : v > 32767 ? 32767 : v);
}

bool StartDelay()
{
    return client_GetStartDelay() != 0;
}

void StartEngineWithCollective(const HeloState* s, PilotControls& c)
{
    if (s && !(s->flags & HLBN_ENGINE_ON)) c.toggles |= 0x10;
}

} // namespace

void hlbn_ClearControls()
{
    const int16_t steps = PilotCtl.collectiveSteps;
    memset(&PilotCtl, 0, sizeof PilotCtl);
    PilotCtl.collectiveSteps = steps;
}

int hlbn_Command(int32_t id, int32_t arg1, int32_t arg2, int32_t, int32_t reverse)
{
    Dcb* heli = hlbn_LocalHeli();
    HeloState* s = hlbn_State(heli);
    if (!s) return 0;
    PilotControls& c = PilotCtl;
    const bool delay = StartDelay();
    switch (id) {
    case CMD_JUMP: // full power
        if (!delay) c.request |= 0x200;
        return 1;
    case CMD_LOOK_PITCH:
        c.lookPitch = Axis(arg1);
        return 1;
    case CMD_LOOK_PITCH_REVERSED:
        c.lookPitch = Axis(-(int64_t)arg1 > 32767 ? 32767 : -(int64_t)arg1);
        return 1;
    case CMD_TURN_ABS:
    case CMD_LOOK_YAW:
        c.lookYaw = Axis(arg1 == INT32_MIN ? INT32_MAX : -arg1);
        return 1;
    case CMD_FORWARD:
    case 260:
        if (!delay) c.cyclicPitch = Axis(-arg2);
        return 1;
    case CMD_BACK:
    case 259:
        if (!delay) c.cyclicPitch = Axis(arg2);
        return 1;
    case CMD_STRAFE_LEFT:
    case 261:
        if (!delay) c.cyclicRoll = Axis(-arg2);
        return 1;
    case CMD_STRAFE_RIGHT:
    case 262:
        if (!delay) c.cyclicRoll = Axis(arg2);
        return 1;
    case CMD_TURN_LEFT:
    case 263:
        if (!delay) c.pedal = Axis(arg2);
        return 1;
    case CMD_TURN_RIGHT:
    case 264:
        if (!delay) c.pedal = Axis(-arg2);
        return 1;
    case CMD_ROLL_RIGHT: // E: collective up
    case 258:
        if (delay) return 1;
        c.request = (c.request & ~0xFu) | 0xC;
        StartEngineWithCollective(s, c);
        return 1;
    case CMD_ROLL_LEFT: // Q: collective down
    case 257:
        if (!delay) c.request = (c.request & ~0xFu) | 0xB;
        return 1;
    case 251: // gear, in the air only
        if (!delay && !(s->flags & HLBN_LANDED)) c.toggles |= 0x20;
        return 1;
    case 252: // engine, on the ground only
        if (s->flags & HLBN_LANDED) c.toggles |= 0x10;
        return 1;
    case 253:
        if (!delay && (!(s->flags & HLBN_LANDED) || (s->flags & HLBN_GEAR_DOWN))) c.toggles |= 0x40;
        return 1;
    case 254:
    case 255:
    case 256:
        if (delay) return 1;
        c.request = (c.request & ~0xFu) | (uint32_t)(0xD + id - 254);
        StartEngineWithCollective(s, c);
        return 1;
    case 265:
        if (!delay && c.cyclicPitch == 0) c.cyclicPitch = Axis(arg1);
        return 1;
    case 266:
        if (!delay) c.request |= 0x40, c.spareAxis = Axis(arg1);
        return 1;
    case 267:
        if (delay) return 0;
        c.pedal = Axis(arg1 == INT32_MIN ? INT32_MAX : -arg1);
        return 1;
    case 268:
        if (!delay) c.request |= 0x100, c.collectiveAxis = Axis(arg1), c.collectiveSteps = 0;
        return 1;
    case 269:
        if (!delay) c.request |= 0x40, c.cyclicRoll = Axis(arg1);
        return 1;
    case 270:
        c.request |= 0x10;
        return 1;
    case 271:
        if (delay) return 1;
        c.collectiveSteps = (int16_t)(c.collectiveSteps - 128 < -1023 ? -1023 : c.collectiveSteps - 128);
        c.request |= 0x100;
        c.collectiveAxis = c.collectiveSteps;
        StartEngineWithCollective(s, c);
        return 1;
    case 272:
        if (delay) return 1;
        c.collectiveSteps = (int16_t)(c.collectiveSteps + 128 > 1023 ? 1023 : c.collectiveSteps + 128);
        c.request |= 0x100;
        c.collectiveAxis = c.collectiveSteps;
        return 1;
    case 274:
        if (!delay) c.toggles |= 0x80;
        return 1;
    case 299:
        hlbn_LoadFlightModel();
        return 1;
    case CMD_USE:
        // Out of the seat only once it rests on the ground.
        if ((s->flags & HLBN_LANDED) && LocalPlayer.body) mount_Use(LocalPlayer.body);
        return 1;
    case CMD_FIRE:
        if (!delay) hlbn_Fire(heli);
        return 1;
    case 201:
    case 202:
    case 203:
    case 204:
    case 205:
        // The number keys: 2 the rockets, 3 the air-to-air missiles, 4 the
        // anti-tank missiles, 5 the artillery call, 1 the gun.
        hlbn_SelectByNumber(heli, id - 200);
        return 1;
    case 206:
        // 6: the squad's commands, with a squad; the game's own command
        // goes on either way.
        if (wingman_SquadAvailable()) hlbn_SelectByNumber(heli, 6);
        return 0;
    case 207:
        if (!wingman_SquadAvailable()) return 1;
        wingman_OpenMenu(LocalPlayer.body);
        return 1;
    case CMD_CYCLE:
        hlbn_CycleWeapon(heli, reverse ? -1 : 1);
        return 1;
    case CMD_ATTACK_2:
    case 230:
        hlbn_NextTarget(heli);
        return 1;
    case CMD_BINOCULARS:
    case 231:
        hlbn_ClearTarget(heli);
        return 1;
    case 232:
        HeloPilotState.targetMode = HeloPilotState.targetMode == 4 ? 6 : 4;
        return 1;
    case 233:
        HeloPilotState.targetFriendlies = !HeloPilotState.targetFriendlies;
        return 1;
    case CMD_RELOAD:
    case 273:
        if (!delay) hlbn_FireFlare(heli);
        return 1;
    default:
        return 0;
    }
}

int hlbn_Camera(Dcb* heli, Orient* out)
{
    HeloState* s = hlbn_State(heli);
    if (!s || !out) return 0;
    const ModelHeader* cockpit = heli->def ? heli->def->model_display : nullptr;
    const ModelHeader* m = cockpit ? cockpit : heli->model;
    // The eye: the model's "eye" point, 1.5 over the origin without one.
    const ModelNode* node = nullptr;
    if (m && m->nodes)
        for (int32_t i = 0; i < m->nodeCount && !node; i++)
            if (str_ICmp(m->nodes[i].name, "eye") == 0) node = &m->nodes[i];
    FixedVec eye;
    if (node) {
        Orient at;
        model_NodeWorldPos(&at, nullptr, heli, node, m);
        eye = FixedVec { at.x, at.y, at.z };
    } else {
        const FixedVec local = { 0, 0, 0x18000 };
        math_TransformPoint(&heli->transform, &local, &eye);
    }
    FixedMatrix view = heli->transform;
    const bool steer = !(s->flags & HLBN_FREE_LOOK) && (GameSettings.showgun & 1);
    if (!steer)
        math_FixedRotateAngles(&view, (BinAngle)((uint32_t)(uint16_t)s->lookYaw << 16),
            (BinAngle)((uint32_t)(uint16_t)s->lookPitch << 16), 0);
    math_FixedMatrixToAngles(out, &view);
    out->x = eye.x;
    out->y = eye.y;
    out->z = eye.z;
    return 1;
}

void hlbn_Boarded(Dcb* person, Dcb* heli)
{
    HeloState* s = hlbn_State(heli);
    if (!s) return;
    s->goal = FixedVec { heli->place.x, heli->place.y, heli->place.z };
    s->goalPlace = heli->place;
    if (!person || person != LocalPlayer.body) return;
    hlbn_ClearControls();
    PilotCtl.collectiveSteps = 0;
    LocalPlayer.controlHandler = heli->def ? heli->def->control_command : nullptr;
    LocalPlayer.controlPerPass = heli->def ? heli->def->control_pass : nullptr;
    trackcam_SetTarget(heli, FollowCamState.mode);
    // The chase view keeps the whole helicopter in sight: farther out and
    // higher than behind a man.
    FollowCamState.distance = HLBN_CHASE_DISTANCE;
    FollowCamState.pitchOffset = HLBN_CHASE_PITCH;
}

void hlbn_Left(Dcb* person, Dcb* heli)
{
    HeloState* s = hlbn_State(heli);
    // Nobody holds the collective any more: it drops.
    if (s) s->collective = s->collectiveGoal = 0;
    if (!person || person != LocalPlayer.body) return;
    hlbn_ClearControls();
    PilotCtl.collectiveSteps = 0;
    LocalPlayer.controlHandler = person->def ? person->def->control_command : nullptr;
    LocalPlayer.controlPerPass = person->def ? person->def->control_pass : nullptr;
    trackcam_SetTarget(person, FollowCamState.mode);
}
