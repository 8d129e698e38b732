// The optional keyboard device (a game keypad with an exchangeable cover)
// reached through its own library. That library is not part of this build:
// InitDll fails, so the cover flag stays clear and start-up goes on.
#pragma once
#include <cstdint>

typedef int (*KbDeviceCallback0)();
typedef int (*KbDeviceNotify)(uint8_t a, uint8_t b, uint8_t c);

// 1 once the device reported its game cover (notification values 1, 14, 1).
extern int32_t KbDeviceCover;

// The device library's three entries. 1 on success, 0 on failure.
int kbdev_InitDll(KbDeviceCallback0 first, KbDeviceNotify second, KbDeviceCallback0 third);
int kbdev_RegisterClient(int32_t mode);
int kbdev_GetActiveCover();

// Start-up's part: clears the cover flag, then InitDll with the three
// callbacks, RegisterClient(1) and, without an active cover, RegisterClient(0).
// Any failure leaves the flag clear.
void kbdev_Start();
