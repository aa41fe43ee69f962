#pragma once
/*
 * The toolbox: small value types and helpers that every component uses.
 *
 * Owns nothing process-wide except function-local statics (the chosen CRC-32C
 * path, the bound pthread_setname_np and libuuid entry points), which are set up
 * once under the language's thread-safe initialisation and only read afterwards.
 * Every type here may be used on any thread; a single object is not shared
 * between threads unless its header says so (DateTime caches its text, Options
 * uses the C library's getopt state and belongs to start-up).
 *
 * Users must not link libuuid or call pthread_setname_np directly: both are
 * reached at run time so that a host without them still runs the program.
 *
 * Options from the command line, the environment and configuration files (`Options`, `ConfigFile`, `Tokenize`),
 * `DateTime` and `DataSize`, CRC-32C (SSE4.2 or slicing-by-8), `UniqueKey`/`Uuid` (libuuid at run time), `Random`,
 * `ThreadProperties`, `ReadWriteLock`, `Backtrace`, `FileContents`, `writeAll`, `escapeControls` (log lines),
 * `utf8Step` and `validUtf8` (outside bytes made UTF-8, U+FFFD for each ill-formed sequence).
 *
 * It links: dynamic, foundation_filter (its UTF-8 table), libev.
 */
#include "foundation/toolbox/backtrace.h"
#include "foundation/toolbox/configfile.h"
#include "foundation/toolbox/crc32.h"
#include "foundation/toolbox/datasize.h"
#include "foundation/toolbox/datetime.h"
#include "foundation/toolbox/escapecontrols.h"
#include "foundation/toolbox/filecontents.h"
#include "foundation/toolbox/options.h"
#include "foundation/toolbox/random.h"
#include "foundation/toolbox/readwritelock.h"
#include "foundation/toolbox/threadproperties.h"
#include "foundation/toolbox/tokenize.h"
#include "foundation/toolbox/uniquekey.h"
#include "foundation/toolbox/utf8.h"
#include "foundation/toolbox/uuid.h"
#include "foundation/toolbox/writeall.h"
