#include "kestrin/L10n.h"

#include <gtest/gtest.h>

#include <clocale>

using namespace loftwing;

// The lookup reads the fixture table compiled from tests/fixtures/locale/it.
struct L10nFixture : ::testing::Test {
    static void SetUpTestSuite() {
        setenv("LANGUAGE", "it", 1);
        setlocale(LC_MESSAGES, "C.UTF-8");
        L10n::setResourceDirectory(std::string(LOFTWING_TEST_RESOURCES) + "/locale");
    }
    static void TearDownTestSuite() { L10n::setResourceDirectory(""); }
};

TEST_F(L10nFixture, TableEntryWinsMissingKeyGivesTheDefault) {
    EXPECT_EQ(L10n::string("shortcut.change", "Modifica…"), "Cambia…");
    EXPECT_EQ(L10n::string("shortcut.cancel", "Annulla"), "Annulla");
    EXPECT_EQ(L10n::string("", "vuoto"), "vuoto");
}

TEST_F(L10nFixture, FormatFillsTheLookedUpOrDefaultFormat) {
    EXPECT_EQ(L10n::format("test.count", "%d windows", {std::int64_t{3}, 29.97, std::string("ok")}),
              "3 finestre, 30.0 fps, ok");
    EXPECT_EQ(L10n::format("missing.key", "%2$@ e %1$@ (%%)", {std::string("uno"), std::string("due")}),
              "due e uno (%)");
    EXPECT_EQ(L10n::format("missing.key", "solo %d", {}), "solo ");
}
