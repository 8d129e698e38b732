// The key help's names of bindings. Least form until key help is built: a
// binding's display text is only its key's character, and the call is logged.
#pragma once
#include <cstddef>
#include <cstdint>

struct CommandRow;

// The display text of a command's binding, always terminated; the text's
// length.
int32_t keyhelp_BindingText(const CommandRow* row, char* out, size_t cap);
