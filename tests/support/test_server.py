#!/usr/bin/env python3
"""The network tests' own server: HTTPS (or plain HTTP) on 127.0.0.1, on a
port the system picks, with a certificate of a throwaway authority made at
start with openssl. Nothing else is ever contacted.

    test_server.py --dir DIR [--module NAME] [--http] [--port P]
                   [--max-requests N] [--max-seconds S]

Once listening it writes DIR/server.json: {"port", "ca", "pid"} (the CA file
is empty text for --http). Every request is appended to DIR/requests.jsonl
as one JSON object {"method", "path" (decoded), "raw_path", "query"
(decoded), "raw_query" (as sent),
"headers", "body"} (body as text, undecodable bytes replaced) before it is answered. The reply comes
from the module (tests/support/NAME.py, its respond(request, body), which
may be a coroutine), unless
DIR/control.json, read at every request, says otherwise:

    {"status": 503}                  answer with that status
    {"delay": 2.5}                   wait that long before answering
    {"hold": true}                   wait until control.json no longer says
                                     so, then answer as it says then
    {"body_size": 100000}            answer with that many bytes
    {"drop": true}                   close the connection without an answer
    {"body": "{...}", "content_type": "application/json", "headers": {...}}
                                     answer with that body (and "status", if
                                     given), media type and fields

A server started again in the same DIR with --port P (the port it had)
keeps its authority, as a restarted service would.

The server stops by itself after --max-requests requests or --max-seconds
seconds, whichever comes first, so no test can leave it behind or loop
against it without end.
"""

import argparse
import asyncio
import importlib
import json
import os
import ssl
import subprocess
import sys

from aiohttp import web


def make_authority(folder):
    """A CA and a server certificate for 127.0.0.1 and localhost signed by it."""
    def run(*args):
        subprocess.run(["openssl", *args], check=True, cwd=folder,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    run("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
        "/CN=folivo test authority", "-keyout", "ca.key", "-out", "ca.pem")
    run("req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=127.0.0.1",
        "-keyout", "server.key", "-out", "server.csr")
    with open(os.path.join(folder, "server.ext"), "w") as ext:
        ext.write("subjectAltName=IP:127.0.0.1,DNS:localhost\n"
                  "basicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n")
    run("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
        "-CAcreateserial", "-days", "2", "-extfile", "server.ext", "-out", "server.pem")
    return os.path.join(folder, "ca.pem")


def read_control(folder):
    try:
        with open(os.path.join(folder, "control.json")) as f:
            control = json.load(f)
        return control if isinstance(control, dict) else {}
    except (OSError, ValueError):
        return {}


def default_respond(request, body):
    return web.Response(text="ok")


async def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--dir", required=True)
    parser.add_argument("--module")
    parser.add_argument("--http", action="store_true")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--max-requests", type=int, default=500)
    parser.add_argument("--max-seconds", type=float, default=60)
    args = parser.parse_args()
    folder = os.path.abspath(args.dir)

    respond = default_respond
    if args.module:
        sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
        respond = importlib.import_module(args.module).respond

    done = asyncio.Event()
    count = 0
    log = open(os.path.join(folder, "requests.jsonl"), "a", encoding="utf-8")

    async def handle(request):
        nonlocal count
        count += 1
        body = await request.read()
        entry = {
            "method": request.method,
            "path": request.path,
            "raw_path": request.raw_path.split("?")[0],
            "query": request.query_string,
            "raw_query": request.raw_path.partition("?")[2],
            "headers": {k.lower(): v for k, v in request.headers.items()},
            "body": body.decode("utf-8", "replace"),
        }
        log.write(json.dumps(entry) + "\n")
        log.flush()
        if count >= args.max_requests:
            done.set()
        control = read_control(folder)
        # A held answer waits for the test to let it through, never longer
        # than the server itself lives.
        held_until = asyncio.get_running_loop().time() + args.max_seconds
        while control.get("hold") and asyncio.get_running_loop().time() < held_until:
            await asyncio.sleep(0.05)
            control = read_control(folder)
        delay = min(float(control.get("delay", 0)), args.max_seconds)
        if delay > 0:
            await asyncio.sleep(delay)
        if control.get("drop"):
            request.transport.close()
            return web.Response(status=500)
        if "body_size" in control:
            return web.Response(body=b"x" * min(int(control["body_size"]), 1 << 26))
        if "body" in control:
            return web.Response(status=int(control.get("status", 200)),
                                body=str(control["body"]).encode(),
                                content_type=control.get("content_type", "application/json"),
                                headers=control.get("headers", {}))
        if "status" in control:
            return web.Response(status=int(control["status"]), text="controlled")
        answer = respond(request, body)
        return await answer if asyncio.iscoroutine(answer) else answer

    app = web.Application(client_max_size=1 << 24)
    app.router.add_route("*", "/{tail:.*}", handle)
    runner = web.AppRunner(app, access_log=None)
    await runner.setup()

    context = None
    ca = ""
    if not args.http:
        ca = os.path.join(folder, "ca.pem")
        if not os.path.exists(ca):
            ca = make_authority(folder)
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(os.path.join(folder, "server.pem"),
                                os.path.join(folder, "server.key"))
    site = web.TCPSite(runner, "127.0.0.1", args.port, ssl_context=context, reuse_address=True)
    await site.start()
    port = site._server.sockets[0].getsockname()[1]

    info = os.path.join(folder, "server.json")
    with open(info + ".tmp", "w") as f:
        json.dump({"port": port, "ca": ca, "pid": os.getpid()}, f)
    os.replace(info + ".tmp", info)

    try:
        await asyncio.wait_for(done.wait(), timeout=args.max_seconds)
    except asyncio.TimeoutError:
        pass
    await runner.cleanup()
    log.close()


if __name__ == "__main__":
    asyncio.run(main())
