// The weapon view and scope: see weaponview.h.
#include "soldiers/weaponview.h"

#include <cmath>
#include <cstring>

#include "core/gamestate.h"
#include "core/mathrender.h"
#include "frontend/cfgfile.h"
#include "gfx/draw2d.h"
#include "gfx/gdraw.h"
#include "gfx/ghwstate.h"
#include "gfx/gmat.h"
#include "gfx/tex.h"
#include "render/models/ctrlreg.h"
#include "render/models/gpmctrl.h"
#include "render/models/gpmdraw.h"
#include "render/view.h"
#include "soldiers/animmap.h"
#include "soldiers/player.h"
#include "soldiers/trackcam.h"
#include "weapons/objwords.h"
#include "weapons/weapon.h"
#include "world/dcb.h"
#include "world/frustum.h"
#include "world/itemdef.h"

// In the same 1/256 units as the weapon's own positions: the -300 in the third place lowers the
// weapon by about 1.17 units.
const int32_t ViewLoweredPos[6] = { -100, -20, -300, 0, 0, 0 };

ViewTransition ScopeTransition;
ViewTransition RaiseTransition;
// Nonzero while the weapon is at the hip or on its way there. It can be set together with scopeOn:
// the scope is then still wanted but lowered because the player moves.
int32_t ScopeAtHip = 1;
// The value scopeOn takes when the running scope move ends.
int32_t ScopeEntering;
// The range that slides the sights while the weapon's slot has no zero setting of its own, in
// steps of 25.
int32_t SightRangeStep;

namespace {

// The body's flag words the view reads.
const uint32_t BODY_SIDEARM_UP = 0x8000000; // the sidearm is held up to the eye
const uint32_t BODY_MUZZLE_A = 0x800, BODY_MUZZLE_B = 0x1000; // the first and second muzzle flash
const uint32_t MODEL_TRANSLUCENT = 0x1;
// Limits of the sway in 16.16: 1/64 unit sideways and 1/16 unit in height.
const int32_t SWAY_XY = 1024, SWAY_Z = 4096;
const int32_t SIGHT_COLOUR = (int32_t)0xFF808080u;

const WeaponType* SlotWeapon(const WeaponSlot* s)
{
    return s ? s->type : nullptr;
}

const WeaponType* CurrentWeapon()
{
    return SlotWeapon(player_CurrentSlot());
}

bool ScopeKind(const WeaponType* w)
{
    return w && (w->flags & (WF_SCOPED | WF_SIGHTED));
}

// A scope move. A transition that cannot run (a weapon without both
// positions) arrives at once, so the weapon's scope still works.
void ScopeMove(int32_t steps, const int32_t* from, const int32_t* to)
{
    // ScopeEntering has to be set before the call, since it may be copied to scopeOn right here.
    view_StartTransition(&ScopeTransition, steps, from, to);
    if (!ScopeTransition.active) LocalPlayer.scopeOn = ScopeEntering;
}

int32_t Clamp(int32_t v, int32_t lo, int32_t hi)
{
    return v < lo ? lo : v > hi ? hi : v;
}

// A weapon position word (1/256 unit) as 16.16; the file's values saturate.
int32_t Units(int32_t v)
{
    // 256 becomes 65536, which is 1.0. The product is formed in double so that a large value
    // saturates instead of overflowing.
    return math_TruncSat((double)v * 256.0);
}

// Sight pictures and their materials, made the first time a layer draws and
// dropped at every player start (the weapon table is read again then).
GMaterial* s_sightMaterial[WPN_TABLE_SIZE][WPN_SIGHTS];
// Kept apart from the material pointer so that a picture that failed to load is not tried again on
// each frame.
uint8_t s_sightTried[WPN_TABLE_SIZE][WPN_SIGHTS];

void ForgetSights()
{
    for (int32_t i = 0; i < WPN_TABLE_SIZE; i++)
        for (int32_t j = 0; j < WPN_SIGHTS; j++) {
            // A material may already be gone by the time the player starts again, so it is
            // destroyed only while still live.
            if (s_sightMaterial[i][j] && gmat_IsLive(s_sightMaterial[i][j]))
                gmat_Destroy(s_sightMaterial[i][j]);
            // Both are cleared, so the next draw of the layer loads its picture again.
            s_sightMaterial[i][j] = nullptr;
            s_sightTried[i][j] = 0;
        }
}

GMaterial* SightMaterial(const WeaponType* w, int32_t layer)
{
    const int32_t id = wpn_IdOf(w);
    if (id < 0 || id >= WPN_TABLE_SIZE || layer < 0 || layer >= WPN_SIGHTS) return nullptr;
    if (!s_sightTried[id][layer]) {
        // Marked before loading, so a failure counts as tried too.
        s_sightTried[id][layer] = 1;
        const WpnSight& s = w->sights[layer];
        if (GTexture* t = s.file[0] ? tex_Load(s.file, 0, 0) : nullptr)
            s_sightMaterial[id][layer] = gmat_Create(t, s.material);
    }
    return s_sightMaterial[id][layer];
}

// A first-person weapon's nodes posed by its controller and placed at the
// weapon's matrix; nodes no bone drives rest at the placement.
void PlacedNodes(
    Matrix4* nodes, int32_t count, const Matrix4& base, const RenderModel* model, AnimController* c)
{
    // A negative result counts as no posed nodes, which leaves the whole model at the placement.
    int32_t posed = anim_BuildNodeMatrices(c, nodes, model);
    if (posed < 0) posed = 0;
    for (int32_t i = posed; i < count; i++)
        nodes[i] = base;
    // The pose comes first in the product and the placement second, so each node moves within the
    // model before the model is put in the world.
    for (int32_t i = 0; i < posed && i < count; i++)
        nodes[i] = *math_Matrix4Multiply(&nodes[i], &base);
}

// The frame's viewport and camera as they were before the weapon drew, so
// that whatever draws next sees the world's view (the horizontal field of
// view comes back from the projection's x scale).
void RestoreView(const RenderViewState& saved)
{
    // The saved depth range tells which kind of viewport was in use: a far end of 0.1 or less is
    // taken for the near one.
    if (saved.maxDepth > 0.1f)
        render_SetViewport(saved.viewportX, saved.viewportY, saved.viewportWidth, saved.viewportHeight);
    else
        render_SetViewportNear(saved.viewportX, saved.viewportY, saved.viewportWidth, saved.viewportHeight);
    // The x scale is 1 / tan(fov / 2), so a scale of 1 gives back 90 degrees. Without a positive
    // scale there is nothing to invert and the camera is left alone.
    const float sx = saved.projection.m[0][0];
    if (!(sx > 0.0f)) return;
    render_SetCamera(&saved.view, 2.0f * std::atan(1.0f / sx) * (180.0f / 3.14159265f));
}

void DrawModel(const ModelHeader* h, const Matrix4* nodes)
{
    // A missing model is skipped, so the caller can pass the hands without testing for them.
    if (!h || !h->lods[0]) return;
    if (h->flags & MODEL_TRANSLUCENT)
        model_DrawAlpha(h->lods[0], nodes);
    else
        model_Draw(h->lods[0], nodes);
}

} // namespace

// ---- the transitions ----

void view_ResetScope()
{
    // Clears the slot as well, so a scope move has no weapon to act on until view_EquipSlot or
    // view_SetScopeSlot names one.
    ScopeTransition = ViewTransition {};
    ScopeAtHip = 1;
    ScopeEntering = 0;
    ForgetSights();
}

void view_ResetRaise()
{
    RaiseTransition = ViewTransition {};
}

void view_StartTransition(ViewTransition* t, int32_t steps, const int32_t* from, const int32_t* to)
{
    if (!t || !from || !to) return;
    // A position of three zeros counts as not set. The transition is then left untouched, and
    // ScopeMove sees from `active` that nothing started.
    if ((to[0] == 0 && to[1] == 0 && to[2] == 0) || (from[0] == 0 && from[1] == 0 && from[2] == 0)) return;
    if (steps < 1) steps = 1;
    memcpy(t->target, to, sizeof t->target);
    for (int k = 0; k < 3; k++) {
        // The step points from target to start and is subtracted later. From -20 to -100 in 8
        // steps it is 10, and the position runs -30, -40 and so on to -100.
        t->step[k] = ((float)from[k] - (float)to[k]) / (float)steps;
        t->current[k] = (float)from[k];
    }
    // The slot is not set here; the caller must have put the right one in the transition.
    t->active = 1;
}

void view_StepTransition(ViewTransition* t)
{
    if (!t) return;
    const WeaponType* w = SlotWeapon(t->slot);
    // The move ends on the call after the last axis has landed, or at once when the slot has lost
    // its weapon. The offset written last stays in force.
    if (!w || (t->step[0] == 0 && t->step[1] == 0 && t->step[2] == 0)) {
        t->active = 0;
        return;
    }
    for (int k = 0; k < 3; k++) {
        if (t->step[k] == 0) continue;
        t->current[k] -= t->step[k];
        // The last step lands on the target; the rounding of the float steps
        // must not end a transition a step early.
        if (std::fabs(t->current[k] - (float)t->target[k]) < std::fabs(t->step[k]) * 0.999f) {
            t->step[k] = 0;
            t->current[k] = (float)t->target[k];
        }
    }
    // The offset is measured from viewPos and turned into 16.16, so a weapon resting at viewPos
    // has an offset of 0 and one 10 words away has 2560.
    for (int k = 0; k < 3; k++)
        LocalPlayer.weaponOffset[k] = math_TruncSat(((double)t->current[k] - w->viewPos[k]) * 256.0);
}

void view_ToggleScope()
{
    const WeaponType* w = CurrentWeapon();
    // A press during a scope move is ignored, so the state variables change only between moves.
    if (!ScopeKind(w) || ScopeTransition.active) return;
    if (LocalPlayer.scopeOn) {
        ScopeEntering = 0;
        // The scope view goes off before the weapon leaves the eye, whereas switching on waits for
        // its arrival.
        LocalPlayer.scopeOn = 0;
        // When movement has already lowered the weapon it is at the hip, and a single step settles
        // it there instead of playing the move again.
        ScopeMove(ScopeAtHip ? 1 : VIEW_SCOPE_STEPS, w->tpos, w->viewPos);
        ScopeAtHip = 1;
    } else {
        ScopeEntering = 1;
        ScopeAtHip = 0;
        ScopeMove(VIEW_SCOPE_STEPS, w->viewPos, w->tpos);
    }
}

void view_StartRaise(int32_t raise)
{
    WeaponSlot* s = player_CurrentSlot();
    // Stored before the weapon test, so that without a weapon a raise still running ends at its
    // next step.
    RaiseTransition.slot = s;
    const WeaponType* w = SlotWeapon(s);
    if (!w) return;
    // An emplaced weapon is put in place in one step, the others over VIEW_RAISE_STEPS.
    if (raise)
        view_StartTransition(
            &RaiseTransition, (w->flags & WF_EMPLACED) ? 1 : VIEW_RAISE_STEPS, ViewLoweredPos, w->viewPos);
    else
        view_StartTransition(&RaiseTransition, VIEW_RAISE_STEPS, w->pos, ViewLoweredPos);
}

void view_EquipSlot(WeaponSlot* slot)
{
    const WeaponType* w = SlotWeapon(slot);
    if (ScopeKind(w)) {
        ScopeTransition.slot = slot;
        // The scope stays on across a weapon change, so the new weapon goes to the eye in one
        // step.
        if (LocalPlayer.scopeOn) {
            ScopeEntering = 1;
            ScopeAtHip = 0;
            ScopeMove(1, w->viewPos, w->tpos);
        }
    } else {
        // A category 2 weapon keeps the slot without having a scope, because view_FrameStep moves
        // it between hip and eye by the same transition.
        ScopeTransition.slot = w && w->category == 2 ? slot : nullptr;
    }
}

void view_SetScopeSlot(WeaponSlot* slot)
{
    // Stricter than view_EquipSlot: a category 2 weapon without scope or sights is not kept, and
    // no move is started.
    ScopeTransition.slot = ScopeKind(SlotWeapon(slot)) ? slot : nullptr;
}

void view_FollowMovement(int32_t moveRequest)
{
    const WeaponType* w = SlotWeapon(ScopeTransition.slot);
    // Weapons that have sights but no scope stay at the eye while the player moves.
    if (!w || !(w->flags & WF_SCOPED)) return;
    ViewTransition& s = ScopeTransition;
    // Only the four direction bits count; walking, turning, leaning and jumping bits do not lower
    // the scope by themselves.
    const bool moving = (moveRequest & (0x2 | 0x4 | 0x8 | 0x10)) != 0;
    if (!moving) {
        // The player has stopped with the scope still wanted. scopeOn goes off for the length of
        // the move, so the scope view comes back only with the weapon at the eye.
        if (LocalPlayer.scopeOn && !s.active && ScopeAtHip) {
            LocalPlayer.scopeOn = 0;
            ScopeEntering = 1;
            ScopeAtHip = 0;
            ScopeMove(VIEW_SCOPE_STEPS, w->viewPos, w->tpos);
        }
        return;
    }
    // A move towards the eye is turned round. ScopeEntering stays 1, so scopeOn is set on arrival
    // at the hip, and that is what brings the scope back once the player stands still.
    if (s.active && !ScopeAtHip) {
        ScopeAtHip = 1;
        ScopeMove(VIEW_SCOPE_STEPS, w->pos, w->viewPos);
    }
    // Cannot run in the same call as the block above, which has just set ScopeAtHip. scopeOn is
    // left set as the reminder to raise the weapon again.
    if (LocalPlayer.scopeOn && !s.active && !ScopeAtHip) {
        ScopeAtHip = 1;
        ScopeMove(VIEW_SCOPE_STEPS, w->tpos, w->viewPos);
    }
}

void view_FrameStep()
{
    const WeaponType* w = CurrentWeapon();
    const Dcb* body = LocalPlayer.body;
    // A sidearm follows the body's flag instead of the scope command, and a change of the flag
    // during a move is taken up when that move has ended.
    if (w && w->category == 2 && !ScopeTransition.active && body) {
        const bool up = (body->flags & BODY_SIDEARM_UP) != 0;
        if (up && ScopeAtHip) {
            ScopeAtHip = 0;
            ScopeMove(VIEW_SCOPE_STEPS, w->viewPos, w->tpos);
        } else if (!up && !ScopeAtHip) {
            ScopeAtHip = 1;
            ScopeMove(VIEW_SCOPE_STEPS, w->tpos, w->viewPos);
        }
    }
    if (ScopeTransition.active) {
        view_StepTransition(&ScopeTransition);
        // The scope view starts only once the weapon has arrived at the eye.
        if (!ScopeTransition.active) LocalPlayer.scopeOn = ScopeEntering;
    }
    // Both transitions write LocalPlayer.weaponOffset, so while both are running the raise,
    // stepped last, decides the placement.
    if (RaiseTransition.active) view_StepTransition(&RaiseTransition);
}

// ---- placement and drawing ----

void view_BuildWeaponMatrix()
{
    Dcb* b = LocalPlayer.body;
    const WeaponSlot* slot = player_CurrentSlot();
    const WeaponType* w = SlotWeapon(slot);
    if (!b || !w) return;
    FixedMatrix M;
    const ObjWeaponWords* words = objw_Of(b);
    // Kept because the body's own angles are changed for a moment to build the matrix.
    const BinAngle pitch = b->place.pitch, roll = b->place.roll;
    // Aim and lean turn the weapon for this placement only. The person tick
    // keeps no lean base yet: it is 0.
    b->place.pitch += (BinAngle)(2 * (words ? words->aimPitch : 0));
    b->place.roll = (BinAngle)(b->lean / 4);
    // A static body brings its finished matrix, so the changed pitch and roll have no effect on
    // it.
    if (b->flags & DCB_STATIC) {
        M = b->transform;
    } else {
        // The body's own scale goes before its definition's; 0 in both means unscaled.
        const uint32_t scale = b->scale ? b->scale : (b->def ? b->def->scale : 0);
        if (scale)
            math_OrientToFixedMatrixScaled(&M, &b->place, (int32_t)scale);
        else
            math_OrientToFixedMatrix(&M, &b->place);
    }
    // Restored at once, so that the calls below and the rest of the frame see the body's real
    // angles.
    b->place.pitch = pitch;
    b->place.roll = roll;
    math_FixedRotateAngles(&M, (BinAngle)w->pos[3], (BinAngle)w->pos[4], (BinAngle)w->pos[5]);

    int32_t offset[3];
    // A dead player's weapon, or one at mission end, rests at viewPos without shake, sway or
    // transition offset.
    if ((b->flags & DCB_NOT_ALIVE) || MissionOver) {
        // The same units as the live placement.
        for (int k = 0; k < 3; k++)
            offset[k] = Units(w->viewPos[k]);
    } else {
        const FollowCam_t& cam = FollowCamState;
        const bool reloading = slot->state == WA_RELOAD;
        for (int k = 0; k < 3; k++) {
            offset[k] = math_TruncSat((double)LocalPlayer.viewShake[k] + Units(w->pos[k]));
            // In the air the weapon keeps its position and shake but gets neither sway nor
            // transition offset.
            if (b->flags & DCB_AIRBORNE) continue;
            const int32_t limit = k == 2 ? SWAY_Z : SWAY_XY;
            // A reload ignores the raise and scope offset but keeps the sway. A sway of 256000
            // gives 2000, which is cut to 1024 sideways and stays 2000 in height.
            const int64_t add = (reloading ? 0 : (int64_t)LocalPlayer.weaponOffset[k])
                + Clamp(cam.sway[k] / 128, -limit, limit);
            offset[k] = math_TruncSat((double)offset[k] + (double)add);
        }
    }
    const FixedVec local = { offset[0], offset[1], offset[2] };
    FixedVec point;
    // The offset goes through the matrix while it still holds the body's position; only then is
    // the position replaced by the weapon's.
    math_TransformPoint(&M, &local, &point);
    const FixedVec head = trackcam_HeadOffset(b);
    M.m[0][3] = point.x + head.x;
    M.m[1][3] = point.y + head.y;
    M.m[2][3] = point.z + head.z;
    LocalPlayer.viewMatrix = M;
    math_FixedMatrixToAngles(&LocalPlayer.viewOrient, &M);
}

int32_t player_IsReloading()
{
    const WeaponSlot* s = player_CurrentSlot();
    return s && s->type && s->state == WA_RELOAD ? 1 : 0;
}

void player_RenderWeaponModel(float aspectFactor)
{
    const WeaponSlot* slot = player_CurrentSlot();
    const WeaponType* w = SlotWeapon(slot);
    Dcb* b = LocalPlayer.body;
    if (!w || !w->gfx1 || !b) return;
    // Done before the test of the show-weapon setting, so viewMatrix and viewOrient stay current
    // even when the weapon is not drawn.
    view_BuildWeaponMatrix();
    // An emplaced weapon is drawn whatever the setting says.
    if (!(w->flags & WF_EMPLACED) && !(GameSettings.showgun & 1)) return;
    const ModelHeader* h = w->gfx1;
    const RenderModel* rm = h->lods[0];
    Matrix4 nodes[MODEL_NODE_MATRICES];
    Matrix4 base;
    math_FixedMatrixToFloat(&base, &LocalPlayer.viewMatrix);
    const int32_t count
        = rm ? (rm->segmentCount < MODEL_NODE_MATRICES ? rm->segmentCount : MODEL_NODE_MATRICES) : 0;
    // -1 means that no register was set, which the reset after drawing relies on.
    int32_t muzzle[2] = { -1, -1 };
    if (w->animObject) {
        PlacedNodes(nodes, count, base, rm, w->animObject);
    } else {
        if (h->nodeCount > VIEW_MAX_NODES || count > VIEW_MAX_NODES) return;
        for (int32_t i = 0; i < count; i++)
            nodes[i] = base;
        // The muzzle flashes' frames step 0, 1, 2 while the body fires.
        static int32_t s_flashFrame;
        // The counter runs 1, 2, 0 with each draw, firing or not; the body's flags decide below
        // whether a flash shows it.
        s_flashFrame = s_flashFrame >= 2 ? 0 : s_flashFrame + 1;
        muzzle[0] = model_FindCtrlReg("WPN_TRIGGER");
        muzzle[1] = model_FindCtrlReg("WPN_HAMMER");
        // The register takes the frame in 16.16, so frame 2 is written as 131072.
        CtrlRegValues[muzzle[0]] = (b->flags & BODY_MUZZLE_A) ? s_flashFrame << 16 : 0;
        CtrlRegValues[muzzle[1]] = (b->flags & BODY_MUZZLE_B) ? s_flashFrame << 16 : 0;
    }
    // Taken before the first change to the viewport or camera, since RestoreView can bring back
    // only what this holds.
    const RenderViewState saved = RenderView;
    // Building the weapon's frustum replaces the view globals, from which
    // the passes after this one (the water's grid, and through its camera
    // the decals and particles after it) take the camera of the view being
    // drawn: they get the world's back, not the weapon's narrower one.
    const ViewFrustum savedWorld = WorldView;
    // A closer near plane keeps parts of a weapon held right at the eye from being cut off.
    render_SetNearPlane(0.05f);
    render_SetViewportNear(0, 0, Screen.width, Screen.height);
    ViewParams v {};
    v.camera = FollowCamState.place;
    v.screenWidth = Screen.width;
    v.screenHeight = Screen.height;
    v.right = Screen.width - 1;
    v.bottom = Screen.height - 1;
    v.fov = (int32_t)(w->renderfov * 65536.0f);
    ViewFrustum f;
    world_BuildViewFrustum(&f, &v);
    render_SetCameraScaled(&f.renderView, w->renderfov, 1.0f, aspectFactor);
    DrawModel(h, nodes);
    DrawModel(w->gfxhands, nodes);
    // The registers are shared by name, so they go back to 0 before another model that uses them
    // is drawn.
    for (int32_t r : muzzle)
        if (r >= 0) CtrlRegValues[r] = 0;
    // A fixed value, not one taken from `saved`.
    render_SetNearPlane(0.2f);
    RestoreView(saved);
    WorldView = savedWorld;
}

void player_DrawWeaponView()
{
    const Dcb* b = LocalPlayer.body;
    if (!b || (b->flags & DCB_NOT_ALIVE) || MissionOver) return;
    player_RenderWeaponModel(1.0f);
}

// ---- zoom and sights ----

static int32_t ZoomWithFlag(uint32_t flag)
{
    const WeaponType* w = CurrentWeapon();
    if (!w || !(w->flags & flag)) return 0;
    // Hands on scopeOn itself, so the result is 0 until the weapon has reached the eye.
    return LocalPlayer.scopeOn;
}

int32_t player_ScopedZoom()
{
    return ZoomWithFlag(WF_SCOPED);
}

int32_t player_SightedZoom()
{
    return ZoomWithFlag(WF_SIGHTED);
}

int32_t player_ZoomActive()
{
    const Dcb* body = LocalPlayer.body;
    // A dead player has no zoom, even if scopeOn is still set.
    if (!body || (body->flags & DCB_NOT_ALIVE)) return 0;
    return player_ScopedZoom() != 0 || player_SightedZoom() != 0;
}

int view_SightRect(int32_t layer, int32_t rect[4])
{
    const WeaponSlot* slot = player_CurrentSlot();
    const WeaponType* w = SlotWeapon(slot);
    if (!w || layer < 0 || layer >= w->sightCount || layer >= WPN_SIGHTS) return 0;
    // `w` and `h` are used as the right and bottom edges, not as a size.
    const WpnSight& s = w->sights[layer];
    // The layer's corners on the virtual screen.
    int64_t x0 = s.x, y0 = s.y, x1 = s.w, y1 = s.h;
    if (s.scale) {
        // Half size at dot size 0, full size at 2.
        const int64_t k = (int64_t)Clamp(LocalPlayer.dotSize, 0, 2) + 2;
        // The layer grows about its centre. With x from 300 to 340, dot size 0 gives k = 2 and
        // 310..330, and dot size 2 gives k = 4 and the full 300..340.
        const int64_t cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
        const int64_t hx = k * (x1 - x0) / 8, hy = k * (y1 - y0) / 8;
        x0 = cx - hx;
        x1 = cx + hx;
        y0 = cy - hy;
        y1 = cy + hy;
    } else if (s.slideOn) {
        int64_t e = 0;
        // The slot's own setting goes before the shared range step. Without it, a step of 4 and a
        // zeroStep of 50 make 100 / 50 = 2 slides; the division drops any remainder.
        if (slot->zeroSetting != 0)
            e = (int64_t)s.slide * slot->zeroSetting;
        else if (w->zeroStep != 0) // no range per setting: no slide, and no division by it
            e = (int64_t)s.slide * ((int64_t)SightRangeStep * 25 / w->zeroStep);
        y0 += e;
        y1 += e;
    }
    // Holds the corners within about a million either way, so the 64-bit results fit the caller's
    // int32_t.
    auto fit = [](int64_t v) { return (int32_t)(v < -0x100000 ? -0x100000 : v > 0x100000 ? 0x100000 : v); };
    rect[0] = fit(x0);
    rect[1] = fit(y0);
    rect[2] = fit(x1);
    rect[3] = fit(y1);
    return 1;
}

void player_DrawScopeOverlay()
{
    const WeaponType* w = CurrentWeapon();
    if (!w) return;
    ghw_SetAlphaTest(128);
    // The table's layer count is held to the array's size.
    const int32_t count = w->sightCount < WPN_SIGHTS ? w->sightCount : WPN_SIGHTS;
    for (int32_t i = 0; i < count; i++) {
        GMaterial* m = SightMaterial(w, i);
        int32_t r[4];
        // A layer without a picture is skipped and the ones after it still draw.
        if (!m || !view_SightRect(i, r)) continue;
        // Without depth test or depth writes the layers stack in table order, later ones over
        // earlier ones.
        gmat_Select(m, GMAT_NOZWRITE | GMAT_NOZTEST);
        // Turns the corners from virtual to real screen coordinates in place, so `r` holds pixels
        // from here on.
        draw2d_ToScreen(&Screen, &r[0], &r[1]);
        draw2d_ToScreen(&Screen, &r[2], &r[3]);
        ghw_SetDrawColor((uint32_t)SIGHT_COLOUR);
        ghw_SetDrawDepth(0.1f);
        const float tex[4] = { 0, 0, 1, 1 };
        const float screen[4] = { (float)r[0], (float)r[1], (float)r[2], (float)r[3] };
        gdraw_TexturedRect(tex, screen);
    }
}
