// What the game frame asks of the HUD, the overlay windows and the command
// map each frame, and the command map's page choice. Least form until they
// are built: the page is kept, drawing calls are logged, and a binding's
// display text is only its key's character.
#pragma once
#include <cstddef>
#include <cstdint>

struct CommandRow;
struct Screen2D;

void hud_Draw();
void hud_DrawNetMessages();
void ovr_DrawAll(Screen2D* screen);

// The page the command map shows: 0 the normal page, 4 the one shown while
// the start delay runs or the player is in the armoury.
extern int32_t CmapPage;
void cmap_SelectPage(int32_t page);
// The map of the current map view mode.
void cmap_DrawMapView();
// The map of a world rectangle (16.16) in the death overlay's box.
void cmap_DrawRegion(int32_t x0, int32_t y0, int32_t x1, int32_t y1);

// The display text of a command's binding, always terminated; the text's
// length.
int32_t keyhelp_BindingText(const CommandRow* row, char* out, size_t cap);
