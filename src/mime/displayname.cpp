/*
 * Parses, holds and writes the phrase before a mail address. Parsing joins atoms, quoted strings,
 * dots and decoded encoded words into one UTF-8 `text`, placing blanks by what stood between the
 * parts, and records the longest word. Writing prefers the readable form, bare or quoted, and
 * turns to encoded words when the peer or the line length rules that out. The three encoders
 * differ in what they know of the current line: a plain Result has no column, the other two report
 * one.
 */
#include "mime/displayname.h"

#include "foundation/filter/escape.h"
#include "foundation/filter/mimeheaderencode.h"
#include "foundation/filter/mimeword.h"
#include "foundation/filter/string.h"
#include "foundation/filter/wordwrap.h"
#include "mime/atom.h"
#include "mime/capabilities.h"
#include "mime/counter.h"
#include "mime/formatting.h"
#include "mime/quotedstring.h"

#include <cctype>

namespace Norvander::Mime
{

namespace
{
bool space(char c)
{
    return isspace(static_cast<unsigned char>(c)) != 0;
}

uint64_t longestWord(const std::string &text)
{
    uint64_t longest = 0, current = 0;
    for (char c : text)
    {
        current = space(c) ? 0 : current + 1;
        if (current > longest) longest = current;
    }
    return longest;
}

/// Encoded words in the phrase context, from the column on, folded within `length` characters.
uint64_t encoded(const std::string &text, size_t column, size_t length, Filter::Result *result)
{
    Counter counter(result);
    {
        // The encoder's scope ends before the total is read, so bytes written on its destruction
        // are counted as well.
        Filter::MimeHeaderEncode encoder(column, length, Filter::MimeHeaderEncoding(2), &counter);
        encoder.append(text.data(), text.size(), false);
        encoder.flush();
    }
    return counter.total;
}
} // namespace

DisplayName::DisplayName(const char *data, size_t size)
{
    // `pending` records white space after the last part, `encodedWord` that this part was an
    // encoded word. Blanks between two encoded words are dropped, as MIME requires: =?utf-8?q?a?=
    // =?utf-8?q?b?= becomes "ab".
    bool pending = false, encodedWord = false;
    auto separate = [&]
    {
        if (!text.empty()) text += ' ';
    };
    while (this->size < size)
    {
        const char *rest = data + this->size;
        size_t left = size - this->size;
        if (rest[0] == '"')
        {
            QuotedString quoted(rest, left);
            if (pending) separate();
            text += quoted.value;
            this->size += quoted.size;
            pending = encodedWord = false;
            continue;
        }
        if (rest[0] == '.')
        {
            if (pending) separate();
            text += '.';
            ++this->size;
            pending = encodedWord = false;
            continue;
        }
        Atom atom(rest, left, true);
        // Added before the check for an empty atom, so what the atom skipped counts as consumed
        // even when the phrase ends here.
        this->size += atom.size;
        if (atom.length() == 0)
        {
            // White space before a quoted string or a dot still belongs to the phrase.
            if (atom.size > 0 && this->size < size && (data[this->size] == '"' || data[this->size] == '.'))
            {
                pending = true;
                continue;
            }
            break;
        }
        bool before = atom.start > 0;
        Filter::MimeWord word(atom.begin(), atom.length(), false);
        if (word.encoded())
        {
            if ((pending || before) && !encodedWord) separate();
            Filter::String result(&text);
            word.write("utf-8", &result);
            encodedWord = true;
        }
        else
        {
            // A plain atom after an encoded word gets a space even if no white space was seen
            // between them.
            if (pending || before || encodedWord) separate();
            text.append(atom.begin(), atom.length());
            encodedWord = false;
        }
        pending = atom.trailing > 0;
    }
    longest = longestWord(text);
}

DisplayName::DisplayName(const Internal &internal)
{
    // Runs at either end shrink to one space but are not removed: "  a  b" becomes " a b".
    // `longest` stays 0, so a long word in such a name does not force encoded words.
    for (size_t i = 0; i < internal.size; ++i)
    {
        char c = internal.data[i];
        if (!space(c))
            text += c;
        else if (i == 0 || !space(internal.data[i - 1]))
            text += ' ';
    }
}

bool DisplayName::plain(const Capabilities &capabilities, bool wrapped) const
{
    // A plain name can be folded only at its blanks, whereas encoded words can split a long word.
    // At 78 characters per line a 75-byte word gives 78 >= 78 and is encoded; 74 bytes still pass.
    if (wrapped && longest + 3 >= capabilities.lengths.characters) return false;
    return capabilities.eightbit || Formatting(text.data(), text.size()).ascii();
}

uint64_t DisplayName::plain(Filter::Result *result, bool persistent) const
{
    if (Formatting(text.data(), text.size()).phrase()) return result->append(text.data(), text.size(), persistent);
    uint64_t total = result->append("\"", 1, true);
    {
        Counter counter(result);
        // Inside quotes a backslash and a quote need an escape: a"b goes out as "a\"b". The
        // counter sits behind the escaper so that added backslashes are counted.
        Filter::Escape escape(&counter, "\\\"", '\\');
        escape.append(text.data(), text.size(), persistent);
        total += counter.total;
    }
    return total + result->append("\"", 1, true);
}

uint64_t DisplayName::encode(const Capabilities &capabilities, Filter::Result *result, bool persistent) const
{
    if (text.empty()) return 0;
    if (plain(capabilities, false)) return plain(result, persistent);
    // With no column to go by, the name starts at 0 under a limit far beyond real names, so it is
    // not folded.
    return encoded(text, 0, 2147483647, result);
}

uint64_t DisplayName::encode(const Capabilities &capabilities, Filter::WordWrap *result, bool persistent) const
{
    if (text.empty()) return 0;
    if (plain(capabilities, true)) return plain(result, persistent);
    // Starting at the current column leaves the first encoded word only the room that is still
    // free on this line.
    return encoded(text, result->size().characters, capabilities.lengths.characters, result);
}

uint64_t DisplayName::encode(const Capabilities &capabilities, Filter::LineLength *result, bool persistent) const
{
    if (text.empty()) return 0;
    if (!plain(capabilities, true))
        return encoded(text, result->size().characters, capabilities.lengths.characters, result);
    // The total is taken behind the wrapper and after its scope ends, so folds and words it held
    // back are included; the value plain returns would miss them.
    LineCounter counter(result);
    {
        Filter::WordWrap wrap(&counter, capabilities.lengths);
        plain(&wrap, persistent);
    }
    return counter.total;
}

} // namespace Norvander::Mime
