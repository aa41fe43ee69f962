#ifndef TESSARIN_CALLBACKS_H
#define TESSARIN_CALLBACKS_H
/*
 * The run-time callbacks of compiled templates, as C sees them: a precompiled
 * template library receives this table and the render state ("userdata") and
 * works on values only through it. This header is read by C compilers too, so
 * it holds nothing but C declarations outside the C++ block at its end.
 *
 * Values, modifiers, iterators and parameter lists are opaque pointers owned by
 * the render state (or by the template's data) until the rendering ends; texts
 * are a pointer and a length and need not end in a NUL byte, except where a
 * member's comment says so. The order of the members is the library ABI.
 *
 * No member lets an exception into the library's frames: a failure inside one
 * (a modifier that fails, memory that runs out) is recorded as the rendering's
 * failure, the member returns an empty result, and every later member does
 * nothing, so the library runs to its end and the rendering fails.
 */
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C"
{
#endif

struct tessa_rin_callbacks
{
    void (*write)(void *userdata, const char *text, size_t size);
    void (*output)(void *userdata, void *value, int escape);
    void (*output_integer)(void *userdata, int64_t value);
    void (*output_boolean)(void *userdata, int value);
    void (*output_double)(void *userdata, double value);
    void *(*member)(void *userdata, void *value, const char *name, size_t size);
    void *(*member_at)(void *userdata, void *value, int64_t position);
    void *(*member_at_value)(void *userdata, void *value, void *key);
    void *(*transfer_integer)(void *userdata, int64_t value);
    void *(*transfer_double)(void *userdata, double value);
    void *(*transfer_string)(void *userdata, const char *text, size_t size);
    void *(*transfer_boolean)(void *userdata, int value);
    void *(*plus)(void *userdata, void *a, void *b);
    void *(*minus)(void *userdata, void *a, void *b);
    void *(*multiply)(void *userdata, void *a, void *b);
    /* Null for a divisor whose number is zero. */
    void *(*divide)(void *userdata, void *a, void *b);
    void *(*modulo)(void *userdata, void *a, void *b);
    void *(*create_iterator)(void *userdata, void *value);
    bool (*valid_iterator)(void *userdata, void *iterator);
    /* The key and value are handed to `assign`, which takes them over. */
    void *(*iterator_key)(void *userdata, void *iterator);
    void *(*iterator_value)(void *userdata, void *iterator);
    void (*iterator_next)(void *userdata, void *iterator);
    /* The name ends in a NUL byte. */
    void *(*variable)(void *userdata, const char *name, size_t size);
    /* NUL-terminated; valid until the rendering ends. */
    const char *(*to_string)(void *userdata, void *value);
    int64_t (*to_integer)(void *userdata, void *value);
    double (*to_double)(void *userdata, void *value);
    bool (*to_boolean)(void *userdata, void *value);
    size_t (*size)(void *userdata, void *value);
    /* The name ends in a NUL byte; null when no modifier has it. */
    void *(*modifier)(void *userdata, const char *name, size_t size);
    void *(*modify_variable)(void *userdata, void *value, void *modifier, void *parameters);
    /* Names of assignments end in a NUL byte and must outlive the rendering. */
    void (*assign_integer)(void *userdata, const char *name, size_t size, int64_t value);
    void (*assign_double)(void *userdata, const char *name, size_t size, double value);
    void (*assign_boolean)(void *userdata, const char *name, size_t size, int value);
    void (*assign_string)(void *userdata, const char *name, size_t size, const char *text, size_t length);
    void (*assign)(void *userdata, const char *name, size_t size, void *value);
    /* 0 when equal; only the comparison with 0 is meaningful. */
    int (*strcmp)(void *userdata, const char *a, size_t asize, const char *b, size_t bsize);
    void *(*create_params)(void *userdata, size_t count);
    void *(*params_append_integer)(void *userdata, void *parameters, int64_t value);
    void *(*params_append_double)(void *userdata, void *parameters, double value);
    void *(*params_append_string)(void *userdata, void *parameters, const char *text, size_t size);
    void *(*params_append_boolean)(void *userdata, void *parameters, int value);
    /* Records the failure (the first one of a rendering counts); the caller returns right after it. */
    void (*mark_failed)(void *userdata, const char *message);
    /* Kept for libraries whose C divides by it: records the failure and returns 1. */
    int64_t (*throw_exception)(void *userdata, const char *message);
    /* Searches the subject for the pattern (Perl syntax): 0 when it matches, 1 when it does not,
       -1 when the pattern does not compile. Added after the first 43 members, so libraries
       built against those still run. */
    int (*regex)(void *userdata, const char *subject, size_t subject_size, const char *pattern, size_t pattern_size);
};

#ifdef __cplusplus
}

namespace Tessarin::Internal
{

/// The table every precompiled library is given; constant for the life of the program.
extern const tessa_rin_callbacks callbacks;

// The functions the interpreted back end calls directly; unlike the table's members they
// let exceptions through.

void tessa_rin_write(void *userdata, const char *text, size_t size);
void tessa_rin_output(void *userdata, void *value, int escape);
void tessa_rin_output_integer(void *userdata, int64_t value);
void tessa_rin_output_boolean(void *userdata, int value);
void tessa_rin_output_double(void *userdata, double value);
void *tessa_rin_member(void *userdata, void *value, const char *name, size_t size);
void *tessa_rin_member_at(void *userdata, void *value, int64_t position);
void *tessa_rin_member_at_value(void *userdata, void *value, void *key);
void *tessa_rin_transfer_integer(void *userdata, int64_t value);
void *tessa_rin_transfer_double(void *userdata, double value);
void *tessa_rin_transfer_string(void *userdata, const char *text, size_t size);
void *tessa_rin_transfer_boolean(void *userdata, int value);
void *tessa_rin_plus(void *userdata, void *a, void *b);
void *tessa_rin_minus(void *userdata, void *a, void *b);
void *tessa_rin_multiply(void *userdata, void *a, void *b);
void *tessa_rin_divide(void *userdata, void *a, void *b);
void *tessa_rin_modulo(void *userdata, void *a, void *b);
void *tessa_rin_create_iterator(void *userdata, void *value);
bool tessa_rin_valid_iterator(void *userdata, void *iterator);
void *tessa_rin_iterator_key(void *userdata, void *iterator);
void *tessa_rin_iterator_value(void *userdata, void *iterator);
void tessa_rin_iterator_next(void *userdata, void *iterator);
void *tessa_rin_variable(void *userdata, const char *name, size_t size);
const char *tessa_rin_to_string(void *userdata, void *value);
int64_t tessa_rin_to_integer(void *userdata, void *value);
double tessa_rin_to_double(void *userdata, void *value);
bool tessa_rin_to_boolean(void *userdata, void *value);
size_t tessa_rin_size(void *userdata, void *value);
void *tessa_rin_modifier(void *userdata, const char *name, size_t size);
void *tessa_rin_modify_variable(void *userdata, void *value, void *modifier, void *parameters);
void tessa_rin_assign_integer(void *userdata, const char *name, size_t size, int64_t value);
void tessa_rin_assign_double(void *userdata, const char *name, size_t size, double value);
void tessa_rin_assign_boolean(void *userdata, const char *name, size_t size, int value);
void tessa_rin_assign_string(void *userdata, const char *name, size_t size, const char *text, size_t length);
void tessa_rin_assign(void *userdata, const char *name, size_t size, void *value);
int tessa_rin_strcmp(void *userdata, const char *a, size_t asize, const char *b, size_t bsize);
void *tessa_rin_create_params(void *userdata, size_t count);
void *tessa_rin_params_append_integer(void *userdata, void *parameters, int64_t value);
void *tessa_rin_params_append_double(void *userdata, void *parameters, double value);
void *tessa_rin_params_append_string(void *userdata, void *parameters, const char *text, size_t size);
void *tessa_rin_params_append_boolean(void *userdata, void *parameters, int value);
/// Null when the pattern does not compile; the rendering frees what it compiled when it ends.
void *tessa_rin_regex_compile(void *userdata, const char *pattern, size_t size);
bool tessa_rin_regex_match(void *userdata, void *expression, const char *subject, size_t size);
void tessa_rin_regex_release(void *userdata, void *expression);
/// 0 when the pattern matches somewhere in the subject, 1 when not, -1 when it does not compile.
int tessa_rin_regex(void *userdata, const char *subject, size_t subjectSize, const char *pattern, size_t patternSize);
void tessa_rin_mark_failed(void *userdata, const char *message);
[[noreturn]] int64_t tessa_rin_throw_exception(void *userdata, const char *message);

} // namespace Tessarin::Internal
#endif

#endif
