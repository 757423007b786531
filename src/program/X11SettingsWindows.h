#pragma once

#include "backends/linux/session/XdgAutostartEntry.h"
#include "backends/linux/shell/ApplicationIcon.h"
#include "backends/linux/shell/QtAppWindow.h"
#include "backends/linux/shell/QtAppWindowFactory.h"
#include "backends/linux/shell/QtKeyMonitor.h"
#include "backends/x11/input/X11KeyPressTranslator.h"
#include "backends/x11/windows/X11ShellWindowDesktops.h"
#include "kestrin/windows/KestrinWindowSlots.h"
#include "loftwing/app/LoftwingWindows.h"
#include "program/X11Environment.h"
#include "program/X11ShellParts.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

namespace loftwing {

// Loftwing's settings and About windows on X11, joined: the Qt windows, the
// key monitor the shortcut recorder records from (its keys read with the
// keyboard mapping of Qt's X connection), the windows' desktop said on that
// connection too, the application's icon, launch at login as the XDG autostart entry of the
// application id, the window slots, and the shell parts' hook that opens
// them. Made after the delegate, once a QGuiApplication exists.
struct X11SettingsWindows {
    // The application's icon, in every window's title bar and in the About
    // window, is looked for in these share folders (the program's own by
    // default) when the application has none yet.
    X11SettingsWindows(X11Environment& env, X11ShellParts& shell, const std::shared_ptr<AppDelegate>& delegate,
                       const QStringList& iconFolders = ApplicationIcon::shareFoldersBesideProgram())
        : keyTranslator(qtConnection()),
          desktops(qtConnection()),
          keys(keyTranslator),
          factory(env.screens(), env.application(), env.runtime().system, desktops),
          autostart(env.runtime().system.mainBundle().identifier, env.runtime().system.mainBundle().name,
                    XdgAutostartEntry::ownExecutable()),
          windowSlots{env.mainLoop(),       env.screens(), env.application(), env.runtime().defaultCenter,
                      env.runtime().system, factory,       &autostart},
          windows(windowSlots, keys, shell),
          shell_(shell) {
        if (QGuiApplication::windowIcon().isNull())
            QGuiApplication::setWindowIcon(ApplicationIcon::load(
                iconFolders, QString::fromStdString(env.runtime().system.mainBundle().identifier)));
        keys.afterDelivery = [this] { factory.refreshAll(); };
        windows.attach(delegate);
        shell.setWindows(&windows);
    }
    ~X11SettingsWindows() { shell_.setWindows(nullptr); }
    X11SettingsWindows(const X11SettingsWindows&) = delete;
    X11SettingsWindows& operator=(const X11SettingsWindows&) = delete;

    X11KeyPressTranslator keyTranslator;
    X11ShellWindowDesktops desktops;
    QtKeyMonitor keys;
    QtAppWindowFactory factory;
    XdgAutostartEntry autostart;
    KestrinWindowSlots windowSlots;
    LoftwingWindows windows;

private:
    // Qt's own connection to the X server, on which it made our windows and
    // receives their key presses; none when Qt is not on X11.
    static xcb_connection_t* qtConnection() {
        auto* x = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
        return x ? x->connection() : nullptr;
    }

    X11ShellParts& shell_;
};

}  // namespace loftwing
