// The HUD's 2-D panels: the weapon group (ammunition count, weapon name,
// stance), the health and throw-power bars, the multiplayer clock, use
// prompts, the scope and range texts, the title line and the take-over bar.
// Positions come from "hudpos.def"; texts are bold in the HUD colour.
#pragma once
#include <cstddef>
#include <cstdint>

struct Dcb;
struct Matrix4;
struct WeaponType;

// The panels pass, in its fixed order.
void hud_DrawPanels(Dcb* player);
// The weapon's crosshair at the screen's centre, the target marker and the
// friendly-fire brackets.
void hud_DrawCrosshair(Dcb* player);
// The weapon's clip picture with a round picture per round (or per n
// rounds) left in it, and the weapon icon; both brighten at a change and
// fade back to rest over the layout's fade time.
void hud_DrawClipGraphics();
void hud_DrawWeaponIcon();
// The flag or document picture while the viewer carries something.
void hud_DrawCarriedItem();
void hud_DrawRoomTakeDown();
// The multiplayer clock while the game clock runs.
void hud_DrawClock();
// The three newest lines of the chat log and of the game-message log,
// fading with their remaining life.
void hud_DrawMessageLines();
void hud_DrawHealthBar();
void hud_DrawThrowPower();
void hud_DrawAmmoCount();
void hud_DrawStance();
void hud_DrawScopeInfo();
void hud_DrawPing();
void hud_DrawTeamName();
// The mission title, or the game type and the ping in a network game.
void hud_DrawTitleLine();
void hud_DrawTakeOver();
// The use prompts of the things near the viewer that he can man, drive or
// board: a framed text over each of their named points in reach and sight.
void hud_DrawUsePrompts();

// The waypoint the player's goal list has selected: the goal in cell 0 when
// it is one of the list's entries and has an item type; else null.
const Dcb* hud_CurrentWaypoint();
// The key a waypoint's name is looked up by ("WPNames"): in a network game
// the flag items give "STRWPNAMEFLAG" (ids 4091, 4093, 4095-4097) and
// "STRWPNAMEFLAGBAY" (4098, 4100-4103); else "STRWPNAME%03i" of the
// waypoint's number (its place in the goal list from 0, plus 1 in a network
// game). 1 for an item key, 0 for a numbered one.
int hud_WaypointKey(int32_t itemId, int32_t number, int netGame, char* out, size_t cap);
// The waypoint's name: the item key's game text, else the numbered key in
// the mission's texts and then the game's; 0 (out empty) when none.
int hud_WaypointName(const Dcb* waypoint, char* out, size_t cap);
// The selected waypoint's name and its distance in whole units (horizontal)
// right-aligned at HUDWPDX, HUDWPDY.
void hud_DrawWaypointInfo();
// Pixels (the caller converts); fraction 0..1 of the inner width, grown
// from the middle when centred.
// The medic cross over a rectangle of pixels: a white square with a red
// cross a quarter of its size thick, at the given alpha. Filled: drawn with
// the depth test (the maps' icons); else over everything.
void hud_DrawMedicCross(float x0, float y0, float x1, float y1, int filled, uint32_t alpha);
// Its three rectangles {x0, y0, x1, y1}: the square, the upright, the bar.
void hud_MedicCrossRects(float x0, float y0, float x1, float y1, float (*r)[4]);
void hud_DrawProgressBar(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour, uint32_t fill,
    float fraction, int centred);

// The fading pictures forget their last values and change ticks.
void hud_ResetFades();

// The texts, apart from their drawing. Each returns 1 with the text in out,
// or 0 when nothing is shown.
// The ammunition count: nothing without a weapon, with a reserve of -1 or a
// clip size of -1; for clip sizes 0 and 1 the rounds the player has, the
// one in the weapon and the reserve together (a rocket tube loaded with one
// spare shows 2); the reserve alone for a clip of -1; else clip/reserve.
int hud_AmmoText(const WeaponType* weapon, int32_t clip, int32_t reserve, char* out, size_t cap);
// The clock "h:mm:ss" of game ticks (62 a second); 0 for a negative clock.
int hud_ClockText(int32_t ticks, char* out, size_t cap);
// The range of a 16.16 distance: whole units up to 1000.0, the kilometre
// text above, 1 below 1.0.
int hud_RangeText(int32_t range, char* out, size_t cap);
// The sight's zero of a slot's zero byte (a signed byte: 255 is -1, none)
// and the weapon's zero step.
int hud_ZeroText(uint8_t clicks, int32_t zeroStep, char* out, size_t cap);
// The colour of a use prompt at a 16.16 distance: green within 5.0, red
// within 8.0, 0 (not shown) beyond.
uint32_t hud_UsePromptColour(int32_t distance);
// The prompt of a model's named point ("sit", "control", "USEGUN", any
// case): "attach", "control", or the gun's name ("UseGun" without one);
// null for any other point.
const char* hud_UsePromptText(const char* pointName, const char* gunName);
// A world point (units) through a row-vector view-projection matrix onto a
// viewport, in pixels. 1 when it lies on the screen in front of the near
// plane; 0 (nothing written) when it is behind it or off the screen.
int hud_ProjectPoint(const Matrix4* viewProjection, int32_t vpX, int32_t vpY, int32_t vpW, int32_t vpH,
    float nearPlane, const float* point, int32_t* px, int32_t* py);
// The take-over bar's fraction: 0 (not drawn) for a total of 0 or less,
// else elapsed / total held to 0..1.
int hud_TakeOverFraction(int32_t elapsed, int32_t total, float* fraction);

// Multiplayer name tags over the soldiers of the client's team roster.
void hud_DrawPlayerTags();
// The switch that also shows the other teams' soldiers (0 at mission start).
void hud_SetEnemyTags(int32_t on);
int32_t hud_GetEnemyTags();
// A tag's alpha by the distance in whole units: opaque within 40 units,
// fading to 63 at 500 and beyond; opaque while the scope zoom is on.
int32_t hud_TagAlpha(int32_t distance, int32_t scoped);
// The pulse of a marked (revivable) player's tag: the live update counter
// less 8, mod 64, folded above 32 (0..32).
int32_t hud_TagPulse(uint32_t liveUpdates);
// A colour moved toward white by t / 32 in each of red, green and blue.
uint32_t hud_PulseToWhite(uint32_t colour, int32_t t);

// How many round pictures a clip shows: the clip (for a clip size of 1 the
// rounds the player has, loaded and reserve together, as the count), one
// picture for every n rounds (rounded up) when the weapon's rounds-per-picture
// n is above 1; never below 0 or above HUD_ROUND_PICTURES.
enum
{
    HUD_ROUND_PICTURES = 128
};
int32_t hud_RoundPictures(const WeaponType* weapon, int32_t clip, int32_t reserve);
// The alphas of the fading weapon pictures for a fade byte (0 at the change,
// 255 at rest) and the layout's resting and peak alphas, held to 0..255:
// the rounds min(base - fade + 255, high); the weapon icon
// min(high, (base + high) / 2 - fade + 255).
int32_t hud_RoundAlpha(int32_t base, int32_t high, int32_t fade);
int32_t hud_WeaponIconAlpha(int32_t base, int32_t high, int32_t fade);
// A message line's alpha for its remaining life in updates: life x 255 / 186,
// at most 255; 0 (not drawn) for a life of 0 or less.
int32_t hud_MessageAlpha(int32_t life);
// The room take-down prompt's pulsing alpha (80..255) at a millisecond time.
int32_t hud_RoomTakeDownAlpha(uint32_t milliseconds);
// A person target counts as a friend when its team is the player's, or when
// it is of neither team 1 nor 2 (a bystander) and not on a side hostile to
// the player's (side 0 or the player's own): a range target of team 3 on
// the enemy's side is no friend. In a network game of type 0, 4 or 9
// (everyone for himself) nobody is.
int hud_TargetFriendly(
    const Dcb* target, int32_t playerTeam, int32_t playerSide, int32_t networkGame, int32_t gameType);

// The take-over the server reports (object, taking team, elapsed and total
// time); a null object ends it.
void hud_SetTakeOver(Dcb* object, int32_t team, int32_t elapsed, int32_t total);
// The "Overlays" key of the take-over line for the object (a building, a
// vehicle or anything else, each a spawn point or not) and its text when the
// key is missing.
const char* hud_TakeOverKey(const Dcb* object);
const char* hud_TakeOverDefault(const Dcb* object);
