#!/usr/bin/python3
"""A tray host for the desktop tests: owns org.kde.StatusNotifierWatcher on the session bus of
DBUS_SESSION_BUS_ADDRESS, prints a JSON line when an item registers and obeys JSON lines on
stdin, answering each with one JSON line:
  {"cmd": "item"}                 the item's ToolTip title and Menu path
  {"cmd": "layout"}               the menu entries in order (com.canonical.dbusmenu GetLayout)
  {"cmd": "activate"}             Activate(0, 0): a left click on the icon
  {"cmd": "click", "label": L}    Event(id, "clicked") on the entry labelled L
"""
import json
import sys
import time

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

NAME = "org.kde.StatusNotifierWatcher"
ITEM = "org.kde.StatusNotifierItem"
MENU = "com.canonical.dbusmenu"
PROPS = "org.freedesktop.DBus.Properties"
INTROSPECTION = """<node>
 <interface name="org.kde.StatusNotifierWatcher">
  <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
  <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
  <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
  <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
  <property name="ProtocolVersion" type="i" access="read"/>
  <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
 </interface>
 <interface name="org.freedesktop.DBus.Properties">
  <method name="Get"><arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="out"/></method>
  <method name="GetAll"><arg type="s" direction="in"/><arg type="a{sv}" direction="out"/></method>
 </interface>
</node>"""


def plain(value):
    if isinstance(value, dbus.Boolean):
        return bool(value)
    if isinstance(value, (dbus.Byte, dbus.Int16, dbus.Int32, dbus.Int64, dbus.UInt16,
                          dbus.UInt32, dbus.UInt64)):
        return int(value)
    if isinstance(value, (list, tuple, dbus.Array, dbus.Struct)):
        return [plain(v) for v in value]
    if isinstance(value, (dict, dbus.Dictionary)):
        return {str(k): plain(v) for k, v in value.items()}
    return str(value)


def say(obj):
    sys.stdout.write(json.dumps(obj, ensure_ascii=False) + "\n")
    sys.stdout.flush()


class Watcher(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, "/StatusNotifierWatcher")
        self.items = []

    @dbus.service.method(NAME, in_signature="s", out_signature="", sender_keyword="sender")
    def RegisterStatusNotifierItem(self, service, sender=None):
        # An item names its bus name or, with the sender's name, its object path.
        if service.startswith("/"):
            entry = (str(sender), str(service))
        else:
            entry = (str(service), "/StatusNotifierItem")
        self.items.append(entry)
        say({"event": "registered", "service": entry[0], "path": entry[1]})
        self.StatusNotifierItemRegistered(entry[0] + entry[1])

    @dbus.service.method(NAME, in_signature="s", out_signature="")
    def RegisterStatusNotifierHost(self, service):
        pass

    @dbus.service.signal(NAME, signature="s")
    def StatusNotifierItemRegistered(self, service):
        pass

    # Qt reads the properties through an introspected interface, so they must be declared.
    @dbus.service.method("org.freedesktop.DBus.Introspectable", in_signature="",
                         out_signature="s")
    def Introspect(self):
        return INTROSPECTION

    @dbus.service.method(PROPS, in_signature="ss", out_signature="v")
    def Get(self, interface, prop):
        return self.GetAll(interface)[prop]

    @dbus.service.method(PROPS, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return {
            "IsStatusNotifierHostRegistered": dbus.Boolean(True),
            "ProtocolVersion": dbus.Int32(0),
            "RegisteredStatusNotifierItems": dbus.Array(
                [s + p for s, p in self.items], signature="s"),
        }


def main():
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    watcher = Watcher(bus)
    name = dbus.service.BusName(NAME, bus, do_not_queue=True)
    loop = GLib.MainLoop()

    def item():
        service, path = watcher.items[-1]
        return service, bus.get_object(service, path)

    def menu():
        service, obj = item()
        menu_path = obj.Get(ITEM, "Menu", dbus_interface=PROPS)
        return dbus.Interface(bus.get_object(service, menu_path), MENU)

    def entries():
        _, layout = menu().GetLayout(0, -1, dbus.Array([], signature="s"))
        out = []
        for child in layout[2]:
            cid, props, _ = child
            props = plain(props)
            out.append({"id": int(cid), "label": props.get("label"),
                        "type": props.get("type", "standard"),
                        "enabled": props.get("enabled", True),
                        "visible": props.get("visible", True),
                        "toggle": props.get("toggle-type", "")})
        return out

    def run(msg):
        cmd = msg["cmd"]
        if cmd == "item":
            _, obj = item()
            props = plain(obj.GetAll(ITEM, dbus_interface=PROPS))
            tooltip = props.get("ToolTip", ["", [], "", ""])
            return {"tooltip": tooltip[2], "title": props.get("Title"), "menu": props.get("Menu"),
                    "status": props.get("Status")}
        if cmd == "layout":
            return {"entries": entries()}
        if cmd == "activate":
            _, obj = item()
            obj.Activate(dbus.Int32(0), dbus.Int32(0), dbus_interface=ITEM)
            return {}
        if cmd == "click":
            target = next(e for e in entries() if e["label"] == msg["label"])
            menu().Event(dbus.Int32(target["id"]), "clicked", dbus.Int32(0), dbus.UInt32(0))
            return {}
        raise ValueError("unknown command " + cmd)

    def on_input(source, condition):
        line = sys.stdin.readline()
        if not line:
            loop.quit()
            return False
        msg = json.loads(line)
        try:
            reply = {"event": "reply", "seq": msg.get("seq"), "ok": True, **run(msg)}
        except Exception as err:  # the test reads the failure
            reply = {"event": "reply", "seq": msg.get("seq"), "ok": False, "error": str(err)}
        reply["t"] = time.time() * 1000
        say(reply)
        return True

    GLib.io_add_watch(sys.stdin, GLib.IO_IN | GLib.IO_HUP, on_input)
    say({"event": "ready"})
    loop.run()
    del name


if __name__ == "__main__":
    main()
