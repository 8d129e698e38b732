// The credits screen: see credits.h.
#include "frontend/credits.h"

#include <cmath>
#include <cstring>

#include "core/gameloop.h"
#include "core/mem.h"
#include "core/str.h"
#include "frontend/frontend.h"
#include "frontend/menubutton.h"
#include "frontend/menucallback.h"
#include "frontend/menus.h"
#include "frontend/menuscreen.h"
#include "frontend/menutext.h"
#include "gfx/gfont.h"
#include "gfx/ghw.h"

// The single set of credits, shared by loading, moving and drawing. While it is all zero the list
// is empty, so drawing and freeing find nothing to do.
CreditsState_t CreditsState;

namespace {

// Lines end the credits once the last one is this far above the menu space.
constexpr float kGoneAbove = -50.0f;
// Distances the layout can hold: a file value past them is clamped, so that
// the offsets of thousands of lines stay far inside an integer.
constexpr float kMaxDistance = 100000.0f;

// Menu units to the display's units, vertically (height / 600).
float VerticalScale()
{
    // A menu height of 900 gives 1.5; before the menus have a height the factor is 1.
    return MenuSystem.height > 0 ? (float)MenuSystem.height / (float)MENU_SPACE_HEIGHT : 1.0f;
}

// Converting a float outside the integer range is undefined in C++, so the limits are tested
// before the cast. Fractions are cut toward zero.
int32_t ClampedUnits(float v)
{
    if (!(v > -kMaxDistance)) return (int32_t)-kMaxDistance; // NaN too
    if (v > kMaxDistance) return (int32_t)kMaxDistance;
    return (int32_t)v;
}

// Must hold before a window's image size is read; both the load and the per-frame code ask it.
bool PictureOf(const MenuWindow* w)
{
    return w && w->image && w->image->state == 1 && w->image->picture;
}

struct LoadContext
{
    // Address of the link to fill next: first CreditsState.lines, then the next field of the
    // newest line. Appending thus keeps file order without walking the list.
    CreditLine** tail;
};

// Called by nlist_Read for each line. With bottomY 500 and verticalSpace 20, the first line gets y
// 500, an empty line after it only moves the offset on, and the line after that gets y 540.
int32_t AddLine(const NlistLine* line, void* user)
{
    LoadContext* ctx = (LoadContext*)user;
    CreditsState_t& s = CreditsState;
    if (nlist_IsEmptyLine(line)) {
        s.nextOffset = ClampedUnits((float)s.nextOffset + (float)s.verticalSpace);
        return 1;
    }
    CreditLine* l = (CreditLine*)mem_AllocTagged((int32_t)sizeof(CreditLine), 4, 0, "CREDIT");
    // Out of memory: the lines loaded so far are the credits.
    if (!l) return 0;
    // Leaves next and window null, which ends the list here and marks the line as text until a
    // picture is found.
    memset(l, 0, sizeof *l);
    *ctx->tail = l;
    ctx->tail = &l->next;
    // Lines start at or below the lower edge of the band, so they scroll in from underneath.
    l->y = (float)s.nextOffset + (float)s.bottomY;
    s.nextOffset = ClampedUnits((float)s.nextOffset + (float)s.verticalSpace);
    str_Copy(l->text, sizeof l->text, line->text);
    str_Copy(l->fontName, sizeof l->fontName, line->font);
    // A leading '~' names a menu window whose picture scrolls in place of text. If no such window
    // or picture is found, the line stays an ordinary text line.
    if (l->text[0] == '~') {
        MenuWindow* w = menu_FindWindow(l->text + 1);
        if (w) {
            // Remembered so that a window someone else had already shown is not hidden when it
            // turns out to have no picture.
            const int32_t wasVisible = w->visible;
            menu_ShowWindow(w->name);
            if (PictureOf(w)) {
                l->window = w;
                l->text[0] = 0;
                // Centres the picture: a width of 200 around centerX 400 gives x 300.
                w->x = s.centerX - w->image->width / 2;
            } else if (!wasVisible) {
                // Nothing to scroll: the window's references go again.
                menu_HideWindow(w->name);
            }
        }
    }
    return 1;
}

void DrawLine(const CreditLine* l)
{
    const CreditsState_t& s = CreditsState;
    if (l->window) {
        MenuWindow* w = l->window;
        if (w->visible && PictureOf(w)) menu_DrawImageCell(w->image, w->x, w->y, w->width, w->height, 0, 0);
        return;
    }
    if (!l->text[0]) return;
    char text[NLIST_TEXT_SIZE];
    credits_DrawnText(l->text, text, sizeof text);
    MenuFont* font = menu_FindFont(l->fontName);
    if (!font) return;
    GFont* g = menu_FontObject(font);
    if (!g || !g->PageMaterial(0)) return;
    int32_t wh[2] = { 0, 0 };
    menu_MeasureText(text, font, 1.0f, &wh[0], &wh[1]);
    const int32_t y = ClampedUnits(l->y), h = wh[1];
    // Lets through lines up to one text height outside the band; the viewport set in credits_Draw
    // cuts them at the edge. With a band from 100 to 500 and h 20, y 81 to 519 is drawn.
    if (!(s.topY < y + h && y - h < s.bottomY)) return;
    const int32_t x = s.centerX - (wh[0] >> 1);
    const uint32_t colour = 0xFF000000u | menu_DrawColour((uint32_t)font->colours[0]);
    // Uses the unrounded l->y, so a scroll rate below one unit still moves the text smoothly.
    gfont_DrawText(g, (float)x * MenuSystem.scaleX, l->y * MenuSystem.scaleY, colour, text, MenuSystem.scaleX,
        MenuSystem.scaleY, 0);
}

} // namespace

// "A_B@C" is drawn as "A B,C". With no credits loaded both characters are 0, which the loop never
// meets, so the text stays unchanged.
void credits_DrawnText(const char* text, char* out, size_t cap)
{
    str_Copy(out, cap, text);
    for (char* c = out; *c; c++) {
        // The cast matters for bytes from 128 up, which would be negative where char is signed.
        if ((unsigned char)*c == (unsigned)CreditsState.blankChar)
            *c = ' ';
        else if ((unsigned char)*c == (unsigned)CreditsState.commaChar)
            *c = ',';
    }
}

void credits_Free()
{
    CreditLine* l = CreditsState.lines;
    while (l) {
        // The link is read before mem_Free, after which l must not be touched.
        CreditLine* next = l->next;
        if (l->window) menu_HideWindow(l->window->name);
        mem_Free(l);
        l = next;
    }
    memset(&CreditsState, 0, sizeof CreditsState);
}

// Reads the file twice: once without a callback to get the layout, then with AddLine, which needs
// the positions and spacing already in CreditsState.
int32_t credits_Load(const char* fileName)
{
    NlistEnv env;
    nlist_Defaults(&env);
    // Read the layout first: a file that cannot be opened changes nothing.
    if (!nlist_Read(fileName, &env, nullptr, nullptr)) return 0;
    // Has to come before the fields are filled, since it zeroes the whole state.
    credits_Free();
    CreditsState_t& s = CreditsState;
    s.centerX = env.centerX;
    s.topY = env.topY;
    s.bottomY = env.bottomY;
    s.blankChar = '_';
    s.commaChar = '@';
    const float scale = VerticalScale();
    s.verticalSpace = ClampedUnits((float)env.verticalSpace * scale);
    s.scrollRate = env.scrollRate * scale;
    // An infinite or not-a-number rate would spoil every y with the first step, so one scaled unit
    // a frame is used instead.
    if (!std::isfinite(s.scrollRate)) s.scrollRate = scale;
    LoadContext ctx { &s.lines };
    nlist_Read(fileName, &env, AddLine, &ctx);
    return 1;
}

// The lines are gone when this returns, so a caller must not use a CreditLine pointer afterwards.
// A button needs a nonzero value, because frontend_Back ignores 0.
void credits_End(MenuButton* button, int32_t value)
{
    credits_Free();
    if (button)
        frontend_Back(button, value);
    else
        // Without a back button the credits still leave: one screen back.
        game_PopMenuScreen(nullptr);
    menumusic_Stop();
    menumusic_Start();
}

void credits_Draw()
{
    IDirect3DDevice8* dev = ghw_GetDevice();
    D3DVIEWPORT8 kept {};
    // Without a device or a readable viewport the lines are still passed to DrawLine, only without
    // the band's clipping.
    const bool band = dev && dev->GetViewport(&kept) == D3D_OK;
    if (band) {
        D3DVIEWPORT8 v = kept;
        // Scales the band to the target, in 64 bits so the product cannot overflow. In a viewport
        // 1200 high, a topY of 100 out of 600 becomes 200.
        const int64_t top = (int64_t)kept.Height * CreditsState.topY / MENU_SPACE_HEIGHT;
        const int64_t height
            = (int64_t)kept.Height * (CreditsState.bottomY - CreditsState.topY) / MENU_SPACE_HEIGHT;
        // A band outside the target draws nothing.
        if (top < 0 || height <= 0 || top + height > (int64_t)kept.Height) return;
        v.Y = kept.Y + (DWORD)top;
        v.Height = (DWORD)height;
        dev->SetViewport(&v);
    }
    for (const CreditLine* l = CreditsState.lines; l; l = l->next)
        DrawLine(l);
    // Whatever is drawn next would otherwise be confined to the credits' band.
    if (band) dev->SetViewport(&kept);
}

// Moves the lines first, then tests for the end, then draws, so a frame shows the new positions.
// The step is per frame, not per second.
void credits_Frame()
{
    CreditLine* last = nullptr;
    for (CreditLine* l = CreditsState.lines; l; l = l->next) {
        l->y -= CreditsState.scrollRate;
        MenuWindow* w = l->window;
        if (w && PictureOf(w)) {
            w->y = ClampedUnits(l->y);
            // Hidden once its lower edge is above the menu space: y -120 with height 100 gives
            // -20. The visible test keeps menu_HideWindow from being called again each frame.
            if (w->y + w->image->height < 0 && w->visible) menu_HideWindow(w->name);
        }
        last = l;
    }
    // The last line in file order is also the lowest, so once it is gone all are. Without lines
    // nothing ends here and the screen waits for its back button.
    if (last && last->y < kGoneAbove) {
        credits_End(menu_FindButton(CREDITS_BACK_BUTTON), 1);
        // credits_End has freed the list, so there is nothing left to draw.
        return;
    }
    credits_Draw();
}

int32_t credits_InitCallback(void*, int32_t)
{
    // The result is not used: if the file cannot be opened, the state stays as it was.
    credits_Load(NLIST_FILE);
    return 0;
}

int32_t credits_RenderCallback(void*, int32_t)
{
    credits_Frame();
    return 0;
}

int32_t credits_BackCallback(void* button, int32_t value)
{
    if (value) credits_End((MenuButton*)button, value);
    return 0;
}
