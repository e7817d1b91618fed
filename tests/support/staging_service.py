"""The file-staging server the staging client's tests talk to
(test_server.py --module staging_service), on 127.0.0.1 only:

GET /download/PATH       the staged file's bytes (FILES below), else 404
GET /directory.php?path=ESCAPED   the names below that directory, one a
                         line, ending with a line feed; the value is
                         decoded once more, as the client escapes it twice
GET /completion.php?callerIdentifier=&result=   {} (the report)
"""

import urllib.parse

from aiohttp import web

FILES = {
    "/download/a/b.pdf": b"%PDF-1.4 first b\n",
    "/download/c/b.pdf": b"%PDF-1.4 second b, another folder\n",
    "/download/dir/one.pdf": b"%PDF-1.4 one\n",
    "/download/dir/two words.pdf": b"%PDF-1.4 two\n",
    "/download/evil/x": b"x",
    "/download/big/huge.bin": b"z" * 5000,
}
LISTINGS = {
    "/download/evil": "good.pdf\n..\n",
}


def respond(request, body):
    path = request.path
    if path == "/completion.php":
        return web.json_response({})
    if path == "/directory.php":
        directory = urllib.parse.unquote(request.query.get("path", ""))
        if directory in LISTINGS:
            return web.Response(text=LISTINGS[directory])
        prefix = directory.rstrip("/") + "/"
        names = sorted(name[len(prefix):] for name in FILES if name.startswith(prefix) and "/" not in name[len(prefix):])
        if not names:
            return web.Response(status=404, text="no such directory")
        return web.Response(text="".join(name + "\n" for name in names))
    if path in FILES:
        return web.Response(body=FILES[path], content_type="application/octet-stream")
    return web.Response(status=404, text="not staged")
