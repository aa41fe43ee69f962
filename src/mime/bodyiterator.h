#pragma once
#include <deque>
#include <memory>

namespace Norvander::Mime
{

class Object;

/// Walks the parts of a multipart body in order; dereferencing gives the part's object.
class BodyIterator
{
public:
    using Position = std::deque<std::shared_ptr<Object>>::const_iterator;

    explicit BodyIterator(Position position) : _position(position) {}
    virtual ~BodyIterator() = default;

    Object &operator*() const { return **_position; }
    Object *operator->() const { return _position->get(); }
    BodyIterator &operator++()
    {
        ++_position;
        return *this;
    }
    bool operator==(const BodyIterator &other) const { return _position == other._position; }
    bool operator!=(const BodyIterator &other) const { return _position != other._position; }
    /// The shared pointer, for a caller that keeps the part beyond the body.
    const std::shared_ptr<Object> &shared() const { return *_position; }

private:
    Position _position;
};

} // namespace Norvander::Mime
