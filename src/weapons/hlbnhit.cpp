// The helicopter against what stands around it: the body pushed out of
// solid objects, rotor strikes with their damage, effect, sound and blade
// round, and the crew's damage voices. See hlbn.h.
#include "weapons/hlbn.h"

#include "audio/sound.h"
#include "mp/csaction.h"
#include "soldiers/org.h"
#include "soldiers/player.h"
#include "terrain/particles/particle.h"
#include "weapons/ammodef.h"
#include "world/dcb.h"
#include "world/itemdef.h"
#include "world/move.h"

namespace {

constexpr int32_t ONE = 0x10000;
constexpr BinAngle QUARTER = 0x40000000; // 90 degrees

int32_t Mul22(int32_t a, int32_t b)
{
    return (int32_t)(((int64_t)a * b) >> 22);
}

int32_t Sat(int64_t v)
{
    return (int32_t)(v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : v);
}

int64_t Abs64(int64_t v)
{
    return v < 0 ? -v : v;
}

// What the obstacle step may hit: a live object with a definition other
// than the helicopter itself and whoever rides in it.
bool Candidate(const Dcb* heli, const Dcb* other)
{
    if (!other || other == heli || !other->type_index || !other->def) return false;
    if (other == heli->link || other->mounted_on == heli) return false;
    return (other->def->attrib & ITEMA_POWERUP) == 0;
}

// What stands under the helicopter carries it (the flight step's support
// query finds pads and roofs): a push up out of something below is dropped
// whole when it is mostly upward, else its upward part alone.
bool Sideways(int32_t push[3])
{
    if (push[2] >= 0) return push[0] != 0 || push[1] != 0 || push[2] != 0;
    if (Abs64(push[0]) + Abs64(push[1]) < Abs64(push[2])) return false;
    push[2] = 0;
    return true;
}

// A soft object (a flag, a base): the world's touch rules, no push.
bool Soft(const Dcb* other)
{
    return (other->def->attrib & ITEMA_MOVECB) != 0;
}

void Strike(Dcb* heli, HeloState* s, int32_t sphere, const FixedVec& at, const int32_t push[3], int64_t t[3],
    int64_t v[2])
{
    // Halve the push while it is longer than 1.0 (at most twice): the full
    // push moves the airframe, the halved one kicks the speed back.
    int32_t hx = push[0], hy = push[1];
    for (int i = 0; i < 2 && Abs64(hx) + Abs64(hy) > ONE; i++)
        hx >>= 1, hy >>= 1;
    t[0] -= push[0];
    t[1] -= push[1];
    v[0] = (v[0] >> 1) - 2 * (int64_t)hx;
    v[1] = (v[1] >> 1) - 2 * (int64_t)hy;
    if (s->pedalAccumulator < 12000) s->pedalAccumulator = (int16_t)(s->pedalAccumulator + 4000);
    if (!(s->damage & HLBN_DMG_ROTOR)) {
        s->damage |= HLBN_DMG_ROTOR;
        hlbn_Voice(heli, "OCV_ROTORDMG");
    }
    hlbn_Damage(heli, HeloOpts.rotorDamage ? HLBN_ROTOR_STRIKE_DAMAGE : HLBN_ROTOR_STRIKE_SCRATCH);
    hlbn_Shake(heli, 100);
    EffectSpawnRequest fx = {};
    fx.flags = EFFECT_DIRECTION_GIVEN;
    fx.definition = "Effect_RotorStrike";
    fx.position = at;
    fx.direction = FixedVec { Sat(-(int64_t)push[0]), Sat(-(int64_t)push[1]), Sat(-(int64_t)push[2]) };
    part_SpawnEffect(&fx, nullptr);
    hlbn_Sound(heli, "IMP_ROTOR_THING");
    // The blade itself: a round that strikes what the rotor hit, sideways
    // for the two side spheres.
    const int32_t ammo = ammo_FindIndex("ROTOR_BLADE");
    if (ammo <= 0) return;
    Orient launch = {};
    launch.x = at.x;
    launch.y = at.y;
    launch.z = at.z;
    launch.yaw = heli->place.yaw + (sphere == 0 ? QUARTER : sphere == 1 ? (BinAngle)-QUARTER : 0);
    client_ReportRoundFired(&launch, heli, nullptr, ROUNDREP_AMMO, ammo, 0, nullptr);
}

} // namespace

void hlbn_Voice(Dcb* heli, const char* name)
{
    SoundTrigger* t = snd_FindTrigger(name);
    // The crew speaks to its pilot: the voice queue is his (nobody else's
    // helicopter talks to this machine).
    if (!heli || !heli->link || !t) return;
    const FixedVec at = { heli->place.x, heli->place.y, heli->place.z };
    snd_QueueVoice(heli->link, t, &at);
}

void hlbn_Sound(Dcb* heli, const char* name)
{
    SoundTrigger* t = snd_FindTrigger(name);
    if (!heli || !t) return;
    const FixedVec at = { heli->place.x, heli->place.y, heli->place.z };
    snd_PlayAtPos(t, &at);
}

void hlbn_Shake(Dcb* heli, int32_t amount)
{
    if (!heli || !heli->link || heli->link != LocalPlayer.body) return;
    const int32_t k = LocalPlayer.hitShake + amount;
    LocalPlayer.hitShake = k > 255 ? 255 : k < 0 ? 0 : k;
}

int32_t hlbn_Obstacles(Dcb* heli, int64_t t[3], int64_t v[2])
{
    HeloState* s = hlbn_State(heli);
    Dcb** list = heli ? (Dcb**)heli->near_first : nullptr;
    if (!s || !list || heli->near_count <= 0) return 0;
    int32_t strikes = 0;
    int32_t sn, cs;
    math_SinCosNearest(heli->place.yaw, &sn, &cs);
    // Our airframe's origin is on its skids; the spheres are placed from a
    // hub 2.0 over the skids less the clearance the flight step keeps.
    const int64_t hub = (int64_t)HLBN_NO_MODEL_CLEARANCE - s->groundClearance;
    for (int32_t i = 0; i < heli->near_count; i++) {
        Dcb* other = list[i];
        if (!Candidate(heli, other)) continue;
        const int32_t a = Mul22(sn, 0x44000), b = Mul22(cs, 0x44000); // 4.25
        const int32_t a2 = Mul22(sn, 0x74000), b2 = Mul22(cs, 0x74000); // 7.25
        const int64_t x = t[0], y = t[1], z = t[2] + hub;
        // The body: the tail and the nose pushed out together.
        const FixedVec body[2] = { { Sat(x - b2), Sat(y - a2), Sat(z - 0x12000) },
            { Sat(x + b), Sat(y + a), Sat(z - 0x14000) } };
        const int32_t bodyRadii[2] = { 0x1C000, 0x14000 };
        int32_t push[3];
        if (org_SpheresVsModel(body, bodyRadii, 2, other, push) && Sideways(push)) {
            if (Soft(other)) {
                move_TouchItem(heli, other);
                continue;
            }
            for (int c = 0; c < 3; c++)
                t[c] -= push[c];
        }
        // The rotor: four spheres one by one, each its own strike.
        const int64_t rz = t[2] + hub - 0x4000;
        const int64_t rx = t[0], ry = t[1];
        const FixedVec rotor[4] = { { Sat(rx - a), Sat(ry + b), Sat(rz) }, { Sat(rx + a), Sat(ry - b), Sat(rz) },
            { Sat(rx + b), Sat(ry + a), Sat(rz) }, { Sat(rx), Sat(ry), Sat(rz) } };
        const int32_t rotorRadii[4] = { 0x18000, 0x18000, 0x14000, 0x14000 };
        for (int32_t k = 0; k < 4; k++) {
            if (!org_SpheresVsModel(&rotor[k], &rotorRadii[k], 1, other, push) || !Sideways(push)) continue;
            if (Soft(other)) {
                move_TouchItem(heli, other);
                break;
            }
            Strike(heli, s, k, rotor[k], push, t, v);
            strikes++;
        }
    }
    return strikes;
}
