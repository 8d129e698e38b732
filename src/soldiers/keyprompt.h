// The key-press prompts: single keys that answer the quit prompt, pick an
// emote, page the help screens and the briefing, choose a respawn point and
// act on the end-of-mission pages. Offered every key press no text prompt takes.
#pragma once
#include <cstdint>

enum { KEYPROMPT_YES, KEYPROMPT_NO, KEYPROMPT_RESTART, KEYPROMPT_ADVANCED, KEYPROMPT_SAVE, KEYPROMPT_LETTERS };
// Virtual-key codes of the five letters ("Y", "N", "R", "A", "S" unless the
// game text table says otherwise).
extern int32_t KeyPromptLetters[KEYPROMPT_LETTERS];

// Mission start: each letter becomes the first character of its text in
// section "KeyPress" when that text is not empty.
void keyprompt_ReadLetters();
// 1 when the key was taken.
int keyprompt_HandleKey(int32_t key);

// Ends a running cinematic (the restart letter on the end-of-mission page);
// NULL while cinematics are not built.
extern void (*KeyPromptEndCinematic)();
