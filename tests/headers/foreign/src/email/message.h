/*
 * Declares a message whose members are defined across two source files.
 */
#pragma once
namespace Email
{
class Message
{
public:
    Message();
    void log() const;

    struct Part
    {
        int size() const;
    };
};
} // namespace Email
