#!/usr/bin/python3
"""A notification server for the desktop tests: owns org.freedesktop.Notifications on the
session bus of DBUS_SESSION_BUS_ADDRESS, prints one JSON line per Notify on stdout (and one
when its reply goes out) and obeys JSON lines on stdin:
  {"cmd": "invoke", "id": N}             ActionInvoked(N, "default")
  {"cmd": "invoke", "id": N, "token": T} ActivationToken(N, T), then ActionInvoked(N, "default")
  {"cmd": "close", "id": N, "reason": R} NotificationClosed(N, R)
  {"cmd": "quit"}                        leave the bus (the server vanishes)
Usage: fake-notification-server.py [--caps body,body-markup,actions] [--notify-delay MS]
  --notify-delay  answers each Notify MS milliseconds late, as a server that shows the banner
                  before it replies
"""
import json
import sys
import time

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

NAME = "org.freedesktop.Notifications"
PATH = "/org/freedesktop/Notifications"


def plain(value):
    if isinstance(value, dbus.Boolean):
        return bool(value)
    if isinstance(value, (dbus.Byte, dbus.Int16, dbus.Int32, dbus.Int64, dbus.UInt16,
                          dbus.UInt32, dbus.UInt64)):
        return int(value)
    if isinstance(value, (list, dbus.Array)):
        return [plain(v) for v in value]
    if isinstance(value, (dict, dbus.Dictionary)):
        return {str(k): plain(v) for k, v in value.items()}
    return str(value)


def say(obj):
    sys.stdout.write(json.dumps(obj, ensure_ascii=False) + "\n")
    sys.stdout.flush()


class Server(dbus.service.Object):
    def __init__(self, bus, caps, notify_delay):
        super().__init__(bus, PATH)
        self.caps = caps
        self.notify_delay = notify_delay
        self.next_id = 1

    @dbus.service.method(NAME, in_signature="", out_signature="as")
    def GetCapabilities(self):
        say({"event": "capabilities"})
        return self.caps

    @dbus.service.method(NAME, in_signature="", out_signature="ssss")
    def GetServerInformation(self):
        return ("fake", "quenmar-tests", "1.0", "1.2")

    @dbus.service.method(NAME, in_signature="susssasa{sv}i", out_signature="u",
                         async_callbacks=("reply", "error"))
    def Notify(self, app_name, replaces_id, icon, summary, body, actions, hints, timeout,
               reply, error):
        nid = self.next_id
        self.next_id += 1
        say({"event": "notify", "id": nid, "t": time.time() * 1000, "app_name": str(app_name),
             "replaces_id": int(replaces_id), "icon": str(icon), "summary": str(summary),
             "body": str(body), "actions": plain(actions), "hints": plain(hints),
             "timeout": int(timeout)})

        def answer():
            say({"event": "replied", "id": nid, "t": time.time() * 1000})
            reply(dbus.UInt32(nid))
            return False

        if self.notify_delay:
            GLib.timeout_add(self.notify_delay, answer)
        else:
            answer()

    @dbus.service.method(NAME, in_signature="u", out_signature="")
    def CloseNotification(self, nid):
        self.NotificationClosed(nid, 3)

    @dbus.service.signal(NAME, signature="us")
    def ActionInvoked(self, nid, key):
        pass

    @dbus.service.signal(NAME, signature="us")
    def ActivationToken(self, nid, token):
        pass

    @dbus.service.signal(NAME, signature="uu")
    def NotificationClosed(self, nid, reason):
        pass


def main():
    caps = ["body", "body-markup", "actions"]
    if "--caps" in sys.argv:
        caps = [c for c in sys.argv[sys.argv.index("--caps") + 1].split(",") if c]
    notify_delay = 0
    if "--notify-delay" in sys.argv:
        notify_delay = int(sys.argv[sys.argv.index("--notify-delay") + 1])
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    server = Server(bus, caps, notify_delay)
    name = dbus.service.BusName(NAME, bus, do_not_queue=True)
    loop = GLib.MainLoop()

    def on_input(source, condition):
        line = sys.stdin.readline()
        if not line:
            loop.quit()
            return False
        msg = json.loads(line)
        if msg["cmd"] == "invoke":
            if "token" in msg:
                server.ActivationToken(dbus.UInt32(msg["id"]), msg["token"])
            server.ActionInvoked(dbus.UInt32(msg["id"]), msg.get("key", "default"))
        elif msg["cmd"] == "close":
            server.NotificationClosed(dbus.UInt32(msg["id"]), dbus.UInt32(msg.get("reason", 2)))
        elif msg["cmd"] == "quit":
            loop.quit()
            return False
        say({"event": "done", "cmd": msg["cmd"], "t": time.time() * 1000})
        return True

    GLib.io_add_watch(sys.stdin, GLib.IO_IN | GLib.IO_HUP, on_input)
    say({"event": "ready"})
    loop.run()
    del name


if __name__ == "__main__":
    main()
