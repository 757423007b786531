#pragma once

#include <QIcon>
#include <QString>
#include <QStringList>

namespace loftwing {

// The application's icon as Qt shows it: in the title bars (_NET_WM_ICON),
// the task switcher and the About window.
namespace ApplicationIcon {

// Every size of the icon named so in the hicolor theme folder of the first
// share folder that has it (<share>/icons/hicolor/<n>x<n>/apps/<name>.png),
// else the icon theme's icon of that name; null when none has it.
QIcon load(const QStringList& shareFolders, const QString& name);

// Where the program's own files are: <prefix>/share for a program in
// <prefix>/bin, and the share folder inside the build folder the program
// was built in.
QStringList shareFoldersBesideProgram();

}  // namespace ApplicationIcon
}  // namespace loftwing
