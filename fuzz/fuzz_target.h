// The entry every fuzz target defines; libFuzzer or standalone_main.cpp calls it.
#pragma once
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
