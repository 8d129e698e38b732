// The status reports as the status server reads them: any bytes are read
// within bounds; a block read has its texts terminated and its numbers in
// range.
#include <cstdlib>
#include <cstring>

#include "fuzz_target.h"
#include "mp/metreport.h"
#include "weapons/met.h"

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > MET_REPORT_MAX) return 0;
    MetReport r;
    if (met_ReadReport(data, (int32_t)size, &r) != 0) return 0;
    for (const char* t : { r.label, r.lobby, r.pcc, r.gcc, r.pv, r.gv, r.pid })
        if (strlen(t) >= sizeof r.label) abort();
    if (strlen(r.gameType) >= sizeof r.gameType) abort();
    for (int32_t v : { r.running, r.loading, r.waiting, r.playing, r.stats, r.completes, r.cycles })
        if (v < -1) abort();
    return 0;
}
