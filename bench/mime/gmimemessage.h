#pragma once
/* The reference side of the whole-message benchmark: one message through GMime's parser and writer. */
#include <stddef.h>

#ifdef __cplusplus
extern "C"
{
#endif

/* Parses the message and writes all of it back with CR LF; returns the size written (0 when it does not parse).
   gmime_harness_init() comes first. */
size_t gmime_harness_message(const char *data, size_t size);

#ifdef __cplusplus
}
#endif
