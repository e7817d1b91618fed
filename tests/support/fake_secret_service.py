#!/usr/bin/python3
"""A Secret Service on the session bus that keeps nothing, for the tests of a
keyring that does not keep a secret (see with_fake_secret_service.sh), or
holds its answer until the test lets it through.

usage: fake_secret_service.py MODE READY_FILE [ITEMS_FILE RELEASE_FILE]
  silent   owns the service's name and never answers a call to it
  dismiss  answers as an empty keyring would, but every prompt it opens
           (a keyring to be made, an item to be written) ends dismissed, as
           when the user closes the prompt
  closes   the same, but the user closes each prompt a moment after it shows
  unprompted  the same, but a prompt never ends (nobody can answer it) until
           the caller dismisses it
  held     a locked keyring holding the items of ITEMS_FILE (a JSON list of
           {"attributes": {...}, "secret": "..."}): a search finds them, and
           the prompt that unlocks them is answered only once RELEASE_FILE
           exists, as a user typing the password when the test says so;
           writes are as in dismiss

READY_FILE is made once the name is owned. Runs until it is stopped."""

import json
import os
import sys

from gi.repository import Gio, GLib

NAME = "org.freedesktop.secrets"
ROOT = "/org/freedesktop/secrets"
PROMPT = ROOT + "/prompt/p1"
UNLOCK_PROMPT = ROOT + "/prompt/unlock"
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
    <method name="GetSecrets">
      <arg name="items" type="ao" direction="in"/><arg name="session" type="o" direction="in"/>
      <arg name="secrets" type="a{o(oayays)}" direction="out"/>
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
  <interface name="org.freedesktop.Secret.Item">
    <method name="GetSecret">
      <arg name="session" type="o" direction="in"/><arg name="secret" type="(oayays)" direction="out"/>
    </method>
    <property name="Locked" type="b" access="read"/>
    <property name="Attributes" type="a{ss}" access="read"/>
    <property name="Label" type="s" access="read"/>
    <property name="Created" type="t" access="read"/>
    <property name="Modified" type="t" access="read"/>
  </interface>
</node>""")

# held: the items by path, and whether the keyring is still locked.
ITEMS = {}
LOCKED = [True]


def matches(item, attributes):
    return all(item["attributes"].get(name) == value for name, value in attributes.items())


def secret(path):
    return (SESSION, b"", ITEMS[path]["secret"].encode(), "text/plain")


def completed(connection, sender, path, dismissed, result):
    connection.emit_signal(sender, path, "org.freedesktop.Secret.Prompt", "Completed",
                           GLib.Variant("(bv)", (dismissed, result)))


def unlock_when_released(connection, sender, release):
    # Answered once the test lets it through: everything is unlocked, as the
    # user's password would, and the caller is told which items.
    def check():
        if not os.path.exists(release):
            return True
        LOCKED[0] = False
        for path in ITEMS:
            connection.emit_signal(None, path, "org.freedesktop.DBus.Properties", "PropertiesChanged",
                                   GLib.Variant("(sa{sv}as)", ("org.freedesktop.Secret.Item",
                                                               {"Locked": GLib.Variant("b", False)}, [])))
        completed(connection, sender, UNLOCK_PROMPT, False, GLib.Variant("ao", list(ITEMS)))
        return False
    GLib.timeout_add(50, check)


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
        found = [p for p, item in ITEMS.items() if matches(item, parameters.unpack()[0])]
        invocation.return_value(GLib.Variant("(aoao)", ([] if LOCKED[0] else found, found if LOCKED[0] else [])))
    elif method == "Unlock" and ITEMS and LOCKED[0]:
        invocation.return_value(GLib.Variant("(aoo)", ([], UNLOCK_PROMPT)))
    elif method == "Unlock":
        invocation.return_value(GLib.Variant("(aoo)", (parameters.unpack()[0], "/")))
    elif method == "GetSecrets":
        wanted = [p for p in parameters.unpack()[0] if p in ITEMS and not LOCKED[0]]
        invocation.return_value(GLib.Variant("(a{o(oayays)})", ({p: secret(p) for p in wanted},)))
    elif method == "GetSecret" and path in ITEMS and not LOCKED[0]:
        invocation.return_value(GLib.Variant("((oayays))", (secret(path),)))
    elif method == "GetSecret":
        invocation.return_dbus_error("org.freedesktop.Secret.Error.IsLocked", "locked")
    elif method == "Prompt" and path == UNLOCK_PROMPT:
        invocation.return_value(None)
        unlock_when_released(connection, sender, RELEASE)
    elif method == "ReadAlias":
        # No default keyring: a write asks for one to be made, behind a prompt.
        invocation.return_value(GLib.Variant("(o)", ("/",)))
    elif method == "Prompt" and MODE == "unprompted":
        invocation.return_value(None)
    elif method == "Prompt" and MODE == "closes":
        # The user closes it after a moment.
        invocation.return_value(None)
        GLib.timeout_add(1000, lambda: completed(connection, sender, path, True, GLib.Variant("o", "/")) and False)
    elif method in ("Prompt", "Dismiss"):
        invocation.return_value(None)
        completed(connection, sender, path, True, GLib.Variant("o", "/"))
    else:
        invocation.return_value(None)


def read_property(connection, sender, path, interface, name):
    if path in ITEMS:
        item = ITEMS[path]
        if name == "Locked":
            return GLib.Variant("b", LOCKED[0])
        if name == "Attributes":
            return GLib.Variant("a{ss}", item["attributes"])
        if name in ("Created", "Modified"):
            return GLib.Variant("t", 0)
        return GLib.Variant("s", "Item")
    if name == "Items":
        return GLib.Variant("ao", list(ITEMS) if path == COLLECTION else [])
    if name == "Collections":
        return GLib.Variant("ao", [])
    if name == "Locked":
        return GLib.Variant("b", bool(ITEMS) and LOCKED[0])
    return GLib.Variant("s", "Login")


MODE = sys.argv[1] if len(sys.argv) > 1 else ""
RELEASE = sys.argv[4] if len(sys.argv) > 4 else ""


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
        if mode == "held":
            with open(sys.argv[3]) as items:
                for number, item in enumerate(json.load(items)):
                    ITEMS["%s/i%d" % (COLLECTION, number)] = item
        objects = [(ROOT, 0), (COLLECTION, 1), (SESSION, 2), (PROMPT, 3), (UNLOCK_PROMPT, 3)]
        for path, interface in objects + [(path, 4) for path in ITEMS]:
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
