// The overlay windows as plain lists of what they put on the screen: framed
// boxes, texts, lines and bars. A window's layout function fills a list from
// the game's state; the frame draws the list, and hudtool prints it, so what
// a tool or a test reads is exactly what the player gets. Texts are copied
// into the list, cut on a character boundary when longer than an item holds.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

struct Screen2D;

enum
{
    OVR_ITEMS = 96,
    OVR_ITEM_TEXT = 128,
};

enum OvrItemKind
{
    OVR_BOX = 1, // framed text box: corners, title, alpha
    OVR_STDBOX, // opaque standard box: corners, title
    OVR_TEXT, // through the HUD text routines (colours halved)
    OVR_TEXT_RAW, // straight to the 2-D text routine, colour and alpha as given
    OVR_LINE, // a line in the colour with the alpha
    OVR_BAR, // a progress bar; fraction in thousandths
};

// The game fonts, as mission start loads them into HudFonts.
enum OvrFont
{
    OVR_FONT_PLAIN = 0,
    OVR_FONT_BOLD = 1,
    OVR_FONT_TITLE = 2,
    OVR_FONT_LARGE = 3,
};

enum OvrAlign
{
    OVR_LEFT = 0,
    OVR_RIGHT = 1,
    OVR_CENTRE = 2,
};

struct OvrItem
{
    int32_t kind;
    int32_t x0, y0, x1, y1; // virtual 1024 x 768 units unless pixels is set
    int32_t pixels;
    uint32_t colour;
    uint32_t alpha; // 0..255
    int32_t font;
    int32_t align;
    uint32_t flags; // the HUD text flag word
    int32_t fraction; // bars: 0..1000
    char text[OVR_ITEM_TEXT];
};

struct OvrLayout
{
    int32_t count;
    int32_t dropped; // items that did not fit
    OvrItem items[OVR_ITEMS];
};

void ovrl_Clear(OvrLayout* l);
// Each returns the item added, or null (counted in dropped) when the list is
// full. A null text is the empty text.
OvrItem* ovrl_Box(OvrLayout* l, int32_t x0, int32_t y0, int32_t x1, int32_t y1, const char* title, uint32_t alpha);
OvrItem* ovrl_StdBox(OvrLayout* l, int32_t x0, int32_t y0, int32_t x1, int32_t y1, const char* title);
OvrItem* ovrl_Text(OvrLayout* l, int32_t font, int32_t align, int32_t x, int32_t y, const char* text,
    uint32_t colour, uint32_t flags);
OvrItem* ovrl_Line(OvrLayout* l, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour, uint32_t alpha);
OvrItem* ovrl_Bar(OvrLayout* l, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour, int32_t fraction);

// Copies src into dst (cap bytes) and, when it has to cut, never splits a
// UTF-8 sequence: a cut lead byte and its continuation bytes go together.
// 0, or -1 when the text was cut.
int ovrl_CopyText(char* dst, size_t cap, const char* src);

// The frame's drawing of a list on the screen record; boxes go through the
// hooks the game sets at start-up (nothing is framed until then).
typedef void (*OvrBoxFn)(Screen2D* screen, int32_t left, int32_t top, int32_t right, int32_t bottom,
    const char* title, uint32_t alpha);
typedef void (*OvrStdBoxFn)(
    Screen2D* screen, int32_t left, int32_t top, int32_t right, int32_t bottom, const char* title);
struct OvrHooks_t
{
    OvrBoxFn box;
    OvrStdBoxFn stdBox;
};
extern OvrHooks_t OvrHooks;
void ovrl_Draw(Screen2D* screen, const OvrLayout* l);

// One line an item, for hudtool and the tests:
//   box 280 340 744 428 alpha 255 "title"
//   text large centre 512 364 #FF00FF00 flags 0x0 "Exit the mission?"
void ovrl_Print(const OvrLayout* l, FILE* out);

// The overlay windows by name, each filling a list from the game's state as
// it stands (the quit prompt, the objectives, ...). Windows of other modules
// join the table by their own row.
struct OvrWindowRow
{
    const char* name;
    const char* about;
    void (*layout)(OvrLayout* l);
};
extern const OvrWindowRow OvrWindows[];
const OvrWindowRow* ovrl_FindWindow(const char* name);
