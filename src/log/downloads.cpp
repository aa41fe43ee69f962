/*
 * Writes one entry in two forms, named values for line templates and a binary record of bare
 * values.
 */
#include "log/downloads.h"

#include "ferrolyn/output.h"
#include "ferrolyn/record.h"
#include "foundation/toolbox/datetime.h"
#include "tessarin/data.h"

namespace Log
{

void DownloadRecord::write(Tessarin::Data &data) const
{
    data.assign("url", Tessarin::VariantValue(_url));
    data.assign("time", Tessarin::VariantValue(_time));
    data.assign("date", Tessarin::VariantValue(Norvander::Toolbox::DateTime(_time).sql(false)));
}

void DownloadRecord::write(Ferrolyn::Output &output) const
{
    Ferrolyn::Record record(identifier);
    // Added without names, so url before time is part of the format.
    record.add(_url);
    record.add(_time);
    output.add(record);
}

} // namespace Log
