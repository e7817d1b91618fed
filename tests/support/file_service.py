"""The cloud store's file service the cloud tests talk to (test_server.py
--module file_service), on 127.0.0.1 only. Its store lives in memory:

POST /_seed        {"assets": [{"id", "name", "parent_id", "content_type",
                   "size", "modified", "data" (text), "source", ...}],
                   "download_token", "access_token"} replaces the store.
GET  /api/base_uris -> the seven service URLs, all on this server.
GET  /api/root, /api/system_folders (Accept version 2: {"system_folders":
     {"root", "auto_upload"}, "connectors": [{"name": "root", "id"}]};
     version 1: the older form {"root", "auto_upload"}).
GET  /api/folders/ID?metadata=...  -> {"id", "name", "source", "members":
     [...]} with an ETag; If-None-Match with the current tag -> 304.
GET  /api/session/download_token; GET /ui/ui_helpers/connectors -> {"connectors":
     {NAME: {"name", "label", "supported", ...}}}, the user's own store as "root".
GET  /download/assets/ID with "Authorization: Download TOKEN" -> the bytes,
     with the asset's media type; another token -> 401.
GET  /api/assets/ID/metadata/source, GET and PUT /api/assets/ID/rooted.
POST /api/search {"q": {"object_id": {"$in": [...]}} | {"name": ...} |
     {"last_access": ...} (assets that have one), "page_size" or
     "pagesize", "page_key" or "pagekey"} -> {"results", "next_pagekey"}.
POST /api/folders/PARENT {"name", "on_dup_name"} -> {"id"} (409 on a
     duplicate with "error").
DELETE /api/folders/ID, /api/assets/ID; PUT /api/{assets,folders}/ID/metadata/KEY
     {"value", "on_dup_name"} -> {"renamed_to"} for names.
POST /api/batch/metadata, POST /send/parcels, GET /users/users/anon/cohorts.
POST /upload/assets (parts "metadata" and "file"), PUT /upload/assets/ID,
POST /upload/unmanaged ("file"): bodies read by Python's e-mail parser;
     GET /_uploads -> every upload's parts (name, filename, type, the
     part's Content-Length, SHA-256 of its bytes, the metadata's text).

Ids in paths are single percent-encoded segments: a path is split at its
raw "/" before decoding. Every authorised request needs "Authorization:
Bearer TOKEN" with the seeded access token (401 otherwise).
"""

import hashlib
import json
import urllib.parse
from email import policy
from email.parser import BytesParser

from aiohttp import web

FOLDER = "application/vnd.quendal.cirrion.folder"
JSON_TYPE = "application/vnd.quendal.cirrion+json"

state = {"assets": {}, "download_token": "dt-1", "access_token": "at-1", "rooted": {}, "uploads": []}


def parse_parts(content_type, body):
    """The parts of a multipart/form-data body as Python's e-mail parser reads them."""
    message = BytesParser(policy=policy.HTTP).parsebytes(
        b"Content-Type: " + content_type.encode() + b"\r\n\r\n" + body)
    if not message.is_multipart():
        return None
    parts = []
    for part in message.iter_parts():
        payload = part.get_payload(decode=True) or b""
        name = part.get_param("name", header="content-disposition")
        parts.append({"name": name, "filename": part.get_filename(),
                      "type": part.get_content_type() if part.get("content-type") else None,
                      "length": part.get("content-length"),
                      "sha256": hashlib.sha256(payload).hexdigest(),
                      "text": payload.decode("utf-8", "replace") if name == "metadata" else None,
                      "bytes": payload})
    return parts


def upload(request, body, parts):
    state["uploads"].append({"method": request.method, "path": request.raw_path,
                             "parts": [{k: v for k, v in p.items() if k != "bytes"} for p in parts]})
    files = [p for p in parts if p["name"] == "file"]
    if not files:
        return json_response({"error": "no file"}, 400)
    data = files[0]["bytes"]
    parts_path = segments(request)
    if parts_path == ["upload", "unmanaged"]:
        return json_response({"sc_id": "sc-" + hashlib.sha256(data).hexdigest()[:8]})
    if parts_path == ["upload", "assets"] and request.method == "POST":
        metadata = json.loads(next(p["text"] for p in parts if p["name"] == "metadata"))
        name, parent = metadata["name"], metadata["parent_id"]
        answer = {}
        if any(a.get("name") == name and a.get("parent_id") == parent for a in state["assets"].values()):
            stem, dot, ext = name.rpartition(".")
            name = (stem + " (1)." + ext) if dot else name + " (1)"
            answer["renamed_to"] = name
        new_id = "asset-%d" % (len(state["assets"]) + 1)
        state["assets"][new_id] = {"id": new_id, "name": name, "parent_id": parent, "size": len(data),
                                   "content_type": files[0]["type"] or "application/octet-stream",
                                   "modified": "2026-01-01T00:00:00", "bytes": data}
        answer["id"] = new_id
        return json_response(answer, 201)
    if parts_path[:2] == ["upload", "assets"] and len(parts_path) == 3 and request.method == "PUT":
        asset = state["assets"].get(parts_path[2])
        if not asset:
            return json_response({"error": "NotFound"}, 404)
        asset["bytes"] = data
        asset["size"] = len(data)
        return json_response({"id": parts_path[2]})
    return json_response({"error": "no such endpoint"}, 404)


def json_response(value, status=200, headers=None):
    return web.Response(status=status, body=json.dumps(value).encode(), headers=headers or {},
                        content_type=JSON_TYPE)


def segments(request):
    return [urllib.parse.unquote(s) for s in request.raw_path.split("?")[0].split("/")[1:]]


def members(folder_id):
    out = []
    for asset in state["assets"].values():
        if asset.get("parent_id") == folder_id:
            out.append({k: v for k, v in asset.items() if k not in ("data", "bytes", "data_file")})
    return sorted(out, key=lambda a: a.get("name", ""))


def etag(folder_id):
    text = json.dumps(members(folder_id), sort_keys=True)
    return '"' + hashlib.sha256(text.encode()).hexdigest()[:16] + '"'


def authorised(request):
    return request.headers.get("Authorization") == "Bearer " + state["access_token"]


def respond(request, body):
    parts = segments(request)
    method = request.method
    origin = "https://" + request.host
    if parts == ["_seed"]:
        seed = json.loads(body)
        state["assets"] = {a["id"]: a for a in seed.get("assets", [])}
        state["download_token"] = seed.get("download_token", "dt-1")
        state["access_token"] = seed.get("access_token", "at-1")
        state["uploads"] = []
        return json_response({})
    if parts == ["_uploads"]:
        return json_response(state["uploads"])
    if parts == ["api", "base_uris"]:
        return json_response({"api": origin + "/api/", "upload": origin + "/upload/",
                              "download": origin + "/download/", "ims": origin + "/ims/",
                              "users": origin + "/users/", "send_api": origin + "/send/",
                              "ui_helpers": origin + "/ui/"})
    if parts == ["ui", "ui_helpers", "connectors"]:
        return json_response({"connectors": {
            "root": {"name": "root", "label": "Zefira Cloud", "supported": {"tracked_send": True}},
            "dropbox": {"name": "dropbox", "label": "Dropbox", "icon_sm": "dropbox_sm.png",
                        "whitelist_domains": ["dropbox.test"], "supported": {"tracked_send": False}}}})
    if parts == ["users", "users", "anon", "cohorts"]:
        return json_response({"cohorts": ["a"]})
    if parts[:2] == ["download", "assets"] and len(parts) == 3:
        if request.headers.get("Authorization") != "Download " + state["download_token"]:
            return json_response({"error": "bad token"}, 401)
        asset = state["assets"].get(parts[2])
        if not asset:
            return json_response({"error": "NotFound"}, 404)
        if "bytes" in asset:
            data = asset["bytes"]
        elif "data_file" in asset:
            with open(asset["data_file"], "rb") as f:
                data = f.read()
        else:
            data = asset.get("data", "").encode()
        return web.Response(body=data, headers={"Content-Type": asset.get("content_type", "application/octet-stream")})
    if not authorised(request):
        return json_response({"error": "unauthorised"}, 401)
    if parts[:1] == ["upload"]:
        parsed = parse_parts(request.headers.get("Content-Type", ""), body)
        if parsed is None:
            return json_response({"error": "not multipart"}, 400)
        return upload(request, body, parsed)
    if parts == ["api", "root"]:
        return json_response({"id": "root-id"})
    if parts == ["api", "session", "download_token"]:
        return json_response({"download_token": state["download_token"]})
    if parts == ["api", "system_folders"]:
        if request.headers.get("Accept", "").endswith("version=2"):
            return json_response({"system_folders": {"root": {"id": "root-id"},
                                                     "auto_upload": {"id": "auto-id"}},
                                  "connectors": [{"name": "dropbox", "id": "dbx"},
                                                 {"name": "root", "id": "root-id"}]})
        return json_response({"root": {"id": "root-id"}, "auto_upload": {"id": "auto-id"}})
    if parts[:2] == ["api", "folders"] and len(parts) == 3 and method == "GET":
        folder = parts[2]
        tag = etag(folder)
        if request.headers.get("If-None-Match") == tag:
            return web.Response(status=304, headers={"ETag": tag})
        info = state["assets"].get(folder, {"name": "root"})
        return json_response({"id": folder, "name": info.get("name"), "source": "native",
                              "members": members(folder)}, headers={"ETag": tag})
    if parts[:2] == ["api", "folders"] and len(parts) == 3 and method == "POST":
        request_body = json.loads(body)
        name = request_body.get("name")
        if any(a.get("name") == name and a.get("parent_id") == parts[2] for a in state["assets"].values()):
            return json_response({"error": {"code": "DuplicateName"}}, 409)
        new_id = "folder-%d" % (len(state["assets"]) + 1)
        state["assets"][new_id] = {"id": new_id, "name": name, "parent_id": parts[2], "content_type": FOLDER}
        return json_response({"id": new_id}, 201)
    if parts[:1] == ["api"] and len(parts) == 3 and parts[1] in ("folders", "assets") and method == "DELETE":
        if state["assets"].pop(parts[2], None) is None:
            return json_response({"error": "NotFound"}, 404)
        return web.Response(status=204)
    if parts[:2] == ["api", "assets"] and len(parts) == 5 and parts[3:] == ["metadata", "source"]:
        asset = state["assets"].get(parts[2])
        return json_response({"source": asset.get("source", "native")}) if asset else json_response({}, 404)
    if parts[:2] == ["api", "assets"] and len(parts) == 4 and parts[3] == "rooted":
        if method == "PUT":
            state["rooted"][parts[2]] = json.loads(body).get("rooted")
            return json_response({})
        return json_response({"rooted": bool(state["rooted"].get(parts[2], True))})
    if parts[:1] == ["api"] and len(parts) == 5 and parts[1] in ("folders", "assets") and parts[3] == "metadata" \
            and method == "PUT":
        asset = state["assets"].get(parts[2])
        if not asset:
            return json_response({"error": "NotFound"}, 404)
        request_body = json.loads(body)
        value = request_body.get("value")
        key = parts[4]
        if key == "name":
            taken = any(a.get("name") == value and a.get("parent_id") == asset.get("parent_id") and a is not asset
                        for a in state["assets"].values())
            if taken and request_body.get("on_dup_name") == "error":
                return json_response({"error": {"code": "DuplicateName"}}, 409)
            if taken:
                value = value + " (1)"
        asset[key] = value
        return json_response({"renamed_to": value} if key == "name" else {})
    if parts == ["api", "batch", "metadata"] and method == "POST":
        request_body = json.loads(body)
        for resource in request_body.get("resources", []):
            state["assets"].get(resource["asset_id"], {}).pop(resource["key"], None)
        return json_response({"results": len(request_body.get("resources", []))})
    if parts == ["api", "search"] and method == "POST":
        query = json.loads(body)
        q = query.get("q", {})
        found = list(state["assets"].values())
        if "object_id" in q:
            wanted = q["object_id"].get("$in", [])
            found = [a for a in found if a["id"] in wanted]
        if "name" in q:
            found = [a for a in found if q["name"].lower() in a.get("name", "").lower()]
        if "last_access" in q:
            found = [a for a in found if a.get("last_access")]
        found.sort(key=lambda a: a["id"])
        size = int(query.get("page_size", query.get("pagesize", 100)))
        start = int(query.get("page_key", query.get("pagekey", "0")) or 0)
        page = [{k: v for k, v in a.items() if k not in ("data", "bytes", "data_file")} for a in found[start:start + size]]
        answer = {"results": page}
        if start + size < len(found):
            answer["next_pagekey"] = str(start + size)
        return json_response(answer)
    if parts == ["send", "parcels"] and method == "POST":
        request_body = json.loads(body)
        asset_id = request_body["files"][0]["id"]
        return json_response({"parcel": {"invitations": [
            {"preview_url": "https://share.example/" + urllib.parse.quote(asset_id, safe="")}]}})
    return json_response({"error": "no such endpoint"}, 404)
