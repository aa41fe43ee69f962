#pragma once
#include "browse/downloader.h"
#include "browse/file.h"

#include <string>

namespace Norvander::Browse
{

/// Keeps the stored data alive until the cache has taken it; deletes itself then.
class Waiter : public Cache::Storer
{
public:
    Waiter(const File &file, std::string data) : _file(file), _data(std::move(data)) {}
    virtual ~Waiter() = default;

    const std::string &data() const { return _data; }

private:
    void onStored(const std::string &key) override
    {
        (void)key;
        delete this;
    }

    File _file;
    std::string _data;
};

} // namespace Norvander::Browse
