/*
 * Works out an object's full hit points from its definition and the difficulty; the reset and the
 * raise both take their figure from dcb_MaxHealth, so the rule for the local player sits in one
 * place.
 */
#include "world/health.h"

#include "core/netgame.h"
#include "soldiers/persondcb.h"
#include "soldiers/player.h"
#include "world/dcb.h"
#include "world/itemdef.h"

int16_t dcb_MaxHealth(const Dcb* o)
{
    if (!o || !o->def) return 0;
    int16_t hp = o->def->hp;
    if (NetGame || o != LocalPlayer.object) return hp;
    if (GameDifficulty == -1) {
        // Doubled, held in the 16-bit range: a wrap would make a strong
        // body's health negative.
        const int32_t twice = 2 * (int32_t)hp;
        return (int16_t)(twice > INT16_MAX ? INT16_MAX : twice < INT16_MIN ? INT16_MIN : twice);
    }
    // Integer division drops the fraction: 75 becomes 37.
    if (GameDifficulty == 1) return (int16_t)(hp / 2);
    return hp;
}

void dcb_ResetHealth(Dcb* o)
{
    if (o) o->hit_points = dcb_MaxHealth(o);
}

void dcb_RaiseHealthToMax(Dcb* o)
{
    if (!o) return;
    const int16_t max = dcb_MaxHealth(o);
    if (o->hit_points < max) o->hit_points = max;
}
