#pragma once
#include <string>

namespace Norvander::Toolbox
{

/**
 * Rewrites the control characters of a text that is written into a log line (C0 and DEL) in a visible form: "\t",
 * "\n" and "\r" for those three, "\x" and two lowercase hexadecimal digits for the others. A field from a record, a
 * peer or a request then never ends a line or starts one the program did not write. Backslashes stay as they are, so
 * lines of ordinary text read as before. Octets from 0x80 on (UTF-8) are kept. Allocates only when there is
 * something to rewrite; any thread.
 */
void escapeControls(std::string &text);

} // namespace Norvander::Toolbox
