// The three-argument text template of mission texts, HUD and network messages.
#pragma once

// Copies the template into one static buffer with "$A", "$B" and "$C"
// replaced by a, b and c (NULL removes the marker). A "$" followed by
// anything else is copied as it stands. The result is cut at 4095 characters
// and valid until the next call; "" for a NULL or empty template.
const char* text_ReplaceABC(const char* tmpl, const char* a, const char* b, const char* c);
