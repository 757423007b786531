// The KDE end-to-end cases run on a Qt event loop of their own.
#include "backends/linux/atspi/AtspiTree.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    // As the program does, before any library reads the environment.
    loftwing::AtspiTree::prepareProcessEnvironment();
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
