#!/usr/bin/python3
"""A stand-in for the desktop portal's OpenURI interface on a private bus:
owns the portal's name, records each OpenFile call's options (and the bytes
of the file passed) as JSON lines in the file given, answers with the
request path the handle token names, then sends that request's Response
with the code given (0: an application was chosen and started, 1: the
user cancelled). Runs until it is killed or its bus goes away."""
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
code = int(sys.argv[2])
loop = GLib.MainLoop()


def on_call(connection, sender, path, interface, method, parameters, invocation):
    parent, index, options = parameters.unpack()
    fd = invocation.get_message().get_unix_fd_list().get(index)
    with os.fdopen(fd, "rb") as f:
        options["file"] = f.read().decode("latin-1")
    with open(record, "a") as out:
        out.write(json.dumps(options) + "\n")
    token = options.get("handle_token", "t")
    handle = "/org/freedesktop/portal/desktop/request/%s/%s" % (
        sender.lstrip(":").replace(".", "_"), token)
    invocation.return_value(GLib.Variant("(o)", (handle,)))
    connection.emit_signal(sender, handle, "org.freedesktop.portal.Request", "Response",
                           GLib.Variant("(ua{sv})", (code, {})))


def on_bus(connection, name):
    info = Gio.DBusNodeInfo.new_for_xml(XML).interfaces[0]
    connection.register_object("/org/freedesktop/portal/desktop", info, on_call, None, None)


def on_name(connection, name):
    with open(record + ".ready", "w"):
        pass


Gio.bus_own_name(Gio.BusType.SESSION, "org.freedesktop.portal.Desktop",
                 Gio.BusNameOwnerFlags.NONE, on_bus, on_name, lambda *a: loop.quit())
loop.run()
