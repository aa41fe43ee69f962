#include "mail/dmarcmimereport.h"

#include "foundation/filter/gunzip.h"
#include "foundation/filter/memory.h"
#include "mime/contentdisposition.h"
#include "xml/sax.h"
#include "zip/zipfile.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <strings.h>

namespace Norvander::Mail::DMARC
{

namespace
{

int64_t number(const std::string &text, size_t position)
{
    return std::strtoll(text.c_str() + position, nullptr, 10);
}

/// The report text of one attachment as it is unpacked from gunzip's or a zip entry's pieces (valid only during the
/// call), read by the XML reader piece by piece: the text is never held whole. Refuses to go past the cap, and
/// remembers that it was refused.
class ReportText : public Filter::Result
{
public:
    class Overflow : public std::runtime_error
    {
    public:
        Overflow() : std::runtime_error("dmarc report too large") {}
    };

    explicit ReportText(XML::SaxHandler *report) : _reader(report) {}

    using Result::append;
    size_t append(const char *data, size_t size, bool) override
    {
        // what a filter still writes while the refusal unwinds it is dropped: a second throw would end the process
        if (overflowed) return total;
        if (size > MIMEReport::maximumSize - total)
        {
            overflowed = true;
            throw Overflow();
        }
        total += size;
        _reader.feed(data, size);
        return total;
    }

    bool empty() const { return total == 0; }
    /// The end of the text: whether all of it was well-formed XML.
    bool finish() { return _reader.finish(); }

    size_t total = 0;
    bool overflowed = false;

private:
    XML::SaxStream _reader;
};

bool zipType(const Mime::ContentType &type)
{
    return type.type.equals("application/zip") || type.type.equals("application/x-zip-compressed");
}

bool extensionIs(const Filename *filename, const char *extension)
{
    return filename != nullptr && strcasecmp(filename->extension, extension) == 0;
}

/// The one entry of an archive into `text`, once `accept` took its name; throws when there is not exactly one entry
/// or it cannot be read whole.
template <class Accept> void readSingleEntry(const char *data, size_t size, ReportText &text, Accept accept)
{
    Zip::ZipFile archive(data, size);
    if (archive.size() != 1) throw std::runtime_error("not one entry");
    Zip::File entry = archive.file(0);
    accept(entry.name());
    entry.read(text);
}

} // namespace

Filename::Filename(std::string text) : name(std::move(text))
{
    size_t marks[4];
    size_t count = 0;
    for (size_t position = name.find('!'); position != std::string::npos && count < 4;
         position = name.find('!', position + 1))
        marks[count++] = position;
    if (count < 2) throw std::runtime_error("not enough exclamation marks in dmarc attachment name");

    size_t last;
    if (count >= 3)
    {
        receiver = name.substr(0, marks[0]);
        domain = name.substr(marks[0] + 1, marks[1] - marks[0] - 1);
        begin = number(name, marks[1] + 1);
        end = number(name, marks[2] + 1);
        last = count == 4 ? marks[3] : marks[2];
    }
    else
    {
        domain = name.substr(0, marks[0]);
        begin = number(name, marks[0] + 1);
        end = number(name, marks[1] + 1);
        last = marks[1];
    }
    size_t dot = name.find('.', last + 1);
    if (dot == std::string::npos) throw std::runtime_error("filename extension missing in dmarc attachment name");
    if (count == 4) uniqueId = name.substr(marks[3] + 1, dot - marks[3] - 1);
    extension = name.c_str() + dot + 1;
    for (const char *known : {"xml", "zip", "xml.gz", "xml.gzip", "gzip", "gz"})
        if (strcasecmp(extension, known) == 0) return;
    throw std::runtime_error("invalid extension");
}

MIMEReport::MIMEReport(const Mime::Object *part) : _part(part)
{
    const Mime::Value &disposition = part->header.get("content-disposition");
    std::unique_ptr<Mime::ContentDisposition> parsed;
    if (!disposition.empty())
    {
        try
        {
            parsed = std::make_unique<Mime::ContentDisposition>(disposition.data, disposition.size);
        }
        catch (const std::exception &)
        {
            // an unreadable disposition names nothing; the content type may
        }
    }
    if (parsed)
    {
        if (!parsed->setting.equals("attachment") && !parsed->setting.equals("inline"))
            throw std::runtime_error("invalid disposition");
        _name = parsed->params.get("filename");
    }
    const Mime::Value &type = part->header.get("content-type");
    _contentType = std::make_unique<Mime::ContentType>(type.data, type.size, true);
    if (_name.empty()) _name = _contentType->params.get("name");
    if (_name.empty()) throw std::runtime_error("no filename provided");

    auto attachment = std::make_unique<Filter::Memory>();
    part->body.decode(attachment.get());
    attachment->collapse();

    ReportText text(this);
    try
    {
        _filename = std::make_unique<Filename>(_name);
    }
    catch (const std::exception &)
    {
        bool zipName = _name.size() > 4 && _name.compare(_name.size() - 4, 4, ".zip") == 0;
        if (!zipType(*_contentType) && !zipName) throw std::runtime_error("invalid filename");
        try
        {
            readSingleEntry(attachment->data(), attachment->size(), text,
                            [this](const std::string &entry) { _filename = std::make_unique<Filename>(entry); });
        }
        catch (const std::exception &)
        {
            throw std::runtime_error("invalid filename");
        }
    }

    // a packed attachment was read while it was unpacked, a plain one is read where it was decoded
    if (text.empty())
    {
        const Filename *name = _filename.get();
        if (_contentType->type.equals("application/gzip") || extensionIs(name, "xml.gz") ||
            extensionIs(name, "xml.gzip") || extensionIs(name, "gzip") || extensionIs(name, "gz"))
        {
            try
            {
                Filter::Gunzip gunzip(false, &text);
                gunzip.append(attachment->data(), attachment->size(), true);
                gunzip.flush();
            }
            catch (const ReportText::Overflow &)
            {
                // too large is refused below like a broken stream
            }
        }
        else if (_contentType->type.equals("text/xml") || extensionIs(name, "xml"))
        {
            if (attachment->size() > maximumSize)
                text.overflowed = true;
            else
                text.append(attachment->data(), attachment->size(), false);
        }
        else if (zipType(*_contentType) || extensionIs(name, "zip"))
        {
            try
            {
                readSingleEntry(attachment->data(), attachment->size(), text, [](const std::string &) {});
            }
            catch (const std::exception &)
            {
                // what was read before the failure is what there is
            }
        }
    }
    attachment.reset();
    if (text.overflowed || !text.finish()) throw std::runtime_error("Invalid dmarc report (no valid XML data)");
}

} // namespace Norvander::Mail::DMARC
