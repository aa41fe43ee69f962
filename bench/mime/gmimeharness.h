#pragma once
/* The reference side of the MIME benchmark: one header block through GMime. */
#include <stddef.h>

#ifdef __cplusplus
extern "C"
{
#endif

void gmime_harness_init(void);
/* Parses the header block and writes its header list back with CR LF; returns the size written. */
size_t gmime_harness_header(const char *data, size_t size);

#ifdef __cplusplus
}
#endif
