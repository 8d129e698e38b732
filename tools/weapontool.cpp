// weapontool: prints what the game's reader sees in a "weapon.def": every
// named weapon with its slot, clip and ammunition rules, flags, placements,
// actions and record checksum, and the carry maximum of each ammunition
// class. Models, pictures and animation maps belong to other files; the
// weapon's fields name them whether or not they load here.
//
// "rounds" launches one round of an "ammo.def" row over open ground (no
// terrain, optional water) and steps it frame by frame as the world update
// does, then prints the ring's live rounds, the impact list and the latest
// hit record.
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/errlog.h"
#include "core/lineread.h"
#include "toolsupport.h"
#include "terrain/env.h"
#include "weapons/action.h"
#include "weapons/ammodef.h"
#include "weapons/round.h"
#include "weapons/weapon.h"
#include "world/dcb.h"

static const char* kTool = "weapontool";

static int Usage()
{
    fprintf(stderr,
        "usage:\n"
        "  weapontool info <weapon.def> [plain]\n"
        "      the weapons as the mission start reads them (scrambled unless \"plain\");\n"
        "      angles in degrees, 16.16 values as numbers\n"
        "  weapontool rounds <ammo.def> <ammo name> <frames> [X Y Z YAW PITCH] [--water Z] [plain]\n"
        "      launches one round (from 0 0 10 level east by default; units and degrees) and\n"
        "      steps it that many frames (at most 100000): the live rounds, the impact list\n"
        "      and the latest hit record\n");
    return 2;
}

static double Degrees(int32_t angle)
{
    return angle / 11930464.0;
}

static double Units(int32_t v)
{
    return v / 65536.0;
}

static void PrintRounds()
{
    Dcb* pool = round_GetPool();
    int32_t live = 0;
    for (int32_t i = 0; i < ROUND_TABLE; i++) live += round_IsLive(&pool[i]);
    printf("live rounds: %d (ring index %d)\n", live, round_RingIndex());
    for (int32_t i = 0; i < ROUND_TABLE; i++) {
        Dcb* r = &pool[i];
        if (!round_IsLive(r)) continue;
        printf("  slot %d id 0x%04X ammo %d %s at %.4f %.4f %.4f velocity %.4f %.4f %.4f life %d/%d flags 0x%X item %d\n",
            i, round_Id(r), round_AmmoIndex(r), ammo_GetDef(round_AmmoIndex(r))->name, Units(r->place.x),
            Units(r->place.y), Units(r->place.z), Units(r->velocity.x), Units(r->velocity.y), Units(r->velocity.z),
            round_Life(r), round_MaxAge(r), round_Flags(r), r->type_index);
    }
    printf("impacts: %d\n", RoundImpactCount);
    for (int32_t i = 0; i < RoundImpactCount && i < ROUND_IMPACTS; i++) {
        const RoundImpact& m = RoundImpacts[i];
        printf("  kind %d at %.4f %.4f %.4f value %d\n", m.kind, Units(m.position.x), Units(m.position.y),
            Units(m.position.z), m.value);
    }
    const RoundHit* h = round_GetLastHit();
    if (!h->round) {
        printf("hit: none\n");
        return;
    }
    printf("hit: round slot %d at %.4f %.4f %.4f motion %.4f %.4f %.4f damage %d part %d victim %s stat %d\n",
        round_SlotOf(h->round), Units(h->position[0]), Units(h->position[1]), Units(h->position[2]),
        Units(h->motion[0]), Units(h->motion[1]), Units(h->motion[2]), h->damage, h->part,
        h->victim ? "object" : "none", h->weaponStat);
}

static bool Number(const char* text, double* out)
{
    char* end = nullptr;
    *out = strtod(text, &end);
    return end != text && *end == 0 && *out > -30000 && *out < 30000;
}

static int Rounds(int argc, char** argv)
{
    if (argc < 5) return Usage();
    bool plain = false;
    double water = 0, place[5] = { 0, 0, 10, 0, 0 };
    int placed = 0;
    for (int i = 5; i < argc; i++) {
        if (strcmp(argv[i], "plain") == 0) {
            plain = true;
        } else if (strcmp(argv[i], "--water") == 0 && i + 1 < argc) {
            if (!Number(argv[++i], &water)) return Usage();
        } else if (placed < 5 && Number(argv[i], &place[placed])) {
            placed++;
        } else {
            return Usage();
        }
    }
    double frames = 0;
    if ((placed != 0 && placed != 5) || !Number(argv[4], &frames) || frames < 0 || frames > 100000) return Usage();
    if (!tool_Init() || dcb_AllocPoolsAt(0) != 0) return tool_Fail(kTool, "cannot set up the world");
    math_InitSinTable();
    std::string bytes;
    const std::string path = tool_GamePath(argv[2]);
    if (path.empty() || !tool_ReadFile(argv[2], &bytes)) return tool_Fail(kTool, std::string("cannot open ") + argv[2]);
    ErrLogEnabled = 0;
    ammo_LoadDefs(path.c_str(), plain ? 0 : DEFKEY_AMMO);
    const int32_t ammo = ammo_FindIndex(argv[3]);
    if (ammo <= 0) return tool_Fail(kTool, std::string("no ammunition ") + argv[3]);
    EnvSettings.waterHeight = (int32_t)(water * 65536);
    round_ClearAll();
    Orient at = { (int32_t)(place[0] * 65536), (int32_t)(place[1] * 65536), (int32_t)(place[2] * 65536),
        (BinAngle)(int64_t)(place[3] * 11930464.7), (BinAngle)(int64_t)(place[4] * 11930464.7), 0 };
    RoundLaunch l = {};
    l.launchPoint = &at;
    l.ammo = ammo;
    l.weapon = round_NoSpread();
    const int32_t slot = round_Create(&l);
    printf("launched: %s -> %s\n", argv[3], slot == ROUND_NONE ? "no round" : "slot");
    for (int32_t f = 0; f < (int32_t)frames; f++) round_UpdateAll();
    printf("after %d frames\n", (int32_t)frames);
    PrintRounds();
    return 0;
}

int main(int argc, char** argv)
{
    if (argc >= 2 && strcmp(argv[1], "rounds") == 0) return Rounds(argc, argv);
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
