/*
 * Implements the run-time callbacks through which a compiled template writes output, looks up
 * variables and members, calculates, loops, applies modifiers and matches patterns. The userdata
 * pointer that carries state is the Handler of one rendering, which holds the buffer, the locals
 * and what the callbacks create. Values travel as untyped pointers: a new one is first handed to
 * the Handler, so whoever receives the pointer never frees it. The tessa_rin_ functions may throw
 * and can be called directly by C++ code that unwinds. The table at the end offers them to C code
 * instead, turning an exception into a failure recorded in the Handler.
 */
#include "tessarin/callbacks.h"

#include "tessarin/arithmetic.h"
#include "tessarin/data.h"
#include "tessarin/escaper.h"
#include "tessarin/handler.h"
#include "tessarin/modifier.h"
#include "tessarin/runtimeerror.h"

#include <boost/regex.hpp>

#include <charconv>
#include <cstdio>
#include <type_traits>

namespace Tessarin::Internal
{

// Stands in for a local that is bound to a null pointer, so that a lookup still yields a Value
// that can be called. It is constant and shared by all renderings.
const VariantValue _empty;

struct Handler::Regex
{
    boost::regex expression;
};

Handler::Handler(const Data &data, const Escaper *escaper, void (*filter)(std::string &))
    : _data(data), _escaper(escaper), _filter(filter)
{
}

// Defined here because destroying the list of owned Regex objects needs the complete type, which
// only this file has.
Handler::~Handler() = default;

// Prints five decimals and then trims them: 2.5 becomes "2.50000" and ends as "2.5", while 3
// becomes "3.00000", then "3." and finally "3".
void Handler::outputDouble(double value)
{
    // The largest finite double has 309 digits before the point, so with a sign, the point and
    // five decimals it still fits.
    char text[512];
    int size = std::snprintf(text, sizeof text, "%.5f", value);
    if (size < 0) return;
    // snprintf returns the length the full text would have had, so the size is held to what the
    // buffer really contains.
    if (size_t(size) >= sizeof text) size = sizeof text - 1;
    // The point stops this loop, which keeps the zeros of the whole part: "100.00000" is cut to
    // "100." and not to "1".
    while (size > 0 && text[size - 1] == '0')
        --size;
    if (size > 0 && text[size - 1] == '.') --size;
    _buffer.append(text, size_t(size));
}

// Locals come first and so hide data of the same name. A name found in neither gets a null value
// that is kept as a local, so the result is never a null pointer.
const Value *Handler::variable(const char *name, size_t size)
{
    const auto local = _locals.find(name);
    // A local bound to a null pointer still hides the data; it reads as the empty value.
    if (local != _locals.end()) return local->second ? local->second : &_empty;
    if (const Value *value = _data.value(name, size)) return value;
    // Later lookups, and an assignment, find the same value.
    const Value *null = manage(VariantValue());
    _locals.emplace(name, null);
    return null;
}

// The Handler owns the list; the returned pointer is the handle that the append callbacks and
// tessa_rin_modify_variable take. The count only reserves room, so appending fewer or more values
// also works.
std::vector<VariantValue> *Handler::parameters(size_t count)
{
    auto &parameters = _parameters.emplace_back();
    parameters.reserve(count);
    return &parameters;
}

// Converts a value once and keeps the text under the value's address. tessa_rin_to_string and
// tessa_rin_size both read this entry, so pointer and length describe the same text, whichever is
// asked for first.
const std::string &Handler::text(const Value *value)
{
    const auto [found, added] = _strings.try_emplace(value);
    if (added) found->second = value->toString();
    return found->second;
}

// Returns null for a pattern that Boost rejects, as its error type derives from
// std::runtime_error. Other exceptions, such as running out of memory, pass through to the caller.
Handler::Regex *Handler::compile(const char *pattern, size_t size)
{
    std::unique_ptr<Regex> compiled;
    try
    {
        compiled.reset(new Regex{boost::regex(pattern, pattern + size)});
    }
    catch (const std::runtime_error &)
    {
        return nullptr;
    }
    // Owned until the list holds it: growing the list may run out of memory.
    return _regexes.emplace_back(std::move(compiled)).get();
}

// Searches from the back because tessa_rin_regex releases the expression it has just compiled,
// which is then the first one examined. A pointer that is not in the list is ignored.
void Handler::release(Regex *regex)
{
    for (auto i = _regexes.rbegin(); i != _regexes.rend(); ++i)
        if (i->get() == regex)
        {
            // A reverse iterator's base lies one element further on, so it is advanced first. With
            // three entries and i at the last, i.base() is the end and std::next(i).base() is the
            // entry at index 2.
            _regexes.erase(std::next(i).base());
            return;
        }
}

namespace
{

Handler &handler(void *userdata)
{
    return *static_cast<Handler *>(userdata);
}

const Value *value(void *pointer)
{
    return static_cast<const Value *>(pointer);
}

// Drops const only because the callback interface passes plain void pointers; value() puts it back
// before the object is used.
void *result(const Value *value)
{
    return const_cast<Value *>(value);
}

// The path by which each newly computed value reaches the caller: the rendering takes ownership
// first, then its address is handed out.
void *make(void *userdata, VariantValue &&value)
{
    return result(handler(userdata).manage(std::move(value)));
}

std::vector<VariantValue> *list(void *parameters)
{
    return static_cast<std::vector<VariantValue> *>(parameters);
}

// The object behind the handle is the rendering's holder; its get() gives the actual iterator,
// which may be null.
Internal::Iterator *iterator(void *pointer)
{
    return static_cast<Internal::Iterator *>(pointer);
}

} // namespace

void tessa_rin_write(void *userdata, const char *text, size_t size)
{
    // C writes an empty text as a null pointer.
    if (size != 0) handler(userdata).buffer().append(text, size);
}

// Escaping comes before the filter, so the filter sees the escaped text. Both work on a local
// copy, leaving the value and its cached text unchanged. A caller that passes a non-zero escape
// relies on the Handler having an escaper.
void tessa_rin_output(void *userdata, void *pointer, int escape)
{
    Handler &state = handler(userdata);
    std::string text = value(pointer)->toString();
    if (escape != 0) state.escaper()->encode(text);
    if (state.filter() != nullptr) state.filter()(text);
    state.buffer() += text;
}

void tessa_rin_output_integer(void *userdata, int64_t number)
{
    // The longest number, -9223372036854775808, takes 20 characters, so the conversion cannot run
    // out of room. No terminator is needed because the end pointer bounds the text.
    char text[24];
    const auto end = std::to_chars(text, text + sizeof text, number).ptr;
    handler(userdata).buffer().append(text, end);
}

void tessa_rin_output_boolean(void *userdata, int flag)
{
    handler(userdata).buffer() += flag != 0 ? "true" : "false";
}

void tessa_rin_output_double(void *userdata, double number)
{
    handler(userdata).outputDouble(number);
}

void *tessa_rin_member(void *userdata, void *pointer, const char *name, size_t size)
{
    return make(userdata, value(pointer)->member(name != nullptr ? name : "", size));
}

void *tessa_rin_member_at(void *userdata, void *pointer, int64_t position)
{
    return make(userdata, value(pointer)->member(size_t(position)));
}

void *tessa_rin_member_at_value(void *userdata, void *pointer, void *key)
{
    return make(userdata, value(pointer)->member(*value(key)));
}

void *tessa_rin_transfer_integer(void *userdata, int64_t number)
{
    return make(userdata, VariantValue(number));
}

void *tessa_rin_transfer_double(void *userdata, double number)
{
    return make(userdata, VariantValue(number));
}

// Copies the text, so the caller's buffer need not outlive the call.
void *tessa_rin_transfer_string(void *userdata, const char *text, size_t size)
{
    return make(userdata, VariantValue(std::string(text, size)));
}

void *tessa_rin_transfer_boolean(void *userdata, int flag)
{
    return make(userdata, VariantValue(flag != 0));
}

// One floating operand is enough to make the whole sum floating: 1 plus 2.5 is calculated as 1.0 +
// 2.5. Only two non-floating operands take the integer path. Subtraction and multiplication choose
// in the same way.
void *tessa_rin_plus(void *userdata, void *a, void *b)
{
    const Value *x = value(a), *y = value(b);
    if (x->arithmeticFloat() || y->arithmeticFloat()) return make(userdata, x->toDouble() + y->toDouble());
    return make(userdata, Arithmetic::plus(x->toInteger(), y->toInteger()));
}

void *tessa_rin_minus(void *userdata, void *a, void *b)
{
    const Value *x = value(a), *y = value(b);
    if (x->arithmeticFloat() || y->arithmeticFloat()) return make(userdata, x->toDouble() - y->toDouble());
    return make(userdata, Arithmetic::minus(x->toInteger(), y->toInteger()));
}

void *tessa_rin_multiply(void *userdata, void *a, void *b)
{
    const Value *x = value(a), *y = value(b);
    if (x->arithmeticFloat() || y->arithmeticFloat()) return make(userdata, x->toDouble() * y->toDouble());
    return make(userdata, Arithmetic::multiply(x->toInteger(), y->toInteger()));
}

// Returns a null pointer instead of a value when the divisor is zero, so the caller has to test
// the result before using it.
void *tessa_rin_divide(void *userdata, void *a, void *b)
{
    const Value *x = value(a), *y = value(b);
    if (x->arithmeticFloat() || y->arithmeticFloat())
    {
        // Converted once, so that the number tested for zero is the very one divided by.
        const double divisor = y->toDouble();
        if (divisor == 0.0) return nullptr;
        return make(userdata, x->toDouble() / divisor);
    }
    const int64_t divisor = y->toNumeric();
    if (divisor == 0) return nullptr;
    return make(userdata, Arithmetic::divide(x->toNumeric(), divisor));
}

// Has no floating path: both operands are taken as integers. As in division, a zero divisor gives
// a null pointer.
void *tessa_rin_modulo(void *userdata, void *a, void *b)
{
    const int64_t divisor = value(b)->toNumeric();
    if (divisor == 0) return nullptr;
    return make(userdata, Arithmetic::modulo(value(a)->toNumeric(), divisor));
}

void *tessa_rin_create_iterator(void *userdata, void *pointer)
{
    // Owned until the rendering holds it: making room for it may run out of memory.
    std::unique_ptr<Tessarin::Iterator> made(value(pointer)->iterator());
    Internal::Iterator *held = handler(userdata).iterator(made.get());
    // The rendering owns the iterator from here on; if made kept it too, it would be deleted
    // twice.
    made.release();
    return held;
}

// Also false when there is no iterator at all. The key, value and next callbacks use the iterator
// without this test, so a loop must get true here before each round.
bool tessa_rin_valid_iterator(void *, void *pointer)
{
    const Tessarin::Iterator *owned = iterator(pointer)->get();
    return owned != nullptr && owned->valid();
}

// The key and the value are kept at once rather than by the assignment that takes them,
// so that nothing is lost when a library never assigns them, and an assignment never
// has to search what the rendering owns.
void *tessa_rin_iterator_key(void *userdata, void *pointer)
{
    return make(userdata, iterator(pointer)->get()->key());
}

void *tessa_rin_iterator_value(void *userdata, void *pointer)
{
    return make(userdata, iterator(pointer)->get()->value());
}

void tessa_rin_iterator_next(void *, void *pointer)
{
    iterator(pointer)->get()->next();
}

void *tessa_rin_variable(void *userdata, const char *name, size_t size)
{
    return result(handler(userdata).variable(name, size));
}

// The pointer leads into the text cached by the Handler, so the caller neither frees nor changes
// it.
const char *tessa_rin_to_string(void *userdata, void *pointer)
{
    return handler(userdata).text(value(pointer)).c_str();
}

int64_t tessa_rin_to_integer(void *, void *pointer)
{
    return value(pointer)->toInteger();
}

double tessa_rin_to_double(void *, void *pointer)
{
    return value(pointer)->toDouble();
}

bool tessa_rin_to_boolean(void *, void *pointer)
{
    return value(pointer)->toBoolean();
}

size_t tessa_rin_size(void *userdata, void *pointer)
{
    return handler(userdata).text(value(pointer)).size();
}

void *tessa_rin_modifier(void *userdata, const char *name, size_t size)
{
    return handler(userdata).data().modifier(name, size);
}

// A null modifier or a null value means nothing to apply, and the input pointer itself comes back.
// The same happens when the modifier throws NoModification, so a result equal to the input is
// normal.
void *tessa_rin_modify_variable(void *userdata, void *pointer, void *modifier, void *parameters)
{
    if (modifier == nullptr || pointer == nullptr) return pointer;
    std::vector<VariantValue> copy;
    // Without a parameter list the modifier receives an empty one.
    if (parameters != nullptr) copy = *list(parameters);
    try
    {
        return make(userdata, static_cast<const Modifier *>(modifier)->modify(*value(pointer), copy));
    }
    catch (const Modifier::NoModification &)
    {
        return pointer;
    }
    catch (const std::bad_alloc &)
    {
        // Passed on so that the guard can record it as exhausted memory, not as a failing
        // modifier. This handler must stand before the one for std::exception, from which
        // bad_alloc derives.
        throw;
    }
    // A modifier that fails (a date it cannot read, OpenSSL without the entry point) fails
    // the rendering, not the process.
    catch (const std::exception &failure)
    {
        handler(userdata).fail(failure.what());
    }
    catch (...)
    {
        handler(userdata).fail("Modifier failed");
    }
    // The failure is recorded already; throwing makes a direct caller unwind as well. Behind the
    // guard the recorded message stays, since a later failure does not replace it.
    throw RunTimeError(handler(userdata).error());
}

// Wraps the number in a value owned by the rendering and binds that. The size goes unused here and
// in the other assignments: the name is bound by its pointer alone and so must be terminated.
void tessa_rin_assign_integer(void *userdata, const char *name, size_t, int64_t number)
{
    tessa_rin_assign(userdata, name, 0, tessa_rin_transfer_integer(userdata, number));
}

void tessa_rin_assign_double(void *userdata, const char *name, size_t, double number)
{
    tessa_rin_assign(userdata, name, 0, tessa_rin_transfer_double(userdata, number));
}

void tessa_rin_assign_boolean(void *userdata, const char *name, size_t, int flag)
{
    tessa_rin_assign(userdata, name, 0, tessa_rin_transfer_boolean(userdata, flag));
}

void tessa_rin_assign_string(void *userdata, const char *name, size_t, const char *text, size_t length)
{
    tessa_rin_assign(userdata, name, 0, tessa_rin_transfer_string(userdata, text, length));
}

// Every value a callback hands out is already owned by the rendering, the data or the
// program, so binding it is all that is left.
void tessa_rin_assign(void *userdata, const char *name, size_t, void *pointer)
{
    handler(userdata).bind(name, value(pointer));
}

// Where the shared length is equal, the shorter text sorts first: "ab" against "abc" compares two
// characters, finds no difference and returns -1. "b" against "abc" is decided by the first
// character.
int tessa_rin_strcmp(void *, const char *a, size_t asize, const char *b, size_t bsize)
{
    // C writes an empty text as a null pointer, which strncmp may not see.
    const size_t common = std::min(asize, bsize);
    const int compared = common == 0 ? 0 : std::strncmp(a, b, common);
    if (asize == bsize) return compared;
    if (compared != 0) return compared;
    // The sign, not the difference: a difference of lengths may not fit an int.
    return asize < bsize ? -1 : 1;
}

void *tessa_rin_create_params(void *userdata, size_t count)
{
    return handler(userdata).parameters(count);
}

// Returns the list it was given, so that append calls can be nested in one expression.
void *tessa_rin_params_append_integer(void *, void *parameters, int64_t number)
{
    list(parameters)->emplace_back(number);
    return parameters;
}

void *tessa_rin_params_append_double(void *, void *parameters, double number)
{
    list(parameters)->emplace_back(number);
    return parameters;
}

void *tessa_rin_params_append_string(void *, void *parameters, const char *text, size_t size)
{
    list(parameters)->emplace_back(std::string(text, size));
    return parameters;
}

void *tessa_rin_params_append_boolean(void *, void *parameters, int flag)
{
    list(parameters)->emplace_back(flag != 0);
    return parameters;
}

void *tessa_rin_regex_compile(void *userdata, const char *pattern, size_t size)
{
    return handler(userdata).compile(pattern, size);
}

// Finds the pattern anywhere in the subject; it need not cover all of it. Boost throws
// std::runtime_error when a search grows too complex, and that counts as no match.
bool tessa_rin_regex_match(void *, void *expression, const char *subject, size_t size)
{
    try
    {
        return boost::regex_search(subject, subject + size, static_cast<Handler::Regex *>(expression)->expression);
    }
    catch (const std::runtime_error &)
    {
        return false;
    }
}

void tessa_rin_regex_release(void *userdata, void *expression)
{
    if (expression != nullptr) handler(userdata).release(static_cast<Handler::Regex *>(expression));
}

// Returns 0 for a match, 1 for no match and -1 for a pattern that does not compile, so the result
// must not be read as a boolean.
int tessa_rin_regex(void *userdata, const char *subject, size_t subjectSize, const char *pattern, size_t patternSize)
{
    void *expression = tessa_rin_regex_compile(userdata, pattern != nullptr ? pattern : "", patternSize);
    if (expression == nullptr) return -1;
    const bool matched = tessa_rin_regex_match(userdata, expression, subject != nullptr ? subject : "", subjectSize);
    // Released at once, so a pattern tested inside a loop does not pile up compiled copies. Should
    // the match throw, the Handler still owns the expression.
    tessa_rin_regex_release(userdata, expression);
    return matched ? 0 : 1;
}

// Only records the message and returns; tessa_rin_throw_exception is the one that ends a direct
// caller's work by unwinding.
void tessa_rin_mark_failed(void *userdata, const char *message)
{
    handler(userdata).fail(message);
}

// Never returns. The integer type lets the call stand inside an expression, and the table's
// counterpart does return a number.
int64_t tessa_rin_throw_exception(void *, const char *message)
{
    throw RunTimeError(message);
}

namespace
{

/// The first failure of a rendering is the one it reports.
void first(Handler &state, const char *message) noexcept
{
    if (!state.error().empty()) return;
    try
    {
        // An empty error text means that nothing has failed, so an empty message is replaced;
        // otherwise the failure would go unnoticed.
        state.fail(*message != 0 ? message : "Callback failed");
    }
    catch (...)
    {
        state.exhaust();
        state.fail("Out of memory"); // short enough to need no memory
    }
}

/// Records the exception being handled as the failure of the rendering.
void record(Handler &state) noexcept
{
    try
    {
        // Rethrows the current exception to sort it by type, so this may run only inside a catch
        // handler; with no exception in flight, the program would terminate.
        throw;
    }
    catch (const std::bad_alloc &)
    {
        state.exhaust();
        first(state, "Out of memory");
    }
    catch (const std::exception &failure)
    {
        first(state, failure.what());
    }
    catch (...)
    {
        first(state, "Callback failed");
    }
}

// A text result is "" so that C code can read it without a null test. Other types become zero,
// false or a null pointer; false from valid_iterator is what ends a loop.
template <typename Result> Result nothing()
{
    if constexpr (std::is_same_v<Result, const char *>)
        return "";
    else
        return Result();
}

/**
 * A member of the C table: a C++ exception must not cross the library's C frames,
 * which may have no unwind tables. Once a rendering has failed, every member
 * returns at once with an empty result: loops end, nothing is written, and the
 * library runs to its end.
 */
template <auto function> struct Guarded;

// Takes the function's type apart, so that call has the same parameters and result and fits the
// matching table entry.
template <typename Result, typename... Arguments, Result (*function)(void *, Arguments...)> struct Guarded<function>
{
    static Result call(void *userdata, Arguments... arguments) noexcept
    {
        Handler &state = handler(userdata);
        // An error text left by an earlier call skips the function altogether. After an exception
        // the same empty result is returned from below.
        if (state.error().empty()) try
            {
                return function(userdata, arguments...);
            }
            catch (...)
            {
                record(state);
            }
        return nothing<Result>();
    }
};

template <auto function> constexpr auto guarded = &Guarded<function>::call;

// Needs no Guarded wrapper, because first neither throws nor replaces an earlier failure.
void markFailed(void *userdata, const char *message) noexcept
{
    first(handler(userdata), message);
}

// Libraries whose C divides by the result go on with a divisor of 1; the failure is
// already recorded, so nothing they do afterwards counts.
int64_t throwException(void *userdata, const char *message) noexcept
{
    first(handler(userdata), message);
    return 1;
}

} // namespace

// Designated initializers must follow the order in which the members are declared, so a new entry
// goes at the matching place. An entry that can throw has to be wrapped in guarded; the two set
// directly are noexcept themselves.
const tessa_rin_callbacks callbacks = {
    .write = guarded<tessa_rin_write>,
    .output = guarded<tessa_rin_output>,
    .output_integer = guarded<tessa_rin_output_integer>,
    .output_boolean = guarded<tessa_rin_output_boolean>,
    .output_double = guarded<tessa_rin_output_double>,
    .member = guarded<tessa_rin_member>,
    .member_at = guarded<tessa_rin_member_at>,
    .member_at_value = guarded<tessa_rin_member_at_value>,
    .transfer_integer = guarded<tessa_rin_transfer_integer>,
    .transfer_double = guarded<tessa_rin_transfer_double>,
    .transfer_string = guarded<tessa_rin_transfer_string>,
    .transfer_boolean = guarded<tessa_rin_transfer_boolean>,
    .plus = guarded<tessa_rin_plus>,
    .minus = guarded<tessa_rin_minus>,
    .multiply = guarded<tessa_rin_multiply>,
    .divide = guarded<tessa_rin_divide>,
    .modulo = guarded<tessa_rin_modulo>,
    .create_iterator = guarded<tessa_rin_create_iterator>,
    .valid_iterator = guarded<tessa_rin_valid_iterator>,
    .iterator_key = guarded<tessa_rin_iterator_key>,
    .iterator_value = guarded<tessa_rin_iterator_value>,
    .iterator_next = guarded<tessa_rin_iterator_next>,
    .variable = guarded<tessa_rin_variable>,
    .to_string = guarded<tessa_rin_to_string>,
    .to_integer = guarded<tessa_rin_to_integer>,
    .to_double = guarded<tessa_rin_to_double>,
    .to_boolean = guarded<tessa_rin_to_boolean>,
    .size = guarded<tessa_rin_size>,
    .modifier = guarded<tessa_rin_modifier>,
    .modify_variable = guarded<tessa_rin_modify_variable>,
    .assign_integer = guarded<tessa_rin_assign_integer>,
    .assign_double = guarded<tessa_rin_assign_double>,
    .assign_boolean = guarded<tessa_rin_assign_boolean>,
    .assign_string = guarded<tessa_rin_assign_string>,
    .assign = guarded<tessa_rin_assign>,
    .strcmp = guarded<tessa_rin_strcmp>,
    .create_params = guarded<tessa_rin_create_params>,
    .params_append_integer = guarded<tessa_rin_params_append_integer>,
    .params_append_double = guarded<tessa_rin_params_append_double>,
    .params_append_string = guarded<tessa_rin_params_append_string>,
    .params_append_boolean = guarded<tessa_rin_params_append_boolean>,
    .mark_failed = markFailed,
    .throw_exception = throwException,
    .regex = guarded<tessa_rin_regex>,
};

} // namespace Tessarin::Internal
