// Menu resource files: any text parses or fails with a line, within the
// buffer; the blocks it yields make primitives that the lookups, the screens
// and a frame of input walk within bounds.
#include <cstring>
#include <vector>

#include "frontend/menucallback.h"
#include "frontend/menufile.h"
#include "frontend/menuscreen.h"
#include "fuzz_files.h"
#include "fuzz_target.h"

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz_ScratchDir();
    if (size > (1u << 20)) return 0;
    std::vector<char> text(data, data + size);
    menu_Init(1024, 768);
    if (menu_ParseMN2(text.data(), (int32_t)text.size(), menu_ParseBlock)) {
        menu_BindCallbacks(MenuCallbackTable);
        for (int32_t i = 0; i < Menu.screenItems.count && i < 16; i++) {
            const MenuScreenItem* it = (const MenuScreenItem*)Menu.screenItems.entries[i].record;
            menu_OpenScreen(it->screen, 0);
            menu_Update();
            menu_CloseScreen(it->screen);
        }
    }
    menu_Shutdown();
    return 0;
}
