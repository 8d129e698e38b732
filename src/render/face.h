// Faces: a person's face picture warped by a small triangle mesh between two
// named expressions, with two wandering eyes, redrawn into a render target
// the person's model then wears as its character textures. A face is
// described by a ".GRM" text file; faces are cached by file name, and only
// the three faces nearest the viewer get a target a frame.
#pragma once
#include <cstddef>
#include <cstdint>

struct Dcb;
struct GTarget;

enum
{
    FACE_EXPRESSIONS = 9,
    FACE_INSTANCES = 256,
    FACE_HANDLE_BIT = 0x8000,
    FACE_CACHE = 64,
    FACE_SLOTS = 3,
    FACE_PARMS = 32, // parameters of one expression
    FACE_TEXTURE_NAME = 260,
    FACE_PARM_NAME = 31,
    FACE_VERTEX_PARM = 30,
    FACE_GESTURE_NAME = 32,
    FACE_FILE_NAME = 31,
    FACE_NO_SLOT = 0x40000000, // distance measure of a face that gets none
};

// The nine expressions, in index order.
extern const char FaceExpressionNames[FACE_EXPRESSIONS][64];
// Index of the expression name in any case, -1 when unknown.
int32_t model_FaceFindExpression(const char* name);

struct GrmVertex
{
    float u, v; // the place on the face picture, 0..1
    char parm[FACE_VERTEX_PARM + 1];
    int32_t parmIndex; // into the face's parameter names; 0 moves nothing
};

struct GrmParm
{
    char name[FACE_PARM_NAME + 1]; // byte 31: the parameter index once loaded
    float x, y; // displacement
};

struct GrmGesture
{
    char name[FACE_GESTURE_NAME];
    GrmParm parms[FACE_PARMS];
    int32_t parmCount;
};

struct GrmFace
{
    char baseTexture[FACE_TEXTURE_NAME];
    char eyeMask[FACE_TEXTURE_NAME];
    char eyeTexture[FACE_TEXTURE_NAME];
    GrmVertex* vertices;
    int32_t vertexCapacity, vertexCount;
    int32_t (*triangles)[3];
    int32_t triangleCapacity, triangleCount;
    GrmGesture* gestures;
    int32_t gestureCapacity, gestureCount;
    float eye1[2], eye2[2], eyeSize[2], eyeLimits[2];
    int32_t current, next; // expression indices into gestures
    float eyeOffset[2];
};

// One a face attached to an object (handle = index | 0x8000).
struct FaceInstance
{
    int32_t hasSlot; // a texture slot this frame
    int32_t slot; // 0, 1, 2; -1 none
    int32_t slotChanged;
    Dcb* object;
    int32_t x, y; // the object's, 16.16
    int32_t measure; // distance measure of the last slot assignment
    GrmFace* face;
    int32_t current, next; // expression indices (of the nine)
    float blend; // 0..1 from current to next
    int32_t pending; // -1 none
    int32_t repeats;
    int32_t defaultExpression; // -1: a random one each time
    float eye[2];
    float wander[2];
    float forced[2];
    int32_t forcedTicks;
};

extern FaceInstance FaceInstances[FACE_INSTANCES];
extern int32_t FaceInstanceCount;
extern uint32_t FaceFrameCounter;

// ---- the ".GRM" file ----
// Parses a file's text (not NUL-terminated) into face (emptied first; the
// eye defaults set). 0, or 2 when an array cannot be had. Lines with indices
// at or past their counts and over-long names are ignored.
int32_t model_FaceParseGrm(const char* text, size_t size, GrmFace* face);
void model_FaceFreeGrm(GrmFace* face);
// The cache index for a name ("people\\soldier.3di" -> "soldier.GRM"), the
// file loaded into the next entry when it is not cached; -1 when it cannot
// be read or the cache is full.
int32_t model_FaceLoadGrm(const char* name);
GrmFace* model_FaceCached(int32_t index);

// ---- instances ----
// The next instance for the object with the face of that name: its handle,
// 0 when 256 exist or the file cannot be loaded.
uint16_t model_FaceAttach(Dcb* object, const char* name);
void model_FaceDetach(Dcb* object);
void model_FaceSetPosition(uint16_t handle, Dcb* object);
FaceInstance* model_FaceInstance(uint16_t handle);
// One game update of an instance; `random` stands for the tick count's
// choice, (GetTickCount >> 10) mod 9, and `r1`, `r2` for two draws of
// 0..32767 (the eyes' new wandering target every 64th frame).
void model_FaceTick(FaceInstance* f, uint32_t tickCount, int32_t r1, int32_t r2);
void model_FaceTickAll();
// Where vertex v of the face stands at the instance's blend: (u, v) plus the
// current expression's displacement of its parameter weighted 1 - b and the
// next one's weighted b.
void model_FaceWarp(const GrmFace* face, int32_t currentGesture, int32_t nextGesture, float blend,
                    const GrmVertex* v, float* u, float* vv);
// The face's gesture indices for the instance's two expressions, by name; a
// name the file lacks takes the other's index.
void model_FaceGestures(const GrmFace* face, const FaceInstance* f, int32_t* current, int32_t* next);
// Per frame: the three nearest faces (viewer at x, y, 16.16; the local
// player's own face counts only in a third-person view) get slots 0..2.
void model_FaceAssignSlots(int32_t viewerX, int32_t viewerY, const Dcb* localPlayer, int32_t thirdPerson);
// Per frame before the scene: slots, then each slotted face drawn into its
// targets.
void model_FaceRenderAll();
// The person draw binds the instance's two targets as the character
// textures (none without a slot) and clears them after.
void model_FaceBindTextures(uint16_t handle);
void model_FaceUnbindTextures();

// What the faces need of the view each frame; the game fills it through the
// hook (unset: the viewer at the origin, no local player).
struct FaceView
{
    int32_t x, y; // the viewer, 16.16
    const Dcb* localPlayer;
    int32_t thirdPerson;
};
typedef void (*FaceViewHook)(FaceView* out);
extern FaceViewHook model_FaceViewHook;

// ---- life cycle ----
// Mission start: no instances; the cache emptied too unless the mission
// restarts in place.
void model_FaceReset(int32_t inPlace);
// Later in the loading: the three pairs of targets and each cached face's
// textures and materials.
void model_FaceCreateTargets();
// Mission clear: textures, parsed arrays and targets go.
void model_FaceClear();
