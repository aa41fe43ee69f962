#pragma once
// A handler that writes every callback as one line of text, and runs a test loop until the first one came.
#include "network/loop.h"
#include "spamassassin/handler.h"

#include <cstdio>
#include <map>
#include <string>
#include <vector>

class Recorder : public Norvander::SpamAssassin::Handler
{
public:
    void onError(const Norvander::SpamAssassin::Client *, const char *message) override
    {
        calls.push_back(std::string("error: ") + message);
    }
    void onChecked(const Norvander::SpamAssassin::Client *, bool spam, float score, float threshold) override
    {
        calls.push_back("checked " + scored(spam, score, threshold));
    }
    void onReported(const Norvander::SpamAssassin::Client *, bool spam, float score, float threshold,
                    std::map<std::string, float> &&rules) override
    {
        std::string text = "reported " + scored(spam, score, threshold) + " {";
        for (const auto &[name, points] : rules)
            text += (text.back() == '{' ? "" : ",") + name + "=" + number(points);
        calls.push_back(text + "}");
        table = std::move(rules);
    }
    void onHammed(const Norvander::SpamAssassin::Client *) override { calls.push_back("hammed"); }
    void onSpammed(const Norvander::SpamAssassin::Client *) override { calls.push_back("spammed"); }
    void onRemoved(const Norvander::SpamAssassin::Client *) override { calls.push_back("removed"); }

    /// The first callback, after running the loop until it came; then a few more turns show that no second one
    /// follows.
    std::string wait(Testing::Loop &loop, size_t count = 1, double seconds = 20)
    {
        loop.runUntil([&] { return calls.size() >= count; }, seconds);
        loop.runFor(0.05);
        if (calls.size() != count) return "calls: " + std::to_string(calls.size());
        return calls.back();
    }

    std::vector<std::string> calls;
    std::map<std::string, float> table;

private:
    static std::string number(float value)
    {
        char text[32];
        snprintf(text, sizeof text, "%g", static_cast<double>(value));
        return text;
    }
    static std::string scored(bool spam, float score, float threshold)
    {
        return std::to_string(spam) + " " + number(score) + " " + number(threshold);
    }
};
