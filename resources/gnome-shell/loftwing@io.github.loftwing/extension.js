// Loftwing's part inside the shell: a D-Bus object on the shell's own
// session-bus connection (so its owner is org.gnome.Shell's owner) that
// lists the windows Mutter manages, tells when they change, and brings one
// to the front or keeps it above the others. Everything here is the shell's
// own state, read when asked: the extension keeps nothing of its own but its
// signal connections and an activation waiting for the Overview to close.
//
// GNOME Shell 43: legacy imports, enable() and disable() as functions.
'use strict';

const { Gio, GLib, Meta, Shell } = imports.gi;

const INTERFACE = 'io.github.loftwing.Shell1';
const OBJECT_PATH = '/io/github/loftwing/Shell';
// The interface's version: raised whenever a member changes meaning.
const VERSION = 1;

const INTERFACE_XML = `
<node>
  <interface name="${INTERFACE}">
    <property name="Version" type="u" access="read"/>
    <method name="GetWindows">
      <arg type="aa{sv}" direction="out" name="windows"/>
    </method>
    <method name="Activate">
      <arg type="t" direction="in" name="id"/>
      <arg type="b" direction="out" name="done"/>
    </method>
    <method name="MakeAbove">
      <arg type="t" direction="in" name="id"/>
      <arg type="b" direction="in" name="above"/>
      <arg type="b" direction="out" name="done"/>
    </method>
    <signal name="WindowsChanged">
      <arg type="aa{sv}" name="windows"/>
    </signal>
  </interface>
</node>`;

// The window types that are windows a user works in (not menus, tooltips,
// drag icons or the desktop).
const LISTED_TYPES = [
    Meta.WindowType.NORMAL, Meta.WindowType.DIALOG, Meta.WindowType.MODAL_DIALOG,
    Meta.WindowType.UTILITY, Meta.WindowType.TOOLBAR, Meta.WindowType.SPLASHSCREEN,
];

function rect(r) {
    return new GLib.Variant('(iiii)', [r.x, r.y, r.width, r.height]);
}

// The managed windows, bottom to top.
function stackedWindows() {
    const windows = global.get_window_actors()
        .map(actor => actor.get_meta_window())
        .filter(w => w && LISTED_TYPES.includes(w.get_window_type()));
    return global.display.sort_windows_by_stacking(windows);
}

function describe(w, stacking, focus) {
    const app = Shell.WindowTracker.get_default().get_window_app(w);
    const workspace = w.get_workspace();
    const active = global.workspace_manager.get_active_workspace();
    return {
        'id': new GLib.Variant('t', w.get_id()),
        'title': new GLib.Variant('s', w.get_title() ?? ''),
        'app-id': new GLib.Variant('s', w.get_gtk_application_id() ?? (app ? app.get_id() : '') ?? ''),
        'wm-class': new GLib.Variant('s', w.get_wm_class() ?? ''),
        'pid': new GLib.Variant('i', w.get_pid()),
        'frame': rect(w.get_frame_rect()),
        'buffer': rect(w.get_buffer_rect()),
        'stacking': new GLib.Variant('u', stacking),
        'focused': new GLib.Variant('b', w === focus),
        'minimized': new GLib.Variant('b', w.minimized),
        'above': new GLib.Variant('b', w.is_above()),
        'skip-taskbar': new GLib.Variant('b', w.skip_taskbar),
        'on-active-workspace': new GLib.Variant('b', w.is_on_all_workspaces() || workspace === active),
        'client': new GLib.Variant('s', w.get_client_type() === Meta.WindowClientType.X11 ? 'x11' : 'wayland'),
    };
}

function windowList() {
    const focus = global.display.focus_window;
    return stackedWindows().map((w, i) => describe(w, i, focus));
}

// The time of a request that comes with no event (a call from the bus), in
// the clock of the shell's input events (milliseconds of the monotonic
// clock, as a 32-bit number). Without X11 the shell has no server time to
// ask for, and a request without a time counts as older than the last focus
// change, so the window would be raised but not given the keyboard.
function now() {
    return Math.floor(GLib.get_monotonic_time() / 1000) % 2 ** 32;
}

function findWindow(id) {
    return stackedWindows().find(w => w.get_id() === id) ?? null;
}

class LoftwingShell {
    constructor() {
        this._exported = Gio.DBusExportedObject.wrapJSObject(INTERFACE_XML, this);
        this._displaySignals = [];
        this._windowSignals = new Map();
        this._pending = 0;
        this._overviewHidden = 0;
        this._activateAfterOverview = 0;
        this._restoreFocus = 0;
        this._restoreEnd = 0;
    }

    get Version() {
        return VERSION;
    }

    GetWindows() {
        return windowList();
    }

    Activate(id) {
        if (!findWindow(id)) return false;
        // A newer request supersedes what an earlier one still had to undo.
        this._endRestore();
        if (Main.overview.visible || Main.overview.animationInProgress) {
            // Leaving the Overview gives the keyboard back, at its end, to
            // the window that had it before: the window is activated once
            // the Overview has gone (the last one asked for, if it is still
            // there).
            this._activateAfterOverview = id;
            if (!this._overviewHidden) {
                this._overviewHidden = Main.overview.connect('hidden', () => {
                    Main.overview.disconnect(this._overviewHidden);
                    this._overviewHidden = 0;
                    const w = findWindow(this._activateAfterOverview);
                    if (w) this._activateOverTheOverviewsEnd(w);
                });
            }
            Main.overview.hide();
            return true;
        }
        Main.activateWindow(findWindow(id), now());
        return true;
    }

    // Activates the window; the Overview's end may still hand the keyboard
    // to the window it had before, once, in the moment after it has gone:
    // that one change is undone.
    _activateOverTheOverviewsEnd(w) {
        Main.activateWindow(w, now());
        this._endRestore();
        this._restoreFocus = global.display.connect('notify::focus-window', () => {
            if (global.display.focus_window === w) return;
            this._endRestore();
            if (findWindow(w.get_id()) === w) Main.activateWindow(w, now());
        });
        this._restoreEnd = GLib.timeout_add(GLib.PRIORITY_DEFAULT, 500, () => {
            this._restoreEnd = 0;
            this._endRestore();
            return GLib.SOURCE_REMOVE;
        });
    }

    _endRestore() {
        if (this._restoreFocus) global.display.disconnect(this._restoreFocus);
        this._restoreFocus = 0;
        if (this._restoreEnd) GLib.source_remove(this._restoreEnd);
        this._restoreEnd = 0;
    }

    MakeAbove(id, above) {
        const w = findWindow(id);
        if (!w) return false;
        if (above) w.make_above();
        else w.unmake_above();
        return true;
    }

    enable() {
        this._exported.export(Gio.DBus.session, OBJECT_PATH);
        const display = global.display;
        this._displaySignals = [
            display.connect('window-created', (_d, w) => { this._watch(w); this._changed(); }),
            display.connect('notify::focus-window', () => this._changed()),
            display.connect('restacked', () => this._changed()),
        ];
        this._workspaceSignal = global.workspace_manager.connect('active-workspace-changed', () => this._changed());
        for (const actor of global.get_window_actors()) this._watch(actor.get_meta_window());
    }

    disable() {
        for (const id of this._displaySignals) global.display.disconnect(id);
        this._displaySignals = [];
        global.workspace_manager.disconnect(this._workspaceSignal);
        for (const [w, ids] of this._windowSignals) for (const id of ids) w.disconnect(id);
        this._windowSignals.clear();
        this._endRestore();
        if (this._overviewHidden) Main.overview.disconnect(this._overviewHidden);
        this._overviewHidden = 0;
        if (this._pending) GLib.source_remove(this._pending);
        this._pending = 0;
        this._exported.unexport();
    }

    _watch(w) {
        if (!w || this._windowSignals.has(w)) return;
        const changed = () => this._changed();
        this._windowSignals.set(w, [
            w.connect('position-changed', changed),
            w.connect('size-changed', changed),
            w.connect('notify::title', changed),
            w.connect('notify::minimized', changed),
            w.connect('notify::above', changed),
            w.connect('workspace-changed', changed),
            w.connect('unmanaged', () => {
                for (const id of this._windowSignals.get(w) ?? []) w.disconnect(id);
                this._windowSignals.delete(w);
                this._changed();
            }),
        ]);
    }

    // Changes that come together (a move is many position changes, a new
    // window a creation, a restack and a focus change) are told once, with
    // the list as it stands when the shell is idle again.
    _changed() {
        if (this._pending) return;
        this._pending = GLib.idle_add(GLib.PRIORITY_DEFAULT_IDLE, () => {
            this._pending = 0;
            const list = new GLib.Variant('(aa{sv})', [windowList()]);
            this._exported.emit_signal('WindowsChanged', list);
            return GLib.SOURCE_REMOVE;
        });
    }
}

const Main = imports.ui.main;

let shell = null;

function init() {
}

function enable() {
    shell = new LoftwingShell();
    shell.enable();
}

function disable() {
    shell?.disable();
    shell = null;
}
