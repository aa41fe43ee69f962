#pragma once
#include <string>

namespace Norvander::Toolbox
{

/**
 * Rewrites the control characters of a text that is written into a log line (C0 and DEL) in a visible form: "\t",
 * "\n" and "\r" for those three, "\x" and two lowercase hexadecimal digits for the others. A field from a record, a
 * peer or a request then never ends a line or starts one the program did not write. Backslashes stay as they are, so
 * lines of ordinary text read as before. Well-formed UTF-8 is kept; each byte of a sequence that is not (as
 * `utf8Step` counts them) is written as "\x" and two digits too, so that a line holds only UTF-8. Allocates only
 * when there is something to rewrite; any thread.
 */
void escapeControls(std::string &text);

} // namespace Norvander::Toolbox
