// The first-person weapon view: the current weapon's model (with its hands)
// drawn in front of the eyes, placed by the weapon's `pos`, moved by view
// shake, the follow camera's movement sway and two smooth transitions: the
// scope transition, which brings a Scoped or Sighted weapon up to the eye
// (`tpos`) and back to the hip (`viewPos`), and the raise transition, which
// lowers a weapon out of view and brings the next one up. While the scope is
// in use the weapon's sight layers are drawn over the screen.
//
// Weapon positions are in 1/256 world unit; the offsets they give are 16.16.
#pragma once
#include <cstdint>

struct WeaponSlot;

struct ViewTransition
{
    int32_t target[6]; // end position (x, y, z and the three words copied with it)
    float step[3]; // change per step
    float current[3]; // position now
    WeaponSlot* slot; // the slot it belongs to; for the scope, the scoped slot
    int32_t active; // 1 while it runs
};

enum
{
    VIEW_SCOPE_STEPS = 15,
    VIEW_RAISE_STEPS = 31,
    VIEW_MAX_NODES = 48, // a weapon model without an animation controller and more nodes is not drawn
};

// The weapon's position while it is lowered out of view.
extern const int32_t ViewLoweredPos[6];

extern ViewTransition ScopeTransition;
extern ViewTransition RaiseTransition;
// Beside the scope transition: the weapon rests at the hip (1) or at the eye
// (0); the scope view that starts when the transition arrives (1) or not.
extern int32_t ScopeAtHip;
extern int32_t ScopeEntering;
// The range step of the automatic zero (0 until it is kept); a slide layer of
// a weapon whose zero setting is 0 moves by it.
extern int32_t SightRangeStep;

// Program start and every player start: both transitions idle without a
// slot, at the hip, not entering.
void view_ResetScope();
void view_ResetRaise();
// Nothing when from or to is (0, 0, 0); otherwise t runs from `from` (three
// words) to `to` (six words) in `steps` steps (at least 1).
void view_StartTransition(ViewTransition* t, int32_t steps, const int32_t* from, const int32_t* to);
// One step: each axis moves by its step and stops on the target once it is
// less than a step away; the local player's weaponOffset follows. A
// transition without a slot, a weapon or a step left ends (active = 0): the
// step after its last move.
void view_StepTransition(ViewTransition* t);
// Command 6: the scope of a Scoped or Sighted weapon goes up to the eye (the
// scope view starts when it arrives) or back to the hip; ignored while the
// scope transition runs.
void view_ToggleScope();
// 1 raises the current weapon from out of view, 0 lowers it.
void view_StartRaise(int32_t raise);
// A newly equipped weapon: the scope transition takes its slot (a Scoped or
// Sighted weapon, a sidearm, else none); a scope in use is entered again at
// once.
void view_EquipSlot(WeaponSlot* slot);
// The scope transition's slot after a category choice: the current slot for
// a Scoped or Sighted weapon, else none.
void view_SetScopeSlot(WeaponSlot* slot);
// Every input pass: a scoped weapon drops to the hip while the player moves
// (moveRequest bits 0x2..0x10) and comes back up when the player stands.
void view_FollowMovement(int32_t moveRequest);
// Every game update: the sidearm's sight, then the scope transition (its
// end sets the scope state) and the raise transition.
void view_FrameStep();
// The weapon's placement: LocalPlayer.viewMatrix and viewOrient.
void view_BuildWeaponMatrix();

// The scope state when the current weapon has the Scoped flag, else 0; the
// same for the Sighted flag.
int32_t player_ScopedZoom();
int32_t player_SightedZoom();
// 1 while the local player's zoomed view is in use: a living body whose
// current weapon is scoped or sighted with its scope on.
int32_t player_ZoomActive();
// 1 while the current slot reloads.
int32_t player_IsReloading();
// The game frame's first-person weapon: nothing while the body is dead or
// the game is over.
void player_DrawWeaponView();
// The weapon and hands models, the camera's width scaled by 1 and its
// height by aspectFactor.
void player_RenderWeaponModel(float aspectFactor);
// The current weapon's sight layers over the screen.
void player_DrawScopeOverlay();

// The rectangle (virtual 1024 x 768 screen) layer `layer` of the current
// weapon's sights is drawn in; 0 when there is no such layer.
int view_SightRect(int32_t layer, int32_t rect[4]);
