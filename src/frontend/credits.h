// The credits screen: lines of text and pictures from "nlist.kda" scroll up
// through a band of the menu space, then the screen goes back by itself.
// Its SCREEN block names credits_init as INIT_CALLBACK and credits_render
// as RENDER_CALLBACK; its back button "bB_BackCred" calls credits_back.
#pragma once
#include <cstddef>
#include <cstdint>

#include "frontend/nlist.h"

struct MenuWindow;
struct MenuButton;

// The button whose PARAM1 the credits go back through when they end by
// themselves.
#define CREDITS_BACK_BUTTON "bB_BackCred"

struct CreditLine
{
    char text[NLIST_TEXT_SIZE]; // emptied for a picture line
    char fontName[NLIST_FONT_SIZE];
    float y; // menu units
    MenuWindow* window; // a picture's window, or nullptr
    CreditLine* next;
};

// All zero while no credits are loaded.
struct CreditsState_t
{
    float scrollRate; // menu units a rendered frame
    int32_t centerX, topY, bottomY;
    int32_t blankChar; // '_' draws a blank
    int32_t commaChar; // '@' draws a comma
    int32_t verticalSpace;
    int32_t nextOffset;
    CreditLine* lines; // file order
};
extern CreditsState_t CreditsState;

// Builds the state and the lines from the file; 0 (nothing changed) when the
// file cannot be opened. Loaded credits are freed first.
int32_t credits_Load(const char* fileName);
// One rendered frame: every line moves up by the scroll rate; once the last
// line has passed y -50 the credits end; the lines in the band are drawn.
void credits_Frame();
// The lines and pictures inside the band.
void credits_Draw();
// A line's text as drawn: a blank for each blank character, a comma for
// each comma character of the loaded credits.
void credits_DrawnText(const char* text, char* out, size_t cap);
// Frees the lines and hides their windows; the state goes back to zeros.
void credits_Free();
// Ends the credits and goes back through `button` (frontend_Back with its
// PARAM1), or one screen back when there is no button; the menu music starts
// over.
void credits_End(MenuButton* button, int32_t value);

// The callback table's rows: credits_init (screen item), credits_render
// (render callback) and credits_back (button; 0 only refreshes).
int32_t credits_InitCallback(void* item, int32_t value);
int32_t credits_RenderCallback(void* target, int32_t value);
int32_t credits_BackCallback(void* button, int32_t value);
