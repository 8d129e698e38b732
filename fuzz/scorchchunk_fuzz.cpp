// Scorch-mark chunks as a joining client receives them: the input is split
// into chunks by a leading length byte each; every chunk is accepted or
// refused without reading past it, the list never holds more marks than its
// room, and every mark it holds has a slot and its corners the right way
// round. What a client accepted, written again as a host would, reads back
// the same.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz_target.h"
#include "terrain/scorch.h"

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Scorches.count = 0;
    size_t at = 0;
    while (at < size) {
        const size_t n = data[at++];
        const size_t take = n < size - at ? n : size - at;
        // An exact-size copy, so a read past the chunk is a read past the block.
        std::vector<uint8_t> chunk(data + at, data + at + take);
        const char* why = nullptr;
        scorch_ReadChunk(chunk.empty() ? nullptr : chunk.data(), (int32_t)chunk.size(), &why);
        at += take;
        if (Scorches.count < 0 || Scorches.count > SCORCH_MAX) abort();
    }
    for (int32_t i = 0; i < Scorches.count; i++) {
        const ScorchMark& m = Scorches.marks[i];
        if (m.slot < 0 || m.slot >= SCORCH_SLOTS || m.x0 > m.x1 || m.y0 > m.y1) abort();
    }
    const std::vector<ScorchMark> held(Scorches.marks, Scorches.marks + Scorches.count);
    std::vector<std::vector<uint8_t>> sent;
    std::vector<uint8_t> buffer(200);
    int32_t cursor = 0, written = 0;
    while (scorch_WriteChunk(buffer.data(), (int32_t)buffer.size(), &cursor, &written) == 0) {
        if (written < SCORCH_CHUNK_HEAD || written > (int32_t)buffer.size()) abort();
        sent.emplace_back(buffer.begin(), buffer.begin() + written);
        if (sent.size() > SCORCH_MAX + 1) abort();
    }
    Scorches.count = 0;
    for (const auto& c : sent)
        if (scorch_ReadChunk(c.data(), (int32_t)c.size(), nullptr) != 0) abort();
    if (Scorches.count != (int32_t)held.size()) abort();
    if (!held.empty() && memcmp(held.data(), Scorches.marks, held.size() * sizeof(ScorchMark)) != 0) abort();
    return 0;
}
