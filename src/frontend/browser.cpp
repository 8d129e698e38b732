// The online service's pages: see browser.h.
#include "frontend/browser.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/errlog.h"
#include "core/file.h"
#include "core/str.h"
#include "core/svclog.h"
#include "platform/platform.h"

static const char kErrorPage[] = "<HTML>\n<BODY>\n<H1>Fatal Error</H1>\nCannot locate or parse STARTUP.HTM\n</BODY>\n</HTML>\n";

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

// The browser screen inside the game is not built on this platform (the
// pages open in the system's browser): opening and closing it is written to
// the service log.
int32_t browser_InitScreen(void*, int32_t)
{
    return svclog_Opened("browser_InitScreen");
}

int32_t browser_UninitScreen(void*, int32_t)
{
    return svclog_Opened("browser_UninitScreen");
}
