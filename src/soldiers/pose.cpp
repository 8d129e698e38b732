/*
 * Turns a person's clip and aiming state into one matrix per model node and into placements for
 * the things he holds. person_BuildNodeMatrices takes the clip's bone rotations, has BuildGroups
 * work out how each part of the body is turned by view, heading, lean and recoil, then hangs node
 * after node on its finished parent. The angles come from the Dcb's placement and from the
 * PersonPoseWords kept in its work_storage, so they must be up to date before a build. Further
 * functions use these results or words to find a model point in the world, set a throw target and
 * probe for overlaps.
 */
#include "soldiers/pose.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <initializer_list>

#include "audio/audio.h"
#include "render/models/gpmfile.h"
#include "soldiers/animmap.h"
#include "soldiers/bone.h"
#include "soldiers/troop.h"
#include "weapons/objwords.h"
#include "weapons/weapon.h"
#include "world/coll.h"
#include "world/dcb.h"
#include "world/itemdef.h"

// Called at the start of each successful build, before the pose is composed, so changes it makes
// to the person show in that same pose. Null means no hook.
void (*PersonControlHook)(Dcb* person) = nullptr;
// Returns the person now speaking, whose head nods with the voice. Null turns the nod off.
Dcb* (*PersonSpeaker)() = nullptr;

// The pose words are laid over raw bytes of the Dcb. A struct that outgrew them would overwrite
// the fields behind, so the build stops instead.
static_assert(
    sizeof(PersonPoseWords) <= sizeof(((Dcb*)nullptr)->work_storage), "the words fit the class storage");
static_assert(offsetof(Dcb, work_storage) % alignof(PersonPoseWords) == 0, "the class storage holds words");

PersonPoseWords* person_PoseWords(Dcb* p)
{
    return p ? reinterpret_cast<PersonPoseWords*>(p->work_storage) : nullptr;
}

// Words hold the net index plus 1, which leaves 0 free to mean no object in zeroed storage. Index
// 0 is stored as 1.
Dcb* person_WordObject(int16_t word)
{
    return word > 0 ? dcb_ByNetIndex(word - 1) : nullptr;
}

int16_t person_ObjectWord(const Dcb* o)
{
    const int32_t i = dcb_NetIndex(o);
    // Index 0x7FFE gives 0x7FFF, the largest word. A higher index does not fit in 16 bits and is
    // stored as no object.
    return i < 0 || i >= 0x7FFF ? 0 : (int16_t)(i + 1);
}

namespace {

// Orientation groups of the node table.
enum Group
{
    G_BODY,
    G_PELVIS,
    G_CHEST,
    G_UPPER,
    G_AIM,
    G_ARMS,
    G_TORSO,
    G_HIP,
    G_NECK,
    G_HEAD,
    G_COUNT
};

// Node j's group, j = 0..18; nodes 19 and above follow the body.
const Group kNodeGroup[19] = { G_BODY, G_PELVIS, G_CHEST, G_UPPER, G_UPPER, G_AIM, G_ARMS, G_TORSO, G_HIP,
    G_AIM, G_ARMS, G_TORSO, G_HIP, G_NECK, G_HEAD, G_ARMS, G_AIM, G_TORSO, G_HIP };

const float kHandOffset[3] = { 0.05f, -0.05f, 0.051f };
const int32_t kTwentyTwoDegrees = 0x0FA4FA40;

// Angle sums wrap as the 32-bit words they are.
inline uint32_t W(int64_t v)
{
    return (uint32_t)v;
}

// An arithmetic shift of a wrapped angle difference.
inline int32_t Half(uint32_t a, uint32_t b, int n)
{
    // The shift count sets the share: 1 gives half, 2 a quarter, 4 a sixteenth. Subtracting in 32
    // bits first makes the result follow the shorter way round.
    return (int32_t)(a - b) >> n;
}

// Keeps the person's position and swaps in the given angles, so every group matrix stands at the
// same point.
void Place(Matrix4* out, const Dcb* p, uint32_t yaw, uint32_t pitch, uint32_t roll)
{
    Orient o = p->place;
    o.yaw = yaw;
    o.pitch = pitch;
    o.roll = roll;
    math_OrientToMatrix4(out, &o);
}

// The row vector v through M (rotation and translation).
void Through(const Matrix4& M, const float v[3], float out[3])
{
    for (int c = 0; c < 3; c++)
        out[c] = v[0] * M.m[0][c] + v[1] * M.m[1][c] + v[2] * M.m[2][c] + M.m[3][c];
}

// With its axes zeroed, a node draws as a single point and so vanishes. Its children still attach,
// all at that point.
void Collapse(Matrix4* M)
{
    memset(M, 0, sizeof *M);
    M->m[3][3] = 1.0f;
}

const RenderModel* FirstLevel(const Dcb* p)
{
    const ModelHeader* h = p->model;
    return h && h->lodCount > 0 ? h->lods[0] : nullptr;
}

int32_t CurrentAnim(const Dcb* p)
{
    return p->class_words_b[1];
}

// The same rule as in the player's tick: a gunner without health is posed as a person on foot.
int32_t Mounted(const Dcb* p)
{
    return p->mounted_on && p->hit_points > 0 && p->mounted_on->def;
}

// The recoil wobble: the pitch shake S and the yaw swing D of counter c.
void Recoil(int32_t c, int32_t shake, int32_t* S, int32_t* D)
{
    *S = shake;
    *D = 0;
    if (c == 0) return;
    // The counter runs as a half wave over 40 steps. At c = 20 with no shake, the lift is 15
    // degrees; subtracted and then doubled it gives S = -30 degrees, and D is -20 degrees.
    const double a = c * 3.14159265358979323846 / 40.0;
    const int32_t lift = math_TruncSat(sin(3.0 * a) * 178956960.0);
    *S = (int32_t)((uint32_t)*S - (uint32_t)(lift < 0 ? -(int64_t)lift : lift));
    *D = math_TruncSat(sin(a) * -238609280.0);
    if (*D > 0) *D >>= 1;
    if (*S < 0) *S = (int32_t)((uint32_t)*S * 2u);
}

struct Groups
{
    Matrix4 g[G_COUNT];
    Matrix4 weapon;
};

void BuildGroups(const Dcb* p, Groups* out)
{
    const PersonPoseWords& w = *reinterpret_cast<const PersonPoseWords*>(p->work_storage);
    const uint32_t Y0 = p->place.yaw, P0 = p->place.pitch;
    const uint32_t BH = (uint32_t)w.bodyHeading, SP = (uint32_t)w.slopePitch;
    const int32_t KICK = w.kick, LEAN = p->lean, HT = w.headTilt;
    const int32_t anim = CurrentAnim(p);
    // While a roll clip plays, the placement's roll is left out of the groups.
    const uint32_t R = anim == PERSON_ANIM_ROLL_LEFT || anim == PERSON_ANIM_ROLL_RIGHT ? 0 : p->place.roll;
    const int mounted = Mounted(p);
    int prone = (p->flags2 & INPUT_PRONE) != 0;
    if (p->ai_data && (mounted || (p->ai_data->options & AIOPT_NO_PUSH))) prone = 0;

    // The speaker's head nods with the smoothed voice level (0..1023).
    int32_t nod = 0;
    if (PersonSpeaker && PersonSpeaker() == p) {
        int32_t level = audio_VoiceLevel1();
        // The clamp bounds the nod: 1023 << 17 is about 11 degrees of pitch.
        level = level < 0 ? 0 : level > 1023 ? 1023 : level;
        nod = level << 17;
    }
    Matrix4* g = out->g;
    Place(&g[G_HEAD], p, Y0, W((int64_t)P0 + nod), W((int64_t)(LEAN >> 1) + HT));
    Place(&g[G_BODY], p, BH, SP, R);
    Place(&g[G_TORSO], p, (uint32_t)w.torsoYaw, SP, R);
    Place(&g[G_HIP], p, (uint32_t)w.hipYaw, SP, R);

    Matrix4& A = g[G_AIM];
    // At a mounted weapon, arms and chest turn against the view. With the view 40 degrees to one
    // side of the body, the arms turn 10 degrees to the other side and the chest 2.5.
    if (mounted) {
        Place(&A, p, W((int64_t)BH - Half(Y0, BH, 2)), W((int64_t)SP + (KICK >> 1) - Half(P0, SP, 1)),
            W((int64_t)LEAN + R));
        g[G_ARMS] = g[G_UPPER] = out->weapon = A;
        Place(&g[G_CHEST], p, W((int64_t)BH - Half(Y0, BH, 4)), W((int64_t)SP + (KICK >> 1)),
            W((int64_t)(LEAN >> 1) + R));
        g[G_PELVIS] = g[G_BODY];
        g[G_NECK] = g[G_HEAD];
    } else {
        // The aim follows the view but gives way by a quarter toward the body: view at 0 and body
        // at 40 degrees give 10.
        const uint32_t aimYaw = W((int64_t)Y0 + Half(BH, Y0, 2));
        Place(&A, p, aimYaw, W((int64_t)P0 + KICK), W((int64_t)LEAN + R));
        const int onLadder = (p->flags & DCB_ON_LADDER) != 0;
        // Lying, swimming or climbing, the trunk is one piece with the body. The weapon still
        // follows the aim, and so do the arms except on a ladder.
        if (prone || (p->flags & PERSON_IN_WATER) || onLadder) {
            g[G_PELVIS] = g[G_CHEST] = g[G_UPPER] = g[G_NECK] = g[G_BODY];
            out->weapon = A;
            g[G_ARMS] = onLadder ? g[G_BODY] : A;
        } else {
            Place(&g[G_PELVIS], p, W((int64_t)Y0 + Half(BH, Y0, 1)),
                W((int64_t)SP + Half(P0, SP, 2) + (KICK >> 1)), W((int64_t)(LEAN >> 1) + R));
            // Copied before the recoil changes A, so chest, upper group and neck stay steady while
            // the aim, arms and weapon are shaken. Moving this line below would shake the whole
            // upper body.
            g[G_CHEST] = g[G_UPPER] = g[G_NECK] = A;
            int32_t S, D;
            Recoil(w.recoil, w.cameraShake, &S, &D);
            const int32_t halfPitch = (int32_t)P0 >> 1;
            if (S > 256 || S < -256)
                Place(&A, p, W((int64_t)aimYaw + D), W((int64_t)halfPitch + KICK + S), W((int64_t)LEAN + R));
            g[G_ARMS] = out->weapon = A;
            if (w.recoil != 0)
                Place(&out->weapon, p, W((int64_t)aimYaw + 2 * (int64_t)D),
                    W((int64_t)halfPitch + 4 * (int64_t)S + KICK), W((int64_t)LEAN + R));
            const ObjWeaponWords* words = objw_Of(p);
            const WeaponType* type = words ? wpn_GetType(words->weaponIndex) : nullptr;
            // This hold replaces the arms' matrix with one pitched and rolled by 22 degrees. The
            // recoil terms are left out of it, while the weapon keeps them.
            if (type && type->special_hold == 1)
                Place(&g[G_ARMS], p, aimYaw, W((int64_t)halfPitch + KICK - kTwentyTwoDegrees),
                    W((int64_t)LEAN + R + kTwentyTwoDegrees));
        }
    }
    // A creature that tilts with the ground turns as one piece.
    if (p->def && (p->def->attrib & ITEMA_LANDABLE)) {
        // Copies the body over every group, so this must stay the last step.
        for (int i = 0; i < G_COUNT; i++)
            g[i] = g[G_BODY];
        out->weapon = g[G_BODY];
    }
}

// The attachment: the weapon's rotation at `at` (render axes).
void Attach(Matrix4* out, const Groups& gr, const float at[3])
{
    *out = gr.weapon;
    out->m[3][0] = at[0];
    out->m[3][1] = at[1];
    out->m[3][2] = at[2];
}

// Node n's pivot (moved by offset when given) through node n's final
// matrix; the weapon matrix's own translation when the model has no node n.
void AttachPoint(const Matrix4* nodes, const RenderModel* m, int32_t count, int32_t n, const float* offset,
    const Groups& gr, float at[3])
{
    if (n >= count) {
        for (int c = 0; c < 3; c++)
            at[c] = gr.weapon.m[3][c];
        return;
    }
    float v[3];
    for (int c = 0; c < 3; c++)
        v[c] = m->segments[n].pivot[c] + (offset ? offset[c] : 0.0f);
    Through(nodes[n], v, at);
}

} // namespace

int32_t person_BuildNodeMatrices(Matrix4* nodes, Dcb* p, Matrix4* attachA, Matrix4* attachB, Matrix4* attachC)
{
    if (!p) return -1;
    const RenderModel* m = FirstLevel(p);
    const int32_t count = m && m->segments ? m->segmentCount : 0;
    // The callers' arrays hold PERSON_NODES_MAX nodes: a bigger model is refused.
    if (!nodes || count < 1 || count > PERSON_NODES_MAX) {
        Matrix4 place;
        Place(&place, p, p->place.yaw, p->place.pitch, p->place.roll);
        for (Matrix4* a : { attachA, attachB, attachC })
            if (a) *a = place;
        return -1;
    }

    if (PersonControlHook) PersonControlHook(p);
    Matrix4 pose[PERSON_NODES_MAX];
    int32_t bones = 0;
    if (p->anim && p->anim->channel.clip) bones = bone_ComposePose(&p->anim->channel, pose);
    // A clip may have more bones than the model has nodes; the extra ones are ignored.
    if (bones > count) bones = count;
    for (int32_t i = 0; i < bones; i++) {
        Matrix4& N = nodes[i];
        for (int r = 0; r < 3; r++) {
            for (int c = 0; c < 3; c++) {
                // The bone matrix is transposed and its axis 0 mirrored. Mirroring on both sides
                // flips the entries with exactly one index 0 and leaves [0][0] as it was. The
                // bone's translation is dropped, since positions come from the pivots.
                const float v = pose[i].m[c][r];
                N.m[r][c] = (r == 0) != (c == 0) ? -v : v;
            }
            N.m[r][3] = 0.0f;
        }
        N.m[3][0] = N.m[3][1] = N.m[3][2] = 0.0f;
        N.m[3][3] = 1.0f;
    }
    for (int32_t j = bones; j < count; j++)
        math_Matrix4Identity(&nodes[j]);

    Groups gr;
    BuildGroups(p, &gr);
    const PersonPoseWords& w = *person_PoseWords(p);
    const int dragging = person_WordObject(w.dragPartner) != nullptr;
    // Hides the weapon hand's node for a mounted body that is not a player's, and for a dead one
    // with a drag partner.
    const int hideWeapon
        = (Mounted(p) && !(p->flags & DCB_PLAYER_BODY)) || ((p->flags & DCB_NOT_ALIVE) && dragging);

    // Nodes are finished in index order and each reads its parent's final matrix, so a parent must
    // come earlier in the table. One that does not is replaced by node 0.
    for (int32_t j = 0; j < count; j++) {
        // The mask has 32 bits, and a shift by 32 or more would be undefined, so later nodes
        // cannot be hidden this way.
        if (j < 32 && (w.nodeHide & (1u << j))) Collapse(&nodes[j]);
        if (j == PERSON_NODE_WEAPON_HAND && hideWeapon) Collapse(&nodes[j]);
        const Group group = j < 19 ? kNodeGroup[j] : G_BODY;
        Matrix4 G = *math_Matrix4Multiply(&nodes[j], &gr.g[group]);
        // The first node past the clip's bones, if it comes after the head, takes the head's
        // finished rotation and so turns with it.
        if (j == bones && j > PERSON_NODE_HEAD) G = nodes[PERSON_NODE_HEAD];
        // Node 0 is its own parent: its placement before the pivot step
        // keeps it at the person's position.
        int32_t parent = m->nodes ? m->nodes[j].parent : 0;
        if (parent < 0 || parent >= j) parent = 0;
        const Matrix4 P = j == 0 ? G : nodes[parent];
        const float* pivot = m->segments[j].pivot;
        G.m[3][0] = G.m[3][1] = G.m[3][2] = 0.0f;
        Matrix4 t;
        // The node turns about its own pivot: the pivot is moved to the origin, rotated, then put
        // where the parent carries it. A vertex exactly on the pivot lands on that spot, which
        // keeps the joints closed.
        math_Matrix4Translation(&t, -pivot[0], -pivot[1], -pivot[2]);
        Matrix4 N = *math_Matrix4Multiply(&t, &G);
        float at[3];
        Through(P, pivot, at);
        for (int c = 0; c < 3; c++)
            N.m[3][c] += at[c];
        nodes[j] = N;
    }

    float at[3];
    // All three attachments share the weapon's rotation and differ in the point they hang from.
    // They need the finished nodes, so they come after the loop.
    if (attachA) {
        AttachPoint(nodes, m, count, PERSON_NODE_WEAPON_HAND, kHandOffset, gr, at);
        Attach(attachA, gr, at);
    }
    if (attachB) {
        AttachPoint(nodes, m, count, PERSON_NODE_CARRY_HAND, kHandOffset, gr, at);
        Attach(attachB, gr, at);
    }
    if (attachC) {
        AttachPoint(nodes, m, count, PERSON_NODE_AIM_ARM, nullptr, gr, at);
        Attach(attachC, gr, at);
    }
    return 0;
}

void person_UserPointPlacement(Orient* out, Dcb* p, int32_t number)
{
    if (!out || !p) return;
    *out = p->place;
    if (Mounted(p)) {
        // The manned object's mount point; its own placement stands in
        // while objects carry no mount point.
        *out = p->mounted_on->place;
        return;
    }
    // Only the low 8 bits count, and points are numbered from 1. Zero means the person's own
    // placement.
    const uint32_t n = (uint32_t)number & 0xFF;
    const ModelHeader* h = p->model;
    if (n == 0 || !h || !h->nodes || h->nodeCount <= 0) return;
    // A number past the table, or a point on a node the model does not
    // have, falls back to the person's placement.
    if ((int32_t)n > h->nodeCount) return;
    const ModelNode& point = h->nodes[n - 1];
    const RenderModel* m = FirstLevel(p);
    const int32_t segment = point.segment < 0 ? 0 : point.segment;
    if (!m || segment >= m->segmentCount || segment >= PERSON_NODES_MAX) return;
    Matrix4 nodes[PERSON_NODES_MAX];
    // Each call builds the full pose again and also runs PersonControlHook. Only the position
    // comes from the point; the angles stay those of the person.
    if (person_BuildNodeMatrices(nodes, p, nullptr, nullptr, nullptr) != 0) return;
    FixedMatrix F;
    math_FloatMatrixToFixed(&F, &nodes[segment]);
    const FixedVec local = { point.pos[0], point.pos[1], point.pos[2] };
    FixedVec world;
    math_TransformPoint(&F, &local, &world);
    out->x = world.x;
    out->y = world.y;
    out->z = world.z;
}

void anim_BuildPlacedNodeMatrices(
    Matrix4* nodes, const Matrix4* base, const RenderModel* model, AnimController* controller)
{
    if (!nodes || !base || !model) return;
    int32_t count = model->segmentCount;
    // A model with too many nodes is cut to the array's size here, not refused as in
    // person_BuildNodeMatrices.
    if (count > PERSON_NODES_MAX) count = PERSON_NODES_MAX;
    int32_t i = anim_BuildNodeMatrices(controller, nodes, model);
    if (i < 0) i = 0;
    // Nodes no bone drives stand at the base itself, not at the base twice.
    for (int32_t j = i; j < count; j++)
        math_Matrix4Identity(&nodes[j]);
    for (int32_t j = 0; j < count; j++)
        nodes[j] = *math_Matrix4Multiply(&nodes[j], base);
}

void org_SetThrowTarget(Dcb* p, const FixedVec* point)
{
    PersonPoseWords* w = person_PoseWords(p);
    if (!w || !point) return;
    // The target is stored as a fixed position, and clearing threat drops any earlier one along
    // with it.
    w->aimPoint[0] = point->x;
    w->aimPoint[1] = point->y;
    w->aimPoint[2] = point->z;
    w->threat = 0;
}

int32_t person_OverlapProbe(Dcb* p, int32_t x, int32_t y, int32_t z)
{
    if (!p) return 0;
    // Only objects already in the person's near list are tested, so the answer is as fresh as that
    // list. An empty list reports no overlap.
    Dcb** list = (Dcb**)p->near_first;
    const int32_t count = list ? p->near_count : 0;
    if (count <= 0) return 0;
    const int32_t sixteenth = 0x1000;
    // Two spheres of radius 1 unit, with centres 1/16 and 17/16 unit above the given point, stand
    // for the body.
    int32_t centres[2][4] = { { x, y, z + sixteenth, 0 }, { x, y, z + 17 * sixteenth, 0 } };
    const int32_t radii[2] = { 0x10000, 0x10000 };
    const int onLadder = (p->flags & DCB_ON_LADDER) != 0;
    if (onLadder) {
        const PersonPoseWords& w = *person_PoseWords(p);
        int32_t sh, ch, ss, cs;
        math_SinCosNearest((BinAngle)w.bodyHeading, &sh, &ch);
        math_SinCosNearest((BinAngle)w.slopePitch, &ss, &cs);
        // On a ladder the lower centre's 1/16 unit offset tilts with the body's slope. At slope 0
        // the sine is 0 and the centre is the same as off the ladder.
        const int64_t h = ((int64_t)sixteenth * ss) >> 22;
        centres[0][0] = (int32_t)(x + ((ch * h) >> 22));
        centres[0][1] = (int32_t)(y + ((sh * h) >> 22));
        centres[0][2] = (int32_t)(z + (((int64_t)sixteenth * cs) >> 22));
    }
    const int32_t mode = ((p->flags & DCB_PLAYER_BODY) ? COLL_PLAYER : 0) | (onLadder ? COLL_ON_LADDER : 0);
    for (int32_t i = 0; i < count; i++) {
        Dcb* o = list[i];
        if (!o || o == p) continue;
        int32_t push[4];
        uint32_t contacts;
        // Bit 0 of the result means contact. The first contact ends the search, and the push
        // vector is discarded, so the probe moves nothing itself.
        if (coll_BodyVsObject(centres, radii, 2, o, push, &contacts, mode) & 1) return 1;
    }
    return 0;
}
