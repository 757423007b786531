// The KDE end-to-end cases run on a Qt event loop of their own. It is a
// GUI application, as the program is (the copy's panel draws with QPainter,
// whose fonts need one), on Qt's offscreen platform: the cases' own windows
// are the compositor's surfaces, never Qt's, and their clients are told
// their platform by themselves.
#include "backends/linux/atspi/AtspiTree.h"

#include <QGuiApplication>
#include <gtest/gtest.h>

#include <vector>

int main(int argc, char** argv) {
    // As the program does, before any library reads the environment.
    loftwing::AtspiTree::prepareProcessEnvironment();
    ::testing::InitGoogleTest(&argc, argv);
    std::vector<char*> args(argv, argv + argc);
    char platform[] = "-platform";
    char offscreen[] = "offscreen";
    args.push_back(platform);
    args.push_back(offscreen);
    int count = static_cast<int>(args.size());
    args.push_back(nullptr);
    QGuiApplication app(count, args.data());
    return RUN_ALL_TESTS();
}
