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
