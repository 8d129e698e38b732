// Input recording text (data/recordings/*.txt, "rcftool build"): a text is
// refused with a message or builds a recording the binary reader takes whole,
// and that recording printed as text builds back to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/bytebuf.h"
#include "fuzz_target.h"
#include "soldiers/command.h"
#include "soldiers/record.h"

static void Print(int32_t index, const PlayerCommand* c, void* user)
{
    char line[REC_TEXT_LINE];
    rec_FormatRecordText(index, c, line, sizeof line);
    *(std::string*)user += line;
}

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool once = (cmd_BuildTable(), true);
    (void)once;
    ByteBuffer out;
    bytebuf_Init(&out);
    // Empty before the call: a refusal must leave its reason here.
    char error[256] = {};
    int32_t n = rec_ParseText((const char*)data, size, &out, error, sizeof error);
    if (n < 0) {
        if (!error[0] || strlen(error) >= sizeof error) abort();
        bytebuf_Release(&out);
        return 0;
    }
    const uint8_t* bytes = bytebuf_GetData(&out);
    const size_t got = (size_t)bytebuf_GetSize(&out);
    RecordingHeader h;
    std::string text;
    if (rec_ParseFile(bytes, got, &h, nullptr, nullptr, nullptr) != n) abort();
    char head[2 * REC_TEXT_LINE];
    rec_FormatHeaderText(&h, head, sizeof head);
    text = head;
    rec_ParseFile(bytes, got, &h, Print, &text, nullptr);
    text += std::to_string(n) + " records\n";
    ByteBuffer again;
    bytebuf_Init(&again);
    if (rec_ParseText(text.data(), text.size(), &again, error, sizeof error) != n
        || bytebuf_GetSize(&again) != (int32_t)got || memcmp(bytebuf_GetData(&again), bytes, got) != 0)
        abort();
    bytebuf_Release(&again);
    bytebuf_Release(&out);
    return 0;
}
