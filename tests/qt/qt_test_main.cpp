// Runs the Qt view tests inside one QApplication. Listing the tests (as the
// build does to register them) needs no display, so it creates none.
#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests)) {
        return RUN_ALL_TESTS();
    }
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("velno test"));
    return RUN_ALL_TESTS();
}
