// The online service's pages: see browser.h.
#include "frontend/browser.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "core/crc.h"
#include "core/errlog.h"
#include "core/file.h"
#include "core/gamestate.h"
#include "core/input.h"
#include "core/netgame.h"
#include "core/str.h"
#include "core/sys.h"
#include "frontend/frontend.h"
#include "frontend/menubutton.h"
#include "frontend/menuimage.h"
#include "frontend/menumusic.h"
#include "frontend/menus.h"
#include "frontend/menuscreen.h"
#include "frontend/menutext.h"
#include "gfx/gimg.h"
#include "mp/server.h"
#include "mp/session.h"
#include "platform/ibrowse/ibrowse.h"
#include "platform/platform.h"

static const char kErrorPage[]
    = "<HTML>\n<BODY>\n<H1>Fatal Error</H1>\nCannot locate or parse STARTUP.HTM\n</BODY>\n</HTML>\n";

// A file of the game's folder, at most cap bytes; false when it is missing
// or larger.
static bool ReadSmall(const char* name, std::vector<char>* out, int32_t cap)
{
    out->clear();
    if (!file_ExistsOnDisk(name)) return false;
    const int32_t size = file_FileSizeEx(name);
    if (size < 0 || size > cap) return false;
    out->resize((size_t)size);
    if (size == 0) return true;
    return file_RawLoaderBoundedEx(name, out->data(), size) == size;
}

void browser_CountryCode(char out[5])
{
    std::vector<char> cc;
    // The first four bytes of "CC.BIN"; "usqq" without it.
    if (ReadSmall(BROWSER_CC_FILE, &cc, 4096) && cc.size() >= 4)
        memcpy(out, cc.data(), 4);
    else
        memcpy(out, "usqq", 4);
    out[4] = 0;
}

int browser_WriteStartPage()
{
    std::vector<char> page;
    std::string text;
    if (ReadSmall(BROWSER_START_SOURCE, &page, BROWSER_PAGE_MAX)) {
        text.assign(page.begin(), page.end());
        char cc[5];
        browser_CountryCode(cc);
        // The page's country is the code's last two characters, put in as
        // its first two.
        const size_t at = text.find(std::string(cc + 2, 2));
        if (at != std::string::npos) text.replace(at, 2, std::string(cc, 2));
    } else {
        text = kErrorPage;
    }
    if (file_Create(BROWSER_START_PAGE) < 0) return -1;
    const bool ok = file_Write(text.data(), (int32_t)text.size()) == (int32_t)text.size();
    return file_CloseCreated(ok ? 1 : 0) == 0 && ok ? 0 : -1;
}

int browser_HandOff()
{
    if (browser_WriteStartPage() != 0) {
        sys_ErrLogF("browser: cannot write %s", BROWSER_START_PAGE);
        return 0;
    }
    // The address is our own page's path in the game's folder, never a text
    // from a page, the network or the settings.
    char folder[PATH_MAX];
    if (!getcwd(folder, sizeof folder)) return 0;
    const std::string url = std::string("file://") + folder + "/" + BROWSER_START_PAGE;
    if (plat_OpenUrl(url.c_str()) != 0) {
        sys_ErrLogF("browser: no web browser can be opened (%s)", PLAT_URL_OPENER);
        return 0;
    }
    return 1;
}

BrowserState_t Browser;
BrowserHandOff_t BrowserHandOff;

// Taken by the picture update (at most 1 ms) and by the screen's exit (until
// free): the view may be drawing into the buffer the exit frees.
static std::timed_mutex PictureLock;

// The pages scramble the "NK" and "CK" values with these keys (printable
// characters shifted forward by the key's character, wrapping within ' '..'~').
static const char kNetKeyKey[] = "QvR7mZ2pK9tWc4Xe8LbN3";
static const char kConnKeyKey[] = "h5TgY1uJd6SaFq0oPiVr2";
static_assert(sizeof kNetKeyKey == 22 && sizeof kConnKeyKey == 22, "keys are 21 characters");

void browser_Unscramble(char* text, const char* key)
{
    const size_t keyLength = strlen(key);
    for (size_t i = 0; text[i]; i++) {
        const int c = (unsigned char)text[i];
        if (c < 0x20 || c > 0x7E) continue;
        const int k = (unsigned char)key[i % keyLength] - 0x20;
        text[i] = (char)(((c - 0x20 - k + 95 * 2) % 95) + 0x20);
    }
}

// ---- callbacks the view calls ------------------------------------------------------------

static void OnPageChanged(int32_t)
{
    Browser.redraws++;
}

static void OnTitleChanged(int32_t)
{
    Browser.titleChanged = 1;
    Browser.redraws++;
}

void browser_CursorWanted(int32_t kind)
{
    static const char* const kCursors[] = { "HAND_CURSOR", "IBAR_CURSOR", "HOURGLASS_CURSOR" };
    menu_ShowCursor(kind >= 0 && kind < 3 ? kCursors[kind] : "CURSOR_1");
}

static void OnNormalCursor(int32_t)
{
    menu_ShowCursor("CURSOR_1");
}

// ---- input -------------------------------------------------------------------------------

int32_t browser_Key(uint32_t keyEvent)
{
    const int32_t code = (int32_t)(keyEvent & 0xFF);
    const int32_t character = (int32_t)((keyEvent >> 8) & 0xFF);
    if (character == 27) return 0; // Esc is the menu's
    ibrowse_OnKeyDown(code);
    if (character) ibrowse_OnChar(character);
    ibrowse_OnKeyUp(code);
    return 1;
}

void browser_Mouse(int32_t code, uint32_t buttons)
{
    if (Browser.width == 0 || Browser.height == 0) return;
    // The mouse is in screen pixels already; the button's picture starts at
    // the offset and a half-size page is drawn twice its size.
    const int32_t x = (int32_t)((double)Mouse.x - Browser.offsetX + 0.5) >> Browser.halfShift;
    const int32_t y = (int32_t)((double)Mouse.y - Browser.offsetY + 0.5) >> Browser.halfShift;
    int32_t pressed = 0;
    switch (code) {
    case MOUSEEV_MOVE:
        pressed = 16 | ((buttons & 1) ? 1 : 0) | ((buttons & 2) ? 4 : 0);
        break;
    case MOUSEEV_LDOWN:
        pressed = 1;
        break;
    case MOUSEEV_LUP:
        pressed = 2;
        break;
    case MOUSEEV_RDOWN:
        pressed = 4;
        break;
    case MOUSEEV_RUP:
        pressed = 8;
        break;
    default:
        break;
    }
    ibrowse_OnMouse(x, y, pressed);
}

// ---- the screen --------------------------------------------------------------------------

static GImage* ButtonPicture()
{
    return Browser.button && Browser.button->image ? (GImage*)Browser.button->image->picture : nullptr;
}

static int32_t MenuParameter(const char* text)
{
    const long v = strtol(text, nullptr, 10);
    return v < 0 ? 0 : v > 4096 ? 4096 : (int32_t)v; // menu units; the menu space is 800 wide
}

// The page's size and place from the "ZQBrowser" button, and its buffer.
static void SetUpPage()
{
    Browser.button = menu_FindButton(BROWSER_BUTTON);
    if (!Browser.button) return;
    MenuButton* b = Browser.button;
    Browser.width = (int32_t)(MenuParameter(b->param1) * MenuSystem.scaleX + 0.5f);
    Browser.height = (int32_t)(MenuParameter(b->param2) * MenuSystem.scaleY + 0.5f);
    Browser.halfShift = 0;
    if (Browser.width > 1024) {
        Browser.width /= 2;
        Browser.height /= 2;
        Browser.halfShift = 1;
    }
    const MenuWindow* w = menu_FindWindow(b->windowName);
    Browser.offsetX = menu_ToScreenX((w ? w->x : 0) + b->x);
    Browser.offsetY = menu_ToScreenY((w ? w->y : 0) + b->y);
    if (Browser.width <= 0 || Browser.height <= 0) return;
    Browser.pixels = (uint32_t*)calloc((size_t)Browser.width * (size_t)Browser.height, sizeof(uint32_t));
    if (!Browser.pixels) return; // the picture stays empty
    std::fill(Browser.pixels, Browser.pixels + (size_t)Browser.width * (size_t)Browser.height, 0x431300u);
    if (GImage* g = ButtonPicture())
        gimg_SetPixelsFrames(
            g, Browser.pixels, (uint32_t)Browser.width, (uint32_t)Browser.height, Browser.height, 0x600, 0);
}

static void ReleasePage()
{
    PictureLock.lock();
    free(Browser.pixels);
    Browser.pixels = nullptr;
    PictureLock.unlock();
}

static void SetCallbacks(bool on)
{
    ibrowse_SetCallback(1, on ? OnTitleChanged : nullptr);
    ibrowse_SetCallback(2, on ? browser_CursorWanted : nullptr);
    ibrowse_SetCallback(3, on ? OnNormalCursor : nullptr);
    ibrowse_SetCallback(5, on ? OnPageChanged : nullptr);
}

int32_t browser_InitScreen(void* target, int32_t)
{
    // Opened again without its exit: close it first, or the key hook it
    // keeps would be its own and the mouse handler registered twice.
    if (Browser.active) browser_UninitScreen(target, 0);
    Browser = BrowserState_t {};
    input_AddMouseCallback(browser_Mouse, &Browser.mouseSlot);
    Browser.savedKeyHook = MenuSystem.keyHook;
    MenuSystem.keyHook = browser_Key;
    const MenuScreenItem* item = (const MenuScreenItem*)target;
    if (item) str_Copy(Browser.joinScreen, sizeof Browser.joinScreen, item->data);
    SetUpPage();
    if (!ibrowse_InitEx2(Browser.width, Browser.height, 4)) {
        // No page view on this platform: the player still gets the start
        // page, in the system's web browser.
        sys_ErrLogF("browser: no page view here; the start page goes to the system's web browser");
        browser_UninitScreen(target, 0);
        browser_HandOff();
        return 1;
    }
    ibrowse_EnableRender(1);
    SetCallbacks(true);
    for (const char* cursor : { "HAND_CURSOR", "IBAR_CURSOR", "HOURGLASS_CURSOR", "CURSOR_1" })
        menu_ShowCursor(cursor);
    ibrowse_Wake();
    if (browser_WriteStartPage() != 0) sys_ErrLogF("browser: cannot write %s", BROWSER_START_PAGE);
    ibrowse_OpenURL("file://" BROWSER_START_PAGE);
    Browser.active = 1;
    return 1;
}

int32_t browser_UninitScreen(void*, int32_t)
{
    Browser.active = 0;
    uint32_t slot = Browser.mouseSlot;
    input_AddMouseCallback(nullptr, &slot);
    if (MenuSystem.keyHook == browser_Key) MenuSystem.keyHook = Browser.savedKeyHook;
    ibrowse_EnableRender(0);
    SetCallbacks(false);
    ibrowse_Sleep();
    ReleasePage();
    Browser.width = Browser.height = 0;
    menumusic_Start();
    return 1;
}

void browser_UpdatePicture()
{
    GImage* g = ButtonPicture();
    if (!Browser.pixels || !g) return;
    if (!PictureLock.try_lock_for(std::chrono::milliseconds(1))) return; // next frame
    ibrowse_Render(Browser.pixels);
    gimg_SetPixelsFrames(
        g, Browser.pixels, (uint32_t)Browser.width, (uint32_t)Browser.height, Browser.height, 0x600, 0x40000);
    PictureLock.unlock();
}

// The value after tag up to the next '&' or the end, at most 31 characters.
static void TagValue(const char* title, const char* tag, char out[BROWSER_FIELD_SIZE])
{
    out[0] = 0;
    const char* at = strstr(title, tag);
    if (!at) return;
    at += strlen(tag);
    size_t n = strcspn(at, "&");
    if (n > BROWSER_FIELD_SIZE - 1) n = BROWSER_FIELD_SIZE - 1;
    memcpy(out, at, n);
    out[n] = 0;
}

void browser_SplitHandOff(const char* title)
{
    BrowserHandOff = BrowserHandOff_t {};
    char key[BROWSER_FIELD_SIZE];
    TagValue(title, "NK=", key);
    if (!strstr(title, "NK=")) return;
    browser_Unscramble(key, kNetKeyKey);
    char* colon = strchr(key, ':');
    if (colon) {
        *colon = 0;
        str_Copy(BrowserHandOff.name2, BROWSER_FIELD_SIZE, colon + 1);
    }
    str_Copy(BrowserHandOff.name1, BROWSER_FIELD_SIZE, key);
    if (!strstr(title, "CK=")) return;
    TagValue(title, "CK=", BrowserHandOff.connKey);
    browser_Unscramble(BrowserHandOff.connKey, kConnKeyKey);
    if (!strstr(title, "NI=")) return;
    TagValue(title, "NI=", BrowserHandOff.netId);
    if (!strstr(title, "NP=")) return;
    TagValue(title, "NP=", BrowserHandOff.netPort);
    TagValue(title, "BK=", BrowserHandOff.backKey);
}

// "UK=": the "GOODCRC" page when "kv3.cmd" is whole and its CRC-32 is the
// title's number, else the "BADCRC" page.
static void CheckFile(const char* number)
{
    const uint32_t expected = (uint32_t)strtoul(number, nullptr, 16);
    char good[IBROWSE_META_SIZE], bad[IBROWSE_META_SIZE];
    ibrowse_GetMetaValue("GOODCRC", good, sizeof good);
    ibrowse_GetMetaValue("BADCRC", bad, sizeof bad);
    std::vector<char> data;
    const bool whole = ReadSmall(BROWSER_CHECK_FILE, &data, BROWSER_PAGE_MAX);
    const bool ok = whole && crc_Compute(data.data(), data.size()) == expected;
    const char* page = ok ? good : bad;
    if (page[0]) ibrowse_OpenURL(page);
}

int32_t browser_HandleTitle()
{
    char title[IBROWSE_TITLE_SIZE];
    ibrowse_GetTitle(title);
    title[IBROWSE_TITLE_SIZE - 1] = 0;
    if (strstr(title, "UC=")) {
        if (!Browser.updateCommand) {
            Browser.updateCommand = 1;
            if (!IngameMenuOpen) {
                Browser.updateCommand = 0;
                if (SysSettings.mainWindow) ShowWindow(SysSettings.mainWindow, SW_RESTORE);
            }
            // The title text shows our own buffer (the menus hold no text of
            // their own for it).
            static char titleText[128];
            str_Copy(titleText, sizeof titleText, "ZQ");
            menu_RegisterTextEntry("tZQTitle", titleText, (int32_t)sizeof titleText, nullptr, nullptr);
        }
    } else if (const char* uk = strstr(title, "UK=")) {
        CheckFile(uk + 3);
    } else if (strstr(title, "NK=")) {
        ibrowse_EnableRender(0);
        NetGame = 1;
        LocalServer = 0;
        ServerState.connectionType = 1;
        game_StartLocalServer();
        browser_SplitHandOff(title);
        Frontend.historyMark = StateStack.depth;
        if (Browser.joinScreen[0]) menu_OpenScreen(Browser.joinScreen, 1);
        frontend_Render();
    }
    return 1;
}

void browser_Frame()
{
    if (!Browser.active) return;
    if (Browser.redraws > 0) {
        Browser.redraws--;
        browser_UpdatePicture();
    }
    if (Browser.titleChanged) {
        Browser.titleChanged = 0;
        browser_HandleTitle();
    }
}
