#pragma once
#include <string>

namespace Norvander::Toolbox
{

/// The whole of a file; a file that cannot be opened reads as empty.
class FileContents
{
public:
    explicit FileContents(const char *path);
    virtual ~FileContents() = default;

    const std::string &text() const { return _text; }
    operator const std::string &() const { return _text; }

private:
    std::string _text;
};

} // namespace Norvander::Toolbox
