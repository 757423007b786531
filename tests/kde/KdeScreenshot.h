#pragma once

#include <QImage>
#include <QString>

#include <functional>

namespace loftwing::kdetest {

// A picture of an area of KWin's workspace, in the compositor's
// coordinates, through KWin's screenshot service (org.kde.KWin.ScreenShot2,
// which the session's desktop entry for the test program opens; see
// kde-session). KWin sends the picture once something repaints during the
// call: repaint is called while waiting. A null image, with why, when KWin
// refused or sent nothing.
QImage captureArea(int x, int y, int width, int height, const std::function<void()>& repaint, QString& why);

// Saves the picture in the session's folder (and, when LOFTWING_KDE_SHOTS
// names a folder, there too), for a person to look at.
void keep(const QImage& image, const QString& name);

}  // namespace loftwing::kdetest
