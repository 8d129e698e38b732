/*
 * Holds the register values shared by the whole program and turns a register's name into its
 * index, which is the name's position in the table.
 */
#include "render/models/ctrlreg.h"

#include "core/str.h"

int32_t CtrlRegValues[CTRLREG_COUNT];

// Order matters: the fixed indices in the header must match the positions here, as FLICKER does at
// 9. A name put in the middle would shift all those after it.
const char CtrlRegNameTable[CTRLREG_NAMED + 1][CTRLREG_NAME_SLOT] = {
    "LOD_FRAC",
    "LOD_FADE_IN",
    "LOD_FADE_OUT",
    "AUDIO_BEAT",
    "HUD_HEALTH",
    "HUD_MANA",
    "HUD_COMPASS",
    "WPN_TRIGGER",
    "WPN_HAMMER",
    "FLICKER",
    "SWING",
    "NVG_FLIP",
    "TALK",
    "DEATH",
    "ORG_GUNPITCH",
    "DOOR_00",
    "DOOR_01",
    "DOOR_02",
    "DOOR_03",
    "DOOR_04",
    "DOOR_05",
    "DOOR_06",
    "DOOR_07",
    "DOOR_08",
    "DOOR_09",
    "DOOR_10",
    "DOOR_11",
    "DOOR_12",
    "DOOR_13",
    "DOOR_14",
    "DOOR_15",
    "UPL_INTENSITY",
    "LIGHTSWITCH0",
    "LIGHTSWITCH1",
    "LIGHTSWITCH2",
    "LIGHTSWITCH3",
    "PARTICLE_ALPHA",
    "PARTICLE_RGB",
    "HELO_REAR_GEAR",
    "HELO_GEARDOORS",
    "HELO_GEAR",
    "HELO_GEARB",
    "HELO_BAYDOORS",
    "HELO_PCANOPY",
    "HELO_CPCANOPY",
    "HELO_ROTOR",
    "HELO_TAILROTOR",
    "HELO_PILOTYAW",
    "HELO_PILOTPITCH",
    "HELO_CPILOTYAW",
    "HELO_CPILOTPITCH",
    "HELO_GUNYAW",
    "HELO_GUNPITCH",
    "EWEAP_GUNYAW",
    "EWEAP_GUNPITCH",
    "WEAP_SPIN",
    "TRACER_SCALE",
    "TRACER_WIDTH",
    "VEHICLE_WHEELS",
    "VEHICLE_STEERING",
    "VEHICLE_GUNYAW",
    "VEHICLE_GUNPITCH",
    "OBJECT_DESTROY",
    "OBJECT_DESTROY01",
    "OBJECT_DESTROY02",
    "OBJECT_DESTROY03",
    "OBJECT_DESTROY04",
    "OBJECT_DESTROY05",
    "VEHICLE_SPECIAL1",
    "VEHICLE_SPECIAL2",
    "",
};

int32_t model_FindCtrlReg(const char* name)
{
    if (!name || !name[0]) return 0;
    // The scan stops at the first empty slot, so a gap inside the table would hide the names
    // behind it. "helo_rotor" gives 45.
    for (int32_t i = 0; CtrlRegNameTable[i][0]; i++)
        if (str_ICmp(CtrlRegNameTable[i], name) == 0) return i;
    return 0;
}

void model_ResetCtrlRegs() { }
