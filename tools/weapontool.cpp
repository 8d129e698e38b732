// weapontool: prints what the game's reader sees in a "weapon.def": every
// named weapon with its slot, clip and ammunition rules, flags, placements,
// actions and record checksum, and the carry maximum of each ammunition
// class. Models, pictures and animation maps belong to other files; the
// weapon's fields name them whether or not they load here.
#include <cstring>
#include <string>

#include "core/errlog.h"
#include "core/lineread.h"
#include "toolsupport.h"
#include "weapons/action.h"
#include "weapons/weapon.h"

static const char* kTool = "weapontool";

static int Usage()
{
    fprintf(stderr,
        "usage:\n"
        "  weapontool info <weapon.def> [plain]\n"
        "      the weapons as the mission start reads them (scrambled unless \"plain\");\n"
        "      angles in degrees, 16.16 values as numbers\n");
    return 2;
}

static double Degrees(int32_t angle)
{
    return angle / 11930464.0;
}

int main(int argc, char** argv)
{
    std::string path;
    bool plain = false;
    if (int rc = tool_DefInfoArgs(kTool, argc, argv, Usage, &path, &plain)) return rc;
    uint32_t key = plain ? 0 : DEFKEY_WEAPON;
    act_Init();
    wpn_ResetRun();
    wpn_ResetTable();
    ErrLogEnabled = 0;
    int r = wpn_LoadDefs(path.c_str(), key);
    if (r == 1 && wpn_GetType(1) == nullptr) {
        // The reader's 1 is also "file unreadable"; a table with weapons says the read ran.
        printf("read stopped or file unreadable\n");
    } else if (r != 0) {
        printf("read stopped early\n");
    }
    int32_t count = 0;
    for (int32_t id = 1; id < WPN_TABLE_SIZE; id++)
        if (wpn_GetType(id)) count++;
    printf("weapons: %d\n", count);
    for (int32_t id = 1; id < WPN_TABLE_SIZE; id++) {
        const WeaponType* w = wpn_GetType(id);
        if (!w) continue;
        printf("%2d %s  slot %d (category %d rank %d) statid %d class %d item %d crc %08X\n", id, w->name,
            w->category * WPN_RANKS + w->rank, w->category, w->rank, w->statid, w->weapon_class, w->itemType,
            wpn_RecordChecksum(id));
        printf("    clip %d start %d classrounds %d/%d/%d/%d ammoclass %d x %d clipslot %d round %d cycle %d\n",
            w->clipsize, w->startrounds, w->classrounds[0], w->classrounds[1], w->classrounds[2],
            w->classrounds[3], w->ammoclass, w->roundsPerShot, w->clipslot, w->round_type, w->cycleTicks);
        printf("    flags 0x%X", w->flags);
        for (const WpnNameBit& f : WeaponFlagNames)
            if (w->flags & f.bit) printf(" %s", f.name);
        printf("  charfilter 0x%X  error hip %.4f up %.4f\n", w->charfilter, w->error_hip / 65536.0,
            w->error_up / 65536.0);
        printf("    pos %d %d %d %.2f %.2f %.2f  tpos %d %d %d %.2f %.2f %.2f  fov %.1f\n", w->pos[0], w->pos[1],
            w->pos[2], Degrees(w->pos[3]), Degrees(w->pos[4]), Degrees(w->pos[5]), w->tpos[0], w->tpos[1],
            w->tpos[2], Degrees(w->tpos[3]), Degrees(w->tpos[4]), Degrees(w->tpos[5]), w->renderfov);
        if (w->scope_max_zero || w->scope_max_mag)
            printf("    scope zero %d x %d units, magnification %d\n", w->scope_max_zero, w->zeroStep,
                w->scope_max_mag);
        printf("    models %s%s%s%s launch point \"%s\" sights %d\n", w->gfx1 ? "gfx1 " : "",
            w->gfx1alt ? "gfx1alt " : "", w->gfx3 ? "gfx3 " : "", w->gfxhands ? "gfxhands " : "",
            w->launchuserpoint, w->sightCount);
        for (int32_t a = 0; a < WPN_ACTIONS; a++) {
            const ActionDef* d = w->actions[a];
            if (d)
                printf("    %-10s %s delaystart %d delay %d%s%s\n", WeaponActionNames[a], d->name, d->delaystart,
                    d->delay, d->anim[0] ? " anim " : "", d->anim);
        }
    }
    printf("carry maxima:");
    for (int32_t c = 1; c < WPN_CLASSES; c++)
        if (ammoclass_max_carry[c]) printf(" %s %d", AmmoClassNames[c - 1].name, ammoclass_max_carry[c]);
    printf("\ntable crc %08X\n", wpn_TableCrc());
    return 0;
}
