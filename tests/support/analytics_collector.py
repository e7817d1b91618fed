"""The analytics collector the analytics tests send to (a module of
test_server.py): it accepts hits on the collection path, hands out a
tracking identifier on /id, the visitor's identity on /id?d_ver=... and
accepts any postback. What arrived is in the
server's request log; the collector only answers."""

from aiohttp import web

# A tracking identifier of the form the collector's peers assign.
TRACKING_ID = "2B3C4D5E6F708192-0A1B2C3D4E5F6071"
# The visitor identity service's answer (its requests carry d_ver).
IDENTITY = {"d_mid": "45023710258130264153017224618839105222", "d_blob": "blob+/=",
            "dcs_region": 9, "id_sync_ttl": 3600}


def respond(request, body):
    if request.path.startswith("/b/ss/"):
        return web.Response(text="")
    if request.path == "/id" and "d_ver" in request.query:
        return web.json_response(IDENTITY)
    if request.path == "/id":
        return web.json_response({"id": TRACKING_ID})
    return web.Response(text="ok")
