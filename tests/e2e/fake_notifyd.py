#!/usr/bin/python3
"""A stand-in freedesktop notification server for end-to-end tests.

Owns org.freedesktop.Notifications on the session bus named by DBUS_SESSION_BUS_ADDRESS
and appends one JSON line per method call to the record file given as the first argument.
Tests drive the user's side through the io.dovraapp.test.FakeNotifyd interface: Click(id)
emits ActionInvoked(id, "default"), Dismiss(id) emits NotificationClosed(id, 2).

Usage: fake_notifyd.py RECORD_FILE [--capabilities body,body-markup] [--withhold-replies]
With --withhold-replies, Notify calls are recorded but never answered (a server that hangs).
Creates RECORD_FILE.ready once the bus name is owned.
"""

import json
import sys
import time

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

BUS_NAME = "org.freedesktop.Notifications"
OBJECT_PATH = "/org/freedesktop/Notifications"
INTERFACE = "org.freedesktop.Notifications"
TEST_INTERFACE = "io.dovraapp.test.FakeNotifyd"


def plain(value):
    """dbus-python values as plain JSON-able values."""
    if isinstance(value, (dbus.String, dbus.ObjectPath)):
        return str(value)
    if isinstance(value, dbus.Boolean):
        return bool(value)
    if isinstance(value, (dbus.Byte, dbus.Int16, dbus.Int32, dbus.Int64,
                          dbus.UInt16, dbus.UInt32, dbus.UInt64)):
        return int(value)
    if isinstance(value, dbus.Double):
        return float(value)
    if isinstance(value, (dbus.Array, list, tuple)):
        return [plain(v) for v in value]
    if isinstance(value, (dbus.Dictionary, dict)):
        return {str(k): plain(v) for k, v in value.items()}
    return value


class FakeNotifyd(dbus.service.Object):
    def __init__(self, bus, record_path, capabilities, withhold_replies):
        super().__init__(bus, OBJECT_PATH)
        self._withhold_replies = withhold_replies
        self._withheld = []
        self._record = open(record_path, "a", buffering=1, encoding="utf-8")
        self._capabilities = capabilities
        self._next_id = 1

    def _log(self, method, **fields):
        fields["method"] = method
        fields["time"] = time.monotonic()
        self._record.write(json.dumps(fields) + "\n")

    @dbus.service.method(INTERFACE, in_signature="susssasa{sv}i", out_signature="u",
                         async_callbacks=("reply", "error"))
    def Notify(self, app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout,
               reply, error):
        notification_id = self._next_id
        self._next_id += 1
        self._log("Notify", id=notification_id, app_name=plain(app_name),
                  replaces_id=plain(replaces_id), app_icon=plain(app_icon),
                  summary=plain(summary), body=plain(body), actions=plain(actions),
                  hints=plain(hints), expire_timeout=plain(expire_timeout))
        if self._withhold_replies:
            self._withheld.append(reply)
        else:
            reply(dbus.UInt32(notification_id))

    @dbus.service.method(INTERFACE, in_signature="u", out_signature="")
    def CloseNotification(self, notification_id):
        self._log("CloseNotification", id=plain(notification_id))

    @dbus.service.method(INTERFACE, in_signature="", out_signature="as")
    def GetCapabilities(self):
        self._log("GetCapabilities")
        return dbus.Array(self._capabilities, signature="s")

    @dbus.service.method(INTERFACE, in_signature="", out_signature="ssss")
    def GetServerInformation(self):
        return ("fake-notifyd", "dovra tests", "1.0", "1.2")

    @dbus.service.signal(INTERFACE, signature="us")
    def ActionInvoked(self, notification_id, action_key):
        pass

    @dbus.service.signal(INTERFACE, signature="uu")
    def NotificationClosed(self, notification_id, reason):
        pass

    @dbus.service.method(TEST_INTERFACE, in_signature="u", out_signature="")
    def Click(self, notification_id):
        self.ActionInvoked(dbus.UInt32(notification_id), "default")

    @dbus.service.method(TEST_INTERFACE, in_signature="u", out_signature="")
    def Dismiss(self, notification_id):
        self.NotificationClosed(dbus.UInt32(notification_id), dbus.UInt32(2))


def main():
    if len(sys.argv) < 2:
        sys.exit("usage: fake_notifyd.py RECORD_FILE [--capabilities a,b]")
    record_path = sys.argv[1]
    capabilities = ["body"]
    if "--capabilities" in sys.argv:
        capabilities = [c for c in sys.argv[sys.argv.index("--capabilities") + 1].split(",") if c]
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    name = dbus.service.BusName(BUS_NAME, bus, do_not_queue=True)
    server = FakeNotifyd(bus, record_path, capabilities, "--withhold-replies" in sys.argv)
    with open(record_path + ".ready", "w", encoding="utf-8") as ready:
        ready.write("ready\n")
    loop = GLib.MainLoop()
    try:
        loop.run()
    finally:
        del name, server


if __name__ == "__main__":
    main()
