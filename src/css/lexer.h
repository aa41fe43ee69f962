#pragma once
// The entry points of the generated scanner (scanner.l, prefix "CSS"), for the
// parser states and for tools that want the bare token stream. The generated
// file includes this header, so a declaration that drifts from flex's fails to compile.
#include <cstddef>

struct yy_buffer_state;

int CSSlex_init(void **scanner);
int CSSlex_destroy(void *scanner);
int CSSlex(void *scanner);
char *CSSget_text(void *scanner);
int CSSget_leng(void *scanner);
/// Scans a private copy of `length` bytes.
yy_buffer_state *CSS_scan_bytes(const char *bytes, int length, void *scanner);
/// Scans `base` in place, which ends in two NUL bytes (counted in `size`) and must outlive the scan.
void CSS_scan_owned(char *base, size_t size, void *scanner);
void *CSSalloc(size_t size, void *scanner);
void *CSSrealloc(void *pointer, size_t size, void *scanner);
void CSSfree(void *pointer, void *scanner);
