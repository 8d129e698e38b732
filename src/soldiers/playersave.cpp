/*
 * Turns the local player into three save sections and back: the player block, the ammunition and
 * the weapon slots. Each section has a shape function that gives its count and size, a writer, a
 * checker that looks at the saved bytes without changing the game, and a reader that applies them.
 * Pointers can't go into a file, so objects are stored as indices, slots as number plus one,
 * weapons by stat id and animation entries by their place in a list. All three sections work on
 * the global LocalPlayer and need its slot set in place to restore anything that refers to a slot.
 * The class hook at the end adds the playing animation to the records of people.
 */
#include "soldiers/playersave.h"

#include <cstring>
#include <initializer_list>

#include "core/bytes.h"
#include "core/str.h"
#include "soldiers/animmap.h"
#include "soldiers/bone.h"
#include "soldiers/player.h"
#include "weapons/objwords.h"
#include "weapons/weapon.h"
#include "weapons/wpnslots.h"
#include "world/dcb.h"
#include "world/savefile.h"
#include "world/saveobj.h"

namespace {

enum
{
    AMMO_ROWS = 30,
    SAVED_SLOTS_AT = 200,
};
// 200 + 1440 = 1640, well inside the 3656 bytes of the block.
static_assert((int)SAVED_SLOTS_AT + (int)WPN_SAVED_SLOTS_BYTES <= (int)PLAYERSAVE_BLOCK, "the block holds the slot state");
// 30 rows of 12 bytes are 360, and 180 slots of 4 bytes are 720, which gives the 1080 bytes of the
// section. A change to either count changes the file layout.
static_assert((int)AMMO_ROWS * 12 + (int)WPN_SLOTS * 4 == (int)PLAYERSAVE_AMMO, "ammunition rows and slot rounds");

// The reserve and shared clips of the player's body: its server slot's
// when the server keeps them, else the local player's own.
void Store(int32_t** reserves, int32_t** shared)
{
    WpnPersonStore st;
    // The server's store is taken only when it supplies both arrays; with one missing, both come
    // from the local player, so the two are never mixed. AmmoWrite and AmmoRead both come through
    // here, so a load fills the same store that play uses at that moment.
    if (LocalPlayer.body && WpnServerStoreOf && WpnServerStoreOf(LocalPlayer.body, &st) && st.reserves
        && st.sharedClips) {
        *reserves = st.reserves;
        *shared = st.sharedClips;
        return;
    }
    *reserves = LocalPlayer.reserves;
    *shared = LocalPlayer.sharedClips;
}

// A slot's place in the set in use, counted from 1 so that 0 can mean none: the slot at index 54
// gives 55. A pointer outside the set also gives 0, so such a link is saved as none.
uint32_t SlotNumber(const WeaponSlot* slot)
{
    const WeaponSlotSet* set = LocalPlayer.slots;
    if (!set || !slot || slot < set->slots || slot >= set->slots + WPN_SLOTS) return 0;
    return (uint32_t)(slot - set->slots) + 1;
}

// The reverse of SlotNumber: 55 gives index 54, while 0, 181 or a missing set give null.
WeaponSlot* SlotOf(uint32_t number)
{
    WeaponSlotSet* set = LocalPlayer.slots;
    return set && number >= 1 && number <= WPN_SLOTS ? &set->slots[number - 1] : nullptr;
}

// The plain words of the block from offset 16 on, in order (the object
// and slot links between them are written apart).
enum
{
    PLAIN_A = 7, // at 16
    PLAIN_B = 28, // at 48
    PLAIN_C = 7, // at 164
};

// Lists the addresses of the plain words in file order, so one table serves both saving and
// loading and the two can't drift apart. The order is the file format: moving an entry shifts
// every later word of its group. The groups cover bytes 16 to 43, 48 to 159 and 164 to 191, and
// the gaps at 44 and 160 hold the object links. The null entry marks a field that isn't a 32-bit
// word.
void PlainWords(LocalPlayer_t& l, int32_t* a[PLAIN_A], int32_t* b[PLAIN_B], int32_t* c[PLAIN_C])
{
    int32_t* const wa[PLAIN_A] = { &l.heloWord, &l.currentIndex, &l.scopeOn, &l.crouched, &l.prone, &l.radarRange,
        &l.mapRange };
    int32_t* const wb[PLAIN_B] = { &l.hitShake, &l.hitFlash, &l.blastFlash, &l.screenTint, &l.viewOrient.x,
        &l.viewOrient.y, &l.viewOrient.z, (int32_t*)&l.viewOrient.yaw, (int32_t*)&l.viewOrient.pitch,
        (int32_t*)&l.viewOrient.roll, &l.viewShake[0], &l.viewShake[1], &l.viewShake[2], &l.weaponOffset[0],
        &l.weaponOffset[1], &l.weaponOffset[2], &l.inputLocked, nullptr, &l.randomShake[0], &l.randomShake[1],
        &l.nightVision, &l.dotSize, &l.grenadeHoldStart, &l.medicWait, &l.zoomLevel, &l.deathUpdate,
        &l.chosenCamMode, &l.deathCamera };
    int32_t* const wc[PLAIN_C] = { &l.aimPoint.x, &l.aimPoint.y, &l.aimPoint.z, &l.aimDistance, &l.grenadeReady,
        &l.bodyAlive, &l.hasBody };
    memcpy(a, wa, sizeof wa);
    memcpy(b, wb, sizeof wb);
    memcpy(c, wc, sizeof wc);
}

// Each group of words to or from its place in the block (binocularsOn, a
// byte, stands at word 17 of the second group).
void Plain(uint8_t* p, const uint8_t* in, LocalPlayer_t& l)
{
    int32_t *a[PLAIN_A], *b[PLAIN_B], *c[PLAIN_C];
    PlainWords(l, a, b, c);
    struct Group
    {
        int32_t at, n;
        int32_t** words;
    } groups[3] = { { 16, PLAIN_A, a }, { 48, PLAIN_B, b }, { 164, PLAIN_C, c } };
    for (const Group& g : groups)
        for (int32_t i = 0; i < g.n; i++) {
            int32_t* w = g.words[i];
            // A non-null p means saving; otherwise the words are read from in. The null word is
            // binocularsOn, at 48 + 4 x 17 = 116: it is saved widened to a full word, and only its
            // low byte is read back.
            if (p) le_PutU32(p + g.at + 4 * i, w ? (uint32_t)*w : l.binocularsOn);
            else if (w) *w = le_I32(in + g.at + 4 * i);
            else l.binocularsOn = in[g.at + 4 * i];
        }
}

// ---- player block ----
void PlayerShape(int32_t* count, int32_t* size)
{
    *count = LocalPlayer.body ? 1 : 0;
    *size = PLAYERSAVE_BLOCK;
}

// The body's record starts at byte 3656, past the size PlayerShape reports, so the buffer must
// have room for it as well.
void PlayerWrite(uint8_t* p, int32_t, int32_t)
{
    const LocalPlayer_t& l = LocalPlayer;
    le_PutU32(p, saveobj_Index(l.body));
    le_PutU32(p + 4, SlotNumber(l.pendingSlot));
    le_PutU32(p + 8, SlotNumber(l.specialSlot));
    le_PutU32(p + 12, SlotNumber(l.slotBeforeSpecial));
    Plain(p, nullptr, LocalPlayer);
    le_PutU32(p + 44, saveobj_Index(l.linkedObject));
    le_PutU32(p + 160, saveobj_Index(l.lookObject));
    // The current slot and weapon index belong to the body's weapon words, not to LocalPlayer, so
    // they are fetched apart and saved as 0 when the body has none.
    const ObjWeaponWords* w = objw_Of(l.body);
    le_PutU32(p + 192, w ? SlotNumber(w->currentSlot) : 0);
    le_PutU32(p + 196, w ? (uint32_t)w->weaponIndex : 0);
    memcpy(p + SAVED_SLOTS_AT, LocalSavedSlotState, WPN_SAVED_SLOTS_BYTES);
    // The body's own record follows the block.
    saveobj_Put(p + PLAYERSAVE_BLOCK, l.body);
}

int PlayerCheck(const uint8_t* p, int32_t count, int32_t size, char* why, size_t cap)
{
    if (count != 1 || size != PLAYERSAVE_BLOCK) {
        str_Format(why, cap, "%d blocks of %d bytes", (int)count, (int)size);
        return -1;
    }
    const uint32_t body = le_U32(p);
    // The body must be one of the first DCB_OITEMS objects, and the word at 32 of the record
    // behind the block must name the same one. Otherwise the block and the record would describe
    // different people.
    if (body == 0 || body > DCB_OITEMS || body != le_U32(p + PLAYERSAVE_BLOCK + 32)) {
        str_Copy(why, cap, "the player's body is not a person of the record after it");
        return -1;
    }
    // 0 passes as no slot. The comparison is unsigned, so a negative number counts as huge and is
    // refused.
    for (int32_t at : { 4, 8, 12, 192 })
        if (le_U32(p + at) > WPN_SLOTS) {
            str_Format(why, cap, "weapon slot %u", (unsigned)le_U32(p + at));
            return -1;
        }
    // These two links may point at any kind of object, so their limit is the whole object table
    // and not just the people.
    for (int32_t at : { 44, 160 })
        if (le_U32(p + at) > DCB_TOTAL) {
            str_Format(why, cap, "it links to object %u", (unsigned)le_U32(p + at));
            return -1;
        }
    // Without a slot set SlotOf would answer null for every saved number, and the slot links would
    // be lost.
    if (!LocalPlayer.slots) {
        str_Copy(why, cap, "the mission has no player to take it");
        return -1;
    }
    return saveobj_Check(p + PLAYERSAVE_BLOCK, 0, DCB_OITEMS, why, cap);
}

void PlayerRead(const uint8_t* p, int32_t, int32_t)
{
    LocalPlayer_t& l = LocalPlayer;
    Dcb* body = saveobj_Object(le_U32(p));
    // The record is restored before type_index is tested, so the test sees the body as the load
    // left it. A body without a type leaves LocalPlayer.body as it was.
    saveobj_Restore(p + PLAYERSAVE_BLOCK);
    if (body && body->type_index) l.body = body;
    l.pendingSlot = SlotOf(le_U32(p + 4));
    l.specialSlot = SlotOf(le_U32(p + 8));
    l.slotBeforeSpecial = SlotOf(le_U32(p + 12));
    Plain(nullptr, p, l);
    // PlayerCheck does not test this word, so an index outside the set, such as 200, falls back to
    // the start slot, 54.
    if (l.currentIndex < 0 || l.currentIndex >= WPN_SLOTS) l.currentIndex = PLAYER_START_INDEX;
    l.linkedObject = saveobj_Object(le_U32(p + 44));
    l.lookObject = saveobj_Object(le_U32(p + 160));
    if (ObjWeaponWords* w = objw_Of(l.body)) {
        // A saved 0 keeps the slot the body already has instead of clearing it; the weapon index
        // is taken either way.
        if (WeaponSlot* s = SlotOf(le_U32(p + 192))) w->currentSlot = s;
        w->weaponIndex = le_I32(p + 196);
    }
    memcpy(LocalSavedSlotState, p + SAVED_SLOTS_AT, WPN_SAVED_SLOTS_BYTES);
}

// ---- ammunition ----
void AmmoShape(int32_t* count, int32_t* size)
{
    *count = LocalPlayer.body && LocalPlayer.slots ? 1 : 0;
    *size = PLAYERSAVE_AMMO;
}

// Row n holds the class number, its shared clips and its reserve: row 2 stands at bytes 24, 28 and
// 32. Classes past the shared ones get 0 clips, as the shared array ends there. The slot rounds
// follow from byte 360, with 0 for an empty slot. The slot set is used without a test, since
// AmmoShape gives a count of 0 when it is missing.
void AmmoWrite(uint8_t* p, int32_t, int32_t)
{
    int32_t *reserves, *shared;
    Store(&reserves, &shared);
    for (int32_t n = 0; n < AMMO_ROWS; n++) {
        le_PutU32(p + 12 * n, (uint32_t)n);
        le_PutU32(p + 12 * n + 4, (uint32_t)(n < WPN_SHARED_CLIPS ? shared[n] : 0));
        le_PutU32(p + 12 * n + 8, (uint32_t)reserves[n]);
    }
    for (int32_t i = 0; i < WPN_SLOTS; i++) {
        const WeaponSlot& s = LocalPlayer.slots->slots[i];
        le_PutU32(p + AMMO_ROWS * 12 + 4 * i, (uint32_t)(s.type ? s.clipRounds : 0));
    }
}

int AmmoCheck(const uint8_t* p, int32_t count, int32_t size, char* why, size_t cap)
{
    if (count != 1 || size != PLAYERSAVE_AMMO) {
        str_Format(why, cap, "%d blocks of %d bytes", (int)count, (int)size);
        return -1;
    }
    // AmmoRead goes by a row's position and ignores the number in it, so each row must stand at
    // its own class.
    for (int32_t n = 0; n < AMMO_ROWS; n++)
        if (le_U32(p + 12 * n) != (uint32_t)n) {
            str_Format(why, cap, "row %d names ammunition class %u", (int)n, (unsigned)le_U32(p + 12 * n));
            return -1;
        }
    return 0;
}

void AmmoRead(const uint8_t* p, int32_t, int32_t)
{
    int32_t *reserves, *shared;
    Store(&reserves, &shared);
    for (int32_t n = 0; n < AMMO_ROWS; n++) {
        if (n < WPN_SHARED_CLIPS) shared[n] = le_I32(p + 12 * n + 4);
        reserves[n] = le_I32(p + 12 * n + 8);
    }
    // The slot rounds go in with the slot set that follows.
}

// ---- weapon slot set ----
void SlotsShape(int32_t* count, int32_t* size)
{
    *count = LocalPlayer.body && LocalPlayer.slots ? WPN_SLOTS : 0;
    *size = PLAYERSAVE_SLOT;
}

// One slot is 21 words, 84 of its 96 bytes. The weapon goes in as its stat id, or 0 when empty.
// Word 19 packs four bytes, the launch-point flag lowest: 1, 2, 3 and 4 give 0x04030201. SlotsRead
// takes the words back by the same positions, so the two must change together.
void SlotsWrite(uint8_t* out, int32_t, int32_t)
{
    for (int32_t i = 0; i < WPN_SLOTS; i++) {
        const WeaponSlot& s = LocalPlayer.slots->slots[i];
        uint8_t* p = out + PLAYERSAVE_SLOT * i;
        const int32_t w[] = { s.timer, s.burstLeft, (int32_t)s.sightElevation, s.zeroSetting, s.zoomLevel, s.raise,
            s.clipRounds, s.effectState, s.state, s.requestedState, s.previousState, s.type ? s.type->statid : 0,
            (int32_t)saveobj_Index(s.owner), s.launchPoint[0], s.launchPoint[1], s.launchPoint[2], s.launchPoint[3],
            s.launchPoint[4], s.launchPoint[5],
            (int32_t)(s.launchPointSet | s.phase << 8 | s.shotCount << 16 | (uint32_t)s.extra << 24),
            (int32_t)saveobj_Index(s.target) };
        savefile_PutWords(p, w, 21);
    }
}

int SlotsCheck(const uint8_t* in, int32_t count, int32_t size, char* why, size_t cap)
{
    if (count != WPN_SLOTS || size != PLAYERSAVE_SLOT) {
        str_Format(why, cap, "%d slots of %d bytes", (int)count, (int)size);
        return -1;
    }
    for (int32_t i = 0; i < WPN_SLOTS; i++) {
        const uint8_t* p = in + PLAYERSAVE_SLOT * i;
        // Bytes 44, 48 and 80 are words 11, 12 and 20 of the slot: the stat id, the owner and the
        // target. An unknown stat id is refused here because SlotsRead would turn it into an empty
        // slot.
        const int32_t stat = le_I32(p + 44);
        if (stat != 0 && !wpn_FindByStatId(stat)) {
            str_Format(why, cap, "slot %d holds weapon %d, which this game has not", (int)i, (int)stat);
            return -1;
        }
        if (le_U32(p + 48) > DCB_TOTAL || le_U32(p + 80) > DCB_TOTAL) {
            str_Format(why, cap, "slot %d links outside the objects", (int)i);
            return -1;
        }
    }
    return 0;
}

void SlotsRead(const uint8_t* in, int32_t, int32_t)
{
    if (!LocalPlayer.slots) return;
    for (int32_t i = 0; i < WPN_SLOTS; i++) {
        WeaponSlot& s = LocalPlayer.slots->slots[i];
        int32_t w[21];
        savefile_GetWords(in + PLAYERSAVE_SLOT * i, w, 21);
        s.timer = w[0];
        s.burstLeft = w[1];
        s.sightElevation = (BinAngle)w[2];
        s.zeroSetting = (int8_t)w[3];
        s.zoomLevel = w[4];
        s.raise = w[5];
        s.clipRounds = w[6];
        s.effectState = w[7];
        s.state = w[8];
        s.requestedState = w[9];
        s.previousState = w[10];
        // Stat ids may repeat across the table: the slot's own weapon when it
        // has that id.
        if (!s.type || s.type->statid != w[11]) s.type = w[11] ? wpn_FindByStatId(w[11]) : nullptr;
        s.owner = saveobj_Object((uint32_t)w[12]);
        memcpy(s.launchPoint, &w[13], sizeof s.launchPoint);
        s.launchPointSet = (uint8_t)w[19];
        s.phase = (uint8_t)(w[19] >> 8);
        s.shotCount = (uint8_t)(w[19] >> 16);
        s.extra = (uint8_t)(w[19] >> 24);
        s.target = saveobj_Object((uint32_t)w[20]);
    }
}

// ---- a person's animation: the clip playing and where ----
enum
{
    ANIM_AT = 1000,
    ANIM_WORDS = 17,
};

// Walks the list that starts at the map's owned link and gives the entry's position, or -1 when it
// isn't found. A non-null entry is matched itself; otherwise the first entry playing the given
// clip is taken. With both null, an entry without a clip matches, and GetAnim turns that one away.
int32_t EntryIndex(const AnimMap* map, const AnimEntry* entry, const BonesFile* clip)
{
    int32_t n = 0;
    for (const AnimEntry* e = map ? map->owned : nullptr; e; e = e->owned, n++)
        if (entry ? e == entry : e->clip == clip) return n;
    return -1;
}

// The reverse of EntryIndex: 0 gives the first entry, and -1 or an index past the end gives null.
// It finds the same entry only while the list keeps its order between save and load.
AnimEntry* EntryAt(const AnimMap* map, int32_t index)
{
    AnimEntry* e = map && index >= 0 ? map->owned : nullptr;
    for (; e && index > 0; index--)
        e = e->owned;
    return e;
}

// Copies the float's bits unchanged, so the value comes back exactly, with no rounding.
int32_t FloatWord(float f)
{
    int32_t w;
    memcpy(&w, &f, 4);
    return w;
}

float WordFloat(int32_t w)
{
    float f;
    memcpy(&f, &w, 4);
    return f == f ? f : 0.0f; // a damaged file's NaN plays from the start
}

// Word 0 is a marker: 1 says an animation was written, and GetAnim ignores the words without it. A
// person without a controller writes nothing. The 17 words take bytes 1000 to 1067 of the record.
void PutAnim(uint8_t* p, const Dcb* o)
{
    const AnimController* c = o->anim;
    if (!c) return;
    const AnimMap* map = anim_MapOf(c);
    const PoseChannel& ch = c->channel;
    const int32_t w[ANIM_WORDS] = { 1, c->id, EntryIndex(map, c->entry, nullptr),
        ch.blendClip ? EntryIndex(map, nullptr, ch.blendClip) : -1, FloatWord(ch.time), FloatWord(ch.rate),
        (int32_t)ch.flags, FloatWord(ch.blendTime), FloatWord(ch.blendRate), (int32_t)ch.blendFlags, ch.blendTicks,
        FloatWord(ch.weight), FloatWord(ch.step), c->self.actionId, c->self.queuedId, (int32_t)c->self.flags,
        c->lastHeight };
    savefile_PutWords(p + ANIM_AT, w, ANIM_WORDS);
}

void GetAnim(const uint8_t* p, Dcb* o)
{
    AnimController* c = o->anim;
    int32_t w[ANIM_WORDS];
    savefile_GetWords(p + ANIM_AT, w, ANIM_WORDS);
    // All the tests come before the first assignment, so a record that can't be used leaves the
    // present animation untouched rather than half replaced.
    if (!c || w[0] != 1 || w[1] < 0 || w[1] >= ANIM_IDS) return;
    const AnimMap* map = anim_MapOf(c);
    AnimEntry* e = EntryAt(map, w[2]);
    if (!e || !e->clip) return;
    PoseChannel& ch = c->channel;
    c->id = w[1];
    c->entry = e;
    c->clip = e->clip;
    ch.clip = e->clip;
    // The saved -1 for no blend gives null here, which clears any blend that was running.
    const AnimEntry* blend = EntryAt(map, w[3]);
    ch.blendClip = blend ? blend->clip : nullptr;
    ch.time = WordFloat(w[4]);
    ch.rate = WordFloat(w[5]);
    ch.flags = (uint32_t)w[6];
    ch.blendTime = WordFloat(w[7]);
    ch.blendRate = WordFloat(w[8]);
    ch.blendFlags = (uint32_t)w[9];
    ch.blendTicks = w[10];
    ch.weight = WordFloat(w[11]);
    ch.step = WordFloat(w[12]);
    c->self.actionId = w[13];
    c->self.queuedId = w[14];
    c->self.flags = (uint32_t)w[15];
    c->lastHeight = w[16];
}

// People: the common class part and the animation where it was.
int PersonClass(Dcb* o, uint8_t* p, int32_t direction)
{
    saveobj_OrganicClass(o, p, direction);
    // Direction 1 saves; any other value loads.
    if (direction == 1)
        PutAnim(p, o);
    else
        GetAnim(p, o);
    return 0;
}

} // namespace

// An empty slot, no current slot and a negative id all come out as 0.
int32_t playersave_HeldWeapon()
{
    const WeaponSlot* s = player_CurrentSlot();
    const int32_t id = s && s->type ? wpn_IdOf(s->type) : 0;
    return id > 0 ? id : 0;
}

void playersave_InstallSections()
{
    const SaveSection sections[] = {
        { SAVESEC_PLAYER, nullptr, PlayerShape, PlayerWrite, PlayerCheck, PlayerRead },
        { SAVESEC_AMMO, nullptr, AmmoShape, AmmoWrite, AmmoCheck, AmmoRead },
        { SAVESEC_SLOTS, nullptr, SlotsShape, SlotsWrite, SlotsCheck, SlotsRead },
    };
    for (const SaveSection& s : sections)
        savefile_SetSection(&s);
    // Both classes share one hook, so the player's own body keeps its animation in the same way as
    // other people.
    saveobj_SetClassHook("ORGANIC", PersonClass);
    saveobj_SetClassHook("PLAYER", PersonClass);
}
