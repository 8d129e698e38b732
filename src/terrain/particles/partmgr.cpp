/*
 * Keeps the particle system's one manager record and the lists of emitter classes, definitions,
 * texture records and live effects that hang from it. part_ChooseClass matches a set of flags and
 * moves to a registered class, part_CreateEffect calls the factory of each resolved definition's
 * class, and part_UpdateEffects advances the emitters and frees effects that have run out.
 * Particle memory is counted against a fixed pool, and the views stored by part_KeepView are what
 * part_BoundsVisible tests boxes against. part_CreateManager has to run first, since the other
 * calls find their state through ParticleManager.
 */
#include "terrain/particles/partmgr.h"

#include <bit>
#include <cmath>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "core/str.h"
#include "terrain/particles/partemit.h"

PartManager* ParticleManager;

// The built-in class takes every flag but those that need the richer
// emitter classes (or that no class takes); NORMAL and GRAVITATE only.
static const uint32_t BuiltInFlags = ~(PF_TOPALIGN | PF_YAWANDPITCH | PF_HAZE | PF_GLOBALWIND | PF_FOCALWIND
                                         | PF_FOCALWINDFORCEAGING | PF_COLLIDEBOUNCE | PF_COLLIDESLIDE
                                         | PF_COLLIDEKILL | PF_POSITIONRELATIVE | PF_CONTROLEDALLIGNMENT)
    & ((1u << PF_COUNT) - 1);

static const EmitterFactory BuiltInFactory = part_NewBuiltInEmitter;
static const EmitterFactory EmitterFactories[2] = { part_NewEmitter1, part_NewEmitter2 };

// The accept test of the second class: it turns down a definition without PF_TOPALIGN even though
// the masks would let it in.
static int NeedsTopAlign(uint32_t flags, uint32_t, void*) { return (flags & PF_TOPALIGN) != 0; }

void part_RegisterEmitterClasses()
{
    // PF_HAZE and PF_FOCALWINDFORCEAGING are missing from both masks below and from BuiltInFlags,
    // so a definition that asks for either fits none of these three classes.
    const uint32_t all = (1u << PF_COUNT) - 1;
    const uint32_t moves = PM_NORMAL | PM_GRAVITATE | PM_ORBIT;
    part_RegisterClass(EmitterFactories[0], nullptr, all & ~(PF_TOPALIGN | PF_HAZE | PF_FOCALWINDFORCEAGING), moves,
        nullptr, 1);
    part_RegisterClass(EmitterFactories[1], NeedsTopAlign, all & ~(PF_HAZE | PF_FOCALWINDFORCEAGING), moves, nullptr, 2);
}

PartManager* part_CreateManager()
{
    // A second call hands back the existing manager, so the lists and the built-in class are set
    // up once.
    if (ParticleManager) return ParticleManager;
    PartManager* m = (PartManager*)std::calloc(1, sizeof(PartManager));
    if (!m) return nullptr;
    IntrusiveList* lists[] = { &m->classes, &m->effectDefs, &m->particleDefs, &m->tableDefs, &m->liveEffects,
        &m->pages, &m->textures };
    for (IntrusiveList* l : lists)
        part_ListInit(l);
    m->lightOutdoor = m->lightIndoor = m->lightPlain = 0xFFFFFFFFu;
    m->density = 1.0f;
    // The global has to be set before the built-in class is registered, because part_RegisterClass
    // returns null while there is no manager.
    ParticleManager = m;
    part_RegisterClass(BuiltInFactory, nullptr, BuiltInFlags, PM_NORMAL | PM_GRAVITATE, nullptr, 0);
    return m;
}

void part_Shutdown()
{
    PartManager* m = ParticleManager;
    if (!m) return;
    // Effects go first: their emitters point at definitions, and part_PoolFree lowers the
    // manager's byte count. Pages go before the texture records because part_FreePages walks those
    // records to clear their page pointers.
    part_KillEffects();
    part_FreePages();
    part_ForgetStockTable();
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
    // Cleared last, since the calls above still reach the lists through the global.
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
        // A bit left over after masking is something the class cannot do, so a single one rules
        // the class out.
        if ((flags & ~c->flagMask) || (moves & ~c->moveMask)) continue;
        if (c->accept && !c->accept(flags, moves, c->extra)) continue;
        // The number of mask bits measures how general a class is. BuiltInFlags leaves out more
        // flags than either richer class and takes no orbit, so a plain definition that fits all
        // of them gets the built-in class.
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
    // Comparing with what is left avoids adding to poolUsed, which could overflow. With 2097000
    // bytes in use 152 remain, so a request for 200 returns null.
    if (!m || bytes <= 0 || bytes > PART_POOL_BYTES - m->poolUsed) return nullptr;
    // aligned_alloc wants a size that is a multiple of the alignment: 100 bytes become 112. The
    // pool is still charged the 100 asked for.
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
    // The block does not record its own size, so bytes must be the figure given to part_PoolAlloc
    // or the count drifts. Memory is released even when the manager is already gone.
    if (ParticleManager) ParticleManager->poolUsed -= bytes;
}

PartTexture* part_TakeTexture(const char* name, int32_t blend)
{
    PartManager* m = ParticleManager;
    if (!m || !name || !name[0]) return nullptr;
    for (ListNode* n = part_ListFirst(&m->textures); n; n = part_ListNext(n)) {
        PartTexture* t = (PartTexture*)n->data;
        // Names match without regard to case. The same file under another blend gets its own
        // record, because a page holds a single blend.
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
    // Without a manager there is nothing to release, as part_Shutdown deletes the records whatever
    // their counts.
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
            // The slot's earlier reference is given back first, so the function can run again on
            // the same definition. A record made anew below has no page until part_BuildPages
            // runs.
            part_ReleaseTexture(g.frames[j - 1]);
            g.frames[j - 1] = nullptr;
            char name[PART_FILE];
            if (frames == 1) {
                str_Copy(name, sizeof name, g.texture);
            } else {
                // "Fire.tga" with frames: fire_01.tga .. fire_09.tga, fire_10.tga ...
                char base[PART_FILE];
                str_Copy(base, sizeof base, g.texture);
                // Lower case lets the search for ".tga" also find ".TGA". A slot with one frame
                // skips this and keeps its name as written.
                for (char* c = base; *c; c++)
                    *c = (char)std::tolower((unsigned char)*c);
                if (char* dot = std::strstr(base, ".tga")) *dot = 0;
                str_Format(name, sizeof name, j < 10 ? "%s_0%d.tga" : "%s_%d.tga", base, j);
            }
            g.frames[j - 1] = part_TakeTexture(name, g.blend);
        }
    }
}

// ---- live effects ----

static void DeleteEmitters(EffectInstance* fx)
{
    while (ListNode* n = part_ListFirst(&fx->emitters))
        part_DeleteEmitter((ParticleEmitter*)part_ListRemove(&fx->emitters, n));
}

// The caller has already taken fx off liveEffects. The callback runs after the emitters are
// deleted but before the memory is freed, so it may read the effect but finds no emitters in it.
static void FreeEffect(EffectInstance* fx)
{
    DeleteEmitters(fx);
    if (fx->destroyCallback) fx->destroyCallback(fx, fx->destroyArg);
    part_EffectFreed(fx);
    part_ListClear(&fx->emitters);
    std::free(fx);
}

void part_EffectAddEmitter(EffectInstance* fx, ParticleEmitter* e)
{
    // Once on the list the emitter belongs to the effect, and DeleteEmitters or part_UpdateEffects
    // deletes it.
    if (fx && e && !part_ListAppend(&fx->emitters, e)) part_DeleteEmitter(e);
}

EffectInstance* part_CreateEffect(EffectDef* def, const float* position, const float* direction, int32_t emitting)
{
    PartManager* m = ParticleManager;
    if (!m || !def || !def->resolved) return nullptr;
    EffectInstance* fx = (EffectInstance*)std::calloc(1, sizeof(EffectInstance));
    if (!fx) return nullptr;
    part_ListInit(&fx->emitters);
    fx->definition = def;
    fx->manager = m;
    fx->visible = 1;
    // Nothing has started yet and no callback is set, so a plain free is enough here.
    if (!part_ListAppend(&m->liveEffects, fx)) {
        std::free(fx);
        return nullptr;
    }
    // Parents first: a parent's start appends its child behind it.
    for (int32_t i = 0; i < def->resolvedCount; i++) {
        ParticleDef* d = def->pdefs[i];
        // A definition without a class or factory is passed over and the rest of the effect still
        // starts. If no emitter results, the next update finds nothing alive and frees the effect.
        if (!d->cls || !d->cls->factory) continue;
        ParticleEmitter* e = d->cls->factory(m, d, d->cls->extra);
        if (!e) continue;
        part_EffectAddEmitter(fx, e);
        EmitterStart s = {};
        for (int j = 0; j < 3; j++) {
            s.position[j] = position[j];
            s.direction[j] = direction[j];
        }
        s.emitting = emitting;
        s.countScale = 1.0f;
        part_StartEmitter(e, &s, fx, 0);
    }
    // Aiming waits until the loop is done so that children appended by their parents are turned
    // too.
    part_AimEffect(fx, direction);
    return fx;
}

void part_UpdateEffects(float dt)
{
    PartManager* m = ParticleManager;
    if (!m) return;
    ListNode* n = part_ListFirst(&m->liveEffects);
    while (n) {
        // Both loops read the next node before working on this one, because the current node may
        // be removed and its data freed.
        ListNode* next = part_ListNext(n);
        EffectInstance* fx = (EffectInstance*)n->data;
        int alive = 0;
        ListNode* en = part_ListFirst(&fx->emitters);
        while (en) {
            ListNode* enext = part_ListNext(en);
            ParticleEmitter* e = (ParticleEmitter*)en->data;
            if (part_UpdateEmitter(e, dt)) {
                alive = 1;
            } else if (!e->child) {
                // A finished parent goes; one with a child stays until the
                // effect goes, since the child points back at nothing else.
                part_ListRemove(&fx->emitters, en);
                // Clearing the parent's pointer keeps it from dangling and lets the parent leave
                // on a later update. If parent and child finish in the same pass, the parent is
                // seen first and stays, the child is removed, and with nothing else alive
                // FreeEffect deletes the parent.
                for (ListNode* o = part_ListFirst(&fx->emitters); o; o = part_ListNext(o))
                    if (((ParticleEmitter*)o->data)->child == e) ((ParticleEmitter*)o->data)->child = nullptr;
                part_DeleteEmitter(e);
            }
            en = enext;
        }
        if (!alive) {
            part_ListRemove(&m->liveEffects, n);
            FreeEffect(fx);
        }
        n = next;
    }
}

void part_KillEffects()
{
    PartManager* m = ParticleManager;
    if (!m) return;
    // The head is read afresh each round, so an effect that a destroy callback adds is removed as
    // well.
    while (ListNode* n = part_ListFirst(&m->liveEffects))
        FreeEffect((EffectInstance*)part_ListRemove(&m->liveEffects, n));
}

void part_KillEffectEmitters(EffectInstance* fx)
{
    if (fx) DeleteEmitters(fx);
}

void part_StopEffectEmitting(EffectInstance* fx)
{
    if (!fx) return;
    for (ListNode* n = part_ListFirst(&fx->emitters); n; n = part_ListNext(n)) {
        ParticleEmitter* e = (ParticleEmitter*)n->data;
        if (!e->isChild) part_StopEmitting(e);
    }
}

void part_MoveEffect(EffectInstance* fx, const float* p)
{
    if (!fx) return;
    for (ListNode* n = part_ListFirst(&fx->emitters); n; n = part_ListNext(n)) {
        ParticleEmitter* e = (ParticleEmitter*)n->data;
        for (int j = 0; j < 3; j++) {
            // The box travels with the emitter until part_MoveEmitter rebuilds it from the
            // particles: moving from 10 to 12 turns a side of 8 to 14 into 10 to 16.
            // previousPosition is left alone, so that function can still see how far the emitter
            // went.
            const float shift = p[j] - e->position[j];
            e->position[j] = p[j];
            e->boundsMin[j] += shift;
            e->boundsMax[j] += shift;
        }
    }
}

void part_AimEffect(EffectInstance* fx, const float* d)
{
    if (!fx) return;
    float frame[9] = { 1, 0, 0, 0, 1, 0, 0, 0, 1 };
    const float l = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    // A zero direction, or one straight up or down, keeps the identity.
    if (l > 0.0f && d[1] / l != 1.0f && d[1] / l != -1.0f) {
        const float z[3] = { 0, 0, 1 }, my[3] = { 0, -1, 0 };
        // A direction along +z would be parallel to the usual z reference, so my is passed
        // instead: d = (0, 0, 5) has length 5 and d[2] / l = 1.
        part_AxisFrame(d, d[2] / l == 1.0f ? my : z, frame);
    }
    for (ListNode* n = part_ListFirst(&fx->emitters); n; n = part_ListNext(n)) {
        ParticleEmitter* e = (ParticleEmitter*)n->data;
        if (!(e->def->flags & PF_EMITVECTOR)) continue;
        // The direction is stored at the length it was given; only the frame depends on the
        // normalised test above.
        for (int j = 0; j < 3; j++)
            e->direction[j] = d[j];
        for (int r = 0; r < 3; r++)
            for (int c = 0; c < 3; c++) {
                e->frame[r * 3 + c] = frame[r * 3 + c];
                e->inverseFrame[c * 3 + r] = frame[r * 3 + c]; // orthonormal: the transpose
            }
    }
}

// No effect counts as visible here and as outdoors in part_EffectIndoors, so callers may pass null
// to both.
int part_EffectVisible(const EffectInstance* fx) { return !fx || fx->visible; }

int part_EffectIndoors(const EffectInstance* fx) { return fx && fx->cells[0] != 0; }

void part_FrustumFromMatrix(const float* m, PartFrustum* out)
{
    // Column j of the matrix gives clip coordinate j; inside is
    // -w <= x <= w, -w <= y <= w, 0 <= z <= w.
    auto col = [&](int j, int i) { return m[i * 4 + j]; };
    // Each inequality is moved to one side: -w <= x becomes w + x >= 0, which is column 3 plus
    // column 0. The near plane is column 2 alone because depth starts at 0, not at -w.
    for (int i = 0; i < 4; i++) {
        out->plane[0][i] = col(3, i) + col(0, i);
        out->plane[1][i] = col(3, i) - col(0, i);
        out->plane[2][i] = col(3, i) + col(1, i);
        out->plane[3][i] = col(3, i) - col(1, i);
        out->plane[4][i] = col(2, i);
        out->plane[5][i] = col(3, i) - col(2, i);
    }
    for (float* p : out->plane) {
        const float n = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
        // Not a number or no normal: the plane culls nothing.
        if (!(n > 0.0f) || !std::isfinite(n)) {
            p[0] = p[1] = p[2] = p[3] = 0.0f;
            continue;
        }
        // The fourth number is scaled too, so the plane sum becomes a true distance that can be
        // compared with a radius. (0, 0, 2, -4) becomes (0, 0, 1, -2), and a point at z = 5 lies 3
        // inside.
        for (int i = 0; i < 4; i++)
            p[i] /= n;
    }
}

int part_SphereVisible(const PartFrustum* f, const float* c, float radius)
{
    // With radius 2, a centre 3 outside a plane is culled and one 1 outside is kept. A sphere
    // beyond a corner may pass although it is out of view, which costs some work but hides
    // nothing.
    for (const float* p : f->plane)
        if (p[0] * c[0] + p[1] * c[1] + p[2] * c[2] + p[3] < -radius) return 0;
    return 1;
}

float part_BoundsSphere(const float* lo, const float* hi, float* centre)
{
    float r2 = 0.0f;
    for (int a = 0; a < 3; a++) {
        centre[a] = (lo[a] + hi[a]) * 0.5f;
        // Sides of 2, 4 and 4 give halves 1, 2 and 2, so r2 is 9 and the radius 3. Squaring drops
        // the sign, so the inverted box of an emitter without particles becomes a huge sphere
        // about the origin and tests as visible.
        const float h = (hi[a] - lo[a]) * 0.5f;
        r2 += h * h;
    }
    return r2 > 0.0f ? std::sqrt(r2) : 0.01f;
}

void part_KeepView(const PartFrustum* view)
{
    PartManager* m = ParticleManager;
    if (!m || !view) return;
    // The count runs from 0 to 7 and then returns to 4. Slot 7 % 4 = 3 is followed by 4 % 4 = 0,
    // so the ring goes on in order and the oldest view is overwritten.
    m->views[m->viewCount % PART_VIEWS_KEPT] = *view;
    // Wraps to PART_VIEWS_KEPT, not 0: "some views drawn" stays true.
    m->viewCount = m->viewCount >= 2 * PART_VIEWS_KEPT - 1 ? PART_VIEWS_KEPT : m->viewCount + 1;
}

int part_BoundsVisible(const float* boundsMin, const float* boundsMax)
{
    const PartManager* m = ParticleManager;
    if (!m || m->viewCount == 0) return 1;
    float c[3];
    const float r = part_BoundsSphere(boundsMin, boundsMax, c);
    // Until four views have been kept the later slots are still blank, so only the filled ones are
    // tested.
    const int32_t kept = m->viewCount < PART_VIEWS_KEPT ? m->viewCount : PART_VIEWS_KEPT;
    for (int32_t i = 0; i < kept; i++)
        if (part_SphereVisible(&m->views[i], c, r)) return 1;
    return 0;
}

int32_t part_LiveParticleCount()
{
    int32_t total = 0;
    if (!ParticleManager) return 0;
    for (ListNode* n = part_ListFirst(&ParticleManager->liveEffects); n; n = part_ListNext(n))
        for (ListNode* en = part_ListFirst(&((EffectInstance*)n->data)->emitters); en; en = part_ListNext(en))
            total += ((ParticleEmitter*)en->data)->count;
    return total;
}
