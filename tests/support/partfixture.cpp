/*
 * Builds a minimal particle system from definition text parsed in memory, so tests need no
 * particle files. Effects are added on demand on top of the one stock particle, and the spawn
 * record is then searched for them.
 */
#include "support/partfixture.h"

#include <cstring>
#include <string>

#include "terrain/particles/partfile.h"
#include "terrain/particles/particle.h"

void partfixture_Reset()
{
    static const char text[] = "[particledef]\n{\nid = pd_stock;\nemit_dur = 0.05;\nemit_rate = 40;\n"
                               "graphic1 = fxpuff.tga;\n}\n";
    // The old manager goes first, so effects defined by an earlier test do not survive.
    part_Shutdown();
    part_CreateManager();
    part_RegisterEmitterClasses();
    part_ReadDefinitionBuffer(text, std::strlen(text), "fixture.ptl");
    part_ResolveAll();
    ParticleManager->loaded = 1;
    part_ClearSpawns();
}

uint16_t partfixture_Add(const char* name)
{
    if (!ParticleManager) partfixture_Reset();
    if (!part_FindEffectDef(name)) {
        const std::string text = std::string("[effectdef]\n{\nid = ") + name + ";\npdefs = pd_stock;\n}\n";
        part_ReadDefinitionBuffer(text.data(), text.size(), "fixture.ptl");
        part_ResolveAll();
    }
    return part_GetStockHandle(name);
}

int32_t partfixture_CountSpawns(const char* name, int32_t from)
{
    int32_t n = 0;
    const uint16_t h = part_GetStockHandle(name);
    for (int32_t i = from < 0 ? 0 : from; i < part_SpawnCount(); i++) {
        const EffectSpawnRequest& r = part_SpawnAt(i)->request;
        // A request matching both ways counts once. Handle 0 is never compared, or an unknown name
        // could match requests carrying no handle.
        n += (r.definition && std::strcmp(r.definition, name) == 0) || (h && r.handle == h);
    }
    return n;
}
