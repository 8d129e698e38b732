/*
 * Runs a minefield: one object holding up to MINE_MAX mines as packed records in its own storage.
 * mine_Init builds the records from the model's named nodes, and mine_Think on the server marks
 * the mines that people or vehicles come near, retires them and launches their ammunition.
 * mine_NetState carries the surviving mines to clients as a bit mask. The records are the shared
 * state, reached through mine_Get and mine_Set, so mine_Init must run before a think has anything
 * to test.
 */
#include "world/mine.h"

#include <cstring>

#include "core/bytes.h"
#include "core/netgame.h"
#include "core/rand.h"
#include "core/str.h"
#include "render/models/gpmfile.h"
#include "soldiers/hook.h"
#include "weapons/ammodef.h"
#include "world/dcb.h"
#include "world/dev.h"
#include "world/itemdef.h"
#include "world/move.h"
#include "world/netstate.h"

enum : uint32_t
{
    DCB_NO_COLLIDE = 0x20000000, // skipped by the round hit tests
};

// The 14 records of 8 bytes lie in the field's class storage: mines 0-6 in
// the working storage, 7-10 in the effect groups, 11-13 and the two
// ammunition indices in the class block.
static uint8_t* RecordAt(Dcb* f, int32_t n)
{
    // No range check here: mine_Get and mine_Set refuse a bad n first. Record 12, for example,
    // starts 8 bytes into key_text.
    if (n < 7) return f->work_storage + 8 * n;
    if (n < 11) return f->effect_groups + 8 * (n - 7);
    return (uint8_t*)f->class_block.key_text + 8 * (n - 11);
}

MineRecord mine_Get(const Dcb* f, int32_t n)
{
    MineRecord m = {};
    if (!f || n < 0 || n >= MINE_MAX) return m;
    const uint8_t* p = RecordAt(const_cast<Dcb*>(f), n);
    m.x = le_I16(p);
    m.y = le_I16(p + 2);
    m.z = le_I16(p + 4);
    m.kind = p[6];
    m.spin = p[7];
    return m;
}

void mine_Set(Dcb* f, int32_t n, const MineRecord* m)
{
    if (!f || !m || n < 0 || n >= MINE_MAX) return;
    uint8_t* p = RecordAt(f, n);
    le_PutU16(p, (uint16_t)m->x);
    le_PutU16(p + 2, (uint16_t)m->y);
    le_PutU16(p + 4, (uint16_t)m->z);
    p[6] = m->kind;
    p[7] = m->spin;
}

int32_t mine_SmallAmmo(const Dcb* f)
{
    return f ? f->class_block.class_word[6] : 0;
}

int32_t mine_LargeAmmo(const Dcb* f)
{
    return f ? f->class_block.class_word[7] : 0;
}

// Bit n stands for record n, so a field with only mines 0 and 3 left gives 0x0009.
uint16_t mine_LiveMask(const Dcb* f)
{
    uint16_t mask = 0;
    for (int32_t n = 0; n < MINE_MAX; n++)
        if (mine_Get(f, n).kind != MINE_GONE) mask |= (uint16_t)(1u << n);
    return mask;
}

static void ResolveAmmo(Dcb* f)
{
    f->class_block.class_word[6] = f->def ? ammo_FindIndex(f->def->ammo_closeattack) : 0;
    f->class_block.class_word[7] = f->def ? ammo_FindIndex(f->def->ammo_marker3) : 0;
}

// Drops the low 8 bits and clamps to 16 bits: 0x28000 is stored as 0x280, and a mine farther out
// than the range allows is held at its edge.
static int16_t Offset(int64_t d)
{
    d >>= 8;
    return (int16_t)(d > 32767 ? 32767 : (d < -32768 ? -32768 : d));
}

static uint8_t KindOfNode(const char* name)
{
    if (str_ICmp(name, "smlmarked") == 0) return MINE_SMALL_MARKED;
    if (str_ICmp(name, "small") == 0) return MINE_SMALL;
    if (str_ICmp(name, "lrgmarked") == 0) return MINE_LARGE_MARKED;
    if (str_ICmp(name, "large") == 0) return MINE_LARGE;
    return MINE_GONE;
}

void mine_Init(Dcb* f)
{
    if (!f) return;
    // The transform must be current before the loop below, which uses it to place the nodes.
    move_BuildTransform(f);
    memset(f->work_storage, 0, sizeof f->work_storage);
    memset(f->effect_groups, 0, sizeof f->effect_groups);
    memset(&f->class_block, 0, sizeof f->class_block);
    const ModelHeader* model = f->model;
    if (!model) return;
    // The net index staggers the first think from field to field: index 5 waits 12.
    f->think_timer = dcb_NetIndex(f) + 7;
    // Must follow the clearing of the class block, which would wipe the two indices.
    ResolveAmmo(f);
    int32_t found = 0;
    for (int32_t i = 0; i < model->nodeCount && model->nodes && found < MINE_MAX; i++) {
        const ModelNode* node = &model->nodes[i];
        uint8_t kind = KindOfNode(node->name);
        if (kind == MINE_GONE) continue;
        FixedVec local = { node->pos[0], node->pos[1], node->pos[2] };
        FixedVec world;
        math_TransformPoint(&f->transform, &local, &world);
        MineRecord m = {};
        m.x = Offset((int64_t)world.x - f->transform.m[0][3]);
        m.y = Offset((int64_t)world.y - f->transform.m[1][3]);
        // Height comes from the terrain under the node, not from the node itself, so mines follow
        // sloping ground.
        m.z = Offset((int64_t)dev_TerrainHeight(world.x, world.y) - f->place.z);
        m.kind = kind;
        m.spin = (uint8_t)math_Random2();
        // Mines are numbered by matching nodes in model order, so the same model gives a mask bit
        // the same mine on server and client.
        mine_Set(f, found++, &m);
    }
    f->flags |= DCB_NO_COLLIDE;
}

// Undoes Offset, less the lost low bits: an offset of 0x28034 comes back as 0x28000.
static FixedVec MinePosition(const Dcb* f, const MineRecord* m)
{
    return FixedVec { (int32_t)(f->transform.m[0][3] + ((int32_t)m->x << 8)),
        (int32_t)(f->transform.m[1][3] + ((int32_t)m->y << 8)),
        (int32_t)(f->transform.m[2][3] + ((int32_t)m->z << 8)) };
}

static int32_t Abs(int64_t v)
{
    v = v < 0 ? -v : v;
    return v > 0x7FFFFFFF ? 0x7FFFFFFF : (int32_t)v;
}

static int32_t Distance(const FixedVec* a, const FixedVec* b)
{
    return math_FastDistance(Abs((int64_t)a->x - b->x), Abs((int64_t)a->y - b->y), Abs((int64_t)a->z - b->z));
}

// Only sets marks, so the calls for several people and vehicles add up, and one of them can mark
// several mines.
static void MarkNear(const Dcb* f, const FixedVec* point, bool marked[MINE_MAX])
{
    for (int32_t n = 0; n < MINE_MAX; n++) {
        MineRecord m = mine_Get(f, n);
        if (m.kind == MINE_GONE) continue;
        FixedVec at = MinePosition(f, &m);
        if (Distance(&at, point) < MINE_TRIGGER) marked[n] = true;
    }
}

static bool WithinField(const Dcb* f, const Dcb* o)
{
    int32_t r = f->radius ? f->radius : (f->model ? f->model->radius : 0);
    FixedVec a = { f->place.x, f->place.y, f->place.z }, b = { o->place.x, o->place.y, o->place.z };
    return Distance(&a, &b) <= r;
}

void mine_Think(Dcb* f, int32_t, int32_t)
{
    if (!f) return;
    // 1
    if (mine_LiveMask(f) == 0) {
        // Comes before the server test, so a client also removes its field once the received mask
        // has emptied it.
        dcb_Remove(f);
        return;
    }
    // 2
    if (!LocalServer) {
        f->think_timer = 62;
        return;
    }
    f->think_timer = 2;
    bool marked[MINE_MAX] = {};
    // 3: people, by their foot point
    for (int32_t i = 0; OItems && i < OItemCount; i++) {
        const Dcb* p = &OItems[i];
        if (p->type_index == 0 || (p->flags & DCB_INACTIVE) || !WithinField(f, p)) continue;
        // Bit 0x40 wins over 0x20. From a z of 0x50000 the foot is at 0x48000 with 0x40, 0x50000
        // with 0x20 alone, and 0x40000 with neither.
        int32_t drop = (p->flags2 & 0x40) ? 0x8000 : ((p->flags2 & 0x20) ? 0 : 0x10000);
        FixedVec foot = { p->place.x, p->place.y, (int32_t)((int64_t)p->place.z - drop) };
        MarkNear(f, &foot, marked);
    }
    // 4: vehicles, by their contact point on the ground
    for (int32_t i = 0; MItems && i < MItemCount; i++) {
        const Dcb* v = &MItems[i];
        if (v->type_index == 0 || !v->def || v->def->kind != 1 || (v->flags & DCB_INACTIVE) || !WithinField(f, v))
            continue;
        FixedVec contact = { v->place.x, v->place.y, dev_TerrainHeight(v->place.x, v->place.y) + 0x8000 };
        MarkNear(f, &contact, marked);
    }
    // 5
    for (int32_t n = 0; n < MINE_MAX; n++) {
        // Launching waits until everyone has been tested, so a mine touched by several goes off
        // once.
        if (!marked[n]) continue;
        MineRecord m = mine_Get(f, n);
        FixedVec at = MinePosition(f, &m);
        Orient launch = f->place;
        launch.x = at.x;
        launch.y = at.y;
        launch.z = at.z;
        // Must be read before the kind is overwritten, as a spent mine no longer tells its size.
        bool large = m.kind == MINE_LARGE_MARKED || m.kind == MINE_LARGE;
        m.kind = MINE_GONE;
        mine_Set(f, n, &m);
        wpn_LaunchAmmo(&launch, f, large ? mine_LargeAmmo(f) : mine_SmallAmmo(f));
    }
}

// Returns 0 when the two mask bytes were written or read; a refusal gives -1 and leaves the cursor
// where it was.
int32_t mine_NetState(NetStateCursor* c)
{
    if (!c || !c->object || !c->cursor || c->cursor > c->end) return -1;
    if (c->value != MINE_STATE_A && c->value != MINE_STATE_B) return -1;
    if (c->end - c->cursor < 2) return -1;
    if (c->mode == NETSTATE_SERVER_PACK) {
        le_PutU16(c->cursor, mine_LiveMask(c->object));
        c->cursor += 2;
        return 0;
    }
    if (c->mode == NETSTATE_CLIENT_UNPACK) {
        uint16_t mask = le_U16(c->cursor);
        c->cursor += 2;
        for (int32_t n = 0; n < MINE_MAX; n++) {
            // A set bit changes nothing, so an update can only take mines away: 0x3FFE retires
            // mine 0 alone.
            if (mask & (1u << n)) continue;
            MineRecord m = mine_Get(c->object, n);
            m.kind = MINE_GONE;
            mine_Set(c->object, n, &m);
        }
        return 0;
    }
    return -1;
}

// Looks the ammunition up again by name, replacing the stored indices and leaving the mine records
// as they are.
int32_t mine_Load(Dcb* f, int32_t)
{
    if (f) ResolveAmmo(f);
    return 0;
}

void mine_Draw(RenderModel* level, int32_t frustum, Dcb* field, int32_t levelIndex)
{
    hook_GnrcDraw(level, frustum, field, levelIndex);
}
