#pragma once
#include <cstddef>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace Norvander::Mime
{

class Param;
class Params;

/// Collects the numbered sections of RFC 2231 parameters; its destructor joins them into the list it feeds.
class PartialParams
{
public:
    explicit PartialParams(Params *params) : _params(params) {}
    PartialParams(const PartialParams &) = delete;
    PartialParams &operator=(const PartialParams &) = delete;
    virtual ~PartialParams();

    void add(std::shared_ptr<Param> param)
    {
        _sections.push_back(std::move(param));
        ++_remaining;
    }

private:
    std::shared_ptr<Param> take(const Param &first, size_t section);
    void decode(Param &first);
    void index();

    Params *_params;
    std::vector<std::shared_ptr<Param>> _sections;
    size_t _remaining = 0;
    // Where each name and section number stands in the sections, in text order: a header with
    // thousands of sections must not search them all for each one.
    std::unordered_map<std::string, std::deque<size_t>> _index;
};

} // namespace Norvander::Mime
