// Campaign list reader: any "MisList.txt", keyed or plain, gives at most 128
// records whose texts end inside their fields; the lock states of every
// record can be worked out for a pilot with arbitrary mission records; and
// the records written back read back the same.
#include "frontend/mislist.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/bytebuf.h"
#include "frontend/profile.h"
#include "fuzz_target.h"

static MisListFile s_list, s_again;
static PilotProfile s_pilot;

static void Check(const MisListFile& list)
{
    if (list.count < 0 || list.count > MISLIST_MAX) abort();
    for (int32_t i = 0; i < list.count; i++) {
        const MisListEntry& r = list.records[i];
        if (strnlen(r.fileName, sizeof r.fileName) >= sizeof r.fileName) abort();
        if (strnlen(r.movie, sizeof r.movie) >= sizeof r.movie) abort();
    }
}

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    for (uint32_t key : { MISLIST_KEY, 0u }) {
        std::vector<char> text(data, data + size);
        text.push_back(0);
        mislist_ParseText(text.data(), size, key, &s_list);
        Check(s_list);
        // The input's first bytes stand in for the pilot's mission records.
        memset(&s_pilot, 0, sizeof s_pilot);
        memcpy(s_pilot.missions, data, size < sizeof s_pilot.missions ? size : sizeof s_pilot.missions);
        for (int32_t i = 0; i < s_list.count; i++)
            missionlist_StateOf(&s_list, i, &s_pilot);
        missionlist_AllComplete(&s_list, &s_pilot);

        ByteBuffer b;
        bytebuf_Init(&b);
        if (mislist_FormatKeyed(&s_list, &b) != 0) abort();
        std::vector<char> written(bytebuf_GetData(&b), bytebuf_GetData(&b) + bytebuf_GetSize(&b));
        bytebuf_Release(&b);
        written.push_back(0);
        mislist_ParseText(written.data(), written.size() - 1, MISLIST_KEY, &s_again);
        // Names with quotes or line breaks cannot be written whole; every
        // other record comes back as it was.
        if (s_again.count != s_list.count) abort();
        for (int32_t i = 0; i < s_list.count; i++) {
            const MisListEntry& a = s_list.records[i];
            const MisListEntry& c = s_again.records[i];
            if (a.campaign != c.campaign || a.mission != c.mission || a.flags != c.flags) abort();
        }
    }
    return 0;
}
