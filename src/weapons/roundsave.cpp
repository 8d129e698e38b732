/*
 * Saves the live rounds as fixed-size records and makes them again on load. The savefile code gets
 * four callbacks: Shape tells how many records there are, Write fills them, Check refuses bad
 * data, and Read restores what Check let through. Shape and Write must pick rounds by the same
 * test, Kept, or the count would not fit the records.
 */
#include "weapons/roundsave.h"

#include <cstring>

#include "core/bytes.h"
#include "core/str.h"
#include "weapons/ammodef.h"
#include "weapons/round.h"
#include "world/dcb.h"
#include "world/savefile.h"
#include "world/saveobj.h"

namespace {

// These two bits sit above the six-bit state counter in the packed word, which fills bits 24 to
// 29.
enum : uint32_t
{
    SHOWN = 1u << 30,
    INDOORS = 1u << 31,
};

// Rounds a save keeps: every live slot with life left.
bool Kept(Dcb* r)
{
    return round_IsLive(r) && round_Life(r) > 0;
}

int32_t KeptCount()
{
    Dcb* pool = round_GetPool();
    int32_t n = 0;
    for (int32_t i = 0; i < ROUND_TABLE; i++)
        if (Kept(&pool[i])) n++;
    return n;
}

void Shape(int32_t* count, int32_t* size)
{
    *count = KeptCount();
    *size = ROUNDSAVE_RECORD;
}

void Write(uint8_t* out, int32_t count, int32_t)
{
    Dcb* pool = round_GetPool();
    int32_t n = 0;
    // The limit on n keeps the writing inside the space sized from count. Dead slots leave no gap,
    // since n moves on for kept rounds only.
    for (int32_t i = 0; i < ROUND_TABLE && n < count; i++)
        if (Kept(&pool[i])) roundsave_Put(out + (size_t)ROUNDSAVE_RECORD * n++, &pool[i]);
}

int Check(const uint8_t* in, int32_t count, int32_t size, char* why, size_t cap)
{
    // The size must match exactly before any record is read, as the offsets below assume it.
    if (size != ROUNDSAVE_RECORD || count > ROUND_TABLE) {
        str_Format(why, cap, "%d rounds of %d bytes", (int)count, (int)size);
        return -1;
    }
    for (int32_t n = 0; n < count; n++) {
        const uint8_t* p = in + (size_t)ROUNDSAVE_RECORD * n;
        const uint32_t shooter = le_U32(p);
        const int32_t ammo = le_I32(p + 72);
        // Index 0 means no shooter and is allowed, so the valid range is 0 to DCB_TOTAL.
        if (shooter > DCB_TOTAL) {
            str_Format(why, cap, "round %d was fired by object %u", (int)n, (unsigned)shooter);
            return -1;
        }
        // Kept never saves a round without life, so a count of 0 or less cannot come from Write.
        if (ammo < 0 || ammo >= AmmoDefCount || le_I32(p + 68) <= 0) {
            str_Format(why, cap, "round %d is of ammunition %d with %d frames left", (int)n, (int)ammo,
                (int)le_I32(p + 68));
            return -1;
        }
    }
    return 0;
}

void Read(const uint8_t* in, int32_t count, int32_t)
{
    // A round that cannot be made again is skipped, and the rest still load.
    for (int32_t n = 0; n < count; n++)
        roundsave_Restore(in + (size_t)ROUNDSAVE_RECORD * n);
}

} // namespace

void roundsave_Put(uint8_t* p, Dcb* r)
{
    memset(p, 0, ROUNDSAVE_RECORD);
    const Dcb* shooter = round_Shooter(r);
    const AmmoDef* d = ammo_GetDef(round_AmmoIndex(r));
    le_PutU32(p, saveobj_Index(shooter));
    le_PutU32(p + 4, (uint32_t)(shooter ? (int32_t)shooter->side : 0));
    le_PutU32(p + 8, d ? d->flag : 0);
    le_PutU32(p + 12, round_Flags(r));
    // Stat 5, bounce count 2 and counter 3 pack to 0x03020005. The cast to 16 bits keeps a
    // negative stat from spreading its sign over the upper fields.
    uint32_t packed = (uint16_t)round_WeaponStat(r) | (uint32_t)r->bounce_count << 16
        | (uint32_t)(round_StateCounter(r) & 0x3F) << 24;
    if (r->model) packed |= SHOWN;
    if (r->flags & DCB_INDOORS) packed |= INDOORS;
    le_PutU32(p + 16, packed);
    const int32_t place[6] = { r->place.x, r->place.y, r->place.z, (int32_t)r->place.yaw, (int32_t)r->place.pitch,
        (int32_t)r->place.roll };
    savefile_PutWords(p + 20, place, 6);
    const int32_t moving[6] = { r->velocity.x, r->velocity.y, r->velocity.z, (int32_t)r->spin[0], (int32_t)r->spin[1],
        (int32_t)r->spin[2] };
    savefile_PutWords(p + 44, moving, 6);
    le_PutU32(p + 68, (uint32_t)round_Life(r));
    le_PutU32(p + 72, (uint32_t)round_AmmoIndex(r));
}

Dcb* roundsave_Restore(const uint8_t* p)
{
    const uint32_t index = le_U32(p);
    Dcb* shooter = saveobj_Object(index);
    // A round whose shooter has gone from the world goes with him.
    if (index && (!shooter || !shooter->type_index)) return nullptr;
    int32_t w[6];
    savefile_GetWords(p + 20, w, 6);
    const Orient place = { w[0], w[1], w[2], (BinAngle)w[3], (BinAngle)w[4], (BinAngle)w[5] };
    // The round is created first and its saved state laid over it afterwards; the other way round,
    // creation could undo the saved values.
    Dcb* r = round_Restore(le_I32(p + 72), shooter, &place);
    if (!r) return nullptr;
    round_Flags(r) = le_U32(p + 12);
    const uint32_t packed = le_U32(p + 16);
    round_WeaponStat(r) = (int16_t)(packed & 0xFFFF);
    r->bounce_count = (uint8_t)(packed >> 16);
    round_StateCounter(r) = (uint8_t)((packed >> 24) & 0x3F);
    if (!(packed & SHOWN)) r->model = nullptr;
    r->flags = (packed & INDOORS) ? r->flags | DCB_INDOORS : r->flags & ~(uint32_t)DCB_INDOORS;
    savefile_GetWords(p + 44, w, 6);
    r->velocity = FixedVec { w[0], w[1], w[2] };
    for (int32_t k = 0; k < 3; k++)
        r->spin[k] = (BinAngle)w[3 + k];
    round_Life(r) = le_I32(p + 68);
    return r;
}

void roundsave_InstallSection()
{
    const SaveSection s = { SAVESEC_CHARGES, nullptr, Shape, Write, Check, Read };
    savefile_SetSection(&s);
}
