// Console and chat lines: any text typed into the prompt, parsed as a console
// line or sent as chat stays inside its buffers and queues only commands of
// the table.
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz_target.h"
#include "mp/clientmsg.h"
#include "soldiers/chat.h"
#include "soldiers/cmdqueue.h"
#include "soldiers/command.h"
#include "soldiers/console.h"

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool once = (cmd_BuildTable(), console_Init(), true);
    (void)once;
    CmdMainQueue.count = 0;
    client_ClearSent();

    std::string line((const char*)data, size);
    console_Parse(line.c_str());
    for (int32_t i = 0; i < CmdMainQueue.count; i++)
        if ((CmdMainQueue.cells[i].id & CMD_ID_MASK) >= COMMAND_ROWS)
            abort();

    // The same bytes typed key by key into a chat prompt; a 0 byte stands
    // for a key without a character (its key code is the next byte).
    console_OpenPrompt("STRMISC_TALK", "", chat_SendAll, PROMPT_CONSOLE_MAX);
    for (size_t i = 0; i < size; i++) {
        if (data[i] == 0 && i + 1 < size) {
            console_KeyInput(0, data[++i]);
            continue;
        }
        console_KeyInput(data[i], 0);
        if (!console_IsPromptOpen())
            console_OpenPrompt("STRMISC_TALK", "", chat_SendAll, PROMPT_CONSOLE_MAX);
    }
    console_KeyInput(13, 0);
    if (strlen(Prompt.text) >= PROMPT_TEXT)
        abort();

    char chat[CHAT_RECORD_TEXT];
    size_t n = size < sizeof chat - 1 ? size : sizeof chat - 1;
    memcpy(chat, data, n);
    chat[n] = 0;
    chat_Filter(chat);
    if (strlen(chat) > CHAT_LINE_MAX)
        abort();
    return 0;
}
