/*
 * Owns one open libzip entry and streams its uncompressed content into a Filter::Result. The entry
 * pointer tells whether there is anything to read or close; moves and close set it to null, so
 * each entry is closed once.
 */
#include "zip/file.h"

#include "foundation/filter/filter.h"

#include <stdexcept>
#include <utility>

namespace Norvander::Zip
{

File::File(const Library &library, zip_file_t *entry, const zip_stat_t &information)
    : _library(&library), _entry(entry), _name(information.name ? information.name : ""), _information(information)
{
    // libzip's name lives in the archive, which may go first: only the copy stays.
    _information.name = nullptr;
}

File::File(File &&other) noexcept
    : _library(other._library), _entry(std::exchange(other._entry, nullptr)), _name(std::move(other._name)),
      _information(other._information)
{
}

File &File::operator=(File &&other) noexcept
{
    if (this == &other) return *this;
    // The entry held so far is closed before its pointer is overwritten. Without the self check, a
    // self-move would close the entry it is meant to keep.
    close();
    _library = other._library;
    _entry = std::exchange(other._entry, nullptr);
    _name = std::move(other._name);
    _information = other._information;
    return *this;
}

File::~File()
{
    close();
}

void File::close()
{
    if (_entry == nullptr) return;
    _library->zip_fclose(std::exchange(_entry, nullptr));
}

void File::read(Filter::Result &result)
{
    if (_entry == nullptr) return;
    const Library &zip = *_library;
    char buffer[8192];
    for (;;)
    {
        int64_t size = zip.zip_fread(_entry, buffer, sizeof buffer);
        // The message belongs to the entry, so it is fetched while the entry is still open;
        // runtime_error copies it.
        if (size < 0) throw std::runtime_error(zip.zip_file_strerror(_entry));
        if (size == 0) return;
        result.append(buffer, static_cast<size_t>(size), false);
    }
}

} // namespace Norvander::Zip
