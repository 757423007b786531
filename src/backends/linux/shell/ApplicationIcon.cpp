#include "backends/linux/shell/ApplicationIcon.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace loftwing::ApplicationIcon {

QIcon load(const QStringList& shareFolders, const QString& name) {
    for (const QString& share : shareFolders) {
        QIcon icon;
        const QDir hicolor(share + QStringLiteral("/icons/hicolor"));
        for (const QString& size : hicolor.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            const QString file = hicolor.filePath(size + QStringLiteral("/apps/") + name + QStringLiteral(".png"));
            if (QFileInfo(file).isFile()) icon.addFile(file);
        }
        if (!icon.availableSizes().isEmpty()) return icon;
    }
    return QIcon::fromTheme(name);
}

QStringList shareFoldersBesideProgram() {
    const QString folder = QCoreApplication::applicationDirPath();
    return {QDir::cleanPath(folder + QStringLiteral("/../share")), folder + QStringLiteral("/share")};
}

}  // namespace loftwing::ApplicationIcon
