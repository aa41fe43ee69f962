#pragma once
#include <memory>

namespace RabbitMQ
{

/**
 * What a broker callback holds of an object that deletes itself: the AMQP
 * library keeps a channel's answers (and fails them) after the channel's handle
 * is gone, so every callback asks the lifeline first. Used on one thread only.
 */
template <typename Object> class Lifeline
{
public:
    explicit Lifeline(Object *object) : _object(std::make_shared<Object *>(object)) {}
    Lifeline(const Lifeline &) = delete;
    Lifeline &operator=(const Lifeline &) = delete;
    /// From now on every callback finds nobody.
    ~Lifeline() { *_object = nullptr; }

    /// Wraps a member function: the call does nothing once the object is gone.
    template <typename... Arguments> auto bind(void (Object::*method)(Arguments...))
    {
        return [object = _object, method](Arguments... arguments)
        {
            if (*object != nullptr) ((*object)->*method)(arguments...);
        };
    }

    /// For callbacks that need more than a member function: null once the object is gone.
    std::shared_ptr<Object *> guard() const { return _object; }

private:
    std::shared_ptr<Object *> _object;
};

} // namespace RabbitMQ
