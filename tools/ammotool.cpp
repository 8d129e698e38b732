// ammotool: prints what the game's reader sees in an "ammo.def": every
// definition with its fields after inheritance and conversion, and its
// effect rows by surface. Particle effects and sound sets belong to other
// files, so every name the file uses is taken as a known one here.
#include <cstring>
#include <string>

#include "core/errlog.h"
#include "core/lineread.h"
#include "core/str.h"
#include "terrain/particles/partfile.h"
#include "terrain/particles/particle.h"
#include "toolsupport.h"
#include "weapons/ammodef.h"
#include "weapons/wsnd.h"

static const char* kTool = "ammotool";
static bool InEffects;

static int Usage()
{
    fprintf(stderr,
        "usage:\n"
        "  ammotool info <ammo.def> [plain]\n"
        "      the definitions as the mission start reads them (scrambled unless \"plain\");\n"
        "      16.16 values as numbers, -1 where a field kept its \"none\" default\n");
    return 2;
}

// First pass: the effect and sound names the file uses become known.
static int Names(TokenLine* line, int32_t)
{
    if (!line || line->count < 1) return line ? 0 : 1;
    const char* k = line->tokens[0];
    if (str_ICmp(k, "effects_table") == 0) {
        InEffects = true;
    } else if (str_ICmp(k, "end") == 0) {
        InEffects = false;
    } else if (InEffects) {
        if (str_ICmp(line->tokens[1], "none") != 0) part_GetStockHandle(line->tokens[1]);
        if (str_ICmp(line->tokens[2], "none") != 0) wsnd_AddTrigger(line->tokens[2], 50);
    } else if (str_ICmp(k, "ai_launch") == 0 || str_ICmp(k, "kz_sound") == 0) {
        wsnd_AddTrigger(line->tokens[1], 50);
    } else if (str_ICmp(k, "ai_launcheffect") == 0 || str_ICmp(k, "secondary_effect") == 0) {
        part_GetStockHandle(line->tokens[1]);
    }
    return 0;
}

static const char* Sound(const WsndTrigger* t)
{
    return t ? t->name : "none";
}

int main(int argc, char** argv)
{
    std::string path;
    bool plain = false;
    if (int rc = tool_DefInfoArgs(kTool, argc, argv, Usage, &path, &plain)) return rc;
    uint32_t key = plain ? 0 : DEFKEY_AMMO;
    // No particle files are read: each effect the file names is a copy of
    // one plain effect, numbered in the order the file names them.
    part_LoadStockOnly();
    if (cfg_ReadDefFile(path.c_str(), Names, key) != 1)
        return tool_Fail(kTool, std::string("cannot read ") + argv[2]);
    ErrLogEnabled = 0;
    ammo_LoadDefs(path.c_str(), key);
    printf("definitions: %d\n", AmmoDefCount);
    for (int32_t i = 0; i < AmmoDefCount; i++) {
        const AmmoDef* d = ammo_GetDef(i);
        printf("%3d %s%s\n", i, d->name, i == 0 ? " (the default)" : "");
        printf(
            "    flags 0x%X velocity %d max_age %d arm_age %d mass %.4f drag %.4f error %.4f radius %.4f\n",
            d->flag, d->velocity, d->max_age, d->arm_age,
            d->bullet_mass == -1 ? -1.0 : d->bullet_mass / 65536.0, d->drag / 65536.0, d->error / 65536.0,
            d->bullet_radius / 65536.0);
        printf("    damage %d (AI %d) kill zone %s damage %u (AI %u) radius %.4f..%.4f half slice %u spread "
               "%d\n",
            d->impact_damage, d->impact_AI_damage,
            AmmoKillZoneNames[d->kztype < AMMO_KZ_TYPES ? d->kztype : 0], d->kz_damage, d->kz_AI_damage,
            d->kz_minradius / 65536.0, d->kz_maxradius / 65536.0, d->kz_pieslice, d->spread_count);
        printf("    tracers %d/%d every %u, recoil %u, launch sound %s, kill-zone sound %s, zip range %.4f\n",
            d->frndlyTrcrID, d->foeTrcrID, d->tracerRate, d->recoil, Sound(d->ai_launch), Sound(d->kz_sound),
            d->zipRange / 65536.0);
        for (int32_t r = 0; d->effects && r < d->effectCount; r++) {
            const AmmoEffect& e = d->effects[r];
            if (e.particle || e.sound)
                printf(
                    "    %-10s particle %u sound %s\n", AmmoSurfaceNames[e.kind], e.particle, Sound(e.sound));
        }
    }
    ammo_FreeDefs();
    return 0;
}
