// The online service's pages: a menu screen shows them through the page view
// of the platform; where there is none the start page is handed to the
// system's web browser.
#pragma once
#include <cstdint>

#define BROWSER_CC_FILE "CC.BIN"
#define BROWSER_START_SOURCE "startup.htm"
#define BROWSER_START_PAGE "lstartup.htm"
enum
{
    BROWSER_PAGE_MAX = 1 << 20 // bytes of "startup.htm" read
};

// The country code: the first four bytes of "CC.BIN", "usqq" without it.
void browser_CountryCode(char out[5]);
// Writes "lstartup.htm": "startup.htm" with the first occurrence of the
// country code's last two characters replaced by its first two, or the
// built-in error page when it cannot be read. 0, or -1 when not written.
int browser_WriteStartPage();
// Writes the start page and opens it in the system's web browser: 1, or 0
// when it cannot (said in the error log).
int browser_HandOff();

struct MenuButton;

#define BROWSER_BUTTON "ZQBrowser"
#define BROWSER_CHECK_FILE "kv3.cmd"
enum
{
    BROWSER_FIELD_SIZE = 32 // hand-off fields: 31 characters and the NUL
};

// The browser screen: the view draws the page into `pixels`, which become the
// picture of the "ZQBrowser" button.
struct BrowserState_t
{
    MenuButton* button;
    int32_t width, height; // page, pixels (0: no button, nothing drawn)
    int32_t halfShift; // 1 when the page is drawn at half size (wider than 1024)
    int32_t offsetX, offsetY; // the button's picture on the screen, pixels
    uint32_t* pixels; // width x height
    int32_t active;
    uint32_t mouseSlot;
    int32_t (*savedKeyHook)(uint32_t keyEvent);
    char joinScreen[64]; // screen opened after a join hand-off (init data)
    int32_t redraws; // frames the page still wants drawn
    int32_t titleChanged;
    int32_t updateCommand;
};
extern BrowserState_t Browser;

// What a page hands over to join an online game: the "NK" value before and
// after its first ':', and the "CK", "NI", "NP" and "BK" values.
struct BrowserHandOff_t
{
    char name1[BROWSER_FIELD_SIZE], name2[BROWSER_FIELD_SIZE];
    char connKey[BROWSER_FIELD_SIZE], netId[BROWSER_FIELD_SIZE], netPort[BROWSER_FIELD_SIZE],
        backKey[BROWSER_FIELD_SIZE];
};
extern BrowserHandOff_t BrowserHandOff;

// The screen's callbacks. Without a page view the init says so in the error
// log and hands the start page to the system's web browser.
int32_t browser_InitScreen(void* target, int32_t value); // "initibrowse"
int32_t browser_UninitScreen(void* target, int32_t value); // "uninitibrowse"
// A menu frame while the screen is up: draws the page when the view asked for
// it and acts on a changed title.
void browser_Frame();
// Draws the page into the button's picture; skips the frame when the picture
// is busy.
void browser_UpdatePicture();
// The title's command: "UC=" restores the window, "UK=<hex>" opens the
// "GOODCRC" or "BADCRC" page after checking "kv3.cmd", "NK=..." hands over to
// the online game. Always 1.
int32_t browser_HandleTitle();
// The hand-off fields of a "NK=" title into BrowserHandOff.
void browser_SplitHandOff(const char* title);
// Undoes a page's scrambling of a value with a 21-character key.
void browser_Unscramble(char* text, const char* key);
// Key events (virtual key in the low byte, character above it): 1 when taken.
int32_t browser_Key(uint32_t keyEvent);
void browser_Mouse(int32_t code, uint32_t buttons);
void browser_CursorWanted(int32_t kind);
