// Control registers: 256 program-wide 16.16 values that game code writes
// just before it draws an object and that model controllers read by index.
// Model data names registers; the name table fixes the index of each name.
#pragma once
#include <cstdint>

enum
{
    CTRLREG_COUNT = 256, // values; only the first CTRLREG_NAMED have names
    CTRLREG_NAMED = 70,
    CTRLREG_NAME_SLOT = 32, // at most 31 characters and the NUL
};

// Fixed indices of the registers that code writes by index.
enum
{
    CTRLREG_LOD_FRAC = 0,
    CTRLREG_HUD_HEALTH = 4,
    CTRLREG_HUD_MANA = 5,
    CTRLREG_FLICKER = 9,
    CTRLREG_SWING = 10,
    CTRLREG_NVG_FLIP = 11,
    CTRLREG_TALK = 12,
    CTRLREG_DEATH = 13,
    CTRLREG_ORG_GUNPITCH = 14,
    CTRLREG_DOOR_00 = 15,
    CTRLREG_UPL_INTENSITY = 31,
    CTRLREG_LIGHTSWITCH0 = 32,
    CTRLREG_HELO_REAR_GEAR = 38,
    CTRLREG_HELO_GEARDOORS = 39,
    CTRLREG_HELO_GEAR = 40,
    CTRLREG_HELO_GEARB = 41,
    CTRLREG_HELO_BAYDOORS = 42,
    CTRLREG_HELO_ROTOR = 45,
    CTRLREG_HELO_TAILROTOR = 46,
    CTRLREG_HELO_GUNYAW = 51,
    CTRLREG_HELO_GUNPITCH = 52,
    CTRLREG_EWEAP_GUNYAW = 53,
    CTRLREG_EWEAP_GUNPITCH = 54,
    CTRLREG_WEAP_SPIN = 55,
    CTRLREG_TRACER_SCALE = 56,
    CTRLREG_TRACER_WIDTH = 57,
    CTRLREG_VEHICLE_WHEELS = 58,
    CTRLREG_VEHICLE_STEERING = 59,
    CTRLREG_VEHICLE_GUNYAW = 60,
    CTRLREG_VEHICLE_GUNPITCH = 61,
    CTRLREG_OBJECT_DESTROY = 62,
    CTRLREG_VEHICLE_SPECIAL1 = 68,
    CTRLREG_VEHICLE_SPECIAL2 = 69,
};

// The values, 0x10000 = 1.0; zero at start and never cleared as a whole.
extern int32_t CtrlRegValues[CTRLREG_COUNT];
// The names in index order, then one empty slot that ends the table.
extern const char CtrlRegNameTable[CTRLREG_NAMED + 1][CTRLREG_NAME_SLOT];

// Index of the register named so, in any letter case; 0 ("LOD_FRAC") for a
// name that is not in the table, an empty name or NULL.
int32_t model_FindCtrlReg(const char* name);
// Called before the debris pass draws. It changes no value: later draws of
// the frame and the action-script ramps rely on what was last written.
void model_ResetCtrlRegs();
