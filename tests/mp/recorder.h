// A handler per id that records what it was given, for the message tests.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct RecordedCall
{
    int id; // the id the handler was registered for; -1 for a default handler
    void* user;
    std::string payload;
};
inline std::vector<RecordedCall> calls;

template <int ID>
void Record(void* user, const uint8_t* payload, int32_t length)
{
    calls.push_back({ID, user, std::string((const char*)payload, payload ? (size_t)length : 0)});
}
