#pragma once
// What a piece of the model writes, checked against the byte count it reports.
#include "foundation/filter/string.h"
#include "mime/capabilities.h"

#include <gtest/gtest.h>

#include <string>

template <class Piece>
std::string written(const Piece &piece,
                    const Norvander::Mime::Capabilities &capabilities = Norvander::Mime::Capabilities::standard())
{
    std::string out;
    Norvander::Filter::String result(&out);
    uint64_t count = piece.encode(capabilities, &result, true);
    EXPECT_EQ(count, out.size());
    return out;
}
