// The menus' pictures and moving parts: images loaded from TGA or PCX files
// on demand and shared by reference counts (or drawn by their callbacks),
// animated sprites, the mouse cursor, and the plain lines and boxes that
// text fields and scroll bars draw. Loading, acquiring, releasing and
// drawing cells are declared with the primitives in menuscreen.h.
#pragma once
#include <cstdint>

#include "frontend/menuscreen.h"

// The whole picture, or its first cell: width and height 0 take the
// picture's width and its height / cells.
void menu_DrawImage(MenuImage* image, int32_t x, int32_t y, int32_t width, int32_t height);

// Gives a picture image another file ("" or null: none, drawn as nothing):
// the old picture goes, the new one loads at once when the image is held
// (keeping its holders) or when next drawn. A file the game cannot find is
// taken as none, so that the draw does not try it again every frame.
void menu_SetImageFile(MenuImage* image, const char* file);

// One menu frame of a sprite: every `rate` frames (at once for 0 and 1) the
// next cell, wrapping at the image's cell count.
void menu_AnimateSprite(MenuSprite* sprite);
// The sprite's current cell at (x, y) plus its own position.
void menu_DrawSprite(MenuSprite* sprite, int32_t x, int32_t y);

// Makes the named cursor current (an unknown name makes none current) with
// a fresh copy of its sprite, and puts it at the mouse.
void menu_ShowCursor(const char* name);
void menu_HideCursor();
// A menu frame: the current cursor follows the mouse and animates.
void menu_UpdateCursor();
// Drawn last by menu_Render.
void menu_DrawCursor();

// The end of a screen's opening: pictures the old screen kept and the new
// one does not hold go now.
void menuimage_Sweep();
// Closing a screen: every loaded picture that is held survives to the next
// open's sweep.
void menuimage_MarkHeld();

// Lines and filled boxes in menu units, colour 0xRRGGBB drawn as given
// (the line material does not double its colour as pictures and text do);
// the box includes both corners.
void menu_DrawLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t rgb);
void menu_FillRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t rgb);
