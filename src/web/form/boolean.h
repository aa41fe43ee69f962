#pragma once
/*
 * Web form values: how the console reads a posted variable, shared with the
 * settings records that keep such a text as it was sent and read it later the
 * same way. Plain values without state, usable on any thread.
 */

namespace Web
{

/**
 * A yes/no word of a form: "yes", "true" or "on" in any letter case is true; any
 * other text is true when its leading integer is not 0 ("2", "-1", " 1" and "1x"
 * are true, "0", "off", "no", "x1" and the empty text are false). Only an absent
 * field (null) gives the fallback.
 */
class Boolean
{
public:
    Boolean(const char *text, bool fallback);
    virtual ~Boolean() = default;

    operator bool() const { return _value; }

private:
    bool _value;
};

} // namespace Web
