// The online service's pages. This platform has no browser inside the
// game: the start page is made as the game's own browser screen would make
// it and handed to the system's web browser.
#pragma once
#include <cstdint>

#define BROWSER_CC_FILE "CC.BIN"
#define BROWSER_START_SOURCE "startup.htm"
#define BROWSER_START_PAGE "lstartup.htm"
enum { BROWSER_PAGE_MAX = 1 << 20 }; // bytes of "startup.htm" read

// The country code: the first four bytes of "CC.BIN", "usqq" without it.
void browser_CountryCode(char out[5]);
// Writes "lstartup.htm": "startup.htm" with the first occurrence of the
// country code's last two characters replaced by its first two, or the
// built-in error page when it cannot be read. 0, or -1 when not written.
int browser_WriteStartPage();
// Writes the start page and opens it in the system's web browser: 1, or 0
// when it cannot (said in the error log).
int browser_HandOff();

// The browser screen's callbacks (least form: logged).
int32_t browser_InitScreen(void* target, int32_t value); // "initibrowse"
int32_t browser_UninitScreen(void* target, int32_t value); // "uninitibrowse"
