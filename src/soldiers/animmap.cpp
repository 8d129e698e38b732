/*
 * Names animations by id, loads the map files that list clips for each id, and plays the clips on
 * controllers owned by a body or a world object. anim_Init must come first, since maps,
 * controllers and entries all hang off AnimRegistry. anim_LoadMap makes a map's controller
 * current, and anim_CreateController claims it or adds another to that map. Each tick
 * anim_UpdatePerson picks or blends the clip, advances it and reports the root motion; the node
 * functions then turn the same channel into matrices. Clips are shared between entries and stay
 * loaded until anim_Shutdown.
 */
#include "soldiers/animmap.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/bytebuf.h"
#include "core/file.h"
#include "core/lineread.h"
#include "core/mem.h"
#include "core/str.h"
#include "render/models/gpmfile.h"
#include "soldiers/bonefile.h"
#include "world/dcb.h"
#include "world/itemdef.h"

// Null before anim_Init and after anim_Shutdown; the loading and creating functions test it and do
// nothing then.
AnimMapRegistry* AnimRegistry;
// Holds the root key flags of the latest anim_UpdatePerson call, whichever body it was for, so
// read it before the next body is updated.
uint32_t AnimKeyFlags;

// anim_Init loads this clip once. It stands in for a clip that cannot be loaded and for a map file
// that does not exist.
static const char kFallbackName[] = "failsafe.bad";

// ---- names ----

static const char* const kDirections8[8]
    = { "forward", "forwardright", "right", "backright", "back", "backleft", "left", "forwardleft" };
// The position is part of the death ids, in steps of one, so a reordering would shift what those
// ids mean.
static const char* const kDirections4[4] = { "forward", "right", "back", "left" };
// Each part takes four ids from 178 on, one a direction: the head is entry 2, so its ids are 178 +
// 4 x 2 = 186 to 189.
static const char* const kBodyParts[15]
    = { "hip", "torso", "head", "rightshoulder", "leftshoulder", "rightarm", "leftarm", "righthand",
          "lefthand", "rightthigh", "leftthigh", "rightcalf", "leftcalf", "rightfoot", "leftfoot" };
// The id is the index plus 68: "reload" is entry 7 and so id 75, as in ScriptAnimNames.
static const char* const kNames68[52] = { "out_of_ground", "post_attack", "swim_idle", "swim_forward",
    "wash_idle", "wash_walk", "wash_run", "reload", "swim_attack", "cover_idle", "cover_run", "cover_attack",
    "cover_attack_2", "hold_rope", "jog_forward", "crawl_forward", "crawl_attack", "guard", "pre_attack",
    "run_attack", "run_away", "burn", "burn_2", "burn_3", "burn_4", "hover", "sit", "roll_left", "roll_right",
    "emplaced", "emplaced_2", "guard_attack", "run_2", "run_3", "wounded_walk", "wounded_run", "grenade_1l",
    "grenade_1r", "grenade_2l", "grenade_2r", "dragger_idle", "dragger_walk", "draggee", "swim_back",
    "swim_left", "swim_right", "jump_start", "jump_loop", "guard_look", "guard_leave", "guard_cover",
    "stop" };
static const char* const kClimb[6]
    = { "climb_idle", "climb_up", "climb_top", "climb_down", "climb_right", "climb_left" };
// Weapon animations count from 1 in a range of their own that overlaps the person ids. Slot 0 is
// null, so searches start at 1.
static const char* const kWeaponNames[10] = { nullptr, "anim_wpn_idle", "anim_wpn_empty_idle",
    "anim_wpn_fire", "anim_wpn_recoil", "anim_wpn_reload", "anim_wpn_empty", "anim_wpn_switchto",
    "anim_wpn_switchfrom", "anim_wpn_switchrank" };

// Filled on first use by BuildNames. An empty string marks an id without a name, such as 120 to
// 177.
static char PersonNames[ANIM_IDS][ANIM_NAME];
static bool NamesReady;

static void SetName(int32_t id, const char* tail)
{
    str_Format(PersonNames[id], ANIM_NAME, "anim_%s", tail);
}

// Lays the names out by id. The same numbers are written out in ScriptAnimNames, anim_SwitchTicks
// and anim_UpdatePerson, so a block moved here has to move there too.
static void BuildNames()
{
    if (NamesReady) return;
    char t[ANIM_NAME];
    SetName(0, "reset");
    SetName(1, "idle");
    for (int i = 2; i <= 12; i++) {
        str_Format(t, sizeof t, "idle_%d", i);
        SetName(i, t);
    }
    SetName(13, "idle_crouch");
    SetName(14, "idle_prone");
    SetName(15, "idle_look");
    SetName(16, "idle_2_look");
    SetName(17, "attack");
    for (int i = 2; i <= 4; i++) {
        str_Format(t, sizeof t, "attack_%d", i);
        SetName(16 + i, t);
    }
    for (int i = 1; i <= 9; i++) {
        str_Format(t, sizeof t, "emote_%d", i);
        SetName(20 + i, t);
    }
    for (int i = 0; i < 6; i++)
        SetName(30 + i, kClimb[i]);
    // Each gait takes eight ids from 36 on, in the order of kDirections8: "walk_back" is 36 + 8 x
    // 1 + 4 = 48.
    const char* const moves[4] = { "run_", "walk_", "walk_crouch_", "walk_prone_" };
    for (int m = 0; m < 4; m++)
        for (int d = 0; d < 8; d++) {
            str_Format(t, sizeof t, "%s%s", moves[m], kDirections8[d]);
            SetName(36 + 8 * m + d, t);
        }
    for (int i = 0; i < 52; i++)
        SetName(68 + i, kNames68[i]);
    for (int p = 0; p < 15; p++)
        for (int d = 0; d < 4; d++) {
            str_Format(t, sizeof t, "death_bullet_%s_%s", kBodyParts[p], kDirections4[d]);
            SetName(178 + 4 * p + d, t);
        }
    for (int d = 0; d < 4; d++) {
        str_Format(t, sizeof t, "death_grenade_%s", kDirections4[d]);
        SetName(238 + d, t);
    }
    SetName(242, "death_fire");
    SetName(243, "death_pungi");
    SetName(244, "death_drown");
    SetName(245, "crawl_die");
    NamesReady = true;
}

// Person names are tried before weapon names. The result does not tell which table matched, since
// both count from low numbers; -1 means no match or an empty name.
int32_t anim_IdFromName(const char* name)
{
    if (!name || !name[0]) return -1;
    BuildNames();
    for (int32_t id = 0; id < ANIM_IDS; id++)
        if (PersonNames[id][0] && str_ICmp(PersonNames[id], name) == 0) return id;
    for (int32_t id = 1; id <= ANIM_WPN_SWITCHRANK; id++)
        if (str_ICmp(kWeaponNames[id], name) == 0) return id;
    return -1;
}

// The weapon argument picks the id range: id 1 is "anim_idle" without it and "anim_wpn_idle" with
// it. Ids out of range or without a name give null.
const char* anim_NameFromId(int32_t id, int weapon)
{
    if (weapon) return id >= 1 && id <= ANIM_WPN_SWITCHRANK ? kWeaponNames[id] : nullptr;
    if (id < 0 || id >= ANIM_IDS) return nullptr;
    BuildNames();
    return PersonNames[id][0] ? PersonNames[id] : nullptr;
}

#define R(n, id)                                                                                             \
    {                                                                                                        \
        n, id                                                                                                \
    }
// The names here lack the "anim_" prefix that PersonNames carries. The last row is what
// anim_ScriptEntryById returns for an id not listed, so new rows go before it.
const ScriptAnimName ScriptAnimNames[ANIM_SCRIPT_ROWS] = { R("reset", 0), R("idle", 1), R("idle_2", 2),
    R("idle_look", 15), R("idle_2_look", 16), R("idle_3", 3), R("idle_4", 4), R("idle_5", 5), R("idle_6", 6),
    R("idle_7", 7), R("idle_8", 8), R("idle_9", 9), R("idle_10", 10), R("idle_11", 11), R("idle_12", 12),
    R("walk_forward", 44), R("walk_back", 48), R("jog_forward", 82), R("stop", 119), R("climb_idle", 30),
    R("climb_up", 31), R("climb_top", 32), R("climb_down", 33), R("climb_left", 35), R("climb_right", 34),
    R("guard", 85), R("guard_attack", 99), R("guard_leave", 117), R("guard_look", 116), R("guard_cover", 118),
    R("run_2", 100), R("run_3", 101), R("burn", 89), R("burn_2", 90), R("burn_3", 91), R("burn_4", 92),
    R("hover", 93), R("sit", 94), R("emplaced", 97), R("emplaced_2", 98), R("roll_left", 95),
    R("roll_right", 96), R("emote_1", 21), R("emote_2", 22), R("emote_3", 23), R("emote_4", 24),
    R("emote_5", 25), R("emote_6", 26), R("emote_7", 27), R("emote_8", 28), R("emote_9", 29),
    R("crawl_forward", 83), R("crawl_attack", 84), R("crawl_die", 245), R("run_forward", 36),
    R("jump_loop", 115), R("attack", 17), R("attack_2", 18), R("attack_3", 19), R("attack_4", 20),
    R("swim_idle", 70), R("swim_forward", 71), R("swim_left", 112), R("swim_right", 113), R("swim_back", 111),
    R("swim_attack", 76), R("wash_idle", 72), R("wash_walk", 73), R("wash_run", 74), R("cover_idle", 77),
    R("cover_run", 78), R("wounded_walk", 102), R("wounded_run", 103), R("dragger_walk", 109),
    R("dragger_idle", 108), R("draggee", 110), R("grenade_1l", 104), R("grenade_1r", 105),
    R("grenade_2l", 106), R("grenade_2r", 107), R("cover_attack", 79), R("cover_attack_2", 80),
    R("out_of_ground", 68), R("post_attack", 69), R("reload", 75), R("hold_rope", 81), R("pre_attack", 86),
    R("run_attack", 87), R("run_away", 88), R("death_fire", 242), R("death_pungi", 243),
    R("death_drown", 244), R("crawl_die", 245), R("death_grenade_forward", 238),
    R("death_grenade_right", 239), R("death_grenade_back", 240), R("death_grenade_left", 241),
    R("death_bullet_hip_forward", 178), R("death_bullet_hip_right", 179), R("death_bullet_hip_back", 180),
    R("death_bullet_hip_left", 181), R("death_bullet_torso_forward", 182), R("death_bullet_torso_right", 183),
    R("death_bullet_torso_back", 184), R("death_bullet_torso_left", 185), R("death_bullet_head_forward", 186),
    R("death_bullet_head_right", 187), R("death_bullet_head_back", 188), R("death_bullet_head_left", 189),
    R("death_bullet_rightshoulder_forward", 190), R("death_bullet_rightshoulder_right", 191),
    R("death_bullet_rightshoulder_back", 192), R("death_bullet_rightshoulder_left", 193),
    R("death_bullet_leftshoulder_forward", 194), R("death_bullet_leftshoulder_right", 195),
    R("death_bullet_leftshoulder_back", 196), R("death_bullet_leftshoulder_left", 197),
    R("death_bullet_rightarm_forward", 198), R("death_bullet_rightarm_right", 199),
    R("death_bullet_rightarm_back", 200), R("death_bullet_rightarm_left", 201),
    R("death_bullet_leftarm_forward", 202), R("death_bullet_leftarm_right", 203),
    R("death_bullet_leftarm_back", 204), R("death_bullet_leftarm_left", 205),
    R("death_bullet_righthand_forward", 206), R("death_bullet_righthand_right", 207),
    R("death_bullet_righthand_back", 208), R("death_bullet_righthand_left", 209),
    R("death_bullet_lefthand_forward", 210), R("death_bullet_lefthand_right", 211),
    R("death_bullet_lefthand_back", 212), R("death_bullet_lefthand_left", 213),
    R("death_bullet_rightthigh_forward", 214), R("death_bullet_rightthigh_right", 215),
    R("death_bullet_rightthigh_back", 216), R("death_bullet_rightthigh_left", 217),
    R("death_bullet_leftthigh_forward", 218), R("death_bullet_leftthigh_right", 219),
    R("death_bullet_leftthigh_back", 220), R("death_bullet_leftthigh_left", 221),
    R("death_bullet_rightcalf_forward", 222), R("death_bullet_rightcalf_right", 223),
    R("death_bullet_rightcalf_back", 224), R("death_bullet_rightcalf_left", 225),
    R("death_bullet_leftcalf_forward", 226), R("death_bullet_leftcalf_right", 227),
    R("death_bullet_leftcalf_back", 228), R("death_bullet_leftcalf_left", 229),
    R("death_bullet_rightfoot_forward", 230), R("death_bullet_rightfoot_right", 231),
    R("death_bullet_rightfoot_back", 232), R("death_bullet_rightfoot_left", 233),
    R("death_bullet_leftfoot_forward", 234), R("death_bullet_leftfoot_right", 235),
    R("death_bullet_leftfoot_back", 236), R("death_bullet_leftfoot_left", 237), R("?unlisted?", 0) };
#undef R

// The search stops one row short, and an id that is not listed, such as 37, gets the last row.
// That row carries id 0 like "reset", so tell the two apart by name, not by id.
const ScriptAnimName* anim_ScriptEntryById(int32_t id)
{
    for (int32_t i = 0; i < ANIM_SCRIPT_ROWS - 1; i++)
        if (ScriptAnimNames[i].id == id) return &ScriptAnimNames[i];
    return &ScriptAnimNames[ANIM_SCRIPT_ROWS - 1];
}

// ---- allocation ----

template <class T> static T* Alloc(const char* tag)
{
    T* p = (T*)mem_AllocTaggedId((int32_t)sizeof(T), 8, 0, tag, ANIM_OWNER);
    // Callers count on the zeros: lists start empty, links and owners null, and a map's name
    // blank.
    if (p) memset((void*)p, 0, sizeof(T));
    return p;
}

// The controller is passed along with its channel because anim_NextAlternative gets back from
// channel->user to the controller.
static AnimController* NewController()
{
    AnimController* c = Alloc<AnimController>("animmap controller");
    if (c) bone_InitChannel(&c->channel, c);
    return c;
}

// The new map goes to the head of the list and has no name yet; anim_LoadMap gives it one.
static AnimMap* PushMap()
{
    if (!AnimRegistry) return nullptr;
    AnimMap* m = Alloc<AnimMap>("animmap map");
    if (!m) return nullptr;
    m->next = AnimRegistry->maps;
    AnimRegistry->maps = m;
    return m;
}

// A new entry is a ring of one, its next pointing at itself, which lets TakeNext step on without a
// null test. The clip is only pointed at and may be shared.
static AnimEntry* NewEntry(const char* name, BonesFile* clip)
{
    AnimEntry* e = Alloc<AnimEntry>("animmap entry");
    if (!e) return nullptr;
    str_Copy(e->name, sizeof e->name, name);
    e->clip = clip;
    e->next = e;
    return e;
}

// Compares pointers and never reads through the argument, so it can be asked about a controller
// that may already have been freed.
AnimMap* anim_MapOf(const AnimController* controller)
{
    if (!AnimRegistry || !controller) return nullptr;
    for (AnimMap* m = AnimRegistry->maps; m; m = m->next)
        for (AnimController* c = m->controllers; c; c = c->next)
            if (c == controller) return m;
    return nullptr;
}

// The name with everything from its last '.' replaced by ext; false when it
// does not fit a 64-byte name.
static bool SwapExtension(const char* name, const char* ext, char* out)
{
    const char* dot = strrchr(name, '.');
    size_t stem = dot ? (size_t)(dot - name) : strlen(name);
    // The terminator needs a byte as well: with ".bad", a stem of 59 characters fits in 64 bytes
    // and one of 60 is refused.
    if (stem + strlen(ext) >= ANIM_NAME) return false;
    str_CopyN(out, ANIM_NAME, name, stem);
    return str_Append(out, ANIM_NAME, ext) == 0;
}

bool anim_ClipFileName(const char* token, char out[ANIM_NAME])
{
    return token && token[0] && SwapExtension(token, ".bad", out);
}

// A token the reader gives back as it is: no separator, quote or comment.
static bool AdmToken(const char* t)
{
    // A leading '/' is refused because anim_AdmLineTokens stops reading a line at such a token.
    return t && t[0] && t[0] != '/' && !strpbrk(t, " \t\r\n,=;\"") && !strstr(t, "//");
}

// Writes one line for each animation, its name followed by its clips. The text is built in a
// buffer of its own, so a refused token returns -1 with out still as it was.
int anim_WriteAdm(const AdmSourceLine* lines, int32_t count, uint32_t key, ByteBuffer* out)
{
    if (!out || (count > 0 && !lines)) return -1;
    ByteBuffer text;
    bytebuf_Init(&text);
    int result = 0;
    for (int32_t i = 0; i < count && result == 0; i++) {
        const AdmSourceLine& l = lines[i];
        if (!AdmToken(l.animName) || l.clipCount < 0) {
            result = -1;
            break;
        }
        bytebuf_Write(&text, l.animName, (int32_t)strlen(l.animName));
        for (int32_t c = 0; c < l.clipCount; c++) {
            // A missing clip list becomes a null token here, which AdmToken refuses.
            const char* clip = l.clips ? l.clips[c] : nullptr;
            if (!AdmToken(clip)) {
                result = -1;
                break;
            }
            bytebuf_WriteU8(&text, ' ');
            bytebuf_Write(&text, clip, (int32_t)strlen(clip));
        }
        bytebuf_Write(&text, "\r\n", 2);
    }
    if (result == 0) {
        bytebuf_Truncate(out, 0);
        const void* data = bytebuf_GetData(&text);
        size_t size = (size_t)bytebuf_GetSize(&text);
        // With a key the text is handed to cfg_BuildKeyedDef, and with key 0 it is written as it
        // stands; an empty text then leaves out empty.
        if (key)
            result = cfg_BuildKeyedDef(data ? data : "", size, key, out);
        else if (size && bytebuf_Write(out, data, (int32_t)size) < 0)
            result = -1;
    }
    bytebuf_Release(&text);
    return result;
}

// ---- clips and entries ----

AnimEntry* anim_LoadClip(const char* fileName)
{
    // Returns a new entry on each success, even for a clip already in memory, because an entry's
    // links let it sit in only one ring and one owned list. The entry is not in any map until
    // anim_AddEntry files it.
    if (!AnimRegistry || !fileName || !fileName[0]) return nullptr;
    char name[ANIM_NAME];
    BonesFile* clip = nullptr;
    if (SwapExtension(fileName, ".bad", name)) {
        // The search covers the maps' owned lists, so a clip used by several models is loaded once
        // and shared.
        for (AnimMap* m = AnimRegistry->maps; m; m = m->next)
            for (AnimEntry* e = m->owned; e; e = e->owned)
                if (str_ICmp(e->name, name) == 0) return e->clip ? NewEntry(name, e->clip) : nullptr;
        // An entry that falls back is named after the fallback, not after the clip asked for, so
        // the next request for that clip tries the file again.
        clip = bonefile_LoadBonesFile(name);
        if (clip) {
            AnimEntry* e = NewEntry(name, clip);
            // No entry holds the clip yet, so it has to be freed here or nothing would free it.
            if (!e) mem_Free(clip);
            return e;
        }
    }
    // A name that does not fit is a clip that cannot be loaded.
    return AnimRegistry->fallback ? NewEntry(kFallbackName, AnimRegistry->fallback) : nullptr;
}

// Files an entry twice: in the map's owned list, which anim_Shutdown frees from, and in the ring
// of alternatives for id. A controller that is on no map yet gets a new one, so the first entry
// read from a file creates the map.
void anim_AddEntry(AnimEntry* entry, AnimController* controller, int32_t id)
{
    if (!AnimRegistry || !entry || !controller || id < 0 || id >= ANIM_IDS) return;
    AnimMap* map = anim_MapOf(controller);
    if (!map) {
        map = PushMap();
        if (!map) return;
        controller->next = nullptr;
        map->controllers = controller;
    }
    entry->owned = map->owned;
    map->owned = entry;
    AnimEntry* head = map->entries[id];
    if (head && id != 0 && head != map->entries[0]) {
        // Finds the entry that closes the ring, so the new one can go in before the head and
        // become the head. Adding A, B and C therefore leaves the order C, B, A.
        AnimEntry* last = head;
        while (last->next != head)
            last = last->next;
        entry->next = head;
        last->next = entry;
        map->entries[id] = entry;
    } else {
        map->entries[id] = entry;
        entry->next = entry;
    }
    // Ids without a clip borrow the reset entry, so asking for them still plays something. Ids
    // that already have clips keep them, whichever order the file lists them in.
    if (id == 0)
        for (int32_t i = 1; i < ANIM_IDS; i++)
            if (!map->entries[i]) map->entries[i] = map->entries[0];
    // The controller points at the map's own table, so a ring that turns or a slot that is filled
    // changes for all controllers of that map.
    controller->entries = map->entries;
}

// The first token names the animation and the rest are clips, up to one that starts with '/'. The
// clips are the line's own tokens, not copies, so they must be used before the line goes away. An
// unknown name gives -1 and a count of 0.
int32_t anim_AdmLineTokens(TokenLine* line, const char** clips, int32_t* count)
{
    *count = 0;
    if (!line || line->count < 1) return -1;
    int32_t id = anim_IdFromName(line->tokens[0]);
    if (id < 0) return -1;
    for (int32_t i = 1; i < line->count && *count < TOKEN_MAX; i++) {
        const char* t = line->tokens[i];
        if (t[0] == '/') break;
        if (t[0]) clips[(*count)++] = t;
    }
    return id;
}

// Adds the line's clips to AnimRegistry->current, which anim_LoadMap has to set before it reads
// the file. A line with an unknown name adds nothing and returns 0 like any other.
int anim_AdmLineCallback(TokenLine* line, int32_t)
{
    if (!line) return 1;
    if (!AnimRegistry || !AnimRegistry->current) return 0;
    const char* clips[TOKEN_MAX];
    int32_t count;
    int32_t id = anim_AdmLineTokens(line, clips, &count);
    for (int32_t i = 0; id >= 0 && i < count; i++) {
        AnimEntry* e = anim_LoadClip(clips[i]);
        if (e) anim_AddEntry(e, AnimRegistry->current, id);
    }
    return 0;
}

// ---- playback ----

static void StartOnReset(AnimController* c)
{
    AnimEntry* e = c->entries ? c->entries[0] : nullptr;
    // Without a reset clip the channel is left without a clip, and Claim later refuses such a
    // controller.
    if (!e || !e->clip) return;
    // The reset clip becomes the channel's skeleton; the later clip changes here leave that field
    // alone.
    c->channel.skeleton = e->clip;
    c->channel.blendClip = nullptr;
    bone_StartClip(&c->channel, e->clip, BONE_DEFAULT_FLAGS, 0.0f);
    c->id = 0;
    c->entry = e;
    c->clip = e->clip;
}

// Makes a controller of the model's map current and hands it out. A map that still has controllers
// gives its first one and returns 1; otherwise a new controller is made, and the result is that of
// reading the file, or 0 when no file was read.
int anim_LoadMap(const char* modelName, uint32_t key, AnimController** out)
{
    if (!AnimRegistry || !modelName || !modelName[0]) return 0;
    char adm[ANIM_NAME];
    bool fits = SwapExtension(modelName, ".adm", adm);
    AnimMap* found = nullptr;
    if (fits)
        for (AnimMap* m = AnimRegistry->maps; m && !found; m = m->next)
            if (str_ICmp(m->name, adm) == 0) found = m;
    if (found && found->controllers) {
        AnimRegistry->current = found->controllers;
        if (out) *out = found->controllers;
        return 1;
    }
    AnimController* c = NewController();
    if (!c) return 0;
    // Set before the file is read, since anim_AdmLineCallback adds its clips to the current
    // controller.
    AnimRegistry->current = c;
    if (out) *out = c;
    int result = 0;
    if (found) {
        // The map outlived its last controller, so its clips are still loaded and the file is not
        // read again.
        found->controllers = c;
        c->entries = found->entries;
    } else if (fits && file_Exists(adm)) {
        result = cfg_ReadDefFile(adm, anim_AdmLineCallback, key);
        // The map came into being with the first clip added, so only now can it be named. If the
        // file gave no clip there is no map yet, and the block further down makes one.
        AnimMap* m = anim_MapOf(c);
        if (m) str_Copy(m->name, sizeof m->name, adm);
    } else if (AnimRegistry->fallback) {
        // Only the reset id is added; anim_AddEntry spreads it over the ids that are empty.
        AnimEntry* e = NewEntry(kFallbackName, AnimRegistry->fallback);
        if (e) anim_AddEntry(e, c, 0);
    }
    // A map that got no entry still holds its controller, so the controller
    // is found, reused and freed like any other; it has no reset clip, so no
    // object gets it.
    if (!anim_MapOf(c)) {
        AnimMap* m = PushMap();
        if (!m) {
            mem_Free(c);
            AnimRegistry->current = nullptr;
            if (out) *out = nullptr;
            return 0;
        }
        if (fits) str_Copy(m->name, sizeof m->name, adm);
        m->controllers = c;
        c->entries = m->entries;
    }
    StartOnReset(c);
    return result;
}

// The controller a new owner takes: the current one when nobody owns it,
// else a new one on the current map (a new empty map when there is none);
// null when the map has no reset clip to start on.
static AnimController* Claim()
{
    AnimController* c = AnimRegistry->current;
    // The current controller stays current when a second one is made, so each later claim finds it
    // owned and adds another controller to the same map.
    if (!c || c->owner) {
        AnimMap* map = c ? anim_MapOf(c) : nullptr;
        c = NewController();
        if (!c) return nullptr;
        if (!map) map = PushMap();
        if (!map) {
            mem_Free(c);
            return nullptr;
        }
        c->next = map->controllers;
        map->controllers = c;
        c->entries = map->entries;
    }
    if (!c->entries || !c->entries[0] || !c->entries[0]->clip) return nullptr;
    return c;
}

static void StartOwned(AnimController* c)
{
    // Zero means that no height is known, so the first update takes the clip's own vertical motion
    // and not a difference from an earlier owner's height.
    c->lastHeight = 0;
    StartOnReset(c);
    for (int32_t i = 1; i < ANIM_IDS; i++)
        if (!c->entries[i]) c->entries[i] = c->entries[0];
}

// When no controller can be claimed the body is left as it was. The queued id is cleared so that
// an older request does not start on the new controller.
void anim_CreateController(AnimBody* body)
{
    if (!AnimRegistry || !body) return;
    AnimController* c = Claim();
    if (!c) return;
    c->owner = body;
    body->controller = c;
    body->queuedId = 0;
    StartOwned(c);
}

// Unlinks and frees only the controller. The entries and clips stay with the map for its other
// controllers and for a later anim_LoadMap.
void anim_DestroyController(AnimBody* body)
{
    if (!AnimRegistry || !body || !body->controller) return;
    AnimController* target = body->controller;
    AnimMap* map = anim_MapOf(target);
    if (!map) return;
    for (AnimController** p = &map->controllers; *p; p = &(*p)->next)
        if (*p == target) {
            *p = target->next;
            break;
        }
    // The next object of this model must not claim a freed controller.
    if (AnimRegistry->current == target) AnimRegistry->current = map->controllers;
    // The body may be the controller's own self member, so nothing may read it after this.
    mem_Free(target);
}

// Starts the next alternative of id on the main clip, or blends to it.
static AnimEntry* TakeNext(AnimController* c, int32_t id)
{
    if (!c->entries || id < 0 || id >= ANIM_IDS) return nullptr;
    AnimEntry* e = c->entries[id];
    if (!e || !e->clip) return nullptr;
    // Turns the ring by one, so repeated requests walk through the alternatives: C, B, A, then C
    // again. Controllers of one map share the ring, so one soldier's request moves on what the
    // next one gets.
    c->entries[id] = e->next;
    return e;
}

// Cuts straight to the clip and drops a blend under way, where anim_UpdatePerson would blend. Id 0
// and ids without a clip change nothing.
void anim_SetAnimation(AnimController* c, int32_t id)
{
    if (!c || id == 0) return;
    AnimEntry* e = TakeNext(c, id);
    if (!e) return;
    c->channel.blendClip = nullptr;
    bone_StartClip(&c->channel, e->clip, BONE_DEFAULT_FLAGS, 0.0f);
    c->entry = e;
    c->id = id;
    c->clip = e->clip;
}

// Given to the bone pool by anim_Init and called from AdvancePart when the main clip loops. It
// blends to the next alternative and returns 1; with a single entry in the ring it returns 0 and
// the same clip loops on.
int anim_NextAlternative(PoseChannel* channel, float)
{
    AnimController* c = channel ? (AnimController*)channel->user : nullptr;
    if (!c) return 0;
    AnimEntry* e = TakeNext(c, c->id);
    if (!e || e == c->entry) return 0;
    bone_BlendToClip(&c->channel, e->clip, ANIM_WRAP_BLEND, BONE_DEFAULT_FLAGS);
    c->entry = e;
    c->clip = e->clip;
    return 1;
}

// One tick of one part of a channel (main or blend).
static void AdvancePart(PoseChannel* ch, float* time, float rate, uint32_t* flags, bool isMain)
{
    // Time is a fraction of the clip from 0 to 1, and rate is the share played in a tick.
    if (*flags & BONE_STOPPED) return;
    *time += rate;
    if (*time < 1.0f) return;
    if (*flags & BONE_LOOP) {
        *time -= 1.0f;
        // Normally the remainder carries over: 0.9 + 0.3 becomes 0.2. At a rate of 1.5 it would be
        // 1.4, still past the end, and so restarts at 0.
        if (*time >= 1.0f || *time < 0.0f) *time = 0.0f; // a rate of a frame or more a tick
        // A held clip is pinned just short of its end and marked ended, the mark anim_UpdatePerson
        // waits for before it lets the queued animation in.
        if (*flags & BONE_HOLD) {
            *time = 0.99999f;
            *flags |= BONE_ENDED;
        } else if (isMain && !ch->blendClip) {
            // Asked only for the main clip and only with no blend running, so an alternative
            // cannot cut into a blend already under way.
            BonePool* pool = bone_Pool();
            if (pool->loop) pool->loop(ch, *time);
        }
    } else {
        *flags |= BONE_STOPPED;
        *time = 0.99999f;
        if (*flags & BONE_HOLD) *flags |= BONE_ENDED;
    }
}

static void AdvanceChannel(PoseChannel* ch)
{
    if (!ch->clip) return;
    // The blend part goes first because the main part's loop callback may start a new blend, whose
    // time then first moves on the next tick.
    if (ch->blendClip) AdvancePart(ch, &ch->blendTime, ch->blendRate, &ch->blendFlags, false);
    AdvancePart(ch, &ch->time, ch->rate, &ch->flags, true);
    if (ch->blendClip) {
        ch->blendTicks--;
        ch->weight += ch->step;
        if (ch->blendTicks <= 0) {
            // When its ticks run out the incoming clip becomes the main one, keeping its time,
            // rate and flags, so the motion goes on from where the blend had brought it.
            ch->clip = ch->blendClip;
            ch->time = ch->blendTime;
            ch->rate = ch->blendRate;
            ch->flags = ch->blendFlags;
            ch->blendClip = nullptr;
            ch->blendTime = 0;
            ch->blendRate = 0;
            ch->blendFlags = 0;
            ch->blendTicks = 0;
            ch->weight = 0;
            ch->step = 0;
        }
    }
}

void anim_Advance(AnimController* c)
{
    if (c) AdvanceChannel(&c->channel);
}

// Length of the blend into id, in ticks. A player's body gets 9 for all ids; others get 13 for the
// ids listed and 9 for the rest, so id 44 takes 13 and id 45 takes 9.
int32_t anim_SwitchTicks(int32_t id, uint32_t bodyFlags)
{
    if (bodyFlags & ANIM_BODY_PLAYER) return 9;
    if (id == 1 || id == 2 || id == 3 || id == 13 || id == 14 || id == 15 || id == 16
        || (id >= 36 && id <= 44) || id == 48 || (id >= 69 && id <= 74) || id == 76 || id == 82 || id == 85
        || id == 86 || id == 94 || id == 108 || id == 110)
        return 13;
    return 9;
}

// The five values are x, y, z, root height and top height, in that order. SampleRoot fills them
// and anim_UpdatePerson reads them by index.
struct RootValues
{
    float v[5];
    uint32_t flags;
};

// Interpolates the root track at clip time t, its keys being rootStep frames apart. With 30
// frames, a step of 10 and t = 0.5, f is 1.5: halfway between keys 1 and 2. Fewer than two keys or
// a step of 0 gives all zeros.
static RootValues SampleRoot(const BonesFile* k, float t, uint32_t partFlags)
{
    RootValues r = {};
    if (!k || !k->rootKeys || k->rootKeyCount < 2 || !k->rootStep) return r;
    // Clamps to 0..1; a time that is not a number fails both tests and becomes 0.
    double tt = t >= 0 && t <= 1 ? t : (t > 1 ? 1.0 : 0.0);
    double f = (double)k->frameCount * tt / (double)k->rootStep;
    int64_t i = (int64_t)f;
    double s = f - (double)i;
    // At the end there is no key after i, so the last pair is used at its far end. With 3 keys and
    // f = 2, that is keys 1 and 2 with s = 1, which is exactly key 2.
    if (i + 1 >= (int64_t)k->rootKeyCount) {
        i = (int64_t)k->rootKeyCount - 2;
        s = 1.0;
    }
    const RootMotionKey& a = k->rootKeys[i];
    const RootMotionKey& b = k->rootKeys[i + 1];
    const float av[5] = { a.x, a.y, a.z, a.rootHeight, a.topHeight };
    const float bv[5] = { b.x, b.y, b.z, b.rootHeight, b.topHeight };
    for (int j = 0; j < 5; j++)
        r.v[j] = (float)((1 - s) * av[j] + s * bv[j]);
    // Flags are not blended: those of the earlier key hold until the next one.
    r.flags = a.flags;
    // A stopped clip still has a pose and heights but must not travel; without this the body would
    // slide on at its last key's motion.
    if (partFlags & BONE_STOPPED) {
        r.v[0] = r.v[1] = r.v[2] = 0;
        r.flags = 0;
    }
    return r;
}

// One tick of a body: switch to the wanted action, deal with the queue, advance the channel, then
// sample the root motion. The sampling has to follow the advance, so that a blend finished in this
// tick is already read as the main clip.
void anim_UpdatePerson(RootMotionSample* out, AnimController* c, AnimBody* body)
{
    if (!c || !body) return;
    PoseChannel* ch = &c->channel;
    const int32_t act = body->actionId;
    // While climbing (30 to 33) or in a grenade death (238 to 241) the stored height is forgotten
    // each tick, so the vertical motion comes from the clip's keys and not from the change in root
    // height.
    if ((act >= 30 && act <= 33) || (act >= 238 && act <= 241)) c->lastHeight = 0;
    // Compared with the id last started, so an action that stays the same plays on and is not
    // restarted each tick.
    if (act != c->id) {
        AnimEntry* e = TakeNext(c, act);
        if (e) {
            bone_BlendToClip(ch, e->clip, anim_SwitchTicks(act, body->flags), BONE_DEFAULT_FLAGS);
            c->id = act;
            c->entry = e;
            c->clip = e->clip;
        }
    }
    // The queued animation waits for the playing clip to end. The clip is first put on hold,
    // AdvancePart marks it ended, and a later update moves the queued id into actionId. The switch
    // above has already run by then, so the blend starts one update later still.
    if (body->queuedId != 0) {
        // During a blend the incoming clip is the one to wait for, since the old one is dropped
        // when the blend ends.
        BonesFile* clip = ch->blendClip ? ch->blendClip : ch->clip;
        uint32_t* flags = ch->blendClip ? &ch->blendFlags : &ch->flags;
        if (*flags & BONE_ENDED) {
            body->actionId = body->queuedId;
            body->queuedId = 0;
            *flags = clip ? clip->flags & 0xFFFF : 0;
        } else {
            *flags |= BONE_HOLD;
        }
    }
    AdvanceChannel(ch);
    RootValues r = SampleRoot(ch->clip, ch->time, ch->flags);
    if (ch->blendClip) {
        RootValues b = SampleRoot(ch->blendClip, ch->blendTime, ch->blendFlags);
        // Weight runs toward the incoming clip, so 0.25 mixes three parts of the old motion with
        // one of the new. The flags come from the incoming clip alone.
        const float w = ch->weight;
        for (int j = 0; j < 5; j++)
            r.v[j] = (1 - w) * r.v[j] + w * b.v[j];
        r.flags = b.flags;
    }
    RootMotionSample s;
    // Turns the axes as well as the scale: x comes from the track's z, y from its x, and vertical
    // from its y. Motion is scaled by 32768 but the heights by 65536.
    s.x = math_TruncSat((double)r.v[2] * 32768.0);
    s.y = math_TruncSat((double)r.v[0] * 32768.0);
    s.vertical = math_TruncSat((double)r.v[1] * 32768.0);
    s.rootHeight = math_TruncSat((double)r.v[3] * 65536.0);
    // Amounts to the height in 16.16 plus 8192: a top height of 1.5 gives 98304 + 8192 = 106496.
    s.topHeight = (int32_t)(8192 - (int64_t)math_TruncSat((double)r.v[4] * -65536.0));
    // With an earlier height known, the vertical motion is the change since the last tick: from
    // 65536 to 72089 is 6553. A stored 0 counts as unknown and keeps the clip's own value.
    if (c->lastHeight != 0) s.vertical = (int32_t)((int64_t)s.rootHeight - c->lastHeight);
    c->lastHeight = s.rootHeight;
    AnimKeyFlags = r.flags;
    if (out) *out = s;
}

// ---- lifecycle ----

void anim_Init()
{
    // A repeated call keeps the loaded maps and restarts their controllers on the reset clip,
    // without making a second registry or pool.
    if (AnimRegistry) {
        for (AnimMap* m = AnimRegistry->maps; m; m = m->next)
            for (AnimController* c = m->controllers; c; c = c->next) {
                AnimEntry* e = m->entries[0];
                if (e && e->clip) {
                    c->channel.blendClip = nullptr;
                    bone_StartClip(&c->channel, e->clip, BONE_DEFAULT_FLAGS, 0.0f);
                }
            }
        return;
    }
    // The pool takes anim_NextAlternative as its loop callback. If it cannot be set up, the
    // registry stays null and the functions that test it do nothing.
    if (bone_InitPool(ANIM_MAX_BONES, (float)ANIM_TICKS_PER_SECOND, anim_NextAlternative) != 0) return;
    AnimRegistry = Alloc<AnimMapRegistry>("animmap registry");
    if (!AnimRegistry) {
        bone_FreePool();
        return;
    }
    // May come back null; anim_LoadClip then returns no entry for a clip it cannot load.
    AnimRegistry->fallback = bonefile_LoadBonesFile(kFallbackName);
    AnimRegistry->initialised = 1;
}

void anim_Shutdown()
{
    if (!AnimRegistry || !AnimRegistry->initialised) return;
    AnimRegistry->initialised = 0;
    // Clips are shared by entries of every map and by the fallback slots:
    // each is freed once.
    std::vector<BonesFile*> clips;
    if (AnimRegistry->fallback) clips.push_back(AnimRegistry->fallback);
    AnimMap* m = AnimRegistry->maps;
    while (m) {
        // Follows the owned links and not the rings: each entry is on one owned list once, while
        // several ids can point at the same entry.
        for (AnimEntry* e = m->owned; e;) {
            AnimEntry* next = e->owned;
            if (e->clip) clips.push_back(e->clip);
            mem_Free(e);
            e = next;
        }
        for (AnimController* c = m->controllers; c;) {
            AnimController* next = c->next;
            mem_Free(c);
            c = next;
        }
        AnimMap* next = m->next;
        mem_Free(m);
        m = next;
    }
    // Sorting brings equal pointers together so that unique can drop the repeats; two entries with
    // one clip would otherwise free it twice.
    std::sort(clips.begin(), clips.end());
    clips.erase(std::unique(clips.begin(), clips.end()), clips.end());
    for (BonesFile* clip : clips)
        mem_Free(clip);
    mem_Free(AnimRegistry);
    // Null again, so a later anim_Init sets everything up afresh.
    AnimRegistry = nullptr;
    bone_FreePool();
}

// ---- node matrices ----

// The pose in render axes for the nodes the current clip's bones drive, then
// every node through its pivot and its parent.
static int32_t PoseNodes(AnimController* c, Matrix4* nodes, const float (*pivots)[3], const int32_t* parents,
    int32_t count, bool pivotOfParent)
{
    if (!c || !nodes || !c->channel.clip || count < 1) return 0;
    Matrix4 pose[ANIM_MAX_BONES];
    for (Matrix4& m : pose)
        math_Matrix4Identity(&m);
    bone_ComposePose(&c->channel, pose);
    Vec3 T[ANIM_MAX_BONES] = {};
    const BonesFile* clip = c->channel.clip;
    int32_t bones = (int32_t)std::min<uint32_t>(clip->boneCount, ANIM_MAX_BONES);
    // A node that no bone names keeps the matrix the caller passed in, so the nodes array must
    // hold usable matrices on entry.
    for (int32_t i = 0; i < bones; i++) {
        int32_t n = clip->bones[i].node;
        // A bone that names a node the model does not have drives nothing.
        if (n >= count || n >= ANIM_MAX_BONES) continue;
        Matrix4& N = nodes[n];
        for (int r = 0; r < 3; r++) {
            for (int col = 0; col < 3; col++) {
                float v = pose[i].m[col][r];
                // Together with the swapped indices above, this transposes the rotation and
                // mirrors it in x. Terms with exactly one index 0 change sign, while at [0][0] the
                // two flips cancel: 0.5 at pose m[1][0] becomes -0.5 at m[0][1].
                N.m[r][col] = ((r == 0) != (col == 0)) ? -v : v;
            }
            N.m[r][3] = 0;
        }
        N.m[3][0] = N.m[3][1] = N.m[3][2] = 0;
        N.m[3][3] = 1;
        // The bone's offset, mirrored in x too, is kept apart from the matrix and added only after
        // the node has been placed by its parent.
        T[n] = Vec3 { -pose[i].m[3][0], pose[i].m[3][1], pose[i].m[3][2] };
    }
    // Nodes are finished in index order and nodes[p] is read as already finished, so the table
    // must list a parent before its children.
    for (int32_t j = 0; j < count; j++) {
        int32_t p = parents[j];
        if (p < 0 || p >= count) p = 0;
        const float* P = pivots[j];
        // Picks the point that is moved to the origin before the node turns: its own pivot for
        // render models, its parent's for the fixed tables.
        const float* Q = pivotOfParent ? pivots[p] : P;
        Matrix4 t;
        math_Matrix4Translation(&t, -Q[0], -Q[1], -Q[2]);
        Matrix4 N = *math_Matrix4Multiply(&t, &nodes[j]);
        if (j > 0) {
            const Matrix4& M = nodes[p];
            // Adds the place where the parent's finished matrix puts this pivot. Only the position
            // is inherited: the parent's rotation is not multiplied in, so the bone rotations must
            // already be relative to the whole model. Node 0 gets neither this nor its bone
            // offset.
            for (int col = 0; col < 3; col++)
                N.m[3][col] += P[0] * M.m[0][col] + P[1] * M.m[1][col] + P[2] * M.m[2][col] + M.m[3][col];
            if (j < ANIM_MAX_BONES) {
                N.m[3][0] += T[j].x;
                N.m[3][1] += T[j].y;
                N.m[3][2] += T[j].z;
            }
        }
        nodes[j] = N;
    }
    return bones;
}

int32_t anim_PoseNodes(AnimController* c, Matrix4* nodes, const AnimNode* table, int32_t count)
{
    if (!table || count < 1) return 0;
    // The arrays below have room for this many nodes; nodes beyond it are left untouched.
    if (count > ANIM_MAX_BONES) count = ANIM_MAX_BONES;
    float pivots[ANIM_MAX_BONES][3];
    int32_t parents[ANIM_MAX_BONES];
    for (int32_t j = 0; j < count; j++) {
        memcpy(pivots[j], table[j].pivot, sizeof pivots[j]);
        parents[j] = table[j].parent;
    }
    return PoseNodes(c, nodes, pivots, parents, count, false);
}

int32_t anim_BuildNodeMatrices(AnimController* c, Matrix4* nodes, const RenderModel* model)
{
    if (!model || !model->segments || model->segmentCount < 1) return 0;
    int32_t count = std::min<int32_t>(model->segmentCount, ANIM_MAX_BONES);
    AnimNode table[ANIM_MAX_BONES];
    for (int32_t j = 0; j < count; j++) {
        memcpy(table[j].pivot, model->segments[j].pivot, sizeof table[j].pivot);
        // Without a node table each segment hangs directly on segment 0.
        table[j].parent = model->nodes ? model->nodes[j].parent : 0;
    }
    return anim_PoseNodes(c, nodes, table, count);
}

int32_t anim_BuildFixedNodeMatrices(
    AnimController* c, Matrix4* nodes, const AnimFixedNode* table, int32_t count)
{
    if (!table || count < 1) return 0;
    if (count > ANIM_MAX_BONES) count = ANIM_MAX_BONES;
    float pivots[ANIM_MAX_BONES][3];
    int32_t parents[ANIM_MAX_BONES];
    // Pivots are 16.16 here, so 65536 is 1.0: a pivot of (65536, 131072, 32768) becomes (-2, 0.5,
    // 1).
    for (int32_t j = 0; j < count; j++) {
        // World axes to render axes: X = -y, Y = z, Z = x.
        pivots[j][0] = -(float)table[j].pivot[1] / 65536.0f;
        pivots[j][1] = (float)table[j].pivot[2] / 65536.0f;
        pivots[j][2] = (float)table[j].pivot[0] / 65536.0f;
        parents[j] = table[j].parent;
    }
    return PoseNodes(c, nodes, pivots, parents, count, true);
}

// ---- world objects ----

void anim_DestroyController(Dcb* object)
{
    if (!object || !object->anim) return;
    AnimController* c = object->anim;
    // Cleared before the checks below, so a link to another object's controller is dropped too,
    // without that controller being freed.
    object->anim = nullptr;
    // Only a controller some map still holds is looked into: the link may
    // be a copy of another object's, or left from an earlier mission.
    if (!anim_MapOf(c) || c->object != object || c->owner != &c->self) return;
    anim_DestroyController(&c->self);
}

void anim_CreateController(Dcb* object)
{
    if (!AnimRegistry || !object) return;
    // Lets go of the object's earlier controller first. This also leaves the link null, so if no
    // new one can be claimed anim_UpdateObject simply does nothing.
    anim_DestroyController(object);
    // The map the definition names is made current: the current one may be
    // another model's by now (the last person or weapon model loaded).
    const ItemDef* def = object->def;
    if (def && def->anim_def[0]) anim_LoadMap(def->anim_def, DEFKEY_ANIMMAP, nullptr);
    AnimController* c = Claim();
    if (!c) return;
    c->object = object;
    // The owner is the controller's own body record, not one from outside; anim_DestroyController
    // checks for this before it frees.
    c->owner = &c->self;
    c->self = AnimBody {};
    c->self.controller = c;
    object->anim = c;
    object->person.queued_anim = 0;
    StartOwned(c);
}

// Copies the object's current and queued ids into the controller's body record and runs
// anim_UpdatePerson on it. Without a controller, out is not written.
void anim_UpdateObject(RootMotionSample* out, Dcb* object)
{
    AnimController* c = object ? object->anim : nullptr;
    if (!c) return;
    AnimBody& b = c->self;
    b.actionId = object->person.current_anim;
    b.queuedId = object->person.queued_anim;
    b.flags = (object->flags & DCB_PLAYER_BODY) ? (uint32_t)ANIM_BODY_PLAYER : 0u;
    b.controller = c;
    anim_UpdatePerson(out, c, &b);
    // Copied back because the update may have moved the queued id into the current one; otherwise
    // the next tick would queue it again.
    object->person.current_anim = b.actionId;
    object->person.queued_anim = b.queuedId;
}
