/*
 * Looks up list elements by linear search, and runs scroll bars whose state is a position from 0
 * to lastPosition and a thumb that moves with it. menulist_Register builds a bar from two lined-up
 * buttons, and menu_SetScrollItems must follow to give it its range and step. From then on
 * menu_ScrollBy turns a position into a thumb place, menulist_DragTo turns a thumb place into a
 * position, and both report through Tell. menulist_Mouse drives the dragging once a frame.
 */
#include "frontend/menulist.h"

#include <cstring>

#include "core/input.h"
#include "core/mem.h"
#include "core/str.h"
#include "frontend/menubutton.h"
#include "frontend/menuimage.h"
#include "platform/win32/win32.h"

// ---- lists ------------------------------------------------------------------------------

static const char* ElementName(const char* list, int32_t index)
{
    if (!list) return nullptr;
    for (int32_t i = 0; i < Menu.elements.count; i++) {
        const MenuListElement* e = (const MenuListElement*)Menu.elements.entries[i].record;
        // The first match wins, ignoring case.
        if (e->index == index && str_ICmp(e->list, list) == 0) return e->element;
    }
    return list;
}

MenuStringRes* menu_ListString(const char* list, int32_t index)
{
    return menu_GetString(ElementName(list, index));
}

MenuImage* menu_ListImage(const char* list, int32_t index)
{
    return menu_FindImage(ElementName(list, index));
}

// ---- scroll bars ----------------------------------------------------------------------------

MenuScrollBar* menu_FindScrollBar(const char* name)
{
    MenuPrimitiveEntry* e = name ? menu_FindEntry(&Menu.scrollBars, name) : nullptr;
    return e ? (MenuScrollBar*)e->record : nullptr;
}

namespace {

// Track start and length along the bar, and the thumb's start and length.
int32_t TrackStart(const MenuScrollBar* b)
{
    // The track holds edges (left, top, right, bottom) but the thumb holds a place and a size (x,
    // y, width, height), so their elements 2 and 3 do not compare.
    return b->horizontal ? b->track[0] : b->track[1];
}
int32_t TrackLength(const MenuScrollBar* b)
{
    return b->horizontal ? b->track[2] - b->track[0] : b->track[3] - b->track[1];
}
int32_t* ThumbStart(MenuScrollBar* b)
{
    return b->horizontal ? &b->thumb[0] : &b->thumb[1];
}
int32_t* ThumbLength(MenuScrollBar* b)
{
    return b->horizontal ? &b->thumb[2] : &b->thumb[3];
}

// The thumb kept inside the track.
void ClampThumb(MenuScrollBar* b)
{
    const int32_t start = TrackStart(b), len = TrackLength(b);
    int32_t* at = ThumbStart(b);
    const int32_t most = start + len - *ThumbLength(b);
    if (*at > most) *at = most;
    // The start is tested last, so a thumb longer than its track rests at the start rather than
    // before it.
    if (*at < start) *at = start;
}

// A callback that scrolls its own bar would hear itself again without end:
// while it runs, the bar's further positions are not told.
MenuScrollBar* s_telling;

void Tell(MenuScrollBar* b)
{
    if (!b->callback || s_telling == b) return;
    MenuScrollBar* outer = s_telling;
    s_telling = b;
    b->callback(b, b->position);
    // The outer bar is put back because a callback may scroll a different bar and so tell from
    // inside a tell.
    s_telling = outer;
}

// Registering runs again at each opening of a screen, so a bar already among the window's children
// is not added twice. A window that is not found counts as success.
bool AddChild(MenuScrollBar* bar)
{
    MenuWindow* w = menu_FindWindow(bar->windowName);
    if (!w) return true;
    for (int32_t i = 0; i < w->children.count; i++)
        if (w->children.entries[i].record == bar) return true;
    return menu_AddEntry(&w->children, bar->name, bar, MENU_FAMILY_SCROLLBAR, nullptr) != nullptr;
}

} // namespace

MenuScrollBar* menulist_Register(const MenuScreenItem* it)
{
    if (!it) return nullptr;
    MenuButton* up = menu_FindButton(it->upButton);
    MenuButton* dn = menu_FindButton(it->downButton);
    if (!up || !dn) {
        menu_Trace("ERROR - [SCROLLBAR] primative could not be registered because btns could not be found.");
        return nullptr;
    }
    if (!up->measured) menubutton_Measure(up);
    if (!dn->measured) menubutton_Measure(dn);
    int32_t horizontal;
    // Vertical needs equal x with the up button above; horizontal needs equal y with the up button
    // on the right, so up at (200, 20) and down at (100, 20) make a horizontal bar. Two buttons at
    // one point count as vertical.
    if (up->x == dn->x && up->y <= dn->y)
        horizontal = 0;
    else if (up->y == dn->y && up->x >= dn->x)
        horizontal = 1;
    else {
        menu_Trace("ERROR - [SCROLLBAR] primative could not be registered because btn coordinates did not "
                   "line-up vertically or horizontally.");
        return nullptr;
    }
    MenuScrollBar* bar = menu_FindScrollBar(it->name);
    if (!bar) {
        bar = (MenuScrollBar*)mem_AllocTagged((int32_t)sizeof(MenuScrollBar), 4, 0, "Menu SCROLLBAR");
        if (!bar) return nullptr;
        memset(bar, 0, sizeof *bar);
        if (!menu_AddEntry(&Menu.scrollBars, it->name, bar, MENU_FAMILY_SCROLLBAR, nullptr)) {
            mem_Free(bar);
            return nullptr;
        }
    } else {
        // Cleared in place rather than replaced, since the family list, the window's children and
        // the buttons point at this record. Position and any drag start again from 0.
        memset(bar, 0, sizeof *bar);
    }
    str_Copy(bar->name, sizeof bar->name, it->name);
    str_Copy(bar->windowName, sizeof bar->windowName, up->windowName);
    str_Copy(bar->target, sizeof bar->target, it->target);
    bar->callback = it->callback;
    bar->flags = it->flags;
    bar->borderColour = 0x7F7F7F;
    bar->thumbColour = 0xFFFFFF;
    // Provisional: step is still 0, and menu_SetScrollItems replaces both.
    bar->lastPosition = 10;
    bar->visibleItems = it->visibleItems > 1 ? it->visibleItems : 1;
    bar->horizontal = horizontal;
    if (!horizontal) {
        bar->track[0] = up->hit[0];
        bar->track[1] = up->hit[3] + MENU_SCROLL_GAP;
        bar->track[2] = up->hit[2];
        bar->track[3] = dn->hit[1] - MENU_SCROLL_GAP;
        // A tenth of the track until the item count is known: a track of 200 gives 20, one of 100
        // gives 10, which is raised to 15.
        const int32_t h = (bar->track[3] - bar->track[1]) / 10;
        bar->thumb[0] = bar->track[0];
        bar->thumb[1] = bar->track[1];
        bar->thumb[2] = bar->track[2] - bar->track[0] - 1;
        bar->thumb[3] = h > MENU_SCROLL_MIN_THUMB ? h : MENU_SCROLL_MIN_THUMB;
    } else {
        bar->track[0] = dn->hit[2] + MENU_SCROLL_GAP;
        bar->track[1] = up->hit[1];
        bar->track[2] = up->hit[0] - MENU_SCROLL_GAP;
        bar->track[3] = up->hit[3];
        const int32_t w = (bar->track[2] - bar->track[0]) / 10;
        bar->thumb[0] = bar->track[0];
        bar->thumb[1] = bar->track[1];
        bar->thumb[2] = w > MENU_SCROLL_MIN_THUMB ? w : MENU_SCROLL_MIN_THUMB;
        bar->thumb[3] = bar->track[3] - bar->track[1] - 1;
    }
    AddChild(bar);
    up->scrollBar = bar;
    dn->scrollBar = bar;
    return bar;
}

void menu_SetScrollItems(const char* name, int32_t total)
{
    MenuScrollBar* b = menu_FindScrollBar(name);
    if (!b) return;
    const int32_t v = b->visibleItems > 1 ? b->visibleItems : 1;
    const int32_t len = TrackLength(b);
    int32_t thumb;
    if (total > v) {
        // With 10 visible of 30 on a track of 200: lastPosition 20, thumb 10 * 200 / 30 = 66, step
        // (200 - 66) / 20 = 6.7 units per position, and pageOffset 9 * 6.7 = 60.
        b->lastPosition = total - v;
        thumb = (int32_t)((int64_t)v * len / total);
        if (thumb < MENU_SCROLL_MIN_THUMB) thumb = MENU_SCROLL_MIN_THUMB;
        b->step = (float)(len - thumb) / (float)(total - v);
    } else {
        // Everything fits, so 0 is the only position and the thumb takes the whole track, less 3
        // units on a vertical bar.
        b->lastPosition = 0;
        thumb = b->horizontal ? len : len - 3;
        if (thumb < MENU_SCROLL_MIN_THUMB) thumb = MENU_SCROLL_MIN_THUMB;
        b->step = (float)(len - thumb);
    }
    *ThumbLength(b) = thumb;
    b->pageOffset = (int32_t)((float)(v - 1) * b->step);
    // A scroll by nothing pulls the old position into the new range, places the thumb and tells
    // the callback.
    menu_ScrollBy(b, 0);
}

void menu_ScrollBy(MenuScrollBar* b, int32_t n)
{
    if (!b) return;
    // Summed in 64 bits so that a very large n is clamped instead of wrapping.
    int64_t p = (int64_t)b->position + n;
    if (p > b->lastPosition) p = b->lastPosition;
    if (p < 0) p = 0;
    b->position = (int32_t)p;
    *ThumbStart(b) = TrackStart(b) + (int32_t)((float)b->position * b->step);
    ClampThumb(b);
    Tell(b);
}

void menulist_DragTo(MenuScrollBar* b, int32_t at)
{
    if (!b) return;
    // The thumb stays where the mouse puts it, and the position is its share of the free track,
    // cut to a whole number. With start 0, length 200, thumb 66 and lastPosition 20, dragging to
    // 100 puts the thumb at 67 and gives 67 / 134 * 20 = 10.
    const int32_t start = TrackStart(b), len = TrackLength(b), thumb = *ThumbLength(b);
    *ThumbStart(b) = at - thumb / 2;
    ClampThumb(b);
    // A thumb that fills its track has nowhere to go: the position stays.
    if (len - thumb <= 0) return;
    int32_t position
        = (int32_t)((float)(*ThumbStart(b) - start) / (float)(len - thumb) * (float)b->lastPosition);
    position = position < 0 ? 0 : position > b->lastPosition ? b->lastPosition : position;
    if (position == b->position) return;
    b->position = position;
    Tell(b);
}

void menulist_Mouse(MenuWindow* w, MenuScrollBar* b)
{
    if (!w || !b) return;
    // menulist_DragTo tells a changed position itself; this copy lets the end of the frame tell
    // one that stayed.
    const int32_t before = b->position;
    int32_t px = Mouse.x, py = Mouse.y;
    if (MenuSystem.cursor) {
        px += MenuSystem.cursor->hotX;
        py += MenuSystem.cursor->hotY;
    }
    px = menu_FromScreenX(px) - w->x;
    py = menu_FromScreenY(py) - w->y;
    const bool down = (Mouse.buttons & MK_LBUTTON) != 0;
    const int32_t widen = b->dragging ? MENU_SCROLL_GRAB_MARGIN : 0;
    // Along and across the track.
    const int32_t along = b->horizontal ? px : py, across = b->horizontal ? py : px;
    const int32_t trackA0 = TrackStart(b), trackA1 = trackA0 + TrackLength(b);
    const int32_t trackC0 = (b->horizontal ? b->track[1] : b->track[0]) - widen;
    const int32_t trackC1 = (b->horizontal ? b->track[3] : b->track[2]) + widen;
    const bool inside = along >= trackA0 && along < trackA1 && across >= trackC0 && across < trackC1;
    const int32_t thumbStart = *ThumbStart(b), thumbLen = *ThumbLength(b);
    if (inside) {
        int32_t zone0 = trackA0, zone1 = trackA1;
        // Within pageOffset of the thumb's centre the mouse drags. Beyond it a press waits, and
        // its release moves the thumb by pageOffset, about visibleItems - 1 positions. With one
        // visible item pageOffset is 0 and the whole track is the drag zone.
        if (b->pageOffset != 0) {
            const int32_t centre = thumbStart + thumbLen / 2;
            zone0 = centre - b->pageOffset;
            zone1 = centre + b->pageOffset;
        }
        const int32_t c0 = (b->horizontal ? b->thumb[1] : b->thumb[0]) - widen;
        const int32_t c1 = c0 + widen + (b->horizontal ? b->thumb[3] : b->thumb[2]) + widen;
        const bool grab = along >= zone0 && along < zone1 && across >= c0 && across < c1;
        // dragging still holds the last frame's state here, so the first frame of a press only
        // arms the bar and movement starts with the next.
        if (grab && b->dragging)
            menulist_DragTo(b, along);
        else if (!down && b->dragging)
            menulist_DragTo(b, along < zone0 ? zone0 : zone1);
        b->dragging = down && !MenuSystem.inputBlocked;
    } else if (down && b->dragging) {
        // Held outside the track, the thumb still follows the mouse along it, and the clamp stops
        // it at the ends.
        menulist_DragTo(b, along);
    } else {
        b->dragging = 0;
    }
    // The callback hears the position once every frame.
    if (b->position == before) Tell(b);
}

void menulist_Draw(MenuWindow* w, MenuScrollBar* b)
{
    if (!w || !b) return;
    const int32_t l = w->x + b->track[0], t = w->y + b->track[1];
    const int32_t r = w->x + b->track[2], bt = w->y + b->track[3];
    const bool border = !(b->flags & MENU_SCROLL_NO_BORDER);
    if (border) {
        menu_DrawLine(l, t, r, t, b->borderColour);
        menu_DrawLine(r, t, r, bt, b->borderColour);
        menu_DrawLine(r, bt, l, bt, b->borderColour);
        menu_DrawLine(l, bt, l, t, b->borderColour);
    }
    if (b->thumbColour == 0) return;
    // Across: 3 units inside the track's near edge to 3 inside its far one;
    // along: 2 units in from the thumb's start, its length less 2 (with a
    // border) or plus 4 (without).
    const int32_t x = w->x + b->thumb[0], y = w->y + b->thumb[1];
    // menu_FillRect includes both corners, hence the - 1 below: a vertical thumb of 66 with a
    // border fills y + 2 to y + 65, which is 64 units.
    const int32_t extra = border ? -2 : 4;
    if (!b->horizontal)
        menu_FillRect(x + 3, y + 2, x + b->thumb[2] - 3, y + 2 + b->thumb[3] + extra - 1, b->thumbColour);
    else
        menu_FillRect(x + 2, y + 3, x + 2 + b->thumb[2] + extra - 1, y + b->thumb[3] - 3, b->thumbColour);
}
