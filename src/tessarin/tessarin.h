#pragma once
/*
 * Tessarin, the template language of the log formats, the personalisation of
 * message headers and the responsive documents.
 *
 * A user builds a `Source` (a `Buffer` of template text and its syntax
 * version), compiles it once into a `Template`, and for every record or message
 * fills a `Data` with variables (`VariantValue`s of the kinds in the *value.h
 * headers) and renders it with `Template::process`, on any thread: a template
 * never changes once compiled. Values are immutable once built and may be
 * read and shared across threads; a `Data` belongs to one thread at a time. The
 * escapers and the built-in modifiers are process-wide and stateless. The
 * language opens OpenSSL by itself for its digests and base64 (openssl.h);
 * without it those features are absent, not broken.
 *
 * Users must not change a value after they have shared it, nor convert one
 * cached callback value on two threads at once.
 *
 * The template language (namespace `Tessarin`): immutable template values (`Value` with `NullValue`, `BoolValue`,
 * `NumericValue`, `DoubleValue`, `StringValue`, `VectorValue`, `MapValue`, the computed `Internal::CallbackValue`;
 * the shared handle `VariantValue`; iterators that own copies of what they walk), `Source`/`Buffer`, `Data`
 * (variables by name, the values it owns, its own modifiers over one shared built-in table, the variable "smarty"
 * with `State`; built per log record or message, one thread at a time), `Modifier`, `CompileError`, `RunTimeError`;
 * the process-wide stateless escapers "null", "html", "json", "url" and "base64" (`Internal::Escaper::get`); its
 * own libssl (`Internal::OpenSSL`: candidates from libssl.so and libssl.so.3 down to 1.0.0, digests and BIO base64;
 * without it the base64 escaper is absent); the 38 built-in modifiers (`Internal::BuiltinModifiers::builtin()`, one
 * stateless constant-initialised instance each: text, counts, lists and maps in textmodifiers.h over Boost.Regex,
 * numbers, dates, encodings and digests in encodingmodifiers.h; the six digest and base64 ones only with libssl)
 * and the date texts of date_format (`Internal::DateParser`: a documented subset, always UTC unless the text names
 * a zone, never the process's zone); the front end, which every compilation of template text runs on the compiling
 * thread: the scanners of the two syntax versions (`Internal::v1::Tokenizer`, `Internal::v2::Tokenizer`,
 * hand-written), the LALR parser that lemon makes at build time from grammar.y (`Internal::TokenProcessor`;
 * `Internal::SyntaxTree::parse`, which throws `CompileError` with the line), the syntax tree (expressions,
 * variables, filters, statements; expressions deeper than 1,000 nodes are refused like a full parser stack) and the
 * abstract code generator `Internal::Generator` that the tree drives for the back ends; the back end
 * `Internal::Bytecode` (an `Internal::Executor`): the tree generates a compact instruction stream over a register
 * file, run by an interpreter over the run-time callbacks `tessa_rin_*` (callbacks.h, also a C table
 * `Internal::callbacks` for precompiled libraries: the 43 entries of the library ABI plus `regex`, each of which
 * records a failure or exhausted memory instead of letting an exception into C frames, and after the first failure
 * does nothing), which act on `Internal::Handler`, the state of one rendering (output, the template's own
 * variables, the values, iterators, parameter lists and patterns it made, all freed when it ends); `Template`,
 * compiled once on the user's thread (log writer, personaliser, document renderer) and rendered by a const
 * `process` with a fresh handler, so one template renders on several threads at once, each with its own `Data`;
 * failures are `CompileError` and `RunTimeError` (division by zero, invalid pattern, a failing modifier); the C
 * back end `Internal::CCode` (another `Generator`: `Template::compile()` gives the template as C text over that
 * table, quoted by `Internal::QuotedString`; a failure in the C leaves it by a longjmp to show_template's own
 * frame, so a library needs no unwind tables) and `Internal::Library`, the executor of a precompiled template (a
 * shared object built from such text outside the system, opened by dlopen when the source names a library, closed
 * with its template).
 *
 * It links: dynamic, Boost.Regex, libdl.
 */
#include "tessarin/boolvalue.h"
#include "tessarin/buffer.h"
#include "tessarin/compileerror.h"
#include "tessarin/data.h"
#include "tessarin/doublevalue.h"
#include "tessarin/iterator.h"
#include "tessarin/mapvalue.h"
#include "tessarin/modifier.h"
#include "tessarin/nullvalue.h"
#include "tessarin/numericvalue.h"
#include "tessarin/runtimeerror.h"
#include "tessarin/source.h"
#include "tessarin/state.h"
#include "tessarin/stringvalue.h"
#include "tessarin/template.h"
#include "tessarin/variantvalue.h"
#include "tessarin/vectorvalue.h"
