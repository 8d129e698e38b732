// The HUD's gauge registers: the smoothed hit points and mana the mission
// keeps, as fractions of the player's maximum, for the HUD's models.
#include "hud/hud.h"
#include "mission/mission.h"
#include "render/models/ctrlreg.h"
#include "soldiers/player.h"
#include "world/dcb.h"
#include "world/itemdef.h"

int32_t hud_GaugeRegister(float displayed, int32_t maximum)
{
    if (maximum <= 0) return displayed > 0.0f ? 0x10000 : 0;
    const double ratio = (double)displayed / maximum;
    if (ratio < 0.0) return 0;
    if (ratio > 1.0) return 0x10000;
    return (int32_t)(ratio * 65536.0);
}

void hud_SetGaugeRegisters()
{
    const Dcb* p = LocalPlayer.object;
    const ItemDef* def = p ? p->def : nullptr;
    CtrlRegValues[CTRLREG_HUD_HEALTH] = hud_GaugeRegister(MissionGauges.hitPoints, def ? def->hp : 0);
    CtrlRegValues[CTRLREG_HUD_MANA] = hud_GaugeRegister(MissionGauges.mana, def ? def->mana : 0);
}
