/*
 * Parses text descriptions of animated faces, moves each person's expression and gaze, and paints
 * the nearest faces into a few render targets that the model then uses as textures. A loaded face
 * sits in a cache and is shared by all instances that name it; each instance holds its own blend,
 * gaze and slot. Ticking advances the instances, then once a frame the slots are dealt out by
 * distance and the due faces redrawn. Reset must run before the first attach, and targets and
 * materials must be created before a face can be drawn. Textures are bound just around the drawing
 * of one person.
 */
#include "render/face.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/file.h"
#include "core/mem.h"
#include "core/str.h"
#include "gfx/gdraw.h"
#include "gfx/ghw.h"
#include "gfx/ghwstate.h"
#include "gfx/gmat.h"
#include "gfx/gtarget.h"
#include "gfx/gtex.h"
#include "gfx/tex.h"
#include "platform/platform.h"
#include "world/dcb.h"

// The position in this table is the expression number that instances store. A face file may list
// its gestures in another order, because FindGesture matches them by these names.
const char FaceExpressionNames[FACE_EXPRESSIONS][64]
    = { "NORMAL", "HAPPY", "SAD", "SMIRK", "ANGRY", "SURPRISE", "DISGUST", "FEAR", "AGGRESSIVE" };

FaceInstance FaceInstances[FACE_INSTANCES];
int32_t FaceInstanceCount;
uint32_t FaceFrameCounter;

// Hooks the game fills: the viewer's place, the local player's body and
// whether the view is a third-person one (the render floor cannot ask).
FaceViewHook model_FaceViewHook;

namespace {

enum
{
    // Must stay the position of "SURPRISE" in FaceExpressionNames; the tick gives this expression
    // to the dead.
    EXPR_SURPRISE = 5,
    GROW = 16, // arrays grow in steps of 16
    LINE_CHARS = 1000,
    LINE_TOKENS = 30,
};

// Instances keep pointers to the face inside an entry, so entries must not move while any instance
// is attached.
struct CacheEntry
{
    char name[FACE_FILE_NAME + 1];
    GrmFace face;
};

CacheEntry s_cache[FACE_CACHE];
int32_t s_cacheCount;

// Per slot: the pair of targets (first: the picture, second: the ".MDT"
// map), and the texture records the model's materials bind for them.
struct SlotTargets
{
    GTarget* target[2];
    GTexture* shell[2];
};
SlotTargets s_slots[FACE_SLOTS];
// Pixels per side, largest first: AssignSlots gives slot 0 to the nearest face, so that one gets
// the finest picture.
const int32_t kSlotSize[FACE_SLOTS] = { 256, 128, 64 };

// The face's drawing resources, by cache index.
struct FaceDraw
{
    GTexture* base;
    GTexture* map;
    GTexture* eye;
    GTexture* eyeMask;
    GMaterial* baseMaterial;
    GMaterial* mapMaterial;
    GMaterial* eyeMaterial;
    GMaterial* eyeMaterial2;
};
// Runs parallel to s_cache: the entry at a cache index belongs to the face at the same index.
FaceDraw s_draw[FACE_CACHE];

// Makes room for at least the wanted number of elements, in steps of 16: 20 wanted from an empty
// array gives 32. The new block is zeroed before the old elements are copied in, so entries the
// file never fills in read as zero. On failure the old array and capacity stay as they were.
template <class T>
bool Grow(T** array, int32_t* capacity, int32_t wanted)
{
    if (wanted <= *capacity) return true;
    int32_t cap = std::max(*capacity, (int32_t)GROW);
    while (cap < wanted)
        cap += GROW;
    T* grown = (T*)mem_AllocTagged((int32_t)(sizeof(T) * (size_t)cap), 4, 0, "Face GRM");
    if (!grown) return false;
    memset(grown, 0, sizeof(T) * (size_t)cap);
    if (*array) {
        memcpy(grown, *array, sizeof(T) * (size_t)*capacity);
        mem_Free(*array);
    }
    *array = grown;
    *capacity = cap;
    return true;
}

// Splits a line into at most 30 tokens at blanks, tabs and commas; a double
// quote opens a token that runs to the next one.
int32_t Tokens(const char* line, size_t len, char tokens[LINE_TOKENS][LINE_CHARS + 1])
{
    // The caller keeps len within LINE_CHARS, so no token can overrun its buffer. Runs of
    // separators count as one, so "a,,b" gives two tokens, while an empty pair of quotes gives an
    // empty token.
    int32_t n = 0;
    size_t i = 0;
    while (i < len && n < LINE_TOKENS) {
        while (i < len && (line[i] == ' ' || line[i] == '\t' || line[i] == ',')) i++;
        if (i >= len) break;
        size_t k = 0;
        if (line[i] == '"') {
            i++;
            while (i < len && line[i] != '"') tokens[n][k++] = line[i++];
            if (i < len) i++;
        } else {
            while (i < len && line[i] != ' ' && line[i] != '\t' && line[i] != ',') tokens[n][k++] = line[i++];
        }
        tokens[n++][k] = 0;
    }
    return n;
}

bool Is(const char* token, const char* key)
{
    return str_ICmp(token, key) == 0;
}

int32_t Int(const char* t)
{
    // Base 0 lets the text choose: "0x10" is 16, "010" is octal 8, and text that is no number
    // gives 0.
    return (int32_t)strtol(t, nullptr, 0);
}

float Float(const char* t)
{
    return (float)strtod(t, nullptr);
}

// A "vertices", "triangles" or "gestures" line: the array holds n. A count
// out of range is ignored (0); 2 when the array cannot grow.
template <class T>
int32_t SetCount(const char* token, int32_t most, T** array, int32_t* capacity, int32_t* count)
{
    // The count has to come before the lines that fill the array, since those are checked against
    // it. A smaller count later on keeps the larger allocation.
    const int32_t n = Int(token);
    if (n < 0 || n > most) return 0;
    if (!Grow(array, capacity, n)) return 2;
    *count = n;
    return 0;
}

// Applies one line to the face. Unknown keys, lines with too few tokens and indices out of range
// are skipped with 0, so only a failed allocation stops the parse. The token count must be tested
// before a token is read, because the buffer still holds text of earlier lines.
int32_t ParseLine(GrmFace* f, char tok[LINE_TOKENS][LINE_CHARS + 1], int32_t n, int32_t* gesture)
{
    if (n == 0 || tok[0][0] == '/') return 0;
    const char* key = tok[0];
    if (Is(key, "basetexture") && n >= 2) {
        str_Copy(f->baseTexture, sizeof f->baseTexture, tok[1]);
    } else if (Is(key, "eyetexture") && n >= 3) {
        str_Copy(f->eyeTexture, sizeof f->eyeTexture, tok[1]);
        str_Copy(f->eyeMask, sizeof f->eyeMask, tok[2]);
    } else if (Is(key, "vertices") && n >= 2) {
        return SetCount(tok[1], 65536, &f->vertices, &f->vertexCapacity, &f->vertexCount);
    } else if (Is(key, "vertex") && n >= 5) {
        const int32_t i = Int(tok[1]);
        if (i < 0 || i >= f->vertexCount) return 0;
        GrmVertex& v = f->vertices[i];
        v.u = Float(tok[2]);
        v.v = Float(tok[3]);
        // A name too long for the field is ignored rather than cut, so it cannot end up matching
        // some other parameter.
        if (strlen(tok[4]) <= FACE_VERTEX_PARM) str_Copy(v.parm, sizeof v.parm, tok[4]);
    } else if (Is(key, "triangles") && n >= 2) {
        return SetCount(tok[1], 65536, &f->triangles, &f->triangleCapacity, &f->triangleCount);
    } else if (Is(key, "tri") && n >= 5) {
        const int32_t i = Int(tok[1]);
        if (i < 0 || i >= f->triangleCount) return 0;
        // The corners are stored unchecked, since the vertices may be declared further down;
        // DrawMesh tests them.
        for (int k = 0; k < 3; k++)
            f->triangles[i][k] = Int(tok[2 + k]);
    } else if (Is(key, "gestures") && n >= 2) {
        return SetCount(tok[1], 1024, &f->gestures, &f->gestureCapacity, &f->gestureCount);
    } else if (Is(key, "gesture") && n >= 3) {
        const int32_t i = Int(tok[1]);
        *gesture = -1; // a line out of range leaves no expression current
        if (i < 0 || i >= f->gestureCount) return 0;
        str_Copy(f->gestures[i].name, sizeof f->gestures[i].name, tok[2]);
        *gesture = i;
    } else if (Is(key, "parameters") && n >= 2) {
        const int32_t count = Int(tok[1]);
        if (*gesture < 0 || count < 0 || count > FACE_PARMS) return 0;
        f->gestures[*gesture].parmCount = count;
    } else if (Is(key, "parm") && n >= 5) {
        // Parameters belong to the latest valid "gesture" line, and "parameters" must have set the
        // count before any "parm" is accepted.
        if (*gesture < 0) return 0;
        GrmGesture& g = f->gestures[*gesture];
        const int32_t j = Int(tok[1]);
        if (j < 0 || j >= g.parmCount) return 0;
        g.parms[j].x = Float(tok[2]);
        g.parms[j].y = Float(tok[3]);
        // The size passed leaves out the last byte of the name array, which IndexParameters uses
        // for the parameter's index.
        str_Copy(g.parms[j].name, FACE_PARM_NAME, tok[4]);
    } else if ((Is(key, "eyesize") || Is(key, "eye1center") || Is(key, "eye2center") || Is(key, "eyelimits"))
        && n >= 3) {
        float* out = Is(key, "eyesize") ? f->eyeSize
            : Is(key, "eye1center")     ? f->eye1
            : Is(key, "eye2center")     ? f->eye2
                                        : f->eyeLimits;
        out[0] = Float(tok[1]);
        out[1] = Float(tok[2]);
    }
    return 0;
}

// The parameter names: 0 is "xxx", then each distinct name of the
// expressions in first-seen order; vertices and parameters get their index.
void IndexParameters(GrmFace* f)
{
    // Runs after the whole file is read, because vertices may name parameters that only later
    // gestures define. With "brow" and "lip" in the first gesture and "lip" and "jaw" in the
    // second, brow gets 1, lip 2 and jaw 3. The comparison ignores case.
    static char names[1 + 1024][FACE_PARM_NAME + 1];
    int32_t count = 1;
    str_Copy(names[0], sizeof names[0], "xxx");
    auto find = [&](const char* name) {
        for (int32_t i = 0; i < count; i++)
            if (str_ICmp(names[i], name) == 0) return i;
        return -1;
    };
    for (int32_t g = 0; g < f->gestureCount; g++)
        for (int32_t j = 0; j < f->gestures[g].parmCount; j++) {
            GrmParm& p = f->gestures[g].parms[j];
            p.name[FACE_PARM_NAME] = 0;
            int32_t at = find(p.name);
            if (at < 0 && count < (int32_t)(sizeof names / sizeof names[0])) {
                str_Copy(names[count], sizeof names[count], p.name);
                at = count++;
            }
            p.name[FACE_PARM_NAME] = (char)(at < 0 ? 0 : at);
        }
    for (int32_t i = 0; i < f->vertexCount; i++) {
        // A vertex with no name, or one that no gesture moves, gets index 0, which model_FaceWarp
        // takes as "stays in place".
        const int32_t at = f->vertices[i].parm[0] ? find(f->vertices[i].parm) : -1;
        f->vertices[i].parmIndex = at < 0 ? 0 : at;
    }
}

// The displacement an expression gives parameter index k.
bool ParmOf(const GrmFace* f, int32_t gesture, int32_t k, float* x, float* y)
{
    if (gesture < 0 || gesture >= f->gestureCount) return false;
    const GrmGesture& g = f->gestures[gesture];
    for (int32_t j = 0; j < g.parmCount; j++)
        if ((uint8_t)g.parms[j].name[FACE_PARM_NAME] == (uint32_t)k) {
            *x = g.parms[j].x;
            *y = g.parms[j].y;
            return true;
        }
    return false;
}

int32_t IndexOf(uint16_t handle)
{
    // The marker bit makes the handle of instance 0 nonzero, so a handle of 0 can mean that there
    // is no face.
    if (!(handle & FACE_HANDLE_BIT)) return -1;
    const int32_t i = handle & ~FACE_HANDLE_BIT;
    return i < FACE_INSTANCES ? i : -1;
}

int32_t FindGesture(const GrmFace* f, int32_t expression)
{
    if (expression < 0 || expression >= FACE_EXPRESSIONS) return -1;
    for (int32_t g = 0; g < f->gestureCount; g++)
        if (str_ICmp(f->gestures[g].name, FaceExpressionNames[expression]) == 0) return g;
    return -1;
}

// A file name with its folder and extension dropped and ext put on
// ("people\\soldier.3di", ".GRM": "soldier.GRM").
void NameWithExtension(const char* name, const char* ext, char* out, size_t cap)
{
    const char* base = name;
    // The folder goes first, so a dot in a folder name is not taken for the start of the
    // extension. Only the last dot counts after that: "a.b.3di" keeps "a.b".
    for (const char* p = name; *p; p++)
        if (*p == '\\' || *p == '/' || *p == ':') base = p + 1;
    char stem[FACE_TEXTURE_NAME];
    str_Copy(stem, sizeof stem, base);
    char* dot = strrchr(stem, '.');
    if (dot) *dot = 0;
    str_Format(out, cap, "%s%s", stem, ext);
}

} // namespace

int32_t model_FaceFindExpression(const char* name)
{
    for (int32_t i = 0; name && i < FACE_EXPRESSIONS; i++)
        if (str_ICmp(FaceExpressionNames[i], name) == 0) return i;
    return -1;
}

// ---- the file ----------------------------------------------------------------------------

void model_FaceFreeGrm(GrmFace* f)
{
    if (!f) return;
    if (f->vertices) mem_Free(f->vertices);
    if (f->triangles) mem_Free(f->triangles);
    if (f->gestures) mem_Free(f->gestures);
    memset(f, 0, sizeof *f);
}

// Fills f from the text; 0, or 2 when memory ran out, with f then emptied. The old arrays are
// freed first, so f must be zeroed or hold an earlier result, never uninitialised memory. Empty
// text succeeds and gives a face with no vertices and the default eyes. The static token buffer
// rules out two parses at once.
int32_t model_FaceParseGrm(const char* text, size_t size, GrmFace* f)
{
    model_FaceFreeGrm(f);
    // Eye places and sizes are fractions of the picture and hold unless the file has its own lines
    // for them.
    f->eye1[0] = 0.35f, f->eye1[1] = 0.5f;
    f->eye2[0] = 0.65f, f->eye2[1] = 0.5f;
    f->eyeSize[0] = 0.04f, f->eyeSize[1] = 0.06f;
    f->eyeLimits[0] = 0.03f, f->eyeLimits[1] = 0.01f;
    static char tokens[LINE_TOKENS][LINE_CHARS + 1];
    int32_t gesture = -1;
    size_t at = 0;
    while (text && at < size) {
        size_t end = at;
        while (end < size && text[end] != '\n' && text[end] != '\r') end++;
        // Whatever a line has beyond 1000 characters is dropped; at still moves to the real end,
        // so the rest is not read as a new line.
        const size_t len = std::min(end - at, (size_t)LINE_CHARS);
        const int32_t n = Tokens(text + at, len, tokens);
        if (ParseLine(f, tokens, n, &gesture) != 0) {
            model_FaceFreeGrm(f);
            return 2;
        }
        at = end;
        while (at < size && (text[at] == '\n' || text[at] == '\r')) at++;
    }
    IndexParameters(f);
    return 0;
}

// Returns the cache index of the face, loading it on first use, or -1. The key is the bare file
// name, so models with the same name in different folders share one face.
int32_t model_FaceLoadGrm(const char* name)
{
    if (!name || !name[0]) return -1;
    char grm[FACE_TEXTURE_NAME];
    NameWithExtension(name, ".GRM", grm, sizeof grm);
    for (int32_t i = 0; i < s_cacheCount; i++)
        if (str_ICmp(s_cache[i].name, grm) == 0) return i;
    if (s_cacheCount >= FACE_CACHE || strlen(grm) > FACE_FILE_NAME) return -1;
    int32_t size = 0;
    char* text = (char*)file_LoadFileSizedEx(grm, &size);
    if (!text) return -1;
    CacheEntry& e = s_cache[s_cacheCount];
    const int32_t rc = model_FaceParseGrm(text, size > 0 ? (size_t)size : 0, &e.face);
    mem_Free(text);
    // The count has not gone up yet, so a failed parse leaves the entry free for the next load.
    if (rc != 0) return -1;
    str_Copy(e.name, sizeof e.name, grm);
    return s_cacheCount++;
}

GrmFace* model_FaceCached(int32_t index)
{
    return index >= 0 && index < s_cacheCount ? &s_cache[index].face : nullptr;
}

// ---- instances ----------------------------------------------------------------------------

uint16_t model_FaceAttach(Dcb* object, const char* name)
{
    // The handle is returned, not written into the object, so the caller has to store it there for
    // model_FaceDetach to find it.
    if (!object || FaceInstanceCount >= FACE_INSTANCES) return 0;
    const int32_t c = model_FaceLoadGrm(name);
    if (c < 0) return 0;
    // Records are handed out in order and not reused until model_FaceReset. Only three fields are
    // set here; the "none" values of the others, such as pending -1, come from that reset.
    const int32_t i = FaceInstanceCount++;
    FaceInstance& f = FaceInstances[i];
    f.object = object;
    f.face = &s_cache[c].face;
    f.hasSlot = 0;
    return (uint16_t)(i | FACE_HANDLE_BIT);
}

void model_FaceDetach(Dcb* object)
{
    if (!object || !object->face) return;
    const int32_t i = IndexOf(object->face);
    // The record is blanked, not removed, so the handles of the other instances stay good. Loops
    // over the instances skip records without an object.
    if (i >= 0) memset(&FaceInstances[i], 0, sizeof FaceInstances[i]);
    object->face = 0;
}

FaceInstance* model_FaceInstance(uint16_t handle)
{
    const int32_t i = IndexOf(handle);
    return i >= 0 ? &FaceInstances[i] : nullptr;
}

void model_FaceSetPosition(uint16_t handle, Dcb* object)
{
    FaceInstance* f = model_FaceInstance(handle);
    if (!f || !object) return;
    // The place is a copy, so slot distances follow the object only as often as this is called.
    f->x = object->place.x;
    f->y = object->place.y;
}

void model_FaceTick(FaceInstance* f, uint32_t tickCount, int32_t r1, int32_t r2)
{
    if (!f) return;
    // A change of expression takes eight ticks of one eighth each, after which the next expression
    // becomes the current one.
    f->blend += 0.125f;
    // The wander target changes once in 64 rendered frames. The random values 0..32767 map to -1
    // up to just under 1.
    if (FaceFrameCounter % 64 == 0) {
        f->wander[0] = (float)(r1 - 16384) / 16384.0f;
        f->wander[1] = (float)(r2 - 16384) / 16384.0f;
    }
    const bool dead = f->object && (f->object->flags & DCB_NOT_ALIVE);
    if (f->blend >= 1.0f) {
        f->blend = 0.0f;
        f->current = f->next;
        if (dead) {
            f->next = EXPR_SURPRISE;
        } else if (f->pending >= 0) {
            f->next = f->pending;
            // A pending expression is chosen repeats + 1 times: with repeats 2 it is taken at 2, 1
            // and 0, and the drop to -1 clears it.
            if (--f->repeats < 0) f->pending = -1;
        } else if (f->defaultExpression >= 0) {
            f->next = f->defaultExpression;
        } else {
            // With nothing else asked for, the clock picks, changing about once a second: a tick
            // count of 20480 gives 20 % 9 = 2, "SAD".
            f->next = (int32_t)((tickCount >> 10) % FACE_EXPRESSIONS);
        }
    }
    if (dead) {
        // The gaze of the dead drifts 5 percent of the remaining way per tick towards the centre
        // and down in the value, to -2.2. The living close a quarter of the gap each tick.
        f->eye[0] += -f->eye[0] * 0.05f;
        f->eye[1] += (-2.2f - f->eye[1]) * 0.05f;
    } else if (f->forcedTicks > 0) {
        f->forcedTicks--;
        f->eye[0] += (f->forced[0] - f->eye[0]) * 0.25f;
        f->eye[1] += (f->forced[1] - f->eye[1]) * 0.25f;
    } else {
        f->eye[0] += (f->wander[0] - f->eye[0]) * 0.25f;
        f->eye[1] += (f->wander[1] - f->eye[1]) * 0.25f;
    }
    // With both ends equal there is nothing to blend, so a full blend lets the very next tick
    // choose again instead of waiting eight.
    if (f->current == f->next) f->blend = 1.0f;
}

// The eyes' own random sequence (0..32767). The game's sequence is the
// simulation's: the effects, the AI and a played recording depend on it,
// and the eyes draw at a pace set by the rendered frames, not the updates.
static uint32_t s_eyeRandom = 1;

static int32_t EyeRandom()
{
    // The product wraps at 32 bits by design of the generator, and the upper bits are returned.
    // From the seed 1 the first value is 41.
    s_eyeRandom = s_eyeRandom * 214013u + 2531011u;
    return (int32_t)((s_eyeRandom >> 16) & 0x7FFF);
}

void model_FaceTickAll()
{
    for (int32_t i = 0; i < FaceInstanceCount; i++) {
        if (!FaceInstances[i].object) continue;
        // Both values are drawn for every attached face on every tick, even when the wander target
        // is not due to change.
        const int32_t r1 = EyeRandom(), r2 = EyeRandom();
        model_FaceTick(&FaceInstances[i], GetTickCount(), r1, r2);
    }
}

void model_FaceGestures(const GrmFace* face, const FaceInstance* f, int32_t* current, int32_t* next)
{
    // The face file may lack an expression. The one that exists then stands in for the other, and
    // with both missing the -1 makes model_FaceWarp leave the vertices in place.
    int32_t c = FindGesture(face, f->current), n = FindGesture(face, f->next);
    if (c < 0) c = n;
    if (n < 0) n = c;
    *current = c;
    *next = n;
}

void model_FaceWarp(const GrmFace* face, int32_t currentGesture, int32_t nextGesture, float blend,
                    const GrmVertex* v, float* u, float* vv)
{
    *u = v->u;
    *vv = v->v;
    // Index 0 means no parameter. For others the two displacements are weighted by the blend: u
    // 0.40, blend 0.25, current x 0.04 and next x -0.02 give 0.40 + 0.03 - 0.005 = 0.425.
    if (!face || v->parmIndex == 0) return;
    float x = 0, y = 0;
    if (ParmOf(face, currentGesture, v->parmIndex, &x, &y)) {
        *u += (1.0f - blend) * x;
        *vv += (1.0f - blend) * y;
    }
    if (ParmOf(face, nextGesture, v->parmIndex, &x, &y)) {
        *u += blend * x;
        *vv += blend * y;
    }
}

void model_FaceAssignSlots(int32_t viewerX, int32_t viewerY, const Dcb* localPlayer, int32_t thirdPerson)
{
    int32_t order[FACE_INSTANCES];
    for (int32_t i = 0; i < FaceInstanceCount; i++) {
        FaceInstance& f = FaceInstances[i];
        order[i] = i;
        // Detached and inactive objects, and the local player's own body in first person, must not
        // use up a slot.
        if (!f.object || (f.object->flags & DCB_INACTIVE) || (f.object == localPlayer && !thirdPerson)) {
            f.measure = FACE_NO_SLOT;
            continue;
        }
        const int64_t dx = std::llabs((int64_t)f.x - viewerX), dy = std::llabs((int64_t)f.y - viewerY);
        // Estimates the distance without a square root: offsets of 300 and 400 give 400 + 150 =
        // 550, where the exact value is 500. The 64-bit arithmetic keeps far-apart places from
        // overflowing, and the cap keeps a distant face below the "no slot" mark.
        const int64_t m = std::max(dx, dy) + std::min(dx, dy) / 2;
        f.measure = (int32_t)std::min<int64_t>(m, FACE_NO_SLOT - 1);
    }
    // Stable, so faces at equal distance keep their order and do not trade slots from frame to
    // frame.
    std::stable_sort(order, order + FaceInstanceCount,
        [](int32_t a, int32_t b) { return FaceInstances[a].measure < FaceInstances[b].measure; });
    int32_t given = 0;
    for (int32_t k = 0; k < FaceInstanceCount; k++) {
        FaceInstance& f = FaceInstances[order[k]];
        const int32_t slot = given < FACE_SLOTS && f.measure < FACE_NO_SLOT ? given++ : -1;
        // Compared before the slot is overwritten; a new slot holds another face's picture, so
        // RenderFace must redraw at once.
        f.slotChanged = slot != f.slot;
        f.slot = slot;
        f.hasSlot = slot >= 0;
    }
}

// ---- drawing ------------------------------------------------------------------------------

namespace {

GScreenVertex Vertex(float x, float y, uint32_t colour, float u, float v)
{
    GScreenVertex p {};
    p.x = x;
    p.y = y;
    p.z = 0.5f;
    p.rhw = 1.0f;
    p.diffuse = colour;
    p.tu0 = p.tu1 = u;
    p.tv0 = p.tv1 = v;
    return p;
}

void Quad(float x0, float y0, float x1, float y1, uint32_t colour)
{
    const GScreenVertex q[6] = { Vertex(x0, y0, colour, 0, 0), Vertex(x1, y0, colour, 1, 0),
        Vertex(x1, y1, colour, 1, 1), Vertex(x0, y0, colour, 0, 0), Vertex(x1, y1, colour, 1, 1),
        Vertex(x0, y1, colour, 0, 1) };
    gdraw_Primitive(D3DPT_TRIANGLELIST, q, 6);
}

// The warped coordinates say where a corner lands in the target, while the unwarped ones say what
// it samples. The picture is thus stretched along with the mesh. A triangle with a corner outside
// the vertices is left out.
void DrawMesh(const GrmFace* face, int32_t cur, int32_t nxt, float blend, float size)
{
    for (int32_t t = 0; t < face->triangleCount; t++) {
        GScreenVertex tri[3];
        bool ok = true;
        for (int k = 0; k < 3; k++) {
            const int32_t vi = face->triangles[t][k];
            if (vi < 0 || vi >= face->vertexCount) {
                ok = false;
                break;
            }
            const GrmVertex& v = face->vertices[vi];
            float u = 0, w = 0;
            model_FaceWarp(face, cur, nxt, blend, &v, &u, &w);
            tri[k] = Vertex(std::trunc(u * size), std::trunc(w * size), 0xFF808080u, v.u, v.v);
        }
        if (ok) gdraw_Primitive(D3DPT_TRIANGLELIST, tri, 3);
    }
}

int32_t CacheIndexOf(const GrmFace* face)
{
    for (int32_t i = 0; i < s_cacheCount; i++)
        if (&s_cache[i].face == face) return i;
    return -1;
}

void RenderFace(int32_t index, FaceInstance& f, const Dcb* localPlayer)
{
    const int32_t s = f.slot;
    if (s < 0 || s >= FACE_SLOTS || !f.face) return;
    // The local player, a face with a new slot and near faces are drawn every frame. The others
    // take turns, one frame in four, when the low two bits of counter and index agree: index 5 is
    // drawn when the counter modulo 4 is 1.
    const bool due = f.object == localPlayer || f.slotChanged || f.measure <= 81920
        || ((FaceFrameCounter ^ (uint32_t)index) % 4) == 0;
    if (!due) return;
    const int32_t c = CacheIndexOf(f.face);
    if (c < 0) return;
    const FaceDraw& d = s_draw[c];
    int32_t cur = 0, nxt = 0;
    model_FaceGestures(f.face, &f, &cur, &nxt);
    f.face->current = cur;
    f.face->next = nxt;
    f.face->eyeOffset[0] = f.eye[0] * 0.02f;
    f.face->eyeOffset[1] = f.eye[1] * 0.01f;
    const float size = (float)kSlotSize[s];
    for (int pass = 1; pass >= 0; pass--) {
        GTarget* target = s_slots[s].target[pass];
        GMaterial* m = pass == 1 ? d.mapMaterial : d.baseMaterial;
        // A target that could not be selected is skipped before the scene is opened, so there is
        // nothing to end or deselect for it.
        if (!target || !m || gtarget_Select(target, 0x808080u, 0.99996f) != 0) continue;
        // The faces are drawn before the frame's scene opens, and the device
        // draws nothing outside a scene: each target gets one of its own.
        const bool own = !ghw_InScene() && ghw_BeginScene() == 0;
        if (ghw_InScene()) {
            gmat_Select(m, 0);
            // The whole picture goes down unwarped first, so areas the mesh does not cover are
            // still filled.
            Quad(0, 0, size, size, 0xE0808080u);
            DrawMesh(f.face, cur, nxt, f.blend, size);
            // Eyes go on the picture only, not on the map, and after the mesh so that they lie on
            // top. With the default eye at 0.35, half width 0.04 and size 256, the quad spans x
            // 79.36 to 99.84 before the gaze offset.
            if (pass == 0 && d.eyeMaterial) {
                gmat_Select(d.eyeMaterial, 0);
                for (const float* e : { f.face->eye1, f.face->eye2 }) {
                    const float cx = e[0] + f.face->eyeOffset[0], cy = e[1] + f.face->eyeOffset[1];
                    Quad((cx - f.face->eyeSize[0]) * size, (cy - f.face->eyeSize[1]) * size,
                        (cx + f.face->eyeSize[0]) * size, (cy + f.face->eyeSize[1]) * size, 0xFF808080u);
                }
            }
        }
        // Ends only a scene opened here; one that was already open belongs to the caller.
        if (own) ghw_EndScene();
        gtarget_Deselect(target);
    }
    gmat_Select(ghw_GetStdMaterial(1), 0);
}

// A texture record over a target's device texture, so that the model's slot
// binding can take it as a texture.
GTexture* Shell(GTarget* target, int32_t slot, int32_t which)
{
    char name[32];
    str_Format(name, sizeof name, "face target %d %d", (int)slot, (int)which);
    GTexture* t = new GTexture(name);
    t->width = target->width;
    t->height = target->height;
    return t;
}

// The shell points at the target's device texture only while the person is
// drawn, without a reference of its own: a reference kept would hold the
// target's texture through a device reset, which then fails.
void RefreshShell(GTexture* shell, GTarget* target)
{
    if (shell) shell->deviceTexture = target ? target->m_pTex : nullptr;
}

void ReleaseDraw(FaceDraw& d)
{
    for (GMaterial* m : { d.baseMaterial, d.mapMaterial, d.eyeMaterial, d.eyeMaterial2 })
        if (m) gmat_Destroy(m);
    for (GTexture* t : { d.base, d.map, d.eye, d.eyeMask })
        if (t && gtex_IsValid(t)) gtex_Destroy(t);
    d = FaceDraw {};
}


} // namespace

void model_FaceRenderAll()
{
    FaceFrameCounter++;
    FaceView view {};
    // Without a hook the view stays zero: viewer at the origin, no local player, first person.
    if (model_FaceViewHook) model_FaceViewHook(&view);
    model_FaceAssignSlots(view.x, view.y, view.localPlayer, view.thirdPerson);
    // Slots are dealt out even without a device; only the drawing needs one.
    if (!ghw_GetDevice()) return;
    for (int32_t i = 0; i < FaceInstanceCount; i++)
        if (FaceInstances[i].object && FaceInstances[i].hasSlot) RenderFace(i, FaceInstances[i], view.localPlayer);
}

void model_FaceBindTextures(uint16_t handle)
{
    const FaceInstance* f = model_FaceInstance(handle);
    if (!f || !f->hasSlot || f->slot < 0 || f->slot >= FACE_SLOTS) {
        // A person without a slot must not be drawn with the face textures bound for the one
        // before.
        model_FaceUnbindTextures();
        return;
    }
    SlotTargets& s = s_slots[f->slot];
    RefreshShell(s.shell[0], s.target[0]);
    RefreshShell(s.shell[1], s.target[1]);
    tex_SetCharTexture1(s.shell[0]);
    tex_SetCharTexture2(s.shell[1]);
}

void model_FaceUnbindTextures()
{
    tex_SetCharTexture1(nullptr);
    tex_SetCharTexture2(nullptr);
    // Clears the borrowed device textures of every slot, so no shell points at a target's texture
    // between draws.
    for (SlotTargets& s : s_slots)
        for (GTexture* t : s.shell)
            if (t) t->deviceTexture = nullptr;
}

// ---- life cycle ---------------------------------------------------------------------------

void model_FaceReset(int32_t inPlace)
{
    // Zero is a real expression and a real slot, so the "none" fields need -1 after the clearing.
    // With inPlace the parsed faces stay cached and only the instances go.
    memset(FaceInstances, 0, sizeof FaceInstances);
    for (FaceInstance& f : FaceInstances) {
        f.pending = -1;
        f.defaultExpression = -1;
        f.slot = -1;
    }
    FaceInstanceCount = 0;
    s_eyeRandom = 1;
    if (inPlace) return;
    for (int32_t i = 0; i < s_cacheCount; i++)
        model_FaceFreeGrm(&s_cache[i].face);
    memset(s_cache, 0, sizeof s_cache);
    s_cacheCount = 0;
}

void model_FaceCreateTargets()
{
    // May be called again: existing targets and faces that already have a base material are
    // skipped, so faces loaded since the last call get theirs.
    for (int32_t s = 0; s < FACE_SLOTS; s++)
        for (int w = 0; w < 2; w++) {
            if (!s_slots[s].target[w]) s_slots[s].target[w] = gtarget_CreateEx(kSlotSize[s], kSlotSize[s], 0);
            if (s_slots[s].target[w] && !s_slots[s].shell[w]) s_slots[s].shell[w] = Shell(s_slots[s].target[w], s, w);
        }
    for (int32_t i = 0; i < s_cacheCount; i++) {
        const GrmFace& f = s_cache[i].face;
        FaceDraw& d = s_draw[i];
        if (d.baseMaterial) continue;
        char name[FACE_TEXTURE_NAME + 8];
        NameWithExtension(f.baseTexture, ".TGA", name, sizeof name);
        d.base = tex_Load(name, 0, 0x100000);
        NameWithExtension(f.baseTexture, ".MDT", name, sizeof name);
        d.map = tex_Load(name, 0, 0x100000);
        if (f.eyeTexture[0] && f.eyeMask[0]) {
            NameWithExtension(f.eyeTexture, ".TGA", name, sizeof name);
            d.eye = tex_Load(name, 0, 0x100000);
            NameWithExtension(f.eyeMask, ".TGA", name, sizeof name);
            d.eyeMask = tex_Load(name, 0, 0x100000);
        }
        if (d.base) d.baseMaterial = gmat_CreateTexGen(d.base, 0x430);
        // Without an ".MDT" texture the map pass uses the base material. Both fields then hold the
        // same pointer, which model_FaceClear must take into account.
        d.mapMaterial = d.map ? gmat_CreateTexGen(d.map, 0x430) : d.baseMaterial;
        if (d.eye && d.eyeMask) {
            d.eyeMaterial = gmat_Create2TexGen(d.eye, d.eyeMask, 0x431, 0);
            d.eyeMaterial2 = gmat_Create2TexGen(d.eye, d.eyeMask, 0x421, 0);
        }
        if (d.mapMaterial == d.baseMaterial) d.map = nullptr;
    }
}

void model_FaceClear()
{
    model_FaceUnbindTextures();
    for (int32_t i = 0; i < FACE_CACHE; i++) {
        // A shared material is dropped from one field first, or ReleaseDraw would destroy it
        // twice.
        if (s_draw[i].mapMaterial == s_draw[i].baseMaterial) s_draw[i].mapMaterial = nullptr;
        ReleaseDraw(s_draw[i]);
    }
    for (SlotTargets& s : s_slots) {
        for (int w = 0; w < 2; w++) {
            // The unbinding above has already emptied the shells, so destroying them does not
            // touch the device texture, which belongs to the target.
            if (s.shell[w] && gtex_IsValid(s.shell[w])) gtex_Destroy(s.shell[w]);
            if (s.target[w]) gtarget_Destroy(s.target[w]);
        }
        s = SlotTargets {};
    }
    for (int32_t i = 0; i < s_cacheCount; i++)
        model_FaceFreeGrm(&s_cache[i].face);
}
