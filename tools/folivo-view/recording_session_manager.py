#!/usr/bin/python3
"""A desktop session manager that notes what applications ask of it: each
Inhibit (a line "inhibit FLAGS REASON") and each Uninhibit ("uninhibit"),
through the session manager's interface and through the desktop portal's
Inhibit interface, in the file given. A second file, the record's name with
".ready", appears once both names are owned. Runs until it is killed or its
bus goes away."""
import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

MANAGER = """<node><interface name="org.gnome.SessionManager">
<method name="RegisterClient"><arg type="s" name="app_id" direction="in"/>
<arg type="s" name="client_startup_id" direction="in"/><arg type="o" name="client_id" direction="out"/></method>
<method name="Inhibit"><arg type="s" name="app_id" direction="in"/><arg type="u" name="toplevel_xid" direction="in"/>
<arg type="s" name="reason" direction="in"/><arg type="u" name="flags" direction="in"/>
<arg type="u" name="inhibit_cookie" direction="out"/></method>
<method name="Uninhibit"><arg type="u" name="inhibit_cookie" direction="in"/></method>
<method name="IsInhibited"><arg type="u" name="flags" direction="in"/><arg type="b" name="is_inhibited" direction="out"/></method>
</interface></node>"""
CLIENT = """<node><interface name="org.gnome.SessionManager.ClientPrivate">
<method name="EndSessionResponse"><arg type="b" name="is_ok" direction="in"/><arg type="s" name="reason" direction="in"/></method>
<signal name="QueryEndSession"><arg type="u" name="flags"/></signal>
<signal name="EndSession"><arg type="u" name="flags"/></signal>
<signal name="CancelEndSession"/><signal name="Stop"/>
</interface></node>"""
PORTAL = """<node><interface name="org.freedesktop.portal.Inhibit">
<method name="Inhibit"><arg type="s" name="window" direction="in"/><arg type="u" name="flags" direction="in"/>
<arg type="a{sv}" name="options" direction="in"/><arg type="o" name="handle" direction="out"/></method>
<property name="version" type="u" access="read"/>
</interface></node>"""
REQUEST = """<node><interface name="org.freedesktop.portal.Request">
<method name="Close"/></interface></node>"""

record = sys.argv[1]
loop = GLib.MainLoop()
owned = set()
cookies = [0]


def note(line):
    with open(record, "a") as out:
        out.write(line + "\n")


def on_manager(connection, sender, path, interface, method, parameters, invocation):
    if method == "RegisterClient":
        client = "/org/gnome/SessionManager/Client1"
        info = Gio.DBusNodeInfo.new_for_xml(CLIENT).interfaces[0]
        try:
            connection.register_object(client, info, lambda *a: a[-1].return_value(None), None, None)
        except GLib.Error:
            pass
        invocation.return_value(GLib.Variant("(o)", (client,)))
    elif method == "Inhibit":
        app, xid, reason, flags = parameters.unpack()
        note("inhibit %d %s" % (flags, reason))
        cookies[0] += 1
        invocation.return_value(GLib.Variant("(u)", (cookies[0],)))
    elif method == "Uninhibit":
        note("uninhibit")
        invocation.return_value(None)
    else:
        invocation.return_value(GLib.Variant("(b)", (False,)))


def on_request(connection, sender, path, interface, method, parameters, invocation):
    note("uninhibit")
    invocation.return_value(None)


def on_portal(connection, sender, path, interface, method, parameters, invocation):
    window, flags, options = parameters.unpack()
    note("inhibit %d %s" % (flags, options.get("reason", "")))
    token = options.get("handle_token", "t")
    handle = "/org/freedesktop/portal/desktop/request/%s/%s" % (sender.lstrip(":").replace(".", "_"), token)
    info = Gio.DBusNodeInfo.new_for_xml(REQUEST).interfaces[0]
    try:
        connection.register_object(handle, info, on_request, None, None)
    except GLib.Error:
        pass
    invocation.return_value(GLib.Variant("(o)", (handle,)))


def portal_property(connection, sender, path, interface, name):
    return GLib.Variant("u", 3)


def on_bus(connection, name):
    if name == "org.gnome.SessionManager":
        info = Gio.DBusNodeInfo.new_for_xml(MANAGER).interfaces[0]
        connection.register_object("/org/gnome/SessionManager", info, on_manager, None, None)
    else:
        info = Gio.DBusNodeInfo.new_for_xml(PORTAL).interfaces[0]
        connection.register_object("/org/freedesktop/portal/desktop", info, on_portal, portal_property, None)


def on_name(connection, name):
    owned.add(name)
    if len(owned) == 2:
        with open(record + ".ready", "w"):
            pass


for bus_name in ("org.gnome.SessionManager", "org.freedesktop.portal.Desktop"):
    Gio.bus_own_name(Gio.BusType.SESSION, bus_name, Gio.BusNameOwnerFlags.NONE, on_bus, on_name,
                     lambda *a: loop.quit())
loop.run()
