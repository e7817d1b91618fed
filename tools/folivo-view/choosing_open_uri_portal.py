#!/usr/bin/python3
"""A desktop portal's OpenURI interface that does what a person at its
chooser does who takes the application offered first: for each OpenFile
request it finds the file the passed descriptor names, starts the
desktop's default application for the file's type with it (as GIO knows
the applications: the XDG folders of this process's environment), notes
the request as a JSON line in the file given ("path", "ask", "application")
and answers 0 when it started one, 2 when none opens the type. Runs until
it is killed or its bus goes away."""
import json
import os
import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

XML = """<node><interface name="org.freedesktop.portal.OpenURI">
<method name="OpenFile"><arg type="s" name="parent_window" direction="in"/>
<arg type="h" name="fd" direction="in"/>
<arg type="a{sv}" name="options" direction="in"/><arg type="o" name="handle" direction="out"/>
</method></interface></node>"""

record = sys.argv[1]
loop = GLib.MainLoop()


def on_call(connection, sender, path, interface, method, parameters, invocation):
    parent, index, options = parameters.unpack()
    fd = invocation.get_message().get_unix_fd_list().get(index)
    try:
        target = os.readlink("/proc/self/fd/%d" % fd)
    finally:
        os.close(fd)
    token = options.get("handle_token", "t")
    handle = "/org/freedesktop/portal/desktop/request/%s/%s" % (
        sender.lstrip(":").replace(".", "_"), token)
    invocation.return_value(GLib.Variant("(o)", (handle,)))
    content_type, _ = Gio.content_type_guess(target, None)
    app = Gio.AppInfo.get_default_for_type(content_type, False)
    started = app is not None and app.launch([Gio.File.new_for_path(target)], None)
    with open(record, "a") as out:
        out.write(json.dumps({"path": target, "ask": bool(options.get("ask", False)),
                              "application": app.get_id() if started else ""}) + "\n")
    connection.emit_signal(sender, handle, "org.freedesktop.portal.Request", "Response",
                           GLib.Variant("(ua{sv})", (0 if started else 2, {})))


def on_bus(connection, name):
    info = Gio.DBusNodeInfo.new_for_xml(XML).interfaces[0]
    connection.register_object("/org/freedesktop/portal/desktop", info, on_call, None, None)


def on_name(connection, name):
    with open(record + ".ready", "w"):
        pass


Gio.bus_own_name(Gio.BusType.SESSION, "org.freedesktop.portal.Desktop",
                 Gio.BusNameOwnerFlags.NONE, on_bus, on_name, lambda *a: loop.quit())
loop.run()
