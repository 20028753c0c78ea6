#!/usr/bin/python3
"""A small GTK window that is the source of a file drag: it offers the paths given on the
command line as text/uri-list. Prints its X window id once it is on screen and ends when
the drag ends. Started by Session.start_drag_source in harness.py."""
import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
gi.require_version("GdkX11", "3.0")
from gi.repository import Gdk, GdkX11, GLib, Gtk  # noqa: E402,F401

uris = [GLib.filename_to_uri(path, None) for path in sys.argv[1:]]

window = Gtk.Window(title="dovra drag source")
window.set_default_size(160, 160)
area = Gtk.EventBox()
area.add(Gtk.Label(label="drag me"))
window.add(area)
area.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, [], Gdk.DragAction.COPY)
area.drag_source_add_uri_targets()


def on_data_get(_widget, _context, selection, _info, _time):
    selection.set_uris(uris)


def on_mapped(*_):
    print(window.get_window().get_xid(), flush=True)


area.connect("drag-data-get", on_data_get)
area.connect("drag-end", lambda *_: GLib.timeout_add(200, Gtk.main_quit))
window.connect("map-event", on_mapped)
window.connect("destroy", Gtk.main_quit)
window.show_all()
Gtk.main()
