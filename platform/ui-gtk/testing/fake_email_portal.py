#!/usr/bin/python3
"""A stand-in for the desktop portal's Email interface on a private bus:
owns the portal's name, records each ComposeEmail call's options (and the
bytes of each attached file) as JSON lines in the file given, answers with
a request path. Runs until it is killed or its bus goes away."""
import json
import os
import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

XML = """<node><interface name="org.freedesktop.portal.Email">
<method name="ComposeEmail"><arg type="s" name="parent_window" direction="in"/>
<arg type="a{sv}" name="options" direction="in"/><arg type="o" name="handle" direction="out"/>
</method></interface></node>"""

record = sys.argv[1]
loop = GLib.MainLoop()


def on_call(connection, sender, path, interface, method, parameters, invocation):
    parent, options = parameters.unpack()
    fds = invocation.get_message().get_unix_fd_list()
    contents = []
    for index in options.get("attachment_fds", []):
        fd = fds.get(index)
        with os.fdopen(fd, "rb") as f:
            contents.append(f.read().decode("latin-1"))
    options["attachment_fds"] = contents
    with open(record, "a") as out:
        out.write(json.dumps(options) + "\n")
    invocation.return_value(GLib.Variant("(o)", ("/org/freedesktop/portal/desktop/request/1",)))


def on_bus(connection, name):
    info = Gio.DBusNodeInfo.new_for_xml(XML).interfaces[0]
    connection.register_object("/org/freedesktop/portal/desktop", info, on_call, None, None)


def on_name(connection, name):
    with open(record + ".ready", "w"):
        pass


Gio.bus_own_name(Gio.BusType.SESSION, "org.freedesktop.portal.Desktop",
                 Gio.BusNameOwnerFlags.NONE, on_bus, on_name, lambda *a: loop.quit())
loop.run()
