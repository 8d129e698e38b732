// Particle, effect and table definitions: the records with every key and
// default, reading them from parsed blocks (values out of range are clamped
// with a line in the error log), writing their text form, and resolving
// effects to their particle definitions and functions to their tables.
#pragma once
#include <cstdint>
#include <string>

#include "terrain/particles/defparse.h"
#include "terrain/particles/tgaimage.h"

enum
{
    PART_ID = 64,
    PART_FILE = 260,
    PART_SLOTS = 4,
    PART_FRAMES = 16,
    PART_PDEFS = 32,
    PART_COLLIDE_SOUNDS = 20,
    PART_SOUND_NAME = 32,
    PART_TABLE_LINES = 32,
    PART_MAX_CAPACITY = 4096, // particles one emitter may hold (emit_maxoverride and the computed count)
};

// Particle flags, by bit.
enum : uint32_t
{
    PF_NOVISNOUPDATE = 1u << 0,
    PF_INITIALYCLIP = 1u << 1,
    PF_NEVERAGE = 1u << 2,
    PF_TOPALIGN = 1u << 3,
    PF_ONMYDEATH = 1u << 4,
    PF_USEPARENTSCALE = 1u << 5,
    PF_USEPARENTCOLOR = 1u << 6,
    PF_USEPARENTALPHA = 1u << 7,
    PF_YAWANDPITCH = 1u << 8,
    PF_HAZE = 1u << 9,
    PF_GLOBALWIND = 1u << 10,
    PF_FOCALWIND = 1u << 11,
    PF_FOCALWINDFORCEAGING = 1u << 12,
    PF_COLLIDEBOUNCE = 1u << 13,
    PF_COLLIDESLIDE = 1u << 14,
    PF_COLLIDEKILL = 1u << 15,
    PF_EMITVECTOR = 1u << 16,
    PF_POSITIONINTERPOLATE = 1u << 17,
    PF_FOREVEREMIT = 1u << 18,
    PF_POSITIONRELATIVE = 1u << 19,
    PF_USEPARENTROTATIONS = 1u << 20,
    PF_GFXFLIPRAND = 1u << 21,
    PF_CONTROLEDALLIGNMENT = 1u << 22,
    PF_SIGNEDROTATIONS = 1u << 23,
    PF_ONEFRAME = 1u << 24,
    PF_BURSTDISTRIBUTE = 1u << 25,
    PF_AMBIENTCOLOR = 1u << 26,
};

enum
{
    PF_COUNT = 27,
};

enum : uint32_t
{
    PM_NORMAL = 1u << 0,
    PM_GRAVITATE = 1u << 1,
    PM_ORBIT = 1u << 2,
    PM_WANDER = 1u << 3,
    PM_BUBBLE = 1u << 4,
};

enum
{
    PB_BLEND,
    PB_ADDITIVE,
    PB_PREMULT,
    PB_BUMP,
    PB_MOD,
    PB_MOD2X,
    PB_BUMPADD,
    PB_COUNT,
};

enum : uint32_t
{
    PFUNC_INVERT = 1,
    PFUNC_REVERSE = 2,
};

extern const char* const PartFlagNames[PF_COUNT];
extern const char* const PartBlendNames[PB_COUNT];

struct PartTexture;
struct EmitterClass;

struct PartFunc
{
    char name[PART_ID]; // empty: no function
    uint32_t modifiers; // PFUNC_*
    const uint8_t* table; // the resolved 256 bytes, null until resolved
};

struct GraphicSlot
{
    char texture[PART_FILE];
    char blendName[PART_ID];
    int32_t blend;
    float scale, scaleAdj;
    PartFunc scaleFunc;
    float alpha;
    PartFunc alphaFunc, redFunc, greenFunc, blueFunc;
    uint32_t colours[4];
    int32_t flipFrames; // 1 .. PART_FRAMES
    int32_t flipRate;
    PartTexture* frames[PART_FRAMES];
};

struct ParticleDef
{
    char id[PART_ID];
    char childId[PART_ID];
    int32_t hasChild;
    uint32_t flags;
    uint32_t moveKinds;
    float lod;
    GraphicSlot graphics[PART_SLOTS];
    int32_t graphicCount;
    float alpha;
    PartFunc alphaFunc, redFunc, greenFunc, blueFunc;
    uint32_t colours[4];
    float bumpScale;
    float emitDuration, emitDurationAdj, emitRate, emitRateAdj;
    PartFunc emitRateFunc;
    float emitDelay;
    int32_t emitBurst, emitMaxOverride;
    float age, ageAdj, yOffset, zOffset, scale;
    uint32_t spare;
    float scaleAdj;
    PartFunc scaleFunc;
    float orientation[3], orientationAdj[3];
    float yawRot, yawRotAdj, pitchRot, pitchRotAdj, rollRot, rollRotAdj;
    float orbitalSpeed, orbitalSpeedAdj;
    float orbitalAxis[3];
    float spread, spreadSkip, speed, speedAdj, elastic, gravity;
    float gravityMask[3];
    float drag;
    int32_t emitShape;
    float emitShapeSize[3], emitShapeSizeSkip[3];
    char collideSounds[PART_COLLIDE_SOUNDS][PART_SOUND_NAME];
    void* collideTriggers[PART_COLLIDE_SOUNDS];
    // Not from the file:
    char source[PART_FILE];
    const EmitterClass* cls; // null: fits no class, its emitters are never made
    ParticleDef* child; // resolved childId
    int32_t resolved;
};

struct EffectDef
{
    char id[PART_ID];
    char source[PART_ID];
    int32_t resolved;
    int32_t pdefCount;
    char pdefIds[PART_PDEFS][PART_ID];
    ParticleDef* pdefs[PART_PDEFS]; // resolved members, pdefCount of them when resolved
    int32_t resolvedCount;
};

struct TableDef
{
    char source[PART_FILE];
    char id[PART_ID];
    uint8_t bytes[256];
    uint32_t modifiers;
};

void part_ParticleDefInit(ParticleDef* def);
// Reads a "particledef" block over the defaults (source names the file in
// the log lines of clamped values).
void part_ParticleDefRead(ParticleDef* def, const DefBlock* block, const char* source);
void part_EffectDefRead(EffectDef* def, const DefBlock* block, const char* source);
void part_TableDefRead(TableDef* def, const DefBlock* block, const char* source);
// The text form of each kind, appended to out.
void part_ParticleDefWrite(const ParticleDef* def, std::string* out);
void part_EffectDefWrite(const EffectDef* def, std::string* out);
void part_TableDefWrite(const TableDef* def, std::string* out);
// The value text of a flags or move key as a bit set (names found anywhere in it).
uint32_t part_FlagsFromText(const char* text);
uint32_t part_MovesFromText(const char* text);
int32_t part_BlendFromName(const char* name);

// Lookups in the manager's lists, letter case ignored; null when none.
EffectDef* part_FindEffectDef(const char* id);
ParticleDef* part_FindParticleDef(const char* id);
// The table of that id with those modifiers, derived from the plain table
// when needed (and kept); null when there is no plain table of that id.
TableDef* part_FindTable(const char* id, uint32_t modifiers);
int part_ResolveEffectDef(EffectDef* def);
int part_ResolveParticleDef(ParticleDef* def);
void part_ResolveAll();
// An effect definition copied under a new id (resolved when the copy is).
EffectDef* part_CloneEffectDef(const EffectDef* def, const char* id);
