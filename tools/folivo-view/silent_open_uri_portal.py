#!/usr/bin/python3
"""A desktop portal's OpenURI interface that takes each OpenFile request,
notes it (a line "asked" in the file given) and never answers it, as a
portal whose chooser is left open, or that hangs, does. Runs until it is
killed or its bus goes away."""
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
    token = options.get("handle_token", "t")
    handle = "/org/freedesktop/portal/desktop/request/%s/%s" % (
        sender.lstrip(":").replace(".", "_"), token)
    with open(record, "a") as out:
        out.write("asked\n")
    # The request is taken; its Response never comes.
    invocation.return_value(GLib.Variant("(o)", (handle,)))


def on_bus(connection, name):
    info = Gio.DBusNodeInfo.new_for_xml(XML).interfaces[0]
    connection.register_object("/org/freedesktop/portal/desktop", info, on_call, None, None)


def on_name(connection, name):
    with open(record + ".ready", "w"):
        pass


Gio.bus_own_name(Gio.BusType.SESSION, "org.freedesktop.portal.Desktop",
                 Gio.BusNameOwnerFlags.NONE, on_bus, on_name, lambda *a: loop.quit())
loop.run()
