#!/usr/bin/python3
"""A Secret Service on the session bus that keeps nothing, for the tests of a
keyring that does not keep a secret (see with_fake_secret_service.sh).

usage: fake_secret_service.py MODE READY_FILE
  silent   owns the service's name and never answers a call to it
  dismiss  answers as an empty keyring would, but every prompt it opens
           (a keyring to be made, an item to be written) ends dismissed, as
           when the user closes the prompt
  unprompted  the same, but a prompt never ends (nobody can answer it) until
           the caller dismisses it

READY_FILE is made once the name is owned. Runs until it is stopped."""

import sys

from gi.repository import Gio, GLib

NAME = "org.freedesktop.secrets"
ROOT = "/org/freedesktop/secrets"
PROMPT = ROOT + "/prompt/p1"
SESSION = ROOT + "/session/s1"
COLLECTION = ROOT + "/collection/login"

INTERFACES = Gio.DBusNodeInfo.new_for_xml("""
<node>
  <interface name="org.freedesktop.Secret.Service">
    <method name="OpenSession">
      <arg name="algorithm" type="s" direction="in"/><arg name="input" type="v" direction="in"/>
      <arg name="output" type="v" direction="out"/><arg name="result" type="o" direction="out"/>
    </method>
    <method name="CreateCollection">
      <arg name="properties" type="a{sv}" direction="in"/><arg name="alias" type="s" direction="in"/>
      <arg name="collection" type="o" direction="out"/><arg name="prompt" type="o" direction="out"/>
    </method>
    <method name="SearchItems">
      <arg name="attributes" type="a{ss}" direction="in"/>
      <arg name="unlocked" type="ao" direction="out"/><arg name="locked" type="ao" direction="out"/>
    </method>
    <method name="Unlock">
      <arg name="objects" type="ao" direction="in"/>
      <arg name="unlocked" type="ao" direction="out"/><arg name="prompt" type="o" direction="out"/>
    </method>
    <method name="ReadAlias">
      <arg name="name" type="s" direction="in"/><arg name="collection" type="o" direction="out"/>
    </method>
    <property name="Collections" type="ao" access="read"/>
  </interface>
  <interface name="org.freedesktop.Secret.Collection">
    <method name="CreateItem">
      <arg name="properties" type="a{sv}" direction="in"/><arg name="secret" type="(oayays)" direction="in"/>
      <arg name="replace" type="b" direction="in"/>
      <arg name="item" type="o" direction="out"/><arg name="prompt" type="o" direction="out"/>
    </method>
    <property name="Locked" type="b" access="read"/>
    <property name="Label" type="s" access="read"/>
    <property name="Items" type="ao" access="read"/>
  </interface>
  <interface name="org.freedesktop.Secret.Session">
    <method name="Close"/>
  </interface>
  <interface name="org.freedesktop.Secret.Prompt">
    <method name="Prompt"><arg name="window-id" type="s" direction="in"/></method>
    <method name="Dismiss"/>
    <signal name="Completed">
      <arg name="dismissed" type="b"/><arg name="result" type="v"/>
    </signal>
  </interface>
</node>""")


def answer(connection, sender, path, interface, method, parameters, invocation):
    if method == "OpenSession" and parameters.unpack()[0] != "plain":
        invocation.return_dbus_error("org.freedesktop.DBus.Error.NotSupported", "only plain sessions")
    elif method == "OpenSession":
        invocation.return_value(GLib.Variant("(vo)", (GLib.Variant("s", ""), SESSION)))
    elif method == "CreateCollection":
        invocation.return_value(GLib.Variant("(oo)", ("/", PROMPT)))
    elif method == "CreateItem":
        invocation.return_value(GLib.Variant("(oo)", ("/", PROMPT)))
    elif method == "SearchItems":
        invocation.return_value(GLib.Variant("(aoao)", ([], [])))
    elif method == "Unlock":
        invocation.return_value(GLib.Variant("(aoo)", ([], "/")))
    elif method == "ReadAlias":
        # No default keyring: a write asks for one to be made, behind a prompt.
        invocation.return_value(GLib.Variant("(o)", ("/",)))
    elif method == "Prompt" and MODE == "unprompted":
        invocation.return_value(None)
    elif method in ("Prompt", "Dismiss"):
        invocation.return_value(None)
        connection.emit_signal(sender, path, "org.freedesktop.Secret.Prompt", "Completed",
                               GLib.Variant("(bv)", (True, GLib.Variant("o", "/"))))
    else:
        invocation.return_value(None)


def read_property(connection, sender, path, interface, name):
    if name == "Collections" or name == "Items":
        return GLib.Variant("ao", [])
    if name == "Locked":
        return GLib.Variant("b", False)
    return GLib.Variant("s", "Login")


MODE = sys.argv[1] if len(sys.argv) > 1 else ""


def main():
    mode, ready = sys.argv[1], sys.argv[2]
    address = Gio.dbus_address_get_for_bus_sync(Gio.BusType.SESSION, None)
    connection = Gio.DBusConnection.new_for_address_sync(
        address,
        Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
        None, None)
    if mode == "silent":
        # Every call to the service is dropped before anything could answer it.
        def drop(connection, message, incoming):
            if incoming and message.get_message_type() == Gio.DBusMessageType.METHOD_CALL:
                return None
            return message
        connection.add_filter(drop)
    else:
        for path, interface in ((ROOT, 0), (COLLECTION, 1), (SESSION, 2), (PROMPT, 3)):
            connection.register_object(path, INTERFACES.interfaces[interface], answer, read_property, None)
    reply = connection.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                 "RequestName", GLib.Variant("(su)", (NAME, 4)), GLib.VariantType("(u)"),
                                 Gio.DBusCallFlags.NONE, -1, None)
    if reply.unpack()[0] != 1:
        sys.exit("fake_secret_service: the name is owned already")
    open(ready, "w").close()
    GLib.MainLoop().run()


if __name__ == "__main__":
    main()
