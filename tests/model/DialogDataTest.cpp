/*
 * Checks the text side of the dialogs: numbers turned into text, typed text turned into numbers
 * within a range, and reports laid out as labelled rows. The parsers return an empty optional for
 * refused input and put the Italian message for the user into the string passed to them. The
 * messages and labels are compared word for word, so a change of wording has to be made here as
 * well.
 */
#include <gtest/gtest.h>

#include "model/DialogData.h"

namespace pavio {
namespace {

// Six significant digits at most, without trailing zeros: 12.345678 becomes 12.3457.
TEST(DialogFormatTest, SignificantDigits) {
    EXPECT_EQ(FormatFloat(0.016f), "0.016");
    EXPECT_EQ(FormatFloat(12.345678f), "12.3457");
    EXPECT_EQ(FormatFloat(1.5f), "1.5");
    EXPECT_EQ(FormatFloat(0.001f), "0.001");
    EXPECT_EQ(FormatFloat(0.0f), "0");
    EXPECT_EQ(FormatDouble(0.5), "0.5");
    EXPECT_EQ(FormatDouble(0.1), "0.1");
    EXPECT_EQ(FormatInt(-3), "-3");
}

struct ToleranceCase {
    const char* text;
    bool accepted;
    const char* message;
};

TEST(DialogValidationTest, ToleranceRange) {
    // Both ends of the range are allowed, and blanks around the number are skipped. Text that is
    // not wholly a number, such as 1,5 with a comma, gets the message without the range.
    const ToleranceCase cases[] = {
        {"0.5", true, ""},
        {"0.0001", true, ""},
        {"10", true, ""},
        {" 1e-3 ", true, ""},
        {"20", false, "Digitare un numero compreso tra 0.0001 e 10."},
        {"0", false, "Digitare un numero compreso tra 0.0001 e 10."},
        {"-1", false, "Digitare un numero compreso tra 0.0001 e 10."},
        {"", false, "Digitare un numero."},
        {"abc", false, "Digitare un numero."},
        {"1,5", false, "Digitare un numero."},
    };
    for (const auto& c : cases) {
        std::string message;
        auto value = ParseDoubleInRange(c.text, kToleranceMin, kToleranceMax, message);
        EXPECT_EQ(value.has_value(), c.accepted) << c.text;
        if (!c.accepted) {
            EXPECT_EQ(message, c.message) << c.text;
        }
    }
}

TEST(DialogValidationTest, GridSizeRange) {
    std::string message;
    EXPECT_FALSE(ParseIntInRange("0", kGridSizeMin, kGridSizeMax, message));
    EXPECT_EQ(message, "Digitare un numero intero compreso tra 1 e 100.");
    // 1.5 lies within the range but is not whole, so the message is about the type.
    EXPECT_FALSE(ParseIntInRange("1.5", kGridSizeMin, kGridSizeMax, message));
    EXPECT_EQ(message, "Digitare un numero intero.");
    EXPECT_EQ(ParseIntInRange("100", kGridSizeMin, kGridSizeMax, message), 100);
    EXPECT_EQ(ParseIntInRange("1", kGridSizeMin, kGridSizeMax, message), 1);
}

TEST(DialogDataTest, ReportRowsInScreenOrder) {
    Report3D r;
    std::vector<std::string> labels;
    for (const auto& row : RowsOf(r).statRows) labels.push_back(row.label);
    EXPECT_EQ(labels, (std::vector<std::string>{"Numero Punti", "Numero Punti Eliminati", "Numero Punti Triangolati",
                                                "Numero Tetraedri", "Numero Triangoli", "Numero Triangoli Interni",
                                                "Numero Triangoli di Boudnary", "Tempo filtraggio",
                                                "Tempo Formattazione Dati", "Tempo Tessellazione"}));
    Report2D r2;
    r2.formatTime = 1.5f;
    auto layout = RowsOf(r2);
    EXPECT_EQ(layout.caption, "Final Report - 2D Tessellation");
    // Rows count from 0, so the formatting time is the sixth; `seconds` marks it as a time.
    EXPECT_EQ(layout.statRows[5].value, "1.5");
    EXPECT_TRUE(layout.statRows[5].seconds);
}

}  // namespace
}  // namespace pavio
