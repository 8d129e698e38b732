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
    if (GameDifficulty == -1) return (int16_t)(uint16_t)((uint32_t)(uint16_t)hp << 1);
    if (GameDifficulty == 1) return (int16_t)(hp / 2);
    return hp;
}

void dcb_ResetHealth(Dcb* o)
{
    if (o) o->hit_points = dcb_MaxHealth(o);
}
