// ".aip" AI vehicle definitions, plain and keyed: any bytes are read into a
// record whose skills stay within 0..4, whose alert and priority order are
// in range, and which the writer and the describer take without fault.
#include <cstring>
#include <vector>

#include "ai/aidef.h"
#include "core/bytebuf.h"
#include "core/lineread.h"
#include "fuzz_target.h"

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 16)) return 0;
    for (uint32_t key : { 0u, DEFKEY_AIDEF }) {
        std::vector<char> text(data, data + size);
        text.push_back(0);
        AiDef d;
        aiveh_ReadDefText(&d, "fuzz.aip", text.data(), size, key);
        if (d.aim_skill < 0 || d.aim_skill > 4 || d.drive_skill < 0 || d.drive_skill > 4) __builtin_trap();
        if (d.alert < 0 || d.alert > 2 || d.type < 0 || d.type > 3) __builtin_trap();
        if (strnlen(d.name, sizeof d.name) >= sizeof d.name) __builtin_trap();
        int seen = 0;
        for (int k = 0; k < 4; k++) {
            if (d.priority_order[k] < 0 || d.priority_order[k] > 3) __builtin_trap();
            seen |= 1 << d.priority_order[k];
        }
        if (seen != 15) __builtin_trap();
        ByteBuffer out;
        bytebuf_Init(&out);
        aiveh_WriteDef(&d, &out);
        aiveh_DescribeDef(&d, &out);
        bytebuf_Release(&out);
    }
    return 0;
}
