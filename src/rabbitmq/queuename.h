#pragma once
#include <string>

namespace RabbitMQ
{

/**
 * The full name of a temporary queue: the owner's base name, then " (", a key of
 * eight hexadecimal digits and ")". A base too long for the 255 characters of an
 * AMQP short string is cut and marked with "...", so the key, which keeps names
 * apart, always survives.
 */
class QueueName
{
public:
    /// A fresh key.
    explicit QueueName(const std::string &base);
    QueueName(const std::string &base, const std::string &key);
    virtual ~QueueName() = default;

    /**
     * Any thread: a name that no other temporary queue of this process holds, taken
     * in `RabbitMQ::Locks`; it stays taken until the caller gives it back.
     */
    static std::string reserve(const std::string &base);

    const std::string &value() const { return _value; }
    operator const std::string &() const { return _value; }

    /// The longest name an AMQP short string carries.
    static constexpr size_t limit = 255;

private:
    std::string _value;
};

} // namespace RabbitMQ
