"""The analytics collector the analytics tests send to (a module of
test_server.py): it accepts hits on the collection path, hands out a
tracking identifier on /id and accepts any postback. What arrived is in the
server's request log; the collector only answers."""

from aiohttp import web

# A tracking identifier of the form the collector's peers assign.
TRACKING_ID = "2B3C4D5E6F708192-0A1B2C3D4E5F6071"


def respond(request, body):
    if request.path.startswith("/b/ss/"):
        return web.Response(text="")
    if request.path == "/id":
        return web.json_response({"id": TRACKING_ID})
    return web.Response(text="ok")
