/*
 * Services the local player's vehicle at pads and runs the menu that changes a helicopter's
 * load-out. farp_Init finds the pad definition, farp_LoadLayout reads the menu's geometry, and
 * farp_LoadPieces then loads the pictures that layout names. farp_CheckPad opens the menu,
 * farp_MenuCommand edits stores through the FarpHeli callbacks, and farp_CloseMenu sends or
 * applies the result. FarpMenu holds the state shared by commands, drawing and pad search,
 * including the used pad that a network game refuses to serve again. Soldiers and other vehicles
 * are served by farp_UpdateLocal without a menu.
 */
#include "weapons/farp.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "audio/sound.h"
#include "core/netgame.h"
#include "core/str.h"
#include "core/textlookup.h"
#include "gfx/draw2d.h"
#include "gfx/gimg.h"
#include "gfx/imgfile.h"
#include "hud/hudtext.h"
#include "hud/keyhelp.h"
#include "mission/missionsound.h"
#include "mp/clientmsg.h"
#include "mp/gamelimits.h"
#include "soldiers/cmdqueue.h"
#include "soldiers/gamecmd.h"
#include "soldiers/player.h"
#include "weapons/defnum.h"
#include "weapons/hlbn.h"
#include "world/dcb.h"
#include "world/health.h"
#include "world/itemdef.h"

// Load-outs of menu options 5 and 6. They differ in the last eight entries, which only the second
// fills, and option 6 also requires the external service.
const FarpLoadout FarpPresetA = { { 3, 3, 1, 1, 5, 5, 0, 0, 0, 0, 0, 0, 0, 0 } };
const FarpLoadout FarpPresetB = { { 3, 3, 1, 1, 5, 5, 3, 3, 1, 1, 3, 3, 5, 5 } };
// Services currently allowed. The step functions read this directly, while the menu works from the
// copy taken when it opened.
FarpServices FarpServerServices = { 1, 1, 1, 1, 1 };
// A value of -1 gives unlimited gun rounds; other values give the fixed FARP_GUN_ROUNDS.
int32_t FarpGunRoundsSetting;
FarpLayout FarpPos;
FarpMenu_t FarpMenu;
// Set to 1 when a service is given, and cleared on leaving the pad, on farp_MarkPadUsed and on a
// new layout load.
int32_t FarpServiceFlag;
// Callbacks into the helicopter code. Each is tested before its call, so an uninstalled one turns
// that step into nothing.
FarpHeliOps FarpHeli;

namespace {

// The pad item type: its definition, null when the items have none.
const ItemDef* s_padDef;
// Owned images; a null entry is a piece without a name or one that failed to load, and Piece skips
// it.
GImage* s_pieces[FARP_PIECES];
int32_t s_pieceSize[FARP_PIECES][2];
// The local body's service: the pad it was served at this arrival.
int32_t s_localServed;

const char kSelectSound[] = "FARP_SELECT";
const char kLoadSound[] = "FARP_INCDEC";

// True for the player's own body and for what it is mounted on, so both the pilot and the
// helicopter pass.
bool IsLocal(const Dcb* o)
{
    const Dcb* body = LocalPlayer.body;
    return o && body && (o == body || body->mounted_on == o);
}

void Voice(Dcb* heli, const char* name)
{
    // A helicopter's line goes to its pilot's voice queue: the queue only
    // takes lines for the listener's own body.
    if (hlbn_Is(heli)) {
        hlbn_Voice(heli, name);
        return;
    }
    if (SoundTrigger* t = snd_FindTrigger(name)) snd_QueuePlayerVoice(heli, t);
}

void Sound(Dcb* heli, const char* name)
{
    SoundTrigger* t = snd_FindTrigger(name);
    if (!t || !heli) return;
    const FixedVec at = { heli->place.x, heli->place.y, heli->place.z };
    snd_PlayAtPosVol(t, &at, 255);
}

void Rearm(Dcb* h)
{
    if (FarpHeli.rearm) FarpHeli.rearm(h);
}

// Records the current stores as the state that LeaveWithSaved returns to and that
// farp_ApplySavedLoadout restores in network games.
void SaveLoadout(Dcb* h)
{
    if (FarpHeli.saveLoadout) FarpHeli.saveLoadout(h, &FarpMenu.saved);
    FarpMenu.savedFlag = 1;
}

void Restore(Dcb* h, const FarpLoadout* l)
{
    if (FarpHeli.restoreLoadout) FarpHeli.restoreLoadout(h, l);
}

void Toggle(Dcb* h)
{
    if (FarpHeli.toggleStores) FarpHeli.toggleStores(h);
}

void ClearStores(Dcb* h)
{
    if (FarpHeli.clearStores) FarpHeli.clearStores(h);
}

// Gun rounds depend on the server's gun service; the repair does not.
void GunAndRepair(Dcb* h)
{
    if (FarpServerServices.gun && FarpHeli.setGunRounds)
        FarpHeli.setGunRounds(h, FarpGunRoundsSetting == -1 ? FARP_GUN_ROUNDS_UNLIMITED : FARP_GUN_ROUNDS);
    if (FarpHeli.repair) FarpHeli.repair(h);
}

// In a multiplayer game: the server applies the weapon rules, a client with
// a local player sends the state.
void AfterChange(Dcb* h, int32_t packerMode)
{
    if (!NetGame) return;
    if (LocalServer) {
        if (FarpHeli.applyWeaponRules) FarpHeli.applyWeaponRules(h);
    } else if (LocalPlayer.body && FarpHeli.sendState) {
        FarpHeli.sendState(h, packerMode);
    }
}

int32_t ReachOf(const Dcb* pad)
{
    // The pad's half diagonal plus 87.5 units.
    return pad->radius + 87 * 65536 + 32768;
}

// Whole-unit distance in the horizontal, as 16.16.
int64_t PadRange(int64_t dx, int64_t dy)
{
    // Dropping 8 bits before squaring leaves whole square units after the shift. Offsets 3.0 and
    // 4.0 become 768 and 1024, squares 9 and 16, and the root 5 returns as 327680.
    const int64_t a = ((dx >> 8) * (dx >> 8)) >> 16, b = ((dy >> 8) * (dy >> 8)) >> 16;
    return (int64_t)std::llround(std::sqrt((double)(a + b))) << 16;
}

bool IsPad(const Dcb* o)
{
    // While the pad definition is unknown, nothing counts as a pad.
    return s_padDef && o && o->type_index && o->def == s_padDef;
}

// The nearest pad to (x, y) (ties: the later one), skipping `skip`; its
// whole-unit distance (16.16) in *range.
Dcb* Nearest(int32_t x, int32_t y, const Dcb* skip, int64_t* range)
{
    Dcb* best = nullptr;
    uint64_t bestRange = UINT64_MAX;
    for (int32_t i = 0; DItems && i < DItemCount; i++) {
        Dcb* o = &DItems[i];
        if (!IsPad(o) || o == skip) continue;
        const int64_t dx = llabs((int64_t)o->place.x - x), dy = llabs((int64_t)o->place.y - y);
        // If one axis alone is farther than the best range, the pad is skipped without taking a
        // root.
        if ((uint64_t)dx > bestRange || (uint64_t)dy > bestRange) continue;
        const int64_t d = PadRange(dx, dy);
        if ((uint64_t)d <= bestRange) {
            bestRange = (uint64_t)d;
            best = o;
        }
    }
    // A range of 0 is also written when no pad exists, so callers must test the returned pointer
    // first.
    if (range) *range = best ? (int64_t)bestRange : 0;
    return best;
}

// Changes the stores of one kind: step 1 fits one on a free hardpoint, -1 removes one, 0 removes
// all. Returns 1 when something changed, which decides whether the menu plays its sound; other
// step values return 1 and change nothing.
int Step(Dcb* h, int32_t offered, int32_t kind, int32_t step)
{
    if (!offered) return 0;
    if (step == 1) {
        const int32_t at = FarpHeli.freeHardpoint ? FarpHeli.freeHardpoint(h) : -1;
        if (at < 0) return 0;
        if (FarpHeli.setStore) FarpHeli.setStore(h, at, kind);
        return 1;
    }
    if (step == -1) {
        const int32_t at = FarpHeli.findStore ? FarpHeli.findStore(h, kind) : -1;
        if (at < 0) return 0;
        if (FarpHeli.clearHardpoint) FarpHeli.clearHardpoint(h, at);
        return 1;
    }
    if (step == 0) {
        int emptied = 0;
        // Bounded by the number of hardpoints, so the loop ends even if findStore keeps reporting
        // the same place.
        for (int32_t n = 0; n < FARP_HARDPOINTS && FarpHeli.findStore; n++) {
            const int32_t at = FarpHeli.findStore(h, kind);
            if (at < 0) break;
            if (FarpHeli.clearHardpoint) FarpHeli.clearHardpoint(h, at);
            emptied = 1;
        }
        return emptied;
    }
    return 1;
}

int StepSelected(Dcb* h, int32_t selection, int32_t step)
{
    switch (selection) {
    case 1: return farp_StepHydra(h, step);
    case 2: return farp_StepStinger(h, step);
    case 3: return farp_StepHellfire(h, step);
    default: return 0;
    }
}

// Rebuilds the summary from the helicopter, so commands and drawing both see current stores.
void FillSummary(Dcb* h)
{
    FarpSummary& s = FarpMenu.summary;
    memset(&s, 0, sizeof s);
    if (!FarpHeli.readStores || !h) return;
    s.storesFitted = FarpHeli.readStores(h, s.kind) != 0;
    // Without the external stores fitted, only the internal hardpoints count; kinds in the later
    // entries are ignored.
    const int32_t n = s.storesFitted ? FARP_HARDPOINTS : FARP_INTERNAL_HARDPOINTS;
    for (int32_t i = 0; i < n; i++) {
        s.hardpoints += s.kind[i] != FARP_NONE;
        s.hydra += s.kind[i] == FARP_HYDRA;
        s.stinger += s.kind[i] == FARP_STINGER;
        s.hellfire += s.kind[i] == FARP_HELLFIRE;
    }
}

// Rearming comes before closing because farp_CloseMenu sends the state to the server, which should
// describe the finished load-out.
void CloseKeeping(Dcb* h)
{
    Rearm(h);
    farp_CloseMenu(h);
    SaveLoadout(h);
}

// Undoes the menu's edits by restoring the load-out recorded on opening, before the close sends it
// on.
void LeaveWithSaved(Dcb* h)
{
    Restore(h, &FarpMenu.saved);
    Rearm(h);
    farp_CloseMenu(h);
}

// Applies a whole load-out but leaves FarpMenu.saved alone, so leaving without accepting still
// brings back the old one.
void Preset(Dcb* h, const FarpLoadout* l)
{
    Restore(h, l);
    Rearm(h);
    Sound(h, kLoadSound);
}

void Select(Dcb* h, int32_t option)
{
    FarpMenu.selection = option;
    Sound(h, kSelectSound);
}

// ---- layout ----

// A number of the file: a decimal real truncated, held in the int32 range
// (a file's huge value must not overflow the conversion).
int32_t Num(TokenLine* l, int32_t i)
{
    // A missing column reads as 0, and "12.9" gives 12.
    return i < l->count ? defnum_Scale(defnum_Float(l->tokens[i]), 1.0) : 0;
}

uint32_t Colour(TokenLine* l)
{
    const int32_t r = Num(l, 1), g = Num(l, 2), b = Num(l, 3);
    // Each component keeps its low 8 bits beneath a full alpha byte: 255 128 0 gives 0xFFFF8000,
    // while 256 wraps to 0.
    return 0xFF000000u | ((uint32_t)r & 0xFF) << 16 | ((uint32_t)g & 0xFF) << 8 | ((uint32_t)b & 0xFF);
}

void Point(int32_t out[2], TokenLine* l, int32_t first)
{
    out[0] = Num(l, first);
    out[1] = Num(l, first + 1);
}

} // namespace

// ---- mission start ----

int farp_ParseLayoutLine(TokenLine* l, int32_t)
{
    // Keywords ignore case and unknown ones are passed over. Piece, icon and hardpoint numbers are
    // checked before they index the layout, so an out-of-range line is dropped.
    if (!l || l->count < 1) return 0;
    const char* k = l->tokens[0];
    FarpLayout& p = FarpPos;
    if (str_ICmp(k, "FARPPOSX") == 0) {
        p.x = Num(l, 1);
    } else if (str_ICmp(k, "FARPPOSY") == 0) {
        p.y = Num(l, 1);
    } else if (str_ICmp(k, "FARPSIZEX") == 0) {
        p.w = Num(l, 1);
    } else if (str_ICmp(k, "FARPSIZEY") == 0) {
        p.h = Num(l, 1);
    } else if (str_ICmp(k, "displaypiece") == 0) {
        const int32_t n = Num(l, 1);
        if (n >= 0 && n < FARP_PIECES) str_Copy(p.piece[n], FARP_PIECE_NAME, l->tokens[2]);
    } else if (str_ICmp(k, "iconpos") == 0) {
        const int32_t n = Num(l, 1);
        if (n >= 0 && n < FARP_POSITIONS) Point(p.pos[n], l, 2);
    } else if (str_ICmp(k, "ARMHP") == 0) {
        const int32_t n = Num(l, 1);
        if (n >= 0 && n < FARP_HARDPOINTS) Point(p.armhp[n], l, 2);
    } else if (str_ICmp(k, "FARPCOLOR") == 0) {
        p.colour = Colour(l);
    } else if (str_ICmp(k, "FARPGRAYED") == 0) {
        p.grayed = Colour(l);
    } else if (str_ICmp(k, "fontcolor") == 0) {
        p.font = Colour(l);
    } else if (str_ICmp(k, "highlight") == 0) {
        p.highlight = Colour(l);
    } else if (str_ICmp(k, "Hydracount") == 0) {
        // Slots 0 to 3 hold Hydra, Stinger, Hellfire and hardpoints, the order in which
        // farp_DrawMenu writes its counts.
        Point(p.count[0], l, 1);
    } else if (str_ICmp(k, "Stingercount") == 0) {
        Point(p.count[1], l, 1);
    } else if (str_ICmp(k, "Hellfirecount") == 0) {
        Point(p.count[2], l, 1);
    } else if (str_ICmp(k, "HardPointcount") == 0) {
        Point(p.count[3], l, 1);
    }
    return 0;
}

int farp_LoadLayout(const char* fileName, uint32_t key)
{
    memset(&FarpPos, 0, sizeof FarpPos);
    // The saved load-out outlives a mission in a network game (farp_Init
    // forgets it in single player); the used pad, an object of the last
    // mission, does not.
    const FarpLoadout saved = FarpMenu.saved;
    const int32_t savedFlag = FarpMenu.savedFlag;
    memset(&FarpMenu, 0, sizeof FarpMenu);
    FarpMenu.saved = saved;
    FarpMenu.savedFlag = savedFlag;
    FarpServiceFlag = 0;
    s_localServed = 0;
    // Clearing FarpMenu has closed the menu, so its command filter must go as well. The test
    // leaves a filter set by someone else in place.
    if (CmdInput.categoryFilter == FARP_COMMAND_FILTER) CmdInput.categoryFilter = 0;
    return cfg_ReadDefFile(fileName, farp_ParseLayoutLine, key);
}

// Destroys the pictures and clears their slots, so a repeated call destroys nothing twice.
void farp_FreePieces()
{
    for (GImage*& g : s_pieces) {
        if (g) gimg_Destroy(g);
        g = nullptr;
    }
    memset(s_pieceSize, 0, sizeof s_pieceSize);
}

void farp_LoadPieces()
{
    // Dropping the old pictures first lets this run again after a new layout without leaking them.
    farp_FreePieces();
    for (int32_t i = 0; i < FARP_PIECES; i++) {
        const char* name = FarpPos.piece[i];
        if (!name[0]) continue;
        ImageBuffer img;
        // Cleared up front because tex_FreeImage below runs even when the read failed.
        tex_ClearImage(&img);
        // Only ".tga" or ".TGA" selects the TGA reader; other names, mixed case included, go to
        // the PCX reader.
        const bool tga = strstr(name, ".tga") || strstr(name, ".TGA");
        if ((tga ? tga_Read(&img, name) : pcx_Read(&img, name)) == IMG_OK && img.pixels) {
            GImage* g = gimg_Create();
            if (g && gimg_SetPixels(g, img.pixels, (uint32_t)img.width, (uint32_t)img.height, 0x300651, 0x140000) == 0) {
                s_pieces[i] = g;
                s_pieceSize[i][0] = img.width;
                s_pieceSize[i][1] = img.height;
            } else if (g) {
                // An image that took no pixels is destroyed, leaving its slot null so that nothing
                // is drawn for it.
                gimg_Destroy(g);
            }
        }
        tex_FreeImage(&img);
    }
}

void farp_Init()
{
    // Only the definition, to know pads by: the pads a mission lays load their
    // model with the mission's; loading it here, after the mission's models
    // were made, would leave it without textures or buffers.
    const int32_t index = item_FindById(FARP_PAD_ITEM);
    s_padDef = index >= 0 && index < ItemDefCount ? &ItemDefs[index] : nullptr;
    if (!NetGame) FarpMenu.savedFlag = 0;
}

// ---- pads ----

int farp_IsFarpObject(const Dcb* o)
{
    if (!IsPad(o)) return 0;
    // In a network game the pad used last no longer counts; in single player a pad can be used
    // again.
    return !(NetGame && o == FarpMenu.usedPad);
}

// Distance to the nearest pad relative to that pad's reach, where 65536 is exactly at the reach.
// Objects that aren't the local player's, or the lack of a pad, give FARP_NO_PAD.
int32_t farp_PadDistance(const Dcb* v)
{
    if (!IsLocal(v)) return FARP_NO_PAD;
    int64_t range = 0;
    const Dcb* pad = Nearest(v->place.x, v->place.y, FarpMenu.usedPad, &range);
    if (!pad) return FARP_NO_PAD;
    // At 50 units from a pad with a reach of 100 this gives 32768. The product is 64-bit, and the
    // result is capped before it is narrowed.
    const int64_t rel = range * 65536 / ReachOf(pad);
    return rel > FARP_NO_PAD ? FARP_NO_PAD : (int32_t)rel;
}

// More than a query: it makes the nearest pad FarpMenu.usedPad, clearing that when none is found,
// and overwrites point with the pad's position. The previously used pad is not skipped here.
int farp_FindNearestPad(FixedVec* point, Dcb** usedPad)
{
    FarpMenu.usedPad = nullptr;
    if (usedPad) *usedPad = nullptr;
    if (!point) return 0;
    Dcb* pad = Nearest(point->x, point->y, nullptr, nullptr);
    if (!pad) return 0;
    FarpMenu.usedPad = pad;
    if (usedPad) *usedPad = pad;
    *point = FixedVec { pad->place.x, pad->place.y, pad->place.z };
    return 1;
}

// ---- the helicopter ----

void farp_CheckPad(Dcb* h)
{
    // May run repeatedly while the helicopter sits there, since farp_OpenMenu does nothing new
    // once the menu is open.
    if (IsLocal(h) && farp_PadDistance(h) <= FARP_ON_PAD) farp_OpenMenu(h);
}

// Gives the full service without a menu: gun, repair and rearming, keeping the present choice of
// stores.
void farp_ServiceOnLanding(Dcb* h)
{
    if (!IsLocal(h)) return;
    Voice(h, "FARP_DONE");
    GunAndRepair(h);
    // A client sends its state twice, here after gun and repair, and again through AfterChange
    // after rearming.
    if (NetGame && !LocalServer && LocalPlayer.body && FarpHeli.sendState) FarpHeli.sendState(h, 3);
    Rearm(h);
    AfterChange(h, 2);
    FarpServiceFlag = 1;
}

// Ends the service and, in a network game past its start delay and not of type 2, marks the
// nearest pad as used.
void farp_MarkPadUsed(Dcb* h)
{
    FarpServiceFlag = 0;
    if (!NetGame || !IsLocal(h) || client_GetStartDelay() != 0 || NetGameType == 2) return;
    // A copy, because farp_FindNearestPad writes the pad's position into what it is given.
    FixedVec at = { h->place.x, h->place.y, h->place.z };
    farp_FindNearestPad(&at, nullptr);
}

// Opens the menu for the local helicopter and gives the basic service at once. Returns 1 if it is
// open, including when it already was, in which case nothing is serviced again.
int farp_OpenMenu(Dcb* h)
{
    if (!IsLocal(h)) return 0;
    if (FarpMenu.open) return 1;
    FarpMenu.open = 1;
    FarpMenu.heli = h;
    Voice(h, "FARP_START");
    FarpMenu.selection = 0;
    CmdInput.categoryFilter = FARP_COMMAND_FILTER;
    GunAndRepair(h);
    // Saved before the player can change anything; this is the load-out that leaving without
    // accepting restores.
    SaveLoadout(h);
    Rearm(h);
    if (NetGame) {
        if (LocalServer) {
            if (FarpHeli.applyWeaponRules) FarpHeli.applyWeaponRules(h);
        } else if (LocalPlayer.body && FarpHeli.sendState) {
            FarpHeli.sendState(h, 3);
        }
    }
    // On a client FarpServerServices holds the copy the server sent.
    FarpMenu.offered = FarpServerServices;
    return 1;
}

// Closes the menu, starts the engine, passes the load-out on and marks the pad used where the
// network rules ask for it. Calling it with the menu closed has no effect on a living helicopter.
void farp_CloseMenu(Dcb* h)
{
    if (!IsLocal(h)) return;
    // For a dead helicopter only the used pad is forgotten; the open flag and filter are cleared
    // by the next farp_MenuCommand.
    if (h->flags & DCB_NOT_ALIVE) {
        FarpMenu.usedPad = nullptr;
        return;
    }
    if (!FarpMenu.open) return;
    FarpMenu.open = 0;
    CmdInput.categoryFilter = 0;
    if (FarpHeli.startEngine) FarpHeli.startEngine(h);
    Voice(h, "FARP_DONE");
    AfterChange(h, 2);
    if (NetGame && client_GetStartDelay() == 0 && NetGameType != 2) {
        FixedVec at = { h->place.x, h->place.y, h->place.z };
        farp_FindNearestPad(&at, nullptr);
    }
}

// Gives a helicopter in a network game the load-out saved earlier, or the allowed stores if
// nothing has been saved yet.
void farp_ApplySavedLoadout(Dcb* h)
{
    if (!NetGame || !IsLocal(h)) return;
    if (FarpMenu.savedFlag) {
        Restore(h, &FarpMenu.saved);
        Rearm(h);
        AfterChange(h, 2);
    } else if (FarpHeli.fillAllowedStores) {
        FarpHeli.fillAllowedStores(h);
    }
}

// The three step functions check the live server services, so a service withdrawn while the menu
// is open stops working at once.
int farp_StepHydra(Dcb* h, int32_t step)
{
    return Step(h, FarpServerServices.hydra, FARP_HYDRA, step);
}

int farp_StepStinger(Dcb* h, int32_t step)
{
    return Step(h, FarpServerServices.stinger, FARP_STINGER, step);
}

int farp_StepHellfire(Dcb* h, int32_t step)
{
    return Step(h, FarpServerServices.hellfire, FARP_HELLFIRE, step);
}

// ---- the menu ----

int farp_OptionAvailable(int32_t option)
{
    // Options 1 to 4 need one service each, 5 needs all three weapons, and 6 needs the external
    // stores too. Option 0 and FARP_ACCEPT have no condition.
    const FarpServices& o = FarpMenu.offered;
    switch (option) {
    case 1: return o.hydra != 0;
    case 2: return o.stinger != 0;
    case 3: return o.hellfire != 0;
    case 4: return o.external != 0;
    case 5: return o.hydra && o.stinger && o.hellfire;
    case 6: return o.hydra && o.stinger && o.hellfire && o.external;
    default: return option == 0 || option == FARP_ACCEPT;
    }
}

// Handles a command while the menu is open and returns 1 even for an id it doesn't know; 0 means
// the menu was not there to take it.
int farp_MenuCommand(int32_t id, int32_t, int32_t, int32_t, int32_t)
{
    if (!LocalPlayer.body || !FarpMenu.open) return 0;
    Dcb* h = FarpMenu.heli;
    // The helicopter may have died since opening, so the menu and its filter are dropped before
    // anything touches the stores.
    if (!h || (h->flags & DCB_NOT_ALIVE)) {
        FarpMenu.open = 0;
        CmdInput.categoryFilter = 0;
        return 0;
    }
    // Must precede the switch, since several cases test storesFitted.
    FillSummary(h);
    const FarpServices& o = FarpMenu.offered;
    int32_t& sel = FarpMenu.selection;
    // Options 1 to 3 are the weapon kinds, for which the step functions apply.
    const bool store = sel >= 1 && sel <= 3;
    switch (id) {
    case 2:
        if (GameCmdHook.screenshot) GameCmdHook.screenshot();
        break;
    case 21:
    case 330: CloseKeeping(h); break;
    case 331:
        ClearStores(h);
        Sound(h, kSelectSound);
        break;
    // Takes one away: a store of the selected kind, or the external stores if they are fitted.
    case 332:
        if (store) {
            if (StepSelected(h, sel, -1)) Sound(h, kLoadSound);
        } else if (sel == 4 && FarpMenu.summary.storesFitted && o.external) {
            Toggle(h);
            Sound(h, kLoadSound);
        }
        break;
    // The counterpart of 332: adds a store, fits the external stores if they are off, or accepts
    // the load-out.
    case 333:
        if (store) {
            if (StepSelected(h, sel, 1)) Sound(h, kLoadSound);
        } else if (sel == 4 && !FarpMenu.summary.storesFitted && o.external) {
            Toggle(h);
            Sound(h, kLoadSound);
        } else if (sel == FARP_ACCEPT) {
            Rearm(h);
            Sound(h, kLoadSound);
            farp_CloseMenu(h);
            SaveLoadout(h);
        }
        break;
    // Activates the selected option. Unlike 332 and 333, it flips the external stores whichever
    // way they are, and option 0 leaves with the saved load-out.
    case 334:
        if (store) {
            if (StepSelected(h, sel, 1)) Sound(h, kLoadSound);
            break;
        }
        switch (sel) {
        case 4:
            if (o.external) {
                Toggle(h);
                Sound(h, kLoadSound);
            }
            break;
        case 5: Preset(h, &FarpPresetA); break;
        case 6: Preset(h, &FarpPresetB); break;
        case FARP_ACCEPT:
            Rearm(h);
            Sound(h, kLoadSound);
            farp_CloseMenu(h);
            SaveLoadout(h);
            break;
        default:
            LeaveWithSaved(h);
            Sound(h, kLoadSound);
            break;
        }
        break;
    case 335: {
        // Moves forward past unavailable options. With Hellfire not offered, going on from 4 gives
        // 5, then 6, then the option after 6, since both presets need it.
        int32_t n = sel == FARP_ACCEPT ? 0 : sel + 1;
        // Each skip is applied once, in this order.
        for (int32_t k = 1; k <= 6; k++)
            if (n == k && !farp_OptionAvailable(k)) n++;
        Select(h, n > FARP_ACCEPT ? 0 : n);
        break;
    }
    case 336: {
        // Moves backward. The checks run downward so that each lowered value is tested again: from
        // 4 with Hellfire not offered, 3 becomes 2.
        int32_t n = sel == 0 ? FARP_ACCEPT : sel - 1;
        for (int32_t k = 6; k >= 1; k--)
            if (n == k && !farp_OptionAvailable(k)) n--;
        Select(h, n);
        break;
    }
    // Goes back in two stages: first to option 0, then out of the menu with the saved load-out.
    case 337:
        if (sel != 0)
            Select(h, 0);
        else
            LeaveWithSaved(h);
        break;
    case 338:
    case 339:
    case 340: {
        const int32_t option = id - 337; // 1 Hydra, 2 Stinger, 3 Hellfire
        if (!farp_OptionAvailable(option)) break;
        // The first press selects the weapon and a further press adds one, so a shortcut key can't
        // change stores unseen.
        if (sel != option)
            Select(h, option);
        else if (StepSelected(h, option, 1))
            Sound(h, kLoadSound);
        break;
    }
    case 341:
        if (!o.external) break;
        if (sel != 4) {
            Select(h, 4);
        } else {
            Toggle(h);
            Sound(h, kLoadSound);
        }
        break;
    case 342:
    case 343: {
        const int32_t option = id == 342 ? 5 : 6;
        if (!farp_OptionAvailable(option)) break;
        if (sel != option)
            Select(h, option);
        else
            Preset(h, option == 5 ? &FarpPresetA : &FarpPresetB);
        break;
    }
    // Empties what is selected: all stores of one kind, or the external stores by toggling them;
    // on the other options it clears every store.
    case 344:
        if (store) {
            if (StepSelected(h, sel, 0)) Sound(h, kLoadSound);
        } else if (sel == 4) {
            if (o.external) {
                Toggle(h);
                Sound(h, kLoadSound);
            }
        } else {
            ClearStores(h);
            Sound(h, kSelectSound);
        }
        break;
    default: break;
    }
    cmd_ResetQueues();
    return 1;
}

namespace {

// Layout units form a 1024 by 768 virtual screen: x 512 on a 1920-pixel width gives 960. The
// 64-bit product avoids overflow from large layout values.
int32_t Px(int32_t v)
{
    return (int32_t)((int64_t)v * Screen.width / 1024);
}

int32_t Py(int32_t v)
{
    return (int32_t)((int64_t)v * Screen.height / 768);
}

void Piece(int32_t n, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour)
{
    if (!s_pieces[n]) return;
    // The far corner is converted as a position rather than as a size, so neighbouring pieces
    // share the same rounded edge.
    const int32_t rect[4] = { Px(x), Py(y), Px(x + w), Py(y + h) };
    gimg_Draw(s_pieces[n], rect, colour);
}

} // namespace

void farp_DrawMenu()
{
    if (!FarpMenu.open) return;
    FillSummary(FarpMenu.heli);
    const FarpLayout& p = FarpPos;
    if (KeyHelpBoxHook) KeyHelpBoxHook(&Screen, p.x - 20, p.y - 20, p.x + p.w + 40, p.y + p.h + 40, "Farp", 255);
    // Picture 0 sets the scale of the whole menu and its size is a divisor below, so without it
    // only the box is drawn.
    if (!s_pieces[0] || s_pieceSize[0][0] <= 0 || s_pieceSize[0][1] <= 0) return;
    Piece(0, p.x, p.y, p.w, p.h, p.colour);
    // Picture-0 pixels to the virtual screen (16.16).
    const int64_t sx = (int64_t)p.w * 65536 / s_pieceSize[0][0], sy = (int64_t)p.h * 65536 / s_pieceSize[0][1];
    // A background 512 pixels wide drawn 768 units wide gives sx = 98304, so pixel 100 lands 150
    // units from the left edge.
    auto X = [&](int32_t px) { return p.x + (int32_t)(px * sx >> 16); };
    auto Y = [&](int32_t py) { return p.y + (int32_t)(py * sy >> 16); };
    // Uses the scale of picture 0 for the other pieces too, so they keep their proportion to the
    // background.
    auto Size = [&](int32_t n, int32_t axis) {
        return (int32_t)(s_pieceSize[n][axis] * (axis ? sy : sx) >> 16);
    };
    auto At = [&](int32_t piece, const int32_t pos[2], uint32_t colour) {
        Piece(piece, X(pos[0]), Y(pos[1]), Size(piece, 0), Size(piece, 1), colour);
    };
    const FarpSummary& s = FarpMenu.summary;
    const FarpServices& o = FarpMenu.offered;
    if (s.storesFitted && o.external) At(8, p.pos[14], p.colour);
    const int32_t offered[3] = { o.hydra, o.stinger, o.hellfire };
    for (int32_t k = 0; k < 3; k++) {
        At(5, p.pos[7 + k], offered[k] ? p.colour : p.grayed);
        At(6, p.pos[10 + k], offered[k] ? p.colour : p.grayed);
    }
    At(7, p.pos[13], o.external ? p.colour : p.grayed);
    const int32_t shown = s.storesFitted ? FARP_HARDPOINTS : FARP_INTERNAL_HARDPOINTS;
    for (int32_t i = 0; i < shown; i++) {
        const int32_t kind = s.kind[i];
        // Pieces 2, 3 and 4 picture the three weapons, so piece - 2 also indexes offered. A fitted
        // weapon that is no longer offered is still shown, but grayed.
        const int32_t piece = kind == FARP_HYDRA ? 2 : kind == FARP_STINGER ? 3 : kind == FARP_HELLFIRE ? 4 : -1;
        if (piece < 0) continue;
        const int32_t k = piece - 2;
        At(piece, p.armhp[i], offered[k] ? p.highlight : p.grayed);
    }
    HudFont* font = HudFonts[1].font ? &HudFonts[1] : nullptr;
    // Falls back to the larger font; with neither present, the text is skipped.
    HudFont* small = HudFonts[0].font ? &HudFonts[0] : font;
    for (int32_t n = 0; n < FARP_OPTIONS; n++) {
        const bool selected = FarpMenu.selection == n;
        if (selected) At(1, p.pos[n], p.highlight);
        char key[16];
        // Text keys count from 1, so option 0 uses "fp_Opt1".
        str_Format(key, sizeof key, "fp_Opt%1d", (int)(n + 1));
        // Being unavailable outranks being selected, so such an option stays gray even under the
        // cursor.
        const uint32_t colour = !farp_OptionAvailable(n) ? p.grayed : selected ? p.highlight : p.font;
        if (font) draw2d_Text(&Screen, X(p.pos[n][0]) + 30, Y(p.pos[n][1]), 0, text_GameString("farp", key), font,
                      colour, 0);
    }
    if (small)
        draw2d_Text(&Screen, X(p.pos[16][0]), Y(p.pos[16][1]), 0, text_GameString("farp", "Fp_instruct"), small,
            p.font, 0);
    if (font) {
        const char* accept = text_GameString("farp", "fp_accept");
        const uint32_t colour = FarpMenu.selection == FARP_ACCEPT ? p.highlight : p.font;
        const int32_t ax = X(p.pos[15][0]), ay = Y(p.pos[15][1]);
        draw2d_Text(&Screen, ax, ay, 0, accept, font, colour, 2);
        // The first letter underlined: 2 units right of the text's left
        // edge, as wide as the letter, 5 units above its bottom.
        char first[2] = { accept[0], 0 };
        // Text widths arrive in screen pixels and are turned back into the virtual units used for
        // positions; a zero screen width is replaced to avoid dividing by it.
        const int32_t width = (int32_t)((int64_t)hud_TextWidth(accept, font) * 1024 / (Screen.width ? Screen.width : 1));
        const int32_t letter = (int32_t)((int64_t)hud_TextWidth(first, font) * 1024 / (Screen.width ? Screen.width : 1));
        const int32_t left = ax - width / 2 + 2;
        const int32_t bottom
            = ay + (int32_t)((int64_t)hud_TextHeight(accept[0], font) * 768 / (Screen.height ? Screen.height : 1)) - 5;
        const int32_t a[3] = { left, bottom, 0 }, b[3] = { left + letter, bottom, 0 };
        draw2d_Line(&Screen, a, b, colour);
        const int32_t counts[4] = { s.hydra, s.stinger, s.hellfire, s.hardpoints };
        for (int32_t k = 0; k < 4; k++) {
            char number[12];
            str_Format(number, sizeof number, "%d", (int)counts[k]);
            // The fourth number is the hardpoint total, which belongs to no single service and so
            // isn't grayed.
            const uint32_t c = k == 3 || offered[k] ? p.highlight : p.grayed;
            draw2d_Text(&Screen, X(p.count[k][0]), Y(p.count[k][1]), 0, number, font, c, 2);
        }
    }
}

// ---- a soldier or ground vehicle on a pad ----

void farp_UpdateLocal()
{
    // Without a body or a known pad definition there is nothing to serve, and a flag left from
    // before must not linger.
    Dcb* body = LocalPlayer.body;
    if (!body || !s_padDef) {
        FarpServiceFlag = 0;
        return;
    }
    // The player's helicopter is served by its own think, once it has set
    // down; this is for the rest. (Hovering low over a pad is no landing.)
    Dcb* v = body->mounted_on ? body->mounted_on : body;
    // Returning early also leaves FarpServiceFlag as the helicopter's own service set it.
    if (FarpMenu.open || hlbn_Is(v)) return;
    const bool resting = !(v->flags & (DCB_NOT_ALIVE | DCB_AIRBORNE | DCB_INACTIVE)) && v->hit_points > 0
        && v->velocity.x < 65536 && v->velocity.y < 65536 && v->velocity.z < 65536;
    const bool onPad = farp_PadDistance(v) <= FARP_ON_PAD;
    if (!onPad) {
        // Leaving the pad re-arms the service, so the next arrival is served again.
        s_localServed = 0;
        FarpServiceFlag = 0;
        return;
    }
    // One service per stay: a body that remains on the pad isn't refilled until it has left and
    // come back.
    if (!resting || s_localServed) return;
    s_localServed = 1;
    FarpServiceFlag = 1;
    Voice(body, "FARP_DONE");
    player_RefillAmmo(body);
    dcb_RaiseHealthToMax(body);
    // Ammunition goes to the player alone, while health is raised for the player and for the
    // vehicle carrying them.
    if (v != body) dcb_RaiseHealthToMax(v);
}
