#!/usr/bin/python3
"""A stand-in file manager for end-to-end tests: owns org.freedesktop.FileManager1 on the
session bus named by DBUS_SESSION_BUS_ADDRESS and appends one JSON line per ShowItems call
({"uris": [...], "startup_id": ...}) to the record file given as the first argument.
Creates RECORD_FILE.ready once the bus name is owned.

Usage: fake_file_manager.py RECORD_FILE
"""

import json
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

BUS_NAME = "org.freedesktop.FileManager1"
OBJECT_PATH = "/org/freedesktop/FileManager1"
INTERFACE = "org.freedesktop.FileManager1"


class FakeFileManager(dbus.service.Object):
    def __init__(self, bus, record_path):
        super().__init__(bus, OBJECT_PATH)
        self._record = open(record_path, "a", buffering=1, encoding="utf-8")

    @dbus.service.method(INTERFACE, in_signature="ass", out_signature="")
    def ShowItems(self, uris, startup_id):
        self._record.write(json.dumps({"uris": [str(u) for u in uris],
                                       "startup_id": str(startup_id)}) + "\n")


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: fake_file_manager.py RECORD_FILE")
    record_path = sys.argv[1]
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    name = dbus.service.BusName(BUS_NAME, bus, do_not_queue=True)
    manager = FakeFileManager(bus, record_path)
    with open(record_path + ".ready", "w", encoding="utf-8") as ready:
        ready.write("ready\n")
    try:
        GLib.MainLoop().run()
    finally:
        del name, manager


if __name__ == "__main__":
    main()
