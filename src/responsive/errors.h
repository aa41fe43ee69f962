#pragma once
#include <exception>
#include <string>
#include <vector>

namespace Norvander::Responsive
{

/// The errors of one rendering, oldest first; the first is the one that callers report.
class Errors
{
public:
    virtual ~Errors() = default;

    void append(const std::exception &error) { _texts.emplace_back(error.what()); }
    void append(std::string text) { _texts.push_back(std::move(text)); }
    size_t size() const { return _texts.size(); }
    bool empty() const { return _texts.empty(); }
    const std::string &operator[](size_t index) const { return _texts[index]; }
    const std::vector<std::string> &texts() const { return _texts; }

private:
    std::vector<std::string> _texts;
};

} // namespace Norvander::Responsive
