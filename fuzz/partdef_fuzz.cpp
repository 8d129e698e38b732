// Particle definition files: any text read into definitions, resolved and
// written back leaves every value inside its bounds and the manager whole.
#include <string>

#include "fuzz_target.h"
#include "terrain/particles/partdef.h"
#include "terrain/particles/partfile.h"
#include "terrain/particles/partmgr.h"

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Inputs over 1 MiB (1 << 20 bytes) are dropped before the manager exists, so this early
    // return has nothing to shut down.
    if (size > (1u << 20)) return 0;
    part_CreateManager();
    part_RegisterEmitterClasses();
    part_ReadDefinitionBuffer((const char*)data, size, "input.ptl");
    part_ResolveAll();
    std::string out;
    for (ListNode* n = part_ListFirst(&ParticleManager->particleDefs); n; n = part_ListNext(n)) {
        const ParticleDef* d = (const ParticleDef*)n->data;
        // The graphicCount test has to come first: the loop below uses that count to index
        // graphics, so a count above PART_SLOTS traps here instead of running past the slots.
        if (d->graphicCount > PART_SLOTS || d->emitBurst < 1) __builtin_trap();
        for (int32_t s = 0; s < d->graphicCount; s++)
            if (d->graphics[s].flipFrames < 1 || d->graphics[s].flipFrames > PART_FRAMES) __builtin_trap();
        // The text gathered in out is not compared with anything; writing it makes the writer walk
        // each field of the resolved definition.
        part_ParticleDefWrite(d, &out);
    }
    for (ListNode* n = part_ListFirst(&ParticleManager->effectDefs); n; n = part_ListNext(n))
        part_EffectDefWrite((const EffectDef*)n->data, &out);
    for (ListNode* n = part_ListFirst(&ParticleManager->tableDefs); n; n = part_ListNext(n))
        part_TableDefWrite((const TableDef*)n->data, &out);
    part_Shutdown();
    return 0;
}
