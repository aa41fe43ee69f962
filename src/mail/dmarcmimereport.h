#pragma once
/*
 * DMARC aggregate reports as they arrive: an attachment, plain, gzipped or
 * zipped, named after the reporting receiver, the policy domain and the report
 * period. `MIMEReport` finds the name, unpacks the content as the type and the
 * name say and reads the XML into itself. Unpacked text is outside input that
 * may inflate without bound, so it is capped at `maximumSize`: a gzip stream or
 * zip entry that grows past it is treated like a broken one.
 */
#include "mail/dmarcxmlreportsaxparser.h"
#include "mime/contenttype.h"
#include "mime/object.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace Norvander::Mail::DMARC
{

/// receiver!domain!begin!end[!unique-id].extension, or the short domain!begin!end.extension.
class Filename
{
public:
    /// Throws std::runtime_error for too few '!', a missing or an unknown extension.
    explicit Filename(std::string name);
    Filename(const Filename &) = delete;
    Filename &operator=(const Filename &) = delete;
    virtual ~Filename() = default;

    std::string name;
    std::string receiver;
    std::string domain;
    int64_t begin = 0;
    int64_t end = 0;
    std::string uniqueId;
    /// Points into `name`, after the dot that starts the extension.
    const char *extension = nullptr;
};

class MIMEReport : public Report
{
public:
    /// The most report text one attachment may unpack to.
    static constexpr size_t maximumSize = size_t(64) << 20;

    /// Throws std::runtime_error "invalid disposition", "no filename provided", "invalid filename" or
    /// "Invalid dmarc report (no valid XML data)".
    explicit MIMEReport(const Mime::Object *part);

    const Mime::Object *part() const { return _part; }
    const Mime::ContentType &contentType() const { return *_contentType; }
    /// Null until a name was accepted.
    const Filename *filename() const { return _filename.get(); }
    const std::string &name() const { return _name; }

private:
    const Mime::Object *_part;
    std::unique_ptr<Mime::ContentType> _contentType;
    std::unique_ptr<Filename> _filename;
    std::string _name;
};

} // namespace Norvander::Mail::DMARC
