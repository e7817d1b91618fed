#!/usr/bin/python3
"""A stand-in for the desktop portal's FileChooser interface on a private
bus: owns the portal's name, records each SaveFile call's title and options
(the proposed folder as text) as a JSON line in the file given, answers with
the request path the handle token names, then sends that request's Response:
the proposed name in the folder given second, as a person taking the
proposed name there does, or a cancel when no folder is given. Runs until
it is killed or its bus goes away."""
import json
import os
import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

XML = """<node><interface name="org.freedesktop.portal.FileChooser">
<method name="SaveFile"><arg type="s" name="parent_window" direction="in"/>
<arg type="s" name="title" direction="in"/>
<arg type="a{sv}" name="options" direction="in"/><arg type="o" name="handle" direction="out"/>
</method></interface></node>"""

record = sys.argv[1]
answer_folder = sys.argv[2] if len(sys.argv) > 2 else ""
loop = GLib.MainLoop()


def on_call(connection, sender, path, interface, method, parameters, invocation):
    parent, title, options = parameters.unpack()
    seen = {"title": title}
    for key, value in options.items():
        if key == "current_folder":
            value = bytes(value).rstrip(b"\0").decode("utf-8", "replace")
        seen[key] = value
    with open(record, "a") as out:
        out.write(json.dumps(seen) + "\n")
    token = options.get("handle_token", "t")
    handle = "/org/freedesktop/portal/desktop/request/%s/%s" % (
        sender.lstrip(":").replace(".", "_"), token)
    invocation.return_value(GLib.Variant("(o)", (handle,)))
    if answer_folder:
        uri = Gio.File.new_for_path(os.path.join(answer_folder, options.get("current_name", "copy.pdf"))).get_uri()
        response = (0, {"uris": GLib.Variant("as", [uri])})
    else:
        response = (1, {})
    connection.emit_signal(sender, handle, "org.freedesktop.portal.Request", "Response",
                           GLib.Variant("(ua{sv})", response))


def on_bus(connection, name):
    info = Gio.DBusNodeInfo.new_for_xml(XML).interfaces[0]
    connection.register_object("/org/freedesktop/portal/desktop", info, on_call, None, None)


def on_name(connection, name):
    with open(record + ".ready", "w"):
        pass


Gio.bus_own_name(Gio.BusType.SESSION, "org.freedesktop.portal.Desktop",
                 Gio.BusNameOwnerFlags.NONE, on_bus, on_name, lambda *a: loop.quit())
loop.run()
