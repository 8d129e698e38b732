// A person's body pose: the node matrices of its first level of detail from
// its skeletal animation and the orientation fields its behaviour keeps, the
// hand and head attachment matrices, its numbered user points, the
// first-person weapon's nodes and two small person services.
//
// Person node numbers carry fixed roles: bone i of the person's clips drives
// node i, and each node follows one orientation group (0 and 19 on the body,
// 1 pelvis, 2 chest, 3-4 upper body, 5, 9 and 16 the aim, 6, 10 and 15 the
// arms, 7, 11 and 17 the torso, 8, 12 and 18 the hips, 13 neck, 14 head).
// Node 16 holds the hand-held weapon, node 15 a carried object; the node
// right after the skeleton's last bone follows the head.
#pragma once
#include <cstdint>

#include "core/math.h"
#include "core/mathrender.h"

struct Dcb;
struct RenderModel;
struct AnimController;

enum
{
    PERSON_NODES_MAX = 64,
    // Nodes with fixed jobs.
    PERSON_NODE_AIM_ARM = 5, // attachment C: a dragged corpse's grip
    PERSON_NODE_HEAD = 14,
    PERSON_NODE_CARRY_HAND = 15, // attachment B
    PERSON_NODE_WEAPON_HAND = 16, // attachment A
    // Animation ids drawn without the body's roll.
    PERSON_ANIM_ROLL_LEFT = 95,
    PERSON_ANIM_ROLL_RIGHT = 96,
    // The recoil counter's value when the weapon fires; it counts down.
    PERSON_RECOIL_START = 40,
};

// Person flags the pose reads beside the record's own (dcb.h).
enum : uint32_t
{
    PERSON_IN_WATER = 0x20000,
};

// The orientation words of a person's behaviour that the record has no named
// field for. They live in the person's class storage, so a freed or reused
// record starts with them zero. Angles are BinAngle words.
struct PersonPoseWords
{
    int32_t bodyHeading; // the legs and the root motion
    int32_t slopePitch; // forward tilt taken from the ground
    int32_t kick; // pitch disturbance of a shot or a hit
    int32_t headTilt;
    int32_t torsoYaw;
    int32_t hipYaw;
    int32_t cameraShake;
    uint32_t nodeHide; // bit j: node j is drawn collapsed to its pivot
    int32_t aimPoint[3]; // 16.16
    int16_t threat; // object index + 1 (dcb_NetIndex), 0 = none
    int16_t dragPartner; // object index + 1, 0 = none
    uint8_t recoil; // PERSON_RECOIL_START on firing, counts down
};

// The person's words; null for null.
PersonPoseWords* person_PoseWords(Dcb* person);
// The object behind an index word of the block (threat, drag partner); null
// for 0 or an index outside the pools.
Dcb* person_WordObject(int16_t word);
int16_t person_ObjectWord(const Dcb* object);

// Runs a person's control-register hook before its skeleton is posed (the
// model-kind tables set it; null: none).
extern void (*PersonControlHook)(Dcb* person);
// The person the mission's speech comes from (null: nobody speaks); its head
// nods with the voice level.
extern Dcb* (*PersonSpeaker)();

// nodes: PERSON_NODES_MAX entries; each attachment output may be null.
// Returns 0, or -1 when the person has no model, or a model of more than
// PERSON_NODES_MAX nodes, which is refused: then the nodes are untouched and
// each attachment is the person's own placement.
int32_t person_BuildNodeMatrices(
    Matrix4* nodes, Dcb* person, Matrix4* attachA, Matrix4* attachB, Matrix4* attachC);

// Where point `number` (1-based, of the person's model point table) lies:
// the placement of the manned object's mount point while mounted; else the
// point's position on the posed body with the person's angles; else (point 0,
// no table, a point past the table, or one whose node the model does not
// have) the person's own placement.
void person_UserPointPlacement(Orient* out, Dcb* person, int32_t number);

// The first-person weapon model's nodes: the controller's pose on `model`
// placed by `base` (row-vector product node x base); nodes no bone drives
// stand at `base`. nodes holds PERSON_NODES_MAX; models with more nodes are
// posed up to that many.
void anim_BuildPlacedNodeMatrices(
    Matrix4* nodes, const Matrix4* base, const RenderModel* model, AnimController* controller);

// Aims a throw: the aim point becomes point (16.16), the threat none.
void org_SetThrowTarget(Dcb* person, const FixedVec* point);

// 1 when a body of the person standing with its feet at (x, y, z) would be
// inside something solid of its near list (two spheres of radius 1.0, 1/16
// and 17/16 above the feet; on a ladder the lower one leans with it); else 0.
int32_t person_OverlapProbe(Dcb* person, int32_t x, int32_t y, int32_t z);
