"""The Dropbox hosts the Dropbox tests talk to (test_server.py --module
dropbox_service), on 127.0.0.1 only: the authorisation page, the API host
and the content host share the one origin. What it plays is the documented
HTTP API v2, as far as the app speaks it:

GET  /oauth2/authorize?client_id=&response_type=code&redirect_uri=&state=
                       &code_challenge=&code_challenge_method=S256&token_access_type=offline
     Signs the chosen account in at once (see /_test/login) and answers 302
     to REDIRECT_URI?code=CODE&state=STATE; the code remembers the challenge,
     client id and redirect.
POST /oauth2/token     form: grant_type=authorization_code with code, client_id,
     redirect_uri and code_verifier (whose SHA-256 in base64url must be the
     challenge); grant_type=refresh_token with refresh_token and client_id.
     -> {"access_token", "token_type": "bearer", "expires_in", "refresh_token"
     (code grant only), "account_id", "uid"}; 400 {"error", "error_description"}.
POST /2/auth/token/revoke                      Bearer; the token and its refresh token end.
POST /2/users/get_current_account              -> the account record.
POST /2/files/get_metadata {"path"}            -> a file or folder record.
POST /2/files/list_folder {"path", "limit"}    -> {"entries", "cursor", "has_more"}
POST /2/files/list_folder/continue {"cursor"}  pages of PAGE_SIZE entries (limit, when given).
POST /2/sharing/create_shared_link_with_settings {"path"}
     -> the link; 409 shared_link_already_exists with its metadata when one exists.
POST /2/sharing/list_shared_links {"path", "direct_only"} -> {"links", "has_more": false}.
POST /2/files/download            Dropbox-API-Arg {"path"} -> the bytes, Dropbox-API-Result.
POST /2/files/get_thumbnail_v2    Dropbox-API-Arg {"resource": {".tag": "path", "path"},
     "format": "png", "size": "w128h128"} -> a PNG of that size, Dropbox-API-Result {"file_metadata"};
     only for images (jpg, jpeg, png, tiff, tif, gif, webp, ppm, bmp) of at most 20 MiB, else 409
     unsupported_extension or unsupported_image.
POST /2/files/upload_session/start      Dropbox-API-Arg {"close"} -> {"session_id"}
POST /2/files/upload_session/append_v2  Dropbox-API-Arg {"cursor": {"session_id", "offset"}, "close"}
POST /2/files/upload_session/finish_batch_v2 {"entries": [{"cursor", "commit": {"path",
     "mode" ("add", "overwrite", {".tag": "update", "update": REV}), "autorename",
     "client_modified", "mute"}}]} -> {"entries": [{".tag": "success", ...record} | {".tag": "failure", ...}]}
A wrong or missing bearer answers 401 {"error_summary": "invalid_access_token/..."}; a missing
path 409 {"error_summary": "path/not_found/...", "error": {...}}. Content calls must carry the
argument header in ASCII only (non-ASCII as \\uXXXX), or the answer is 400.

Test controls (not Dropbox's):
POST /_test/account {"account_id", "display_name", "email", "team"}  adds an account
POST /_test/login {"account_id"}       the account the page signs in next
POST /_test/put {"account_id", "path", "data" (base64)}   a file on the server
GET  /_test/get?account_id=&path=      the file's bytes (404 when none)
GET  /_test/list?account_id=           {"paths": [...]} every file's display path
POST /_test/throttle {"count", "retry_after", "status"}   the next COUNT API calls answer 429 (or status)
POST /_test/fail_continue {"after": N}  the Nth continuation after this answers 500
POST /_test/upload_refuse {}            finish_batch_v2 answers every entry as a failure
POST /_test/page_size {"size": N}       listings without a limit come in pages of N
GET  /_test/tokens                      {"access": [...], "refresh": [...]} the live ones
POST /_test/thumbnail {"claim": [W, H], "pad": N}  thumbnails from now on claim that size in their
     header (with no pixels) and/or carry N bytes more; {} for honest ones again
POST /_test/download_pad {"bytes": N}  downloads from now on carry N bytes more than the file their
     record lists (sent in pieces, so that a client that stops reading ends it; at most 64 MiB);
     0 for honest ones
GET  /_test/download_pad                {"sent": N} the bytes of pad the last padded download sent
"""

import asyncio
import base64
import hashlib
import json
import secrets
import struct
import urllib.parse
import zlib
from datetime import datetime, timezone

from aiohttp import web

PAGE_SIZE = 2000
accounts = {}       # account id -> {"display_name", "email", "team"}
login = {"account_id": None}
files = {}          # (account id, lower path) -> {"display", "data", "rev", "modified"}
folders = {}        # (account id, lower path) -> display path
codes = {}          # code -> {"challenge", "client_id", "redirect_uri", "account_id"}
access_tokens = {}  # token -> (account id, refresh token)
refresh_tokens = {}  # token -> account id
cursors = {}        # cursor -> (account id, entries, offset, limit)
sessions = {}       # session id -> {"data", "closed"}
links = {}          # (account id, lower path) -> url
controls = {"throttle": 0, "retry_after": 1, "throttle_status": 429, "fail_continue": None,
            "upload_refuse": False, "thumbnail_claim": None, "thumbnail_pad": 0, "download_pad": 0,
            "download_pad_sent": 0}
revisions = [0]


def json_response(value, status=200, headers=None):
    return web.Response(status=status, text=json.dumps(value), content_type="application/json",
                        headers=headers or {})


def api_error(summary, error, status=409):
    return json_response({"error_summary": summary, "error": error}, status)


def not_found(path):
    return api_error("path/not_found/..", {".tag": "path", "path": {".tag": "not_found"}})


def now_text():
    return datetime.now(timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ")


def next_rev():
    revisions[0] += 1
    return "%09x" % (0x1000 + revisions[0])


def ensure_parents(account, display):
    parts = display.strip("/").split("/")[:-1]
    for i in range(len(parts)):
        folder = "/" + "/".join(parts[:i + 1])
        folders.setdefault((account, folder.lower()), folder)


def put_file(account, display, data, modified=None):
    if not display.startswith("/"):
        display = "/" + display
    ensure_parents(account, display)
    entry = {"display": display, "data": data, "rev": next_rev(), "modified": modified or now_text()}
    files[(account, display.lower())] = entry
    return entry


def file_record(account, lower):
    f = files[(account, lower)]
    return {".tag": "file", "name": f["display"].rsplit("/", 1)[-1], "path_lower": lower,
            "path_display": f["display"], "id": "id:" + hashlib.sha1(lower.encode()).hexdigest()[:16],
            "client_modified": f["modified"], "server_modified": f["modified"], "rev": f["rev"],
            "size": len(f["data"]), "is_downloadable": True,
            "sharing_info": {"read_only": False, "parent_shared_folder_id": "1", "modified_by": account}}


def folder_record(account, lower):
    display = folders[(account, lower)]
    return {".tag": "folder", "name": display.rsplit("/", 1)[-1], "path_lower": lower,
            "path_display": display, "id": "id:" + hashlib.sha1(lower.encode()).hexdigest()[:16]}


def record(account, lower):
    if (account, lower) in files:
        return file_record(account, lower)
    if (account, lower) in folders:
        return folder_record(account, lower)
    return None


def bearer_account(request):
    header = request.headers.get("Authorization", "")
    token = header[7:] if header.startswith("Bearer ") else ""
    entry = access_tokens.get(token)
    return entry[0] if entry else None


def unauthorized():
    return json_response({"error_summary": "invalid_access_token/..",
                          "error": {".tag": "invalid_access_token"}}, 401)


def png(width, height):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    rows = b"".join(b"\x00" + b"\x80\x80\xff" * width for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def png_claiming(width, height):
    """A PNG whose header says WIDTH x HEIGHT: whole when small, else with one row of pixel data."""
    if width * height <= 1 << 20:
        return png(width, height)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(b"\x00" + b"\x80" * 3 * min(width, 64))) + chunk(b"IEND", b""))


THUMBNAIL_KINDS = {"jpg", "jpeg", "png", "tiff", "tif", "gif", "webp", "ppm", "bmp"}


def read_json(body):
    try:
        return json.loads(body.decode("utf-8")) if body else None
    except ValueError:
        return "bad"


def api_arg(request):
    """The argument header of a content call; None when it is absent, not ASCII or not JSON."""
    text = request.headers.get("Dropbox-API-Arg")
    if text is None or any(ord(c) > 126 for c in text):
        return None
    try:
        return json.loads(text)
    except ValueError:
        return None


def lower_path(path):
    if path in ("", "/"):
        return ""
    return path.lower()


def authorize(request):
    q = request.query
    if (q.get("response_type") != "code" or q.get("code_challenge_method") != "S256" or
            not q.get("code_challenge") or not q.get("state") or not q.get("client_id")):
        return web.Response(status=400, text="bad authorisation request")
    account = login["account_id"] or next(iter(accounts), None)
    if account is None:
        return web.Response(status=400, text="no account to sign in")
    code = "code-" + secrets.token_hex(8)
    codes[code] = {"challenge": q["code_challenge"], "client_id": q["client_id"],
                   "redirect_uri": q.get("redirect_uri", ""), "account_id": account}
    separator = "&" if "?" in q.get("redirect_uri", "") else "?"
    location = q.get("redirect_uri", "") + separator + urllib.parse.urlencode(
        {"code": code, "state": q["state"]})
    return web.Response(status=302, headers={"Location": location})


def token(body):
    form = dict(urllib.parse.parse_qsl(body.decode("utf-8", "replace")))
    grant = form.get("grant_type")
    if grant == "authorization_code":
        entry = codes.pop(form.get("code", ""), None)
        if entry is None:
            return json_response({"error": "invalid_grant", "error_description": "code doesn't exist"}, 400)
        digest = hashlib.sha256(form.get("code_verifier", "").encode()).digest()
        challenge = base64.urlsafe_b64encode(digest).rstrip(b"=").decode()
        if challenge != entry["challenge"]:
            return json_response({"error": "invalid_grant", "error_description": "invalid code verifier"}, 400)
        if form.get("client_id") != entry["client_id"] or form.get("redirect_uri") != entry["redirect_uri"]:
            return json_response({"error": "invalid_grant", "error_description": "redirect_uri mismatch"}, 400)
        account = entry["account_id"]
        refresh = "rt-" + secrets.token_hex(12)
        refresh_tokens[refresh] = account
    elif grant == "refresh_token":
        refresh = form.get("refresh_token", "")
        account = refresh_tokens.get(refresh)
        if account is None:
            return json_response({"error": "invalid_grant", "error_description": "refresh token is invalid"}, 400)
    else:
        return json_response({"error": "unsupported_grant_type"}, 400)
    access = "sl." + secrets.token_hex(12)
    access_tokens[access] = (account, refresh)
    answer = {"access_token": access, "token_type": "bearer", "expires_in": 14400,
              "account_id": account, "uid": str(abs(hash(account)) % 100000)}
    if grant == "authorization_code":
        answer["refresh_token"] = refresh
        answer["scope"] = "account_info.read files.content.read files.content.write sharing.write"
    return json_response(answer)


def list_page(account, cursor_id):
    entry = cursors[cursor_id]
    _, entries, offset, limit = entry
    page = entries[offset:offset + limit]
    has_more = offset + limit < len(entries)
    new_cursor = "cursor-" + secrets.token_hex(6)
    cursors[new_cursor] = (account, entries, offset + limit, limit)
    return json_response({"entries": page, "cursor": new_cursor, "has_more": has_more})


def test_control(request, body, path):
    value = read_json(body) if request.method == "POST" else None
    if path == "/_test/account":
        accounts[value["account_id"]] = {"display_name": value.get("display_name", "User"),
                                         "email": value.get("email", "user@example.org"),
                                         "team": value.get("team")}
        return json_response({})
    if path == "/_test/login":
        login["account_id"] = value["account_id"]
        return json_response({})
    if path == "/_test/put":
        entry = put_file(value["account_id"], value["path"], base64.b64decode(value["data"]))
        return json_response({"rev": entry["rev"]})
    if path == "/_test/get":
        f = files.get((request.query.get("account_id"), request.query.get("path", "").lower()))
        return web.Response(body=f["data"]) if f else web.Response(status=404)
    if path == "/_test/list":
        account = request.query.get("account_id")
        return json_response({"paths": sorted(f["display"] for (a, _), f in files.items() if a == account)})
    if path == "/_test/throttle":
        controls["throttle"] = int(value.get("count", 1))
        controls["retry_after"] = value.get("retry_after", 1)
        controls["throttle_status"] = int(value.get("status", 429))
        return json_response({})
    if path == "/_test/fail_continue":
        controls["fail_continue"] = int(value.get("after", 1))
        return json_response({})
    if path == "/_test/page_size":
        controls["page_size"] = int(value.get("size", PAGE_SIZE))
        return json_response({})
    if path == "/_test/upload_refuse":
        controls["upload_refuse"] = True
        return json_response({})
    if path == "/_test/thumbnail":
        controls["thumbnail_claim"] = value.get("claim")
        controls["thumbnail_pad"] = int(value.get("pad", 0))
        return json_response({})
    if path == "/_test/download_pad":
        if request.method == "GET":
            return json_response({"sent": controls["download_pad_sent"]})
        controls["download_pad"] = int(value.get("bytes", 0))
        return json_response({})
    if path == "/_test/tokens":
        return json_response({"access": sorted(access_tokens), "refresh": sorted(refresh_tokens)})
    return web.Response(status=404)


# The most a padded download sends past its file, whatever the pad asked.
MAX_DOWNLOAD_PAD = 64 << 20


async def padded_download(request, data, pad, headers):
    response = web.StreamResponse(headers={**headers, "Content-Type": "application/octet-stream"})
    await response.prepare(request)
    await response.write(data)
    piece = b"\0" * (64 << 10)
    pad = min(pad, MAX_DOWNLOAD_PAD)
    controls["download_pad_sent"] = 0
    try:
        while pad > 0 and request.transport is not None and not request.transport.is_closing():
            await response.write(piece[:pad])
            controls["download_pad_sent"] += min(pad, len(piece))
            pad -= len(piece)
            # A write whose buffer has room does not give way to the loop:
            # without this, the loss of a client that stopped reading is
            # never heard and the pad goes on into a dead socket.
            await asyncio.sleep(0)
    except (ConnectionError, RuntimeError):
        return response
    await response.write_eof()
    return response


def finish_entry(account, entry):
    cursor = entry.get("cursor", {})
    session = sessions.get(cursor.get("session_id"))
    if session is None or not session["closed"] or cursor.get("offset") != len(session["data"]):
        return {".tag": "failure", "failure": {".tag": "lookup_failed",
                                               "lookup_failed": {".tag": "incorrect_offset"}}}
    commit = entry.get("commit", {})
    display = commit.get("path", "")
    if controls["upload_refuse"] or not display.startswith("/"):
        return {".tag": "failure", "failure": {".tag": "path", "path": {".tag": "disallowed_name"}}}
    mode = commit.get("mode", "add")
    tag = mode if isinstance(mode, str) else mode.get(".tag")
    existing = files.get((account, display.lower()))
    conflict = False
    if existing is not None:
        if tag == "add":
            conflict = existing["data"] != session["data"]
        elif tag == "update":
            conflict = existing["rev"] != mode.get("update")
    if conflict:
        if not commit.get("autorename"):
            return {".tag": "failure", "failure": {".tag": "path", "path": {
                ".tag": "conflict", "conflict": {".tag": "file"}}}}
        stem, dot, ext = display.rpartition(".")
        if not dot or "/" in ext:
            stem, ext = display, ""
        n = 1
        while True:
            candidate = "%s (%d)%s" % (stem, n, "." + ext if ext else "")
            if (account, candidate.lower()) not in files:
                display = candidate
                break
            n += 1
    put_file(account, display, session["data"], commit.get("client_modified"))
    return dict(file_record(account, display.lower()), **{".tag": "success"})


def respond(request, body):
    path = request.path
    if path.startswith("/_test/"):
        return test_control(request, body, path)
    if path == "/oauth2/authorize":
        return authorize(request)
    if path == "/oauth2/token":
        return token(body)
    if controls["throttle"] > 0:
        controls["throttle"] -= 1
        return json_response({"error_summary": "too_many_requests/..",
                              "error": {"reason": {".tag": "too_many_requests"},
                                        "retry_after": controls["retry_after"]}},
                             controls["throttle_status"], {"Retry-After": str(controls["retry_after"])})
    account = bearer_account(request)
    if account is None:
        return unauthorized()
    content_call = path in ("/2/files/download", "/2/files/get_thumbnail_v2",
                            "/2/files/upload_session/start", "/2/files/upload_session/append_v2")
    if content_call:
        arg = api_arg(request)
        if arg is None:
            return web.Response(status=400, text="Error in call: bad Dropbox-API-Arg")
    else:
        arg = read_json(body)
        if request.headers.get("Content-Type", "") != "application/json" and path != "/2/auth/token/revoke":
            return web.Response(status=400, text="Error in call: bad Content-Type")
        if arg == "bad":
            return web.Response(status=400, text="Error in call: body is not JSON")

    if path == "/2/auth/token/revoke":
        header = request.headers.get("Authorization", "")[7:]
        _, refresh = access_tokens.pop(header)
        refresh_tokens.pop(refresh, None)
        for other in [t for t, (_, r) in access_tokens.items() if r == refresh]:
            access_tokens.pop(other)
        return json_response(None)
    if path == "/2/users/get_current_account":
        a = accounts.get(account, {"display_name": "User", "email": "user@example.org", "team": None})
        answer = {"account_id": account, "name": {"display_name": a["display_name"]}, "email": a["email"],
                  "account_type": {".tag": "business" if a.get("team") else "basic"}}
        if a.get("team"):
            answer["team"] = {"id": "team1", "name": a["team"]}
        return json_response(answer)
    if path == "/2/files/get_metadata":
        found = record(account, lower_path(arg.get("path", "")))
        return json_response(found) if found else not_found(arg.get("path"))
    if path == "/2/files/list_folder":
        folder = lower_path(arg.get("path", ""))
        if folder and (account, folder) not in folders:
            return not_found(folder)
        entries = []
        for (a, lower), display in sorted(folders.items()):
            if a == account and lower.rsplit("/", 1)[0] == folder:
                entries.append(folder_record(account, lower))
        for (a, lower), _ in sorted(files.items()):
            if a == account and lower.rsplit("/", 1)[0] == folder:
                entries.append(file_record(account, lower))
        cursor = "cursor-" + secrets.token_hex(6)
        cursors[cursor] = (account, entries, 0, int(arg.get("limit", controls.get("page_size", PAGE_SIZE))))
        return list_page(account, cursor)
    if path == "/2/files/list_folder/continue":
        if controls["fail_continue"] is not None:
            controls["fail_continue"] -= 1
            if controls["fail_continue"] <= 0:
                controls["fail_continue"] = None
                return web.Response(status=500, text="internal error")
        cursor = arg.get("cursor", "")
        if cursor not in cursors or cursors[cursor][0] != account:
            return api_error("reset/..", {".tag": "reset"})
        return list_page(account, cursor)
    if path == "/2/sharing/create_shared_link_with_settings":
        lower = lower_path(arg.get("path", ""))
        found = record(account, lower)
        if found is None:
            return api_error("path/not_found/..", {".tag": "path", "path": {".tag": "not_found"}})
        link = {".tag": found[".tag"], "url": links.get((account, lower)), "name": found["name"],
                "path_lower": lower, "link_permissions": {"can_revoke": True}}
        if (account, lower) in links:
            return api_error("shared_link_already_exists/metadata/..",
                             {".tag": "shared_link_already_exists",
                              "shared_link_already_exists": dict(link, **{".tag": "metadata"})})
        links[(account, lower)] = link["url"] = "https://www.dropbox.example/s/%s/%s?dl=0" % (
            secrets.token_hex(4), urllib.parse.quote(found["name"]))
        return json_response(link)
    if path == "/2/sharing/list_shared_links":
        lower = lower_path(arg.get("path", ""))
        url = links.get((account, lower))
        return json_response({"links": [{".tag": "file", "url": url, "path_lower": lower}] if url else [],
                              "has_more": False})
    if path == "/2/files/download":
        lower = lower_path(arg.get("path", ""))
        if (account, lower) not in files:
            return not_found(lower)
        headers = {"Dropbox-API-Result": json.dumps(file_record(account, lower))}
        if controls["download_pad"]:
            return padded_download(request, files[(account, lower)]["data"], controls["download_pad"], headers)
        return web.Response(body=files[(account, lower)]["data"], content_type="application/octet-stream",
                            headers=headers)
    if path == "/2/files/get_thumbnail_v2":
        resource = arg.get("resource", {})
        lower = lower_path(resource.get("path", ""))
        if (account, lower) not in files:
            return not_found(lower)
        if lower.rsplit(".", 1)[-1] not in THUMBNAIL_KINDS or "." not in lower.rsplit("/", 1)[-1]:
            return api_error("unsupported_extension/..", {".tag": "unsupported_extension"})
        if len(files[(account, lower)]["data"]) > 20 << 20:
            return api_error("unsupported_image/..", {".tag": "unsupported_image"})
        size = arg.get("size", "w64h64")
        try:
            width, height = (int(n) for n in size[1:].split("h"))
        except ValueError:
            return web.Response(status=400, text="Error in call: bad size")
        image = png(min(width, 64), min(height, 64))
        if controls["thumbnail_claim"]:
            claim_width, claim_height = controls["thumbnail_claim"]
            image = png_claiming(claim_width, claim_height)
        image += b"\0" * controls["thumbnail_pad"]
        return web.Response(body=image, content_type="application/octet-stream",
                            headers={"Dropbox-API-Result": json.dumps(
                                {"file_metadata": file_record(account, lower)})})
    if path == "/2/files/upload_session/start":
        session_id = "session-" + secrets.token_hex(6)
        sessions[session_id] = {"data": bytes(body), "closed": bool(arg.get("close"))}
        return json_response({"session_id": session_id})
    if path == "/2/files/upload_session/append_v2":
        cursor = arg.get("cursor", {})
        session = sessions.get(cursor.get("session_id"))
        if session is None or session["closed"] or cursor.get("offset") != len(session["data"]):
            return api_error("incorrect_offset/..", {".tag": "incorrect_offset"})
        session["data"] += bytes(body)
        session["closed"] = bool(arg.get("close"))
        return json_response(None)
    if path == "/2/files/upload_session/finish_batch_v2":
        return json_response({"entries": [finish_entry(account, e) for e in arg.get("entries", [])]})
    return web.Response(status=404, text="no such call")
