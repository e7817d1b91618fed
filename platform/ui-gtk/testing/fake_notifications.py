#!/usr/bin/python3
"""A stand-in for the desktop's notification service on a private bus: owns
org.freedesktop.Notifications, records each Notify call (app name, summary,
body, actions, hints' names) as a JSON line in the file given, answers with
a new id, and, when the second argument is "click", then sends
ActionInvoked for its "default" action, as a click on it would. Runs until
it is killed or its bus goes away."""
import json
import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

XML = """<node><interface name="org.freedesktop.Notifications">
<method name="Notify"><arg type="s" direction="in"/><arg type="u" direction="in"/>
<arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="s" direction="in"/>
<arg type="as" direction="in"/><arg type="a{sv}" direction="in"/><arg type="i" direction="in"/>
<arg type="u" direction="out"/></method>
<method name="CloseNotification"><arg type="u" direction="in"/></method>
<method name="GetCapabilities"><arg type="as" direction="out"/></method>
<method name="GetServerInformation"><arg type="s" direction="out"/><arg type="s" direction="out"/>
<arg type="s" direction="out"/><arg type="s" direction="out"/></method>
<signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
<signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
</interface></node>"""

record = sys.argv[1]
click = len(sys.argv) > 2 and sys.argv[2] == "click"
loop = GLib.MainLoop()
next_id = [1]


def on_call(connection, sender, path, interface, method, parameters, invocation):
    if method == "Notify":
        app, replaces, icon, summary, body, actions, hints, timeout = parameters.unpack()
        number = next_id[0]
        next_id[0] += 1
        with open(record, "a") as out:
            out.write(json.dumps({"app": app, "summary": summary, "body": body, "actions": actions,
                                  "hints": sorted(hints.keys())}) + "\n")
        invocation.return_value(GLib.Variant("(u)", (number,)))
        if click and "default" in actions[::2]:
            GLib.idle_add(lambda: connection.emit_signal(
                None, "/org/freedesktop/Notifications", "org.freedesktop.Notifications",
                "ActionInvoked", GLib.Variant("(us)", (number, "default"))) and False)
    elif method == "GetCapabilities":
        invocation.return_value(GLib.Variant("(as)", (["actions", "body"],)))
    elif method == "GetServerInformation":
        invocation.return_value(GLib.Variant("(ssss)", ("fake", "folivo tests", "1", "1.2")))
    else:
        invocation.return_value(None)


def on_bus(connection, name):
    info = Gio.DBusNodeInfo.new_for_xml(XML).interfaces[0]
    connection.register_object("/org/freedesktop/Notifications", info, on_call, None, None)


def on_name(connection, name):
    with open(record + ".ready", "w"):
        pass


Gio.bus_own_name(Gio.BusType.SESSION, "org.freedesktop.Notifications",
                 Gio.BusNameOwnerFlags.NONE, on_bus, on_name, lambda *a: loop.quit())
loop.run()
