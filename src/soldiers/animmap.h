// Animation maps: the vocabulary of animation ids, the per-model map read
// from "<model>.adm" (which ".bad" clips play for which id, with
// alternatives), the per-object controller that plays them, and the
// per-tick person update that switches, blends and advances clips and takes
// the root motion out of them.
#pragma once
#include <cstdint>

#include "core/mathrender.h"
#include "soldiers/bone.h"

struct BonesFile;
struct Dcb;
struct ByteBuffer;
struct RenderModel;
struct TokenLine;

enum
{
    ANIM_IDS = 256,
    ANIM_NAME = 64, // map and entry names keep 63 characters
    ANIM_SCRIPT_ROWS = 158,
    ANIM_SCRIPT_NAME = 36,
    ANIM_MAX_BONES = 64,
    ANIM_TICKS_PER_SECOND = 62,
    ANIM_WRAP_BLEND = 8, // ticks of the blend to the next alternative
    ANIM_OWNER = 0xB000,
};

enum
{
    ANIM_RESET = 0,
    ANIM_IDLE = 1,
    ANIM_CLIMB_IDLE = 30,
    ANIM_CRAWL_DIE = 245,
    ANIM_WPN_IDLE = 1,
    ANIM_WPN_SWITCHRANK = 9,
};

// Object flags the update reads.
enum : uint32_t
{
    ANIM_BODY_PLAYER = 0x1,
};

struct AnimEntry
{
    char name[ANIM_NAME]; // the clip file name (".bad"), or "failsafe.bad"
    BonesFile* clip; // shared by entries of the same file
    AnimEntry* next; // the next alternative of the same id (a ring)
    AnimEntry* owned; // every entry of a map, for freeing
};

struct AnimController;

struct AnimMap
{
    char name[ANIM_NAME]; // the ".adm" name as opened
    AnimEntry* entries[ANIM_IDS]; // head of each id's ring
    AnimController* controllers;
    AnimMap* next;
    AnimEntry* owned;
};

// The object fields the animation reads and writes: the person's action
// state (current animation id), its queued id, its flags and its
// controller link. The person code keeps them in its object.
struct AnimBody
{
    int32_t actionId;
    int32_t queuedId; // 0 = none
    uint32_t flags;
    AnimController* controller;
};

struct AnimController
{
    PoseChannel channel; // first: the loop callback gets the controller through it
    AnimBody* owner; // null for a map's template controller not yet claimed
    Dcb* object; // the world object it was made for (owner is then `self`)
    AnimBody self; // an object's fields as the last update saw them
    int32_t id;
    BonesFile* clip;
    AnimEntry* entry;
    AnimEntry** entries; // the map's entry array
    int32_t lastHeight; // 16.16 root height of the previous sample, 0 = none
    AnimController* next;
};

struct AnimMapRegistry
{
    int32_t initialised;
    AnimMap* maps;
    AnimController* current;
    BonesFile* fallback; // "failsafe.bad", may be null
};

struct RootMotionSample
{
    int32_t x; // forward
    int32_t y; // sideways
    int32_t vertical;
    int32_t rootHeight; // 16.16
    int32_t topHeight;
};

struct ScriptAnimName
{
    char name[ANIM_SCRIPT_NAME];
    int32_t id;
};

extern AnimMapRegistry* AnimRegistry;
// The event flags of the last root-motion sample.
extern uint32_t AnimKeyFlags;
extern const ScriptAnimName ScriptAnimNames[ANIM_SCRIPT_ROWS];

int32_t anim_IdFromName(const char* name);
// The person name of an id ("anim_idle"), or the weapon name when weapon is
// set; null for an id without a name.
const char* anim_NameFromId(int32_t id, int weapon);
const ScriptAnimName* anim_ScriptEntryById(int32_t id);

void anim_Init();
void anim_Shutdown();
int anim_LoadMap(const char* modelName, uint32_t key, AnimController** out);
void anim_CreateController(AnimBody* body);
void anim_DestroyController(AnimBody* body);
void anim_SetAnimation(AnimController* controller, int32_t id);
void anim_Advance(AnimController* controller);
void anim_UpdatePerson(RootMotionSample* out, AnimController* controller, AnimBody* body);

AnimEntry* anim_LoadClip(const char* fileName);
void anim_AddEntry(AnimEntry* entry, AnimController* controller, int32_t id);
int anim_AdmLineCallback(TokenLine* line, int32_t lineNumber);
// The animation id of a ".adm" line and its clip tokens as the reader takes
// them (up to the first token that begins with '/'); clips holds 30. -1 for
// a line without an animation name.
int32_t anim_AdmLineTokens(TokenLine* line, const char** clips, int32_t* count);
int anim_NextAlternative(PoseChannel* channel, float time);
// The map whose controller list holds the controller; null when none.
AnimMap* anim_MapOf(const AnimController* controller);
// Blend ticks of a switch to id (9 for a player body).
int32_t anim_SwitchTicks(int32_t id, uint32_t bodyFlags);

// The clip file a ".adm" token names (everything from its last '.' made
// ".bad"); false when it does not fit 63 characters.
bool anim_ClipFileName(const char* token, char out[ANIM_NAME]);

// ---- ".adm" writer (tools and test fixtures) ----
struct AdmSourceLine
{
    const char* animName; // "anim_idle"
    const char* const* clips;
    int32_t clipCount;
};
// Writes the lines as CR LF text, scrambled with the file kind's key unless
// key is 0. 0, or -1 for a line without a name or a token with a space.
int anim_WriteAdm(const AdmSourceLine* lines, int32_t count, uint32_t key, ByteBuffer* out);

// A node of a model level as the posing walks it: its pivot and its
// parent (parents come before their children).
struct AnimNode
{
    float pivot[3]; // render axes
    int32_t parent;
};
struct AnimFixedNode
{
    int32_t pivot[3]; // 16.16, world axes
    int32_t parent;
};

// Pose as node matrices; nodes no bone drives keep what the caller stored
// there. The number of bones written.
int32_t anim_BuildNodeMatrices(AnimController* controller, Matrix4* nodes, const RenderModel* model);
int32_t anim_PoseNodes(AnimController* controller, Matrix4* nodes, const AnimNode* table, int32_t count);
int32_t anim_BuildFixedNodeMatrices(
    AnimController* controller, Matrix4* nodes, const AnimFixedNode* table, int32_t count);

// The object's own controller, on the map its definition names (the
// current map when it names none), started on the reset clip; the object's
// queued animation id is cleared. A controller the object already holds is
// given back first. The object gets none when the map has no reset clip.
void anim_CreateController(Dcb* object);
// Unlinks and frees the object's own controller and clears its link; a
// link to a controller that is not the object's own (a copied record) is
// only cleared.
void anim_DestroyController(Dcb* object);
// anim_UpdatePerson for a world object: its current and queued animation
// ids and its player flag go in, and the ids the update leaves come back.
// Nothing happens without a controller (out is left as it is).
void anim_UpdateObject(RootMotionSample* out, Dcb* object);
