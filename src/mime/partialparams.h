#pragma once
#include <cstddef>
#include <memory>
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

    Params *_params;
    std::vector<std::shared_ptr<Param>> _sections;
    size_t _remaining = 0;
};

} // namespace Norvander::Mime
