#include "mime/localpart.h"

#include "foundation/filter/mimeheaderdecode.h"
#include "foundation/filter/string.h"
#include "mime/atom.h"
#include "mime/quotedstring.h"

#include <cstring>
#include <stdexcept>
#include <string_view>

namespace Norvander::Mime
{

LocalPart::LocalPart(const char *data, size_t size)
{
    if (size == 0) throw std::runtime_error("empty local part");
    while (size > this->size)
    {
        const char *rest = data + this->size;
        size_t left = size - this->size;
        if (rest[0] == '"')
        {
            QuotedString quoted(rest, left);
            if (quoted.value.empty()) break;
            text += quoted.value;
            this->size += quoted.size;
            eightbit = eightbit || quoted.eightbit;
        }
        else
        {
            Atom atom(rest, left, true);
            if (atom.size == 0) throw std::runtime_error("invalid local part");
            this->size += atom.size;
            std::string_view word(atom.begin(), atom.length());
            if (!atom.ascii)
            {
                text += word;
                eightbit = true;
            }
            else if (word.find("=?") == std::string_view::npos)
                text += word;
            else
            {
                Filter::String result(&text);
                Filter::MimeHeaderDecode decoder(&result);
                decoder.append(word.data(), word.size(), false);
                decoder.flush();
            }
        }
        if (this->size < size && data[this->size] == '.')
        {
            text += '.';
            ++this->size;
            continue;
        }
        break;
    }
    if (text.empty()) throw std::runtime_error("empty local part");
}

} // namespace Norvander::Mime
