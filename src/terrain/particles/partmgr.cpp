#include "terrain/particles/partmgr.h"

#include <bit>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "core/str.h"

PartManager* ParticleManager;

// The built-in class takes every flag but those that need the richer
// emitter classes (or that no class takes); NORMAL and GRAVITATE only.
static const uint32_t BuiltInFlags = ~(PF_TOPALIGN | PF_YAWANDPITCH | PF_HAZE | PF_GLOBALWIND | PF_FOCALWIND
                                         | PF_FOCALWINDFORCEAGING | PF_COLLIDEBOUNCE | PF_COLLIDESLIDE
                                         | PF_COLLIDEKILL | PF_POSITIONRELATIVE | PF_CONTROLEDALLIGNMENT)
    & ((1u << PF_COUNT) - 1);

// The emitters are made by the emitter module; until it registers its
// factories the classes only sort the definitions.
static EmitterFactory BuiltInFactory, EmitterFactories[2];

static int NeedsTopAlign(uint32_t flags, uint32_t, void*) { return (flags & PF_TOPALIGN) != 0; }

void part_RegisterEmitterClasses()
{
    const uint32_t all = (1u << PF_COUNT) - 1;
    const uint32_t moves = PM_NORMAL | PM_GRAVITATE | PM_ORBIT;
    part_RegisterClass(EmitterFactories[0], nullptr, all & ~(PF_TOPALIGN | PF_HAZE | PF_FOCALWINDFORCEAGING), moves,
        nullptr, 1);
    part_RegisterClass(EmitterFactories[1], NeedsTopAlign, all & ~(PF_HAZE | PF_FOCALWINDFORCEAGING), moves, nullptr, 2);
}

PartManager* part_CreateManager()
{
    if (ParticleManager) return ParticleManager;
    PartManager* m = (PartManager*)std::calloc(1, sizeof(PartManager));
    if (!m) return nullptr;
    IntrusiveList* lists[] = { &m->classes, &m->effectDefs, &m->particleDefs, &m->tableDefs, &m->liveEffects,
        &m->pages, &m->textures };
    for (IntrusiveList* l : lists)
        part_ListInit(l);
    m->lightOutdoor = m->lightIndoor = m->lightPlain = 0xFFFFFFFFu;
    m->density = 1.0f;
    ParticleManager = m;
    part_RegisterClass(BuiltInFactory, nullptr, BuiltInFlags, PM_NORMAL | PM_GRAVITATE, nullptr, 0);
    return m;
}

void part_Shutdown()
{
    PartManager* m = ParticleManager;
    if (!m) return;
    while (ListNode* n = part_ListFirst(&m->effectDefs))
        delete (EffectDef*)part_ListRemove(&m->effectDefs, n);
    while (ListNode* n = part_ListFirst(&m->particleDefs)) {
        ParticleDef* d = (ParticleDef*)part_ListRemove(&m->particleDefs, n);
        delete d;
    }
    while (ListNode* n = part_ListFirst(&m->tableDefs))
        delete (TableDef*)part_ListRemove(&m->tableDefs, n);
    while (ListNode* n = part_ListFirst(&m->textures))
        delete (PartTexture*)part_ListRemove(&m->textures, n);
    while (ListNode* n = part_ListFirst(&m->classes))
        delete (EmitterClass*)part_ListRemove(&m->classes, n);
    IntrusiveList* lists[] = { &m->classes, &m->effectDefs, &m->particleDefs, &m->tableDefs, &m->liveEffects,
        &m->pages, &m->textures };
    for (IntrusiveList* l : lists)
        part_ListClear(l);
    std::free(m);
    ParticleManager = nullptr;
}

EmitterClass* part_RegisterClass(EmitterFactory factory, EmitterAccept accept, uint32_t flagMask, uint32_t moveMask,
    void* extra, int32_t kind)
{
    if (!ParticleManager) return nullptr;
    EmitterClass* c = new EmitterClass { factory, accept, flagMask, moveMask, extra, kind };
    part_ListAppend(&ParticleManager->classes, c);
    return c;
}

const EmitterClass* part_ChooseClass(uint32_t flags, uint32_t moves)
{
    if (!ParticleManager) return nullptr;
    const EmitterClass* best = nullptr;
    int bestBits = 0;
    for (ListNode* n = part_ListFirst(&ParticleManager->classes); n; n = part_ListNext(n)) {
        const EmitterClass* c = (const EmitterClass*)n->data;
        if ((flags & ~c->flagMask) || (moves & ~c->moveMask)) continue;
        if (c->accept && !c->accept(flags, moves, c->extra)) continue;
        const int bits = std::popcount(c->flagMask) + std::popcount(c->moveMask);
        if (!best || bits < bestBits) {
            best = c;
            bestBits = bits;
        }
    }
    return best;
}

void* part_PoolAlloc(int32_t bytes)
{
    PartManager* m = ParticleManager;
    if (!m || bytes <= 0 || bytes > PART_POOL_BYTES - m->poolUsed) return nullptr;
    const size_t rounded = ((size_t)bytes + 15) & ~(size_t)15;
    void* p = std::aligned_alloc(16, rounded);
    if (!p) return nullptr;
    std::memset(p, 0, rounded);
    m->poolUsed += bytes;
    return p;
}

void part_PoolFree(void* block, int32_t bytes)
{
    if (!block) return;
    std::free(block);
    if (ParticleManager) ParticleManager->poolUsed -= bytes;
}

PartTexture* part_TakeTexture(const char* name, int32_t blend)
{
    PartManager* m = ParticleManager;
    if (!m || !name || !name[0]) return nullptr;
    for (ListNode* n = part_ListFirst(&m->textures); n; n = part_ListNext(n)) {
        PartTexture* t = (PartTexture*)n->data;
        if (t->blend == blend && str_ICmp(t->name, name) == 0) {
            t->references++;
            return t;
        }
    }
    PartTexture* t = new PartTexture {};
    str_Copy(t->name, sizeof t->name, name);
    t->blend = blend;
    t->references = 1;
    part_ListAppend(&m->textures, t);
    return t;
}

void part_ReleaseTexture(PartTexture* t)
{
    if (!t || !ParticleManager) return;
    if (--t->references > 0) return;
    part_ListRemove(&ParticleManager->textures, part_ListFind(&ParticleManager->textures, t));
    delete t;
}

void part_LoadGraphicTextures(ParticleDef* def)
{
    for (int32_t s = 0; s < def->graphicCount && s < PART_SLOTS; s++) {
        GraphicSlot& g = def->graphics[s];
        const int32_t frames = g.flipFrames < 1 ? 1 : g.flipFrames > PART_FRAMES ? PART_FRAMES : g.flipFrames;
        for (int32_t j = 1; j <= frames; j++) {
            part_ReleaseTexture(g.frames[j - 1]);
            g.frames[j - 1] = nullptr;
            char name[PART_FILE];
            if (frames == 1) {
                str_Copy(name, sizeof name, g.texture);
            } else {
                // "Fire.tga" with frames: fire_01.tga .. fire_09.tga, fire_10.tga ...
                char base[PART_FILE];
                str_Copy(base, sizeof base, g.texture);
                for (char* c = base; *c; c++)
                    *c = (char)std::tolower((unsigned char)*c);
                if (char* dot = std::strstr(base, ".tga")) *dot = 0;
                str_Format(name, sizeof name, j < 10 ? "%s_0%d.tga" : "%s_%d.tga", base, j);
            }
            g.frames[j - 1] = part_TakeTexture(name, g.blend);
        }
    }
}
