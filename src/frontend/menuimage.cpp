/*
 * Loads, counts, draws and unloads menu pictures, with sprites, the cursor and plain lines and
 * boxes on top. An image's state steers everything: 0 is not loaded, 1 is loaded from a picture
 * file, 2 is drawn by its own callbacks. Acquiring and drawing both load on demand, but only
 * acquiring takes a reference, which a release must give back. Around a screen change the held
 * pictures are marked first and swept afterwards, so a picture that both screens use isn't read
 * twice.
 */
#include "frontend/menuimage.h"

#include <cstring>

#include "core/file.h"
#include "core/input.h"
#include "core/str.h"
#include "gfx/gdraw.h"
#include "gfx/ghwstate.h"
#include "gfx/gimg.h"
#include "gfx/imgfile.h"

// ---- images ----------------------------------------------------------------------------
// Pictures load when first acquired and are shared by reference counts.

static void CallImage(MenuCallback cb, MenuImage* image, int32_t kind, const int32_t* rect, int32_t cell = 0)
{
    // The call starts zeroed, so without a rect its box and mouseInside stay 0. Right and bottom
    // edges are outside: a box from 10 to 20 holds x 10 and 19, not 20.
    if (!cb) return;
    MenuImageCall call {};
    call.image = image;
    call.kind = kind;
    call.cell = cell;
    call.mouseButtons = (int32_t)Mouse.buttons;
    if (rect) {
        memcpy(call.rect, rect, sizeof call.rect);
        call.mouseInside = Mouse.x >= rect[0] && Mouse.x < rect[2] && Mouse.y >= rect[1] && Mouse.y < rect[3];
    }
    cb(&call, 0);
}

static void LoadImage(MenuImage* im)
{
    if (im->state != 0) return;
    // Lower case in place, because the extension search below is case-sensitive.
    for (char* c = im->file; *c; c++)
        if (*c >= 'A' && *c <= 'Z') *c = (char)(*c - 'A' + 'a');
    const bool tga = strstr(im->file, ".tga") != nullptr;
    const bool pcx = strstr(im->file, ".pcx") != nullptr;
    if (!tga && !pcx) {
        // Set before init runs, so an init that acquires or draws this image doesn't start the
        // load again.
        im->state = 2;
        if (im->init) CallImage(im->init, im, 0, nullptr);
        return;
    }
    ImageBuffer img;
    tex_ClearImage(&img);
    // A failed read leaves state at 0, so the next acquire or draw tries the file again.
    if ((tga ? tga_Read(&img, im->file) : pcx_Read(&img, im->file)) != IMG_OK) {
        tex_FreeImage(&img);
        menu_Trace("ERROR - [IMAGE] primative %s could not be loaded.", im->name);
        return;
    }
    im->width = img.width;
    im->height = img.height;
    if (img.pixels) {
        GImage* g = gimg_Create();
        if (g) {
            str_Copy(g->name, GIMG_NAME_SIZE, im->name);
            // More cells than rows still leaves each frame a row.
            const int32_t frame = img.height / (im->cells > 0 ? im->cells : 1);
            gimg_SetPixelsFrames(g, img.pixels, (uint32_t)img.width, (uint32_t)img.height,
                frame > 0 ? frame : 1, im->flags, 0x140000);
        }
        im->picture = g;
    }
    // Set even when no picture was made; drawing therefore tests the picture as well as the state.
    im->state = 1;
    tex_FreeImage(&img);
}

MenuImage* menu_AcquireImage(MenuImage* image)
{
    if (!image) return nullptr;
    LoadImage(image);
    if (image->state == 0) {
        menu_Trace("ERROR - [IMAGE] primative (%s) did not load correctly.", image->name);
        return nullptr;
    }
    image->references++;
    return image;
}

// Unloads whatever the reference count is. A marked picture stays loaded, even at count 0, until
// the sweep clears its mark; callback images ignore the mark.
void menu_UnloadImage(MenuImage* image)
{
    if (!image || image->state == 0) return;
    if (image->state == 1) {
        if (image->keepMark) return;
        if (image->picture) gimg_Destroy((GImage*)image->picture);
        image->picture = nullptr;
    } else if (image->uninit) {
        CallImage(image->uninit, image, 0, nullptr);
    }
    image->state = 0;
    image->references = 0;
}

void menu_ReleaseImage(MenuImage* image)
{
    if (!image || image->state == 0) return;
    if (image->state == 2) {
        menu_UnloadImage(image);
        return;
    }
    if (image->references > 0) image->references--;
    if (image->references == 0) menu_UnloadImage(image);
}

void menu_DrawImageCell(
    MenuImage* image, int32_t x, int32_t y, int32_t width, int32_t height, int32_t cell, int32_t kind)
{
    if (!image) return;
    LoadImage(image);
    const int32_t cells = image->cells > 0 ? image->cells : 1;
    if (width == 0) width = image->width;
    // The default height is one cell: 128 rows in 4 cells give 32.
    if (height == 0) height = image->height / cells;
    // Both corners are converted, not the size, so boxes that touch in menu units also touch on
    // screen.
    const int32_t rect[4]
        = { menu_ToScreenX(x), menu_ToScreenY(y), menu_ToScreenX(x + width), menu_ToScreenY(y + height) };
    if (cell < 0 || cell >= cells) cell = 0;
    if (image->state == 2) {
        CallImage(image->render, image, kind, rect, cell);
        return;
    }
    if (image->state != 1 || !image->picture) return;
    gimg_DrawFrame((GImage*)image->picture, rect, 0xFF000000u | menu_DrawColour(0xFFFFFF), cell);
}

void menu_SetImageFile(MenuImage* image, const char* file)
{
    if (!image) return;
    if (!file || !file_Exists(file)) file = "";
    if (str_ICmp(image->file, file) == 0) return;
    // Unloading zeroes the count, so it is saved here and put back after the reload; the holders'
    // later releases then still balance.
    const int32_t holders = image->references;
    // With the mark left on, the unload below would return early and keep the old picture.
    image->keepMark = 0;
    menu_UnloadImage(image);
    str_Copy(image->file, sizeof image->file, file);
    if (holders == 0) return;
    LoadImage(image);
    if (image->state != 0) image->references = holders;
}

uint32_t menu_DrawColour(uint32_t rgb)
{
    // The mask drops the bit each channel shifts into its neighbour: 0x0001FF becomes 0x0000FF,
    // then 0x00007F.
    return MenuSystem.halveColours ? (rgb >> 1) & 0x7F7F7Fu : rgb & 0xFFFFFFu;
}

void menu_DrawImage(MenuImage* image, int32_t x, int32_t y, int32_t width, int32_t height)
{
    menu_DrawImageCell(image, x, y, width, height, 0, 0);
}

// ---- the screen-change sweep ------------------------------------------------------------

void menuimage_MarkHeld()
{
    for (int32_t i = 0; i < Menu.images.count; i++) {
        MenuImage* im = (MenuImage*)Menu.images.entries[i].record;
        // From here on, releasing the last reference leaves the picture loaded, so the next screen
        // can acquire it again without a read.
        if (im->state == 1 && im->references > 0) im->keepMark = 1;
    }
}

void menuimage_Sweep()
{
    for (int32_t i = 0; i < Menu.images.count; i++) {
        MenuImage* im = (MenuImage*)Menu.images.entries[i].record;
        const int32_t marked = im->keepMark;
        // Cleared before the unload, which refuses marked pictures.
        im->keepMark = 0;
        if (marked && im->state == 1 && im->references == 0) menu_UnloadImage(im);
    }
}

// ---- sprites --------------------------------------------------------------------------------

void menu_AnimateSprite(MenuSprite* s)
{
    if (!s) return;
    // Looked up once by name and kept; no reference is taken.
    if (!s->image) s->image = menu_FindImage(s->imageName);
    // With rate 3 the frame moves on every third call; a rate of 1 or less moves it on each call.
    if (++s->counter < s->rate) return;
    s->counter = 0;
    const int32_t cells = s->image && s->image->cells > 0 ? s->image->cells : 1;
    if (++s->frame >= cells) s->frame = 0;
}

void menu_DrawSprite(MenuSprite* s, int32_t x, int32_t y)
{
    if (!s) return;
    if (!s->image) s->image = menu_FindImage(s->imageName);
    menu_DrawImageCell(s->image, x + s->x, y + s->y, s->width, s->height, s->frame, 1);
}

// ---- the cursor ------------------------------------------------------------------------------

static void PlaceCursor(MenuCursor* c)
{
    // The hot spot is subtracted in screen pixels, before conversion, so it doesn't scale with the
    // menu.
    c->x = menu_FromScreenX(Mouse.x - c->hotX);
    c->y = menu_FromScreenY(Mouse.y - c->hotY);
}

void menu_HideCursor()
{
    MenuCursor* c = MenuSystem.cursor;
    // The picture the cursor held is given back, so that counts balance.
    if (c && c->sprite.image) menu_ReleaseImage(c->sprite.image);
    if (c) c->sprite.image = nullptr;
    MenuSystem.cursor = nullptr;
    MenuSystem.cursorVisible = 0;
}

void menu_ShowCursor(const char* name)
{
    menu_HideCursor();
    MenuCursor* c = menu_FindCursor(name);
    MenuSystem.cursor = c;
    if (!c) return;
    MenuSprite* s = menu_FindSprite(c->spriteName);
    // A copy, so the cursor animates with its own counter and frame.
    if (s) c->sprite = *s;
    // Must follow the copy, which brings along the sprite's uncounted pointer; menu_HideCursor
    // releases the one acquired here.
    c->sprite.image = menu_AcquireImage(menu_FindImage(c->sprite.imageName));
    PlaceCursor(c);
    MenuSystem.cursorVisible = 1;
}

void menu_UpdateCursor()
{
    MenuCursor* c = MenuSystem.cursor;
    if (!c) return;
    PlaceCursor(c);
    menu_AnimateSprite(&c->sprite);
}

void menu_DrawCursor()
{
    MenuCursor* c = MenuSystem.cursor;
    if (c && c->sprite.image)
        menu_DrawImageCell(
            c->sprite.image, c->x, c->y, c->sprite.width, c->sprite.height, c->sprite.frame, 1);
}

// ---- lines and boxes --------------------------------------------------------------------------

void menu_DrawLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t rgb)
{
    const int32_t ax = menu_ToScreenX(x0), ay = menu_ToScreenY(y0);
    const int32_t bx = menu_ToScreenX(x1), by = menu_ToScreenY(y1);
    // Ends that differ in menu units can still fall on one pixel, and then nothing is drawn.
    if (ax == bx && ay == by) return;
    ghw_SetDrawColor(0xFF000000u | ((uint32_t)rgb & 0xFFFFFFu));
    gdraw_LineXY(ax, ay, bx, by);
}

void menu_FillRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t rgb)
{
    if (x1 < x0 || y1 < y0) return;
    // One screen row a line, so no row of the box is skipped at any scale.
    const int32_t ax = menu_ToScreenX(x0), bx = menu_ToScreenX(x1) + 1;
    const int32_t ay = menu_ToScreenY(y0), by = menu_ToScreenY(y1);
    ghw_SetDrawColor(0xFF000000u | ((uint32_t)rgb & 0xFFFFFFu));
    // Both edge rows are included: ay 10 and by 12 draw rows 10, 11 and 12. At most 4096 rows are
    // drawn.
    for (int32_t y = ay; y <= by && y - ay < 4096; y++)
        gdraw_LineXY(ax, y, bx, y);
}
