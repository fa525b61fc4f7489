#!/usr/bin/python3
"""A running program that never ends, for the desktop tests: owns the bus name given as the first
argument on the session bus of DBUS_SESSION_BUS_ADDRESS, exports org.freedesktop.Application at
the object path given as the second, answers every Activate and prints it as a JSON line:
  {"event": "activate", "platform_data": {...}}
It ends when its stdin closes.
"""
import json
import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

INTERFACE = "org.freedesktop.Application"


def say(obj):
    sys.stdout.write(json.dumps(obj, ensure_ascii=False) + "\n")
    sys.stdout.flush()


def plain(value):
    if isinstance(value, dbus.Boolean):
        return bool(value)
    if isinstance(value, (dict, dbus.Dictionary)):
        return {str(k): plain(v) for k, v in value.items()}
    return str(value)


class Application(dbus.service.Object):
    @dbus.service.method(INTERFACE, in_signature="a{sv}", out_signature="")
    def Activate(self, platform_data):
        say({"event": "activate", "platform_data": plain(platform_data)})


def main():
    name, path = sys.argv[1], sys.argv[2]
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    app = Application(bus, path)
    owned = dbus.service.BusName(name, bus, do_not_queue=True)
    loop = GLib.MainLoop()

    def on_input(source, condition):
        if not sys.stdin.readline():
            loop.quit()
            return False
        return True

    GLib.io_add_watch(sys.stdin, GLib.IO_IN | GLib.IO_HUP, on_input)
    say({"event": "ready"})
    loop.run()
    del owned, app


if __name__ == "__main__":
    main()
