// Format: a text of any length comes whole, where the fixed buffers it
// replaces cut long ones.

#include <gtest/gtest.h>

#include <string>

#include "actions/Format.h"

namespace qm::test {
namespace {

TEST(Format, TextsOfAnyLengthComeWhole) {
    EXPECT_EQ(Format("Line: %d/%d", 3, 12), "Line: 3/12");
    EXPECT_EQ(Format("%s", ""), "");
    for (size_t length : {255u, 256u, 257u, 5000u}) {
        const std::string longText(length, 'x');
        EXPECT_EQ(Format("[%s] $%X", longText.c_str(), 0xC51B12u), "[" + longText + "] $C51B12")
            << length;
    }
}

}  // namespace
}  // namespace qm::test
